/*
 * Puts the period's documents back to a known state before each test and records the message boxes
 * the test causes. SetUp() obtains the environment, opens its period, reloads both notes and only
 * then installs the message responder, so the list of boxes starts without any from the loading.
 * Tests queue their answers beforehand, reach the database through the short helpers and read the
 * collected texts afterwards. Registering the benefit is a separate step for tests that need
 * classified items.
 */
#pragma once

// A period imported into a started main data module with two NF-e documents loaded by the
// loading run (an exit of the taxpayer and an entry from a supplier), the lookup lists loaded,
// and message boxes answered by a script and kept.

#include "database/datamodules/dm.h"
#include "database/datamodules/dm_combos.h"
#include "database/datamodules/tests/ambiente_compartilhado.h"
#include "database/datamodules/trabalho_sql.h"
#include "database/datamodules/contexto_aplicacao.h"
#include "documents/carga_nfe.h"
#include "documents/reclassifica_indicadores.h"
#include "documents/tests/ambiente_periodo_importado.h"
#include "forms/framework/colecao_forms.h"
#include "platform/dataset/field.h"
#include "platform/ui/dialogos.h"
#include "tools/testsupport/nfe_teste.h"
#include "tools/testsupport/print_qt.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <deque>

namespace tavir::test {

// Adds the lookup lists to the imported period. The documents are not loaded by prepara() but by
// recarrega(), so they can be renewed without importing the period again.
class TAmbienteDocumentosCarregados : public TAmbientePeriodoImportado
{
public:
    void prepara()
    {
        preparaEm("documentos_carregados_ui");
        combos = std::make_unique<TDMCombos>(&fixture->dm());
        combos->CarregarTabelasAuxiliares();
    }
    void encerra()
    {
        // The lists were built over the fixture's data module, so they are released before the
        // base class ends the environment.
        combos.reset();
        TAmbientePeriodoImportado::encerra();
    }
    //! Empties the period's pending documents and loads the two notes again.
    void recarrega()
    {
        TDM &dm = fixture->dm();
        trabalho::TComando cmd(dm.sqlCon);
        {
            trabalho::TTransacao t(dm.sqlCon);
            // Items go before their documents. The two PRUMO tables are emptied as well, so rows a
            // test inserted by hand do not reach the next one.
            for (const char *tabela : {"T309_DOCNFITEM", "T301_DOCNF", "TA02_PARTICIPANTE_PRUMO", "TA03_NATUREZAOPERACAO_PRUMO"})
                cmd.executa(QStringLiteral("DELETE FROM %1 WHERE T000_MOVIMENTO = :M").arg(QLatin1String(tabela)), {{"M", FbValue(movimento)}});
            t.confirma();
        }
        QString cnpj, ie;
        // The taxpayer's own CNPJ and IE go into both notes, as issuer of 7701 and as recipient of
        // 7702.
        cmd.linhas(QStringLiteral("SELECT T101_CNPJ, T101_IE FROM T101_IDENTIFICACAO WHERE T000_MOVIMENTO = :M"), {{"M", FbValue(movimento)}},
                   [&](const TDataSet &ds) {
                       cnpj = ds.FieldByName(QStringLiteral("T101_CNPJ")).AsString();
                       ie = ds.FieldByName(QStringLiteral("T101_IE")).AsString();
                   });
        const QString pasta = tempDir() + QStringLiteral("/documentos_carregados_nfe");
        QDir(pasta).removeRecursively();
        QDir().mkpath(pasta);
        NFeTeste saida;
        saida.nNF = 7701;
        saida.emitente.cnpj = cnpj;
        saida.emitente.ie = ie;
        saida.destinatario.cnpj = cnpjTeste(QStringLiteral("071234560001"));
        saida.destinatario.ie = ieTeste(QStringLiteral("0798765"));
        saida.destinatario.nome = QStringLiteral("COMERCIAL RIO NEGRO LTDA");
        // Joins the item a NFeTeste already has: the exit ends with PROD001 and PROD002 and the
        // entry with one item, three item rows in all.
        ItemNFeTeste segundo;
        segundo.codigo = QStringLiteral("PROD002");
        segundo.descricao = QStringLiteral("PARAFUSO SEXTAVADO");
        saida.itens.push_back(segundo);
        NFeTeste entrada;
        entrada.nNF = 7702;
        entrada.tpNF = 0;
        entrada.emitente.cnpj = cnpjTeste(QStringLiteral("112223330001"));
        entrada.emitente.ie = ieTeste(QStringLiteral("0612345"));
        entrada.emitente.nome = QStringLiteral("FORNECEDORA AMAZONAS S.A.");
        entrada.destinatario.cnpj = cnpj;
        entrada.destinatario.ie = ie;
        std::vector<documents::ArquivoCarga> linhas;
        for (const auto &[nome, nota] : {std::pair{"1_saida.xml", saida}, std::pair{"2_entrada.xml", entrada}}) {
            const QString caminho = pasta + QLatin1Char('/') + QLatin1String(nome);
            QFile f(caminho);
            // A failing ASSERT leaves only this function; callers that go on with more setup have
            // to look at HasFatalFailure().
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(escreveNFeTeste(nota));
            linhas.push_back({caminho});
        }
        documents::TCargaNFe carga(dm, combos.get());
        QString erro;
        carga.Executa(linhas, erro);
        // The run writes each file's outcome into the rows it was given, so one note that was not
        // accepted stops the setup here.
        for (const documents::ArquivoCarga &l : linhas)
            ASSERT_EQ(l.situacao, QStringLiteral("Adicionado com sucesso")) << l.caminho.toStdString();
    }

