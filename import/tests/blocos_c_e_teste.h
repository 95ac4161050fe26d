#pragma once

// One database file of the test layout's tables for the whole program, shared by the tests of
// the block C and E importers: each test imports into a period of its own and feeds records to
// its importer as the reading workflow does, numbering the lines.

#include "database/tests/banco_vazio_teste.h"
#include "database/database_schema.h"
#include "database/datamodules/datasets_leiaute.h"
#include "database/layout_tables.h"
#include "database/tabela_auto_incremento.h"
#include "import/controle_transacao.h"
#include "import/importa_bloco_generico.h"
#include "layout/campo_zet.h"
#include "layout/contexto_zet.h"
#include "layout/registro_zet.h"
#include "layout/tabela.h"
#include "platform/dataset/sql_connection.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"
#include "rules/interface_registro.h"
#include "tools/testsupport/print_qt.h"
#include "tools/testsupport/test_support.h"
#include "tools/testsupport/texto_teste.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace tavir::test {

//! The fields of a record line by name.
using Campos = std::vector<std::pair<const char *, QString>>;

class BlocosCE : public ::testing::Test
{
protected:
    struct Ambiente
    {
        TContextoZET contexto;
        TSQLConnection conexao;
        TTabelaAutoIncremento gerador;
        std::unique_ptr<TControleTransacao> transacao;
    };

    static void SetUpTestSuite()
    {
        if (s_ambiente)
            return;
        s_ambiente = new Ambiente;
        Ambiente &a = *s_ambiente;
        if (!a.contexto.carregarContextoTxt(QString::fromUtf8(TAVIR_CONTEXTO_RGV_PLANO)))
            throw std::runtime_error("the test layout did not load");
        // The period, row and increment columns, as the program adds them at start.
        leiaute::completaCamposControle(a.contexto.Tabelas());
        // A complement's default shows where an item without it took the defaults.
        TInterfaceRegistro linha(&a.contexto);
        linha.setIdRegistro(s("C305"));
        for (int i = 0; i < linha.RegistroZET()->Count(); ++i)
            if (linha.RegistroZET()->getCampoZET(i)->Nome() == QLatin1String("DESCR_COMPL"))
                linha.RegistroZET()->getCampoZET(i)->ValorPadraoAplicacao = s("SEM COMPLEMENTO");
        a.conexao.Params.database = tempDir() + QStringLiteral("/blocos_c_e.fdb");
        a.conexao.Params.userName = QStringLiteral("SYSDBA");
        test::criaBancoVazio(a.conexao.Params.database, layoutTables(a.contexto.Tabelas()));
        a.conexao.Open();
        a.gerador.setConexao(&a.conexao.attachment());
        a.gerador.garanteTabela();
        a.transacao = std::make_unique<TControleTransacao>(a.conexao);
    }

    static void TearDownTestSuite()
    {
        delete s_ambiente;
        s_ambiente = nullptr;
    }

    void SetUp() override { m_linha = std::make_unique<TInterfaceRegistro>(&ambiente().contexto); }

    void TearDown() override
    {
        // A failed case leaves its transaction open: nothing of it stays.
        if (ambiente().transacao->EmTransacao())
            ambiente().transacao->rollbackTransaction();
        m_linha.reset();
    }

    static Ambiente &ambiente() { return *s_ambiente; }
    static TContextoZET &contexto() { return ambiente().contexto; }
    static TControleTransacao &transacao() { return *ambiente().transacao; }

    //! An importer over the shared database, importing into period pMovimento.
    static void liga(TImportaBlocoGenerico &pImportador, int pMovimento)
    {
        pImportador.setConexao(&ambiente().conexao);
        pImportador.setGeradorChaves(&ambiente().gerador);
        pImportador.setMovimento(pMovimento);
        pImportador.setControleTransacao(ambiente().transacao.get());
        pImportador.setContexto(&ambiente().contexto);
    }

    //! The next line of the file: the record with the named fields, its values emptied before.
    TInterfaceRegistro &linha(const char *pId, const Campos &pCampos)
    {
        m_linha->setIdRegistro(QString::fromUtf8(pId));
        m_linha->Clear();
        for (const auto &[nome, valor] : pCampos) {
            TCampoZET *c = m_linha->FieldByName(QString::fromUtf8(nome));
            if (!c)
                throw std::runtime_error(std::string("record ") + pId + " has no field " + nome);
            c->setAsString(valor);
        }
        ++m_numeroLinha;
        return *m_linha;
    }

    //! Feeds the records to the importer's record handler in file order, numbering the lines.
    template <class Importador, class Tratamento>
    void alimenta(Importador &pImportador, Tratamento pTrata, const std::vector<std::pair<const char *, Campos>> &pLinhas)
    {
        for (const auto &[id, campos] : pLinhas) {
            TInterfaceRegistro &ir = linha(id, campos);
            pImportador.setLinhaArquivo(m_numeroLinha);
            (pImportador.*pTrata)(ir);
        }
    }

    //! The first column of a query, through an attachment of its own: only what was committed
    //! ("nulo" for null).
    static QStringList coluna(const QString &sql)
    {
        FbAttachment outra;
        outra.attach(ambiente().conexao.Params);
        FbTransaction tr(outra, FbTransaction::Scope::Autonomous);
        FbStatement stmt(tr, sql);
        FbResultSet rs = stmt.openCursor(tr);
        QStringList out;
        while (rs.next())
            out.append(rs.isNull(0) ? QStringLiteral("nulo") : rs.asText(0).trimmed());
        return out;
    }

    //! Runs a statement in a transaction of its own.
    static void executa(const QString &sql) { ambiente().conexao.attachment().executeImmediate(sql); }

    std::unique_ptr<TInterfaceRegistro> m_linha;
    qint64 m_numeroLinha = 0;

private:
    static inline Ambiente *s_ambiente = nullptr;
};

} // namespace tavir::test
