// Every record of blocks A, B and D goes line -> object -> its dataset's row -> database ->
// row read back -> object -> line and comes back unchanged, merged sub-records included; an
// object whose sub-record never came leaves its columns null and writes the sub-record empty.

#include "database/tests/banco_vazio_teste.h"
#include "database/layout_schema.h"
#include "database/layout_tables.h"
#include "database/schema.h"
#include "layout/campo_zet.h"
#include "layout/registro_zet.h"
#include "layout/tabela.h"
#include "platform/dataset/client_data_set.h"
#include "platform/dataset/data_set_provider.h"
#include "platform/dataset/sql_connection.h"
#include "platform/dataset/sql_data_set.h"
#include "records/tests/blocos_abd_teste.h"
#include "rules/interface_registro.h"
#include "tools/gera_registros/gera_registros.h"
#include "tools/testsupport/print_qt.h"
#include "tools/testsupport/test_support.h"

#include <gtest/gtest.h>

#include <map>

namespace tavir::test::test_blocos_abd_banco {

namespace {

// One object to write: its class, its owner's place in the list, the row number of its
// document and the lines its maps must give back, by record id.
struct Objeto
{
    const TClasseRegistro *classe;
    std::unique_ptr<TZetReg> registro;
    int dono; //!< index in the list, -1 for a document
    int documento;
    std::map<QString, QString> linhas;
    //! The column that tells the document's rows apart ("T002_1_INCREMENTO" under the
    //! identification, "T001_SEQUENCIAL" in a table of the period).
    QString colunaDocumento = {};
};

// Two lines of a record hold the same values, field by field: the same empty fields, the same
// integers (a line may fill them with zeros), the same texts otherwise.
void mesmosValores(const QString &esperada, const QString &obtida)
{
    // Both lines are of one record: their values are taken one line at a time.
    struct Valor
    {
        bool nulo;
        QString texto;
    };
    auto valores = [](const QString &texto) {
        TInterfaceRegistro linha(&leiaute());
        leLinha(linha, texto);
        std::vector<Valor> out;
        const TRegistroZET *r = linha.RegistroZET();
        for (int i = 1; i < r->Count(); ++i) {
            const TCampoZET &c = *linha.FieldByName(r->getCampoZET(i)->Nome());
            const bool inteiro = c.Tipo == QLatin1Char('N') && c.Decimal == 0;
            out.push_back({c.IsNull(), c.IsNull() ? QString() : inteiro ? QString::number(c.AsInteger()) : c.AsString()});
        }
        return out;
    };
    ASSERT_EQ(esperada.mid(0, 6), obtida.mid(0, 6));
    const std::vector<Valor> a = valores(esperada);
    const std::vector<Valor> b = valores(obtida);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(a[i].nulo, b[i].nulo);
        EXPECT_EQ(a[i].texto, b[i].texto);
    }
}

class BlocosABDBanco : public ::testing::Test
{
protected:
    void SetUp() override
    {
        conexao.Params.database = tempDir() + QStringLiteral("/blocos_abd.fdb");
        conexao.Params.userName = QStringLiteral("SYSDBA");
        test::criaBancoDasTabelas(conexao.Params, layoutTables(leiaute().Tabelas()));
        conexao.Open();
        // The identification row the documents' tables hang under.
        conexao.attachment().executeImmediate(
            QStringLiteral("insert into T101_IDENTIFICACAO (T000_MOVIMENTO, T001_SEQUENCIAL) values (1, 1)"));
    }

    // Reads a line into a new object (or, for a merged sub-record, into the last object of its
    // class), its owner the last object of the parent record.
    void le(const QString &texto, int documento)
    {
        TInterfaceRegistro linha(&leiaute());
        leLinha(linha, texto);
        const QString id = linha.IdRegistro();
        const TCatalogoClasses &catalogo = TCatalogoClasses::instancia();
        if (const TClasseRegistro *c = catalogo.porId(id)) {
            const QString pai = leiaute().Registros().getById(id)->IdPai;
            const auto p = ultimo.find(pai);
            const int dono = p == ultimo.end() ? -1 : p->second;
            Objeto o{c, criaRegistroDaLinha(*c, dono < 0 ? nullptr : objetos[size_t(dono)].registro.get(), linha),
                     dono, documento, {}};
            // A sub-record that never comes is written empty.
            for (const QString &sub : c->Ids)
                o.linhas[sub] = sub == id ? texto : linhaVazia(sub.toUtf8().constData());
            ultimo[id] = int(objetos.size());
            objetos.push_back(std::move(o));
            return;
        }
        for (const auto &k : catalogo.classes()) {
            if (k->indiceMapa(id) > 0) {
                Objeto &o = objetos[size_t(ultimo.at(k->Ids.front()))];
                ASSERT_TRUE(reg(o.registro).AtualizaLinha(linha)) << texto.toStdString();
                o.linhas[id] = texto;
                return;
            }
        }
        FAIL() << "no class takes " << texto.toStdString();
    }