    //! A benefit registry of the period: an industry benefit whose sub-apuração 2 holds PROD001,
    //! and the pending items reclassified by it.
    void registraBeneficio()
    {
        TDM &dm = fixture->dm();
        trabalho::TComando cmd(dm.sqlCon);
        const FbValue m(movimento);
        {
            trabalho::TTransacao t(dm.sqlCon);
            // The previous registry is removed first, so the fixed keys inserted below do not
            // collide when the environment is used by several tests.
            for (const char *tabela : {"T829_QAFITEMINCENTIVADO", "T832_QAFSUBAPURACAOBENEFICIO", "T831_QAFBENEFICIOFISCAL"})
                cmd.executa(QStringLiteral("DELETE FROM %1 WHERE T000_MOVIMENTO = :M").arg(QLatin1String(tabela)), {{"M", m}});
            // T811_QAF is not emptied above, so its row is inserted only when the period has none.
            if (!cmd.existe(QStringLiteral("SELECT 1 FROM T811_QAF WHERE T000_MOVIMENTO = :M"), {{"M", m}}))
                cmd.executa(QStringLiteral("insert into T811_QAF (T001_SEQUENCIAL, T000_MOVIMENTO, T811_IND_GIAF) values (1, :M, 1)"), {{"M", m}});
            cmd.executa(QStringLiteral("insert into T831_QAFBENEFICIOFISCAL (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T831_IND_BF) "
                                       "values (:M, 1, 1, 1)"), {{"M", m}});
            // The parameter :S fills both the increment and T832_IND_AP, giving the rows (1, 1)
            // and (2, 2). The item inserted next points to the second through its
            // T002_2_INCREMENTO of 2.
            for (int sub : {1, 2})
                cmd.executa(QStringLiteral("insert into T832_QAFSUBAPURACAOBENEFICIO (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, "
                                           "T002_2_INCREMENTO, T832_IND_AP) values (:M, 1, 1, :S, :S)"), {{"M", m}, {"S", FbValue(sub)}});
            cmd.executa(QStringLiteral("insert into T829_QAFITEMINCENTIVADO (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, "
                                       "T002_2_INCREMENTO, T002_3_INCREMENTO, T829_COD_ITEM, T829_DESCR_ITEM, T829_UNID) values "
                                       "(:M, 1, 1, 2, 1, 'PROD001', 'PRODUTO INCENTIVADO', 'UN')"), {{"M", m}});
            t.confirma();
        }
        // The period's flag and both indicator requests are set by hand because the run is called
        // directly, without the window. It comes after the commit, so it works on the finished
        // registry.
        dm.ContextoAplicacao()->DadosMovimento().setExecutaReclassificacao(QChar(u'S'));
        documents::ReclassificaIndAp = true;
        documents::ReclassificaIndEsp = true;
        QString erro;
        ASSERT_TRUE(documents::ReclassificaIndicadores(dm, erro)) << erro.toStdString();
    }

    std::unique_ptr<TDMCombos> combos;
};

//! The environment with the catalogue over it and the message boxes answered.
class DocumentosCarregados : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ambiente = AmbienteCompartilhado<TAmbienteDocumentosCarregados>::obtem();
        ASSERT_NE(ambiente, nullptr);
        ambiente->fixture->abre(ambiente->movimento);
        ambiente->recarrega();
        // The responder in force is kept for TearDown(). Each box's text is recorded; one with
        // just the Ok button is answered without touching the queue, and any other takes the front
        // answer, or Nao when none is left. With only Sim queued, the first question gets Sim and
        // a second gets Nao.
        anterior = setRespondedorMensagens([this](const TPedidoMensagem &p) {
            caixas << p.texto;
            if (p.botoes == TBotoesMensagem::Ok)
                return TRespostaMensagem::Ok;
            if (respostas.empty())
                return TRespostaMensagem::Nao;
            const TRespostaMensagem r = respostas.front();
            respostas.pop_front();
            return r;
        });
    }
    // The responder captures this fixture, so it is replaced before the fixture is destroyed.
    void TearDown() override { setRespondedorMensagens(anterior); }

    TDM &dm() { return ambiente->fixture->dm(); }
    int m() const { return ambiente->movimento; }
    trabalho::TComando cmd() { return trabalho::TComando(dm().sqlCon); }
    //! One value of a query over the open period (parameter :M).
    FbValue valor(const QString &pSql) { return cmd().valor(pSql, {{"M", FbValue(m())}}); }
    int conta(const char *pTabela)
    {
        return valor(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE T000_MOVIMENTO = :M").arg(QLatin1String(pTabela))).toInt();
    }
    // Runs one statement in its own committed transaction. The period is bound only when the text
    // contains :M, so statements without it, such as CREATE TRIGGER, run with no parameter.
    void executa(const QString &pSql)
    {
        trabalho::TTransacao t(dm().sqlCon);
        if (pSql.contains(QStringLiteral(":M")))
            cmd().executa(pSql, {{"M", FbValue(m())}});
        else
            cmd().executa(pSql);
        t.confirma();
    }
    //! The sequence of the loaded document with that number.
    int sequencia(int pNumDoc)
    {
        return valor(QStringLiteral("SELECT T001_SEQUENCIAL FROM T301_DOCNF WHERE T000_MOVIMENTO = :M AND T301_NUM_DOC = %1").arg(pNumDoc))
            .toInt();
    }

    TAmbienteDocumentosCarregados *ambiente = nullptr;
    TRespondedorMensagens anterior;
    // Texts of the boxes, oldest first, including those answered Ok.
    QStringList caixas;
    // Answers consumed from the front, one for each box that offers more than Ok.
    std::deque<TRespostaMensagem> respostas;
};

} // namespace tavir::test
