#pragma once

// One main data module started over a database file of the test layout for the whole test
// program, and per test a period of its own with its identification row, in which the blocks
// collected while a file is read are fed line by line and written.

#include "database/tests/banco_vazio_teste.h"
#include "database/database_schema.h"
#include "database/datamodules/dm.h"
#include "database/layout_tables.h"
#include "layout/campo_zet.h"
#include "layout/contexto_zet.h"
#include "layout/registro_zet.h"
#include "layout/tabela.h"
#include "platform/dataset/sql_connection.h"
#include "platform/firebird/fb_attachment.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"
#include "rules/interface_registro.h"
#include "tools/gera_registros/gera_registros.h"
#include "tools/testsupport/bibliotecas_teste.h"
#include "tools/testsupport/print_qt.h"
#include "tools/testsupport/test_support.h"

#include <QDir>
#include <QFile>
#include <QHash>

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <utility>

namespace tavir::test {

class BlocosColetados : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        const QString raiz = tempDir() + QStringLiteral("/blocos_coletados");
        pastas.instalacao = raiz + QStringLiteral("/instalacao");
        pastas.dados = raiz + QStringLiteral("/dados");
        pastas.nomePrograma = QStringLiteral("TAVIR");
        pastas.pastaTrava = raiz + QStringLiteral("/trava");
        for (const QString &p : {pastas.instalacao + QStringLiteral("/RegrasValidacao"),
                                 pastas.instalacao + QStringLiteral("/Dados"), pastas.pastaTrava})
            ASSERT_TRUE(QDir().mkpath(p));
        ASSERT_TRUE(QFile::copy(QStringLiteral(TAVIR_CONTEXTO_RGV_CIFRADO) + QStringLiteral("/contexto.rgv"),
                                pastas.instalacao + QStringLiteral("/RegrasValidacao/contexto.rgv")));
        ASSERT_TRUE(test::instalaBibliotecas(pastas.instalacao));
        {
            TContextoZET ctx;
            ASSERT_TRUE(ctx.carregarContextoTxt(pastas.instalacao + QStringLiteral("/RegrasValidacao")));
            test::criaBancoVazio(pastas.instalacao + QStringLiteral("/Dados/Banco_Vazio.fdb"),
                                                layoutTables(ctx.Tabelas()));
        }
        controle = new TDMControleBaseDados();
        dm = new TDM(*controle, pastas);
        dm->OnMensagem = [](TTipoMensagem, const QString &texto) { mensagens.append(texto); };
        dm->OnPergunta = [](const QString &) { return true; };
        ASSERT_TRUE(dm->DataModuleCreate()) << mensagens.join(QLatin1Char('\n')).toStdString();
        // One line of every record, with valid content, as the models of the tests' lines.
        TOpcoesGeracaoRegistros opcoes;
        opcoes.QtdLinhas = 50;
        opcoes.TodosRegistros = true;
        for (const QString &texto : geraListaRegistros(opcoes)) {
            const QString id = texto.section(QLatin1Char('|'), 1, 1);
            if (!modelos.contains(id))
                modelos.insert(id, texto);
        }
    }

    static void TearDownTestSuite()
    {
        delete dm;
        dm = nullptr;
        delete controle;
        controle = nullptr;
    }

    //! A period of the test's own, with its identification row, open in the data module.
    void SetUp() override
    {
        ASSERT_TRUE(dm);
        movimento = ++s_ultimoMovimento;
        executa(QStringLiteral("insert into T101_IDENTIFICACAO (T000_MOVIMENTO, T001_SEQUENCIAL) values (%1, 1)")
                    .arg(movimento));
        dm->fecharDataSetsAtoCotepe();
        dm->ContextoAplicacao()->DadosMovimento().Movimento = movimento;
        linha = std::make_unique<TInterfaceRegistro>(dm->Contexto());
    }

    void TearDown() override
    {
        if (dm->sqlCon.InTransaction())
            dm->sqlCon.Rollback();
        linha.reset();
        dm->fecharDataSetsAtoCotepe();
    }

    //! Hands the importer what the import context hands it before it reads and writes.
    template <class T>
    void prepara(T &importador)
    {
        importador.setDataModule(dm);
        importador.setContexto(dm->Contexto());
        importador.setConexao(&dm->sqlCon);
        importador.setMovimento(movimento);
    }

    //! The model line of a record with the named fields changed (an empty text empties one).
    TInterfaceRegistro &registro(const char *pId, std::initializer_list<std::pair<const char *, QString>> valores = {})
    {
        const QString id = QString::fromUtf8(pId);
        if (!modelos.contains(id))
            throw std::runtime_error(std::string("no model line of ") + pId);
        const QStringList partes = modelos.value(id).split(QLatin1Char('|'));
        linha->setIdRegistro(id);
        linha->Clear();
        const TRegistroZET *r = linha->RegistroZET();
        for (int i = 1; i < r->Count() && i + 1 < partes.size(); ++i)
            linha->FieldByName(r->getCampoZET(i)->Nome())->setAsString(partes[i + 1]);
        for (const auto &[nome, valor] : valores) {
            TCampoZET *c = linha->FieldByName(QString::fromUtf8(nome));
            if (!c)
                throw std::runtime_error(std::string("record ") + pId + " has no field " + nome);
            c->setAsString(valor);
        }
        return *linha;
    }

    //! Feeds the record to the importer's handler as read at the next line of the file.
    template <class T, class F>
    void le(T &importador, F trata, const char *pId, std::initializer_list<std::pair<const char *, QString>> valores = {})
    {
        TInterfaceRegistro &ir = registro(pId, valores);
        importador.setLinhaArquivo(++linhaAtual);
        (importador.*trata)(ir);
    }

    //! Runs the writer inside the import's open transaction and commits it.
    template <class F>
    void grava(F escreve)
    {
        dm->sqlCon.StartTransaction();
        escreve();
        dm->sqlCon.Commit();
    }

    //! The first column of a query, through an attachment of its own ("nulo" for null).
    static QStringList coluna(const QString &sql)
    {
        FbConnectParams p;
        p.database = pastas.dados + QStringLiteral("/TAVIR.fdb");
        p.userName = QStringLiteral("SYSDBA");
        FbAttachment a;
        a.attach(p);
        FbTransaction tr(a, FbTransaction::Scope::Autonomous);
        FbStatement stmt(tr, sql);
        FbResultSet rs = stmt.openCursor(tr);
        QStringList out;
        while (rs.next())
            out.append(rs.isNull(0) ? QStringLiteral("nulo") : rs.asText(0).trimmed());
        return out;
    }

    static void executa(const QString &sql)
    {
        FbConnectParams p;
        p.database = pastas.dados + QStringLiteral("/TAVIR.fdb");
        p.userName = QStringLiteral("SYSDBA");
        FbAttachment a;
        a.attach(p);
        a.executeImmediate(sql);
    }

    //! A layout table by name ("DOCNFS").
    static TTabela &tabela(const char *nome)
    {
        TTabela *t = dm->Contexto()->Tabelas().getTabelaByName(QString::fromUtf8(nome));
        if (!t)
            throw std::runtime_error(std::string("the test layout has no table ") + nome);
        return *t;
    }

    //! The rows of a layout table in the test's period.
    int linhas(const char *nome) const
    {
        return coluna(QStringLiteral("select count(*) from %1 where T000_MOVIMENTO = %2")
                          .arg(tabela(nome).NomeCompleto())
                          .arg(movimento))
            .front()
            .toInt();
    }

    //! The rows of a child table of the period whose parent's key finds no row of the parent.
    int orfaos(const char *nome) const
    {
        const TTabela &filha = tabela(nome);
        const TTabela *pai = filha.Relacionada();
        if (!pai)
            throw std::runtime_error(std::string(nome) + " is no child table");
        QString condicao;
        for (const QString &c : pai->KeyCompletoSl())
            condicao += QStringLiteral(" and p.%1 = f.%1").arg(c);
        return coluna(QStringLiteral("select count(*) from %1 f where f.T000_MOVIMENTO = %3 and not exists "
                                     "(select 1 from %2 p where 1 = 1%4)")
                          .arg(filha.NomeCompleto(), pai->NomeCompleto())
                          .arg(movimento)
                          .arg(condicao))
            .front()
            .toInt();
    }

    //! Per row of the child table's parent in the test's period, in the order of the parent's
    //! column: the column's value (when given) and the number of its children, as "value n".
    QStringList filhosPorPai(const char *nome, const char *campoPai) const
    {
        const TTabela &filha = tabela(nome);
        const TTabela &pai = *filha.Relacionada();
        QString juncao;
        for (const QString &c : pai.KeyCompletoSl())
            juncao += (juncao.isEmpty() ? QString() : QStringLiteral(" and ")) + QStringLiteral("f.%1 = p.%1").arg(c);
        const QString coluna = pai.NomeCompleto().left(4) + QLatin1Char('_') + QString::fromUtf8(campoPai);
        return BlocosColetados::coluna(
            QStringLiteral("select coalesce(cast(p.%3 as varchar(100)), '') || ' ' || count(*) from %1 f join %2 p on %4 "
                           "where f.T000_MOVIMENTO = %5 group by p.%6, p.%3 order by p.%6")
                .arg(filha.NomeCompleto(), pai.NomeCompleto(), coluna, juncao)
                .arg(movimento)
                .arg(pai.KeyCompletoSl().back()));
    }

    //! The values of a column of a layout table in the test's period, in the order of the column.
    QStringList valores(const char *nome, const char *campo) const
    {
        const TTabela &t = tabela(nome);
        return coluna(QStringLiteral("select %2_%3 from %1 where T000_MOVIMENTO = %4 order by 1")
                          .arg(t.NomeCompleto(), t.NomeCompleto().left(4), QString::fromUtf8(campo))
                          .arg(movimento));
    }

    static inline TPastasPrograma pastas;
    static inline TDMControleBaseDados *controle = nullptr;
    static inline TDM *dm = nullptr;
    static inline QStringList mensagens;
    static inline QHash<QString, QString> modelos;
    static inline int s_ultimoMovimento = 100;
    int movimento = 0;
    qint64 linhaAtual = 0;
    std::unique_ptr<TInterfaceRegistro> linha;
};

} // namespace tavir::test