    // Writes the object into a new row of its table through its dataset. The row's keys: period
    // 1, row 1, the document's number as the first increment (a document's own, under the
    // identification) and 1 below it; a table of the period takes the document's number as row.
    void grava(Objeto &o)
    {
        const TTabela &t = tabela(o.classe->Tabela.toUtf8().constData());
        TSQLDataSet sql;
        sql.setSQLConnection(&conexao);
        sql.setCommandText(QStringLiteral("select * from ") + t.NomeCompleto());
        TDataSetProvider provedor;
        provedor.setDataSet(&sql);
        provedor.UpdateMode = TUpdateMode::upWhereKeyOnly;
        provedor.Options = poAllowMultiRecordUpdates | poAllowCommandText | poUseQuoteChar;
        QString erro;
        provedor.OnUpdateError = [&erro](TDataSetProvider &, TDataSet &, const EDatabaseError &e, TUpdateKind,
                                         TResolverResponse &) { erro = e.message(); };
        TClientDataSet ds(o.classe->DataSet);
        ds.setProvider(&provedor);
        ds.Open();
        ds.Append();
        const QString incremento = QStringLiteral("T002_1_INCREMENTO");
        o.colunaDocumento = ds.FindField(incremento) ? incremento : QStringLiteral("T001_SEQUENCIAL");
        for (int i = 0; i < ds.FieldCount(); ++i) {
            TField &f = ds.Fields(i);
            if (f.FieldName() == o.colunaDocumento)
                f.setAsInteger(o.documento);
            else if (f.FieldName().startsWith(QLatin1String("T00")))
                f.setAsInteger(1);
        }
        o.registro->ResgataDataSet(ds);
        ds.Post();
        ASSERT_EQ(ds.ApplyUpdates(0), 0) << o.classe->Nome.toStdString() << ": " << erro.toStdString();
    }

    TSQLConnection conexao;
    std::vector<Objeto> objetos;
    std::map<QString, int> ultimo;
};

} // namespace

TEST_F(BlocosABDBanco, EveryRecordComesBackFromTheDatabaseUnchanged)
{
    // One line of every record, every field filled, as a file of the test layout has them.
    TOpcoesGeracaoRegistros opcoes;
    opcoes.QtdLinhas = 50;
    opcoes.TodosRegistros = true;
    QStringList ids;
    for (const QString &texto : geraListaRegistros(opcoes)) {
        const QString id = texto.mid(1, 4);
        if (!QStringView(u"ABD").contains(id.front()) || id.endsWith(QLatin1String("001")) ||
            id.endsWith(QLatin1String("990")) || id == QLatin1String("B470"))
            continue;
        ids << id;
        le(texto, 1);
    }
    EXPECT_EQ(ids.size(), 13 + 18 + 26);
    EXPECT_EQ(ids.removeDuplicates(), 0);

    // Second documents with few values and without their sub-records: the nulls stay nulls.
    // Each line's owner is the last line of its parent record, the second document.
    const std::pair<const char *, std::vector<ValorLinha>> segundos[] = {
        {"A350", {{"COD_SIT", "00"}, {"NUM_DOC", "1"}, {"DT_DOC", "05032024"}, {"VL_DOC", "10,00"}}},
        {"A360", {{"NUM_ITEM", "1"}}},
        {"D020", {{"IND_OPER", "0"}, {"IND_EMIT", "1"}, {"COD_PART", "P1"}, {"COD_MOD", "57"}, {"SER", "U"},
                  {"DT_DOC", "05032024"}}},
        {"D400", {{"IND_OPER", "1"}, {"COD_PART", "C9"}, {"COD_MOD", "22"}, {"SER", "B"}}},
        {"D405", {{"TERM", "6133334444"}}},
        {"D450", {{"NUM_ITEM", "1"}, {"COD_CLASS", "101"}, {"VL_ITEM", "10,00"}}},
    };
    for (const auto &[id, valores] : segundos) {
        TInterfaceRegistro linha(&leiaute());
        preenche(linha, id, valores);
        le(linha.AsString(), 2);
    }
    ASSERT_FALSE(HasFailure());

    for (Objeto &o : objetos)
        grava(o);
    ASSERT_FALSE(HasFailure());

    // Back from the database: each row through its dataset into a new object, owner first.
    std::vector<std::unique_ptr<TZetReg>> lidos;
    for (const Objeto &o : objetos) {
        SCOPED_TRACE(o.classe->Nome.toStdString());
        const TTabela &t = tabela(o.classe->Tabela.toUtf8().constData());
        TSQLDataSet leitura(o.classe->DataSet);
        leitura.setSQLConnection(&conexao);
        leitura.setCommandText(
            QStringLiteral("select * from %1 where %2 = :SEQ").arg(t.NomeCompleto(), o.colunaDocumento));
        leitura.ParamByName(s("SEQ")).setAsInteger(o.documento);
        leitura.Open();
        ASSERT_EQ(leitura.RecordCount(), 1);
        TZetReg *dono = o.dono < 0 ? nullptr : lidos[size_t(o.dono)].get();
        lidos.push_back(criaRegistroDoDataSet(*o.classe, dono, leitura));
        TRegistroDeclarado &r = reg(lidos.back());
        ASSERT_TRUE(r.Completo());
        EXPECT_EQ(r.Dono(), dono);
        EXPECT_EQ(r.Key(), o.registro->Key());
        for (const auto &[id, texto] : o.linhas) {
            SCOPED_TRACE(id.toStdString());
            TInterfaceRegistro linha(&leiaute());
            r.ResgataLinha(linha, id);
            const QString volta = linha.AsString();
            // The text the object wrote before it went to the database (integers filled with
            // zeros to their size), and the values of the line it was read from.
            reg(o.registro).ResgataLinha(linha, id);
            EXPECT_EQ(volta, linha.AsString());
            mesmosValores(texto, volta);
        }
    }
}

} // namespace tavir::test::test_blocos_abd_banco
