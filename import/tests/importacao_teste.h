#pragma once

// A database file of the test layout's tables in the test's private folder, the layout loaded for
// the test alone (so a test may change a field before the tables are made), and a generic
// importer over both with its keys drawn from the database's counters.

#include "database/tests/banco_vazio_teste.h"
#include "database/database_schema.h"
#include "database/layout_tables.h"
#include "database/tabela_auto_incremento.h"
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

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <utility>

namespace tavir::test {

class Importacao : public ::testing::Test
{
protected:
    void SetUp() override
    {
        contexto = std::make_unique<TContextoZET>();
        ASSERT_TRUE(contexto->carregarContextoTxt(QString::fromUtf8(TAVIR_CONTEXTO_RGV_PLANO)));
        ajustaLeiaute();
        importador.setConexao(&conexao);
        importador.setGeradorChaves(&gerador);
        importador.setMovimento(kMovimento);
        linha = std::make_unique<TInterfaceRegistro>(contexto.get());
    }

    //! The database file of the layout's tables, attached.
    void criaBanco()
    {
        conexao.Params.database = tempDir() + QStringLiteral("/importacao.fdb");
        conexao.Params.userName = QStringLiteral("SYSDBA");
        test::criaBancoVazio(conexao.Params.database, layoutTables(contexto->Tabelas()));
        conexao.Open();
        gerador.setConexao(&conexao.attachment());
        gerador.garanteTabela();
    }

    void TearDown() override
    {
        linha.reset();
        if (conexao.Connected())
            importador.EncerraChaves();
    }

    //! Changes the layout before the database's tables are made from it.
    virtual void ajustaLeiaute() {}

    TTabela &tabela(const char *nome)
    {
        TTabela *t = contexto->Tabelas().getTabelaByName(QString::fromUtf8(nome));
        if (!t)
            throw std::runtime_error(std::string("the test layout has no table ") + nome);
        return *t;
    }

    //! Selects the record in the line (its values emptied) and gives the named fields their texts.
    TInterfaceRegistro &preenche(const char *pId, std::initializer_list<std::pair<const char *, QString>> valores)
    {
        const QString id = QString::fromUtf8(pId);
        if (linha->IdRegistro() == id)
            linha->Clear();
        linha->setIdRegistro(id);
        for (const auto &[nome, valor] : valores) {
            TCampoZET *c = linha->FieldByName(QString::fromUtf8(nome));
            if (!c)
                throw std::runtime_error(std::string("record ") + pId + " has no field " + nome);
            c->setAsString(valor);
        }
        return *linha;
    }

    //! The first column of a query, through an attachment of its own ("nulo" for null).
    QStringList coluna(const QString &sql)
    {
        FbAttachment outra;
        outra.attach(conexao.Params);
        FbTransaction tr(outra, FbTransaction::Scope::Autonomous);
        FbStatement stmt(tr, sql);
        FbResultSet rs = stmt.openCursor(tr);
        QStringList out;
        while (rs.next())
            out.append(rs.isNull(0) ? QStringLiteral("nulo") : rs.asText(0).trimmed());
        return out;
    }

    //! Runs a statement in a transaction of its own on the connection.
    void executa(const QString &sql) { conexao.attachment().executeImmediate(sql); }

    static constexpr int kMovimento = 7;
    std::unique_ptr<TContextoZET> contexto;
    TSQLConnection conexao;
    TTabelaAutoIncremento gerador;
    TImportaBlocoGenerico importador;
    std::unique_ptr<TInterfaceRegistro> linha;
};

} // namespace tavir::test
