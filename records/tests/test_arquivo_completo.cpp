// A generated file with one line of every record of the test layout goes line -> objects ->
// database -> datasets -> lines unchanged, and the incentive apuração rows changed by hand keep
// their values when a recomputation writes them again. One database for the whole program.

#include "database/tests/banco_vazio_teste.h"
#include "database/datamodules/datasets_leiaute.h"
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
#include "platform/firebird/fb_error.h"
#include "records/base/classe_registro.h"
#include "records/base/fabrica_registros.h"
#include "records/base/registro_declarado.h"
#include "records/tests/leiaute_teste.h"
#include "rules/interface_registro.h"
#include "tools/gera_registros/gera_registros.h"
#include "tools/testsupport/print_qt.h"
#include "tools/testsupport/test_support.h"

#include <gtest/gtest.h>

#include <QSet>

#include <map>
#include <set>
#include <memory>
#include <vector>

using namespace tavir;
using test::s;
using test::reg;
using test::preencheLinha;
using test::tabela;

namespace {

// A line of a record that has a table but no class fails the round trip.
constexpr bool kExigeClasseParaTodoRegistroComTabela = true;

constexpr int kMovimento = 1;

// Puts a record line ("|C020|...|") into the parsed line, field by field.
void leLinha(TInterfaceRegistro &IR, const QString &texto)
{
    const QStringList partes = texto.split(QLatin1Char('|'));
    ASSERT_GE(partes.size(), 3) << texto.toStdString();
    IR.setIdRegistro(partes[1]);
    IR.Clear();
    const TRegistroZET *r = IR.RegistroZET();
    ASSERT_TRUE(r) << texto.toStdString();
    // A line may stop before the record's last fields; those stay empty.
    ASSERT_LE(partes.size(), r->Count() + 2) << texto.toStdString();
    for (int i = 1; i < r->Count() && i + 1 < partes.size() - 1; ++i)
        IR.FieldByName(r->getCampoZET(i)->Nome())->setAsString(partes[i + 1]);
}

// Two lines of the same record are equal field by field, integers by their value (the line
// writer fills integers with zeros to their size).
// A field that several maps of the class share (the identification's TXT_SN) holds the value of
// the last of their lines, so it is compared only where one map has it.
void comparaLinhas(const TClasseRegistro &classe, const QString &original, const QString &escrita)
{
    QSet<QString> compartilhados;
    const int m = classe.indiceMapa(original.section(QLatin1Char('|'), 1, 1));
    for (const auto &campo : classe.Mapas[size_t(m)].campos) {
        for (size_t outro = 0; outro < classe.Mapas.size(); ++outro) {
            if (int(outro) == m)
                continue;
            for (const auto &c : classe.Mapas[outro].campos) {
                if (c.atributo == campo.atributo)
                    compartilhados.insert(campo.nome);
            }
        }
    }
    const QStringList a = original.split(QLatin1Char('|'));
    const QStringList b = escrita.split(QLatin1Char('|'));
    // The fields a shorter line leaves out are empty.
    const auto campo = [](const QStringList &l, int i) { return i + 1 < l.size() - 1 ? l[i + 1] : QString(); };
    const TRegistroZET *r = test::leiaute().Registros().getById(a[1]);
    ASSERT_TRUE(r);
    for (int i = 1; i < r->Count(); ++i) {
        const TCampoZET *c = r->getCampoZET(i);
        if (compartilhados.contains(c->Nome()))
            continue;
        const QString va = campo(a, i), vb = campo(b, i);
        if (c->Tipo == QLatin1String("N") && c->Decimal == 0 && !va.isEmpty() && !vb.isEmpty()) {
            EXPECT_EQ(va.toLongLong(), vb.toLongLong()) << a[1].toStdString() << "." << c->Nome().toStdString();
        } else {
            EXPECT_EQ(va, vb) << a[1].toStdString() << "." << c->Nome().toStdString();
        }
    }
}

// A value of a layout field that its own writer gives back.
QString valorDeTeste(const TCampoZET &c)
{
    switch (c.Tipo.toUpper().unicode()) {
    case u'D': return s("01022024");
    case u'N': return c.Decimal > 0 ? s("12,") + QString(c.Decimal, QLatin1Char('5')) : s("7");
    default: return s("ABCDEFGH").left(c.Tamanho > 0 ? c.Tamanho : 8);
    }
}

// A line of every layout record the generated file lacks (records it only writes under some
// documents), right after the first line of its parent record.
void completaRegistrosAusentes(QStringList &linhas)
{
    const TRegistrosZET &registros = test::leiaute().Registros();
    for (int i = 0; i < registros.Count(); ++i) {
        const TRegistroZET *r = registros.getRegistro(i);
        const QString marca = QLatin1Char('|') + r->Id() + QLatin1Char('|');
        const auto tem = [&](const QString &m) {
            for (qsizetype k = 0; k < linhas.size(); ++k) {
                if (linhas[k].startsWith(m))
                    return k;
            }
            return qsizetype(-1);
        };
        if (tem(marca) >= 0)
            continue;
        const qsizetype pai = tem(QLatin1Char('|') + r->IdPai + QLatin1Char('|'));
        ASSERT_GE(pai, 0) << r->Id().toStdString();
        QString texto = marca;
        for (int c = 1; c < r->Count(); ++c)
            texto += valorDeTeste(*r->getCampoZET(c)) + QLatin1Char('|');
        linhas.insert(pai + 1, texto);
    }
}

class ArquivoCompleto : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        conexao = new TSQLConnection();
        conexao->Params.database = test::tempDir() + QStringLiteral("/arquivo_completo.fdb");
        conexao->Params.userName = QStringLiteral("SYSDBA");
        test::criaBancoDasTabelas(conexao->Params, layoutTables(test::leiaute().Tabelas()));
        conexao->Open();
        leiaute::completaCamposControle(test::leiaute().Tabelas());
        for (int i = 0; i < test::leiaute().Tabelas().Count(); ++i)
            test::leiaute().Tabelas().getItem(i)->IdSeq = 0;
        setObrigatoriedadeArquivo(QString());
    }

    static void TearDownTestSuite()
    {
        delete conexao;
        conexao = nullptr;
    }

    void SetUp() override
    {
        for (TSQLDataSet *ds : {&insert, &update, &consulta})
            ds->setSQLConnection(conexao);
    }

    // Writes an object through the statements, as the importers of the statement path do.
    std::unique_ptr<TParams> gravaSql(const TRegistroDeclarado &r, const TParams *pai)
    {
        TTabela &t = tabela(r.Classe().Tabela.toUtf8().constData());
        auto p = r.ResgataSql(t, insert, pai);
        EXPECT_TRUE(p) << r.Classe().Nome.toStdString();
        if (!p)
            return std::make_unique<TParams>();
        r.ResgataParametroSql(t, insert, kMovimento, *p, pai, &update);
        try {
            EXPECT_EQ(insert.ExecSQL(), 1);
        } catch (const EDatabaseError &e) {
            TZetReg::TratamentoRegDuplicado(t, e, e.message(), update, consulta, *p);
        }
        return p;
    }

    // Writes an object through its table's client dataset: a new row keyed as the data module
    // keys it, the object's values, and the change applied.
    std::unique_ptr<TParams> gravaDataSet(TRegistroDeclarado &r, const TParams *pai)
    {
        TTabela &t = tabela(r.Classe().Tabela.toUtf8().constData());
        auto chaves = std::make_unique<TParams>();
        if (t.Tipo == 1) {
            const TRegistroZET *primeiro = t.getRegistro(0);
            const bool unica = primeiro && primeiro->Ocorrencia() == QLatin1Char('1');
            chaves->CreateParam(s("T000_MOVIMENTO"), TFieldType::ftInteger).setAsInteger(kMovimento);
            chaves->CreateParam(s("T001_SEQUENCIAL"), TFieldType::ftInteger).setAsInteger(unica ? 1 : t.getNextIdSeq());
        }
        if (t.TemIncremento)
            chaves->CreateParam(leiaute::campoIncremento(t), TFieldType::ftInteger).setAsInteger(t.getNextIdSeq());
        if (t.Relacionada() && pai) {
            for (const QString &k : t.KeyCompletoSl()) {
                if (!chaves->FindParam(k) && pai->FindParam(k))
                    chaves->CreateParam(k, TFieldType::ftInteger).setAsInteger(pai->FindParam(k)->AsInteger());
            }
        }
        auto &d = dataSets[t.Nome];
        if (!d.cds) {
            d.sql = std::make_unique<TSQLDataSet>();
            d.sql->setSQLConnection(conexao);
            d.sql->setCommandText(s("SELECT * FROM ") + t.NomeCompleto() + s(" WHERE 1 = 0"));
            d.provedor = std::make_unique<TDataSetProvider>();
            d.provedor->setDataSet(d.sql.get());
            d.provedor->UpdateMode = TUpdateMode::upWhereKeyOnly;
            d.cds = std::make_unique<TClientDataSet>(r.Classe().DataSet);
            d.cds->setProvider(d.provedor.get());
            d.cds->Open();
        }
        d.cds->Append();
        for (int i = 0; i < chaves->Count(); ++i)
            d.cds->FieldByName(chaves->Items(i).Name()).setAsInteger(chaves->Items(i).AsInteger());
        r.ResgataDataSet(*d.cds);
        d.cds->Post();
        EXPECT_EQ(d.cds->ApplyUpdates(0), 0) << r.Classe().Nome.toStdString();
        return chaves;
    }

    // The stored row of the keys, as a dataset of the class's name.
    std::unique_ptr<TSQLDataSet> linhaGravada(const TClasseRegistro &c, const TParams &chaves)
    {
        TTabela &t = tabela(c.Tabela.toUtf8().constData());
        QStringList condicao;
        for (const QString &k : t.KeyCompletoSl()) {
            const TParam *p = chaves.FindParam(k);
            EXPECT_TRUE(p) << c.Nome.toStdString() << " " << k.toStdString();
            if (p)
                condicao << k + s(" = ") + QString::number(p->AsInteger());
        }
        auto ds = std::make_unique<TSQLDataSet>(c.DataSet);
        ds->setSQLConnection(conexao);
        ds->setCommandText(s("SELECT * FROM ") + t.NomeCompleto() + s(" WHERE ") + condicao.join(s(" AND ")));
        ds->Open();
        return ds;
    }

    static TSQLConnection *conexao;
    TSQLDataSet insert;
    TSQLDataSet update;
    TSQLDataSet consulta;
    struct DataSetTabela
    {
        std::unique_ptr<TSQLDataSet> sql;
        std::unique_ptr<TDataSetProvider> provedor;
        std::unique_ptr<TClientDataSet> cds;
    };
    std::map<QString, DataSetTabela> dataSets;
};

TSQLConnection *ArquivoCompleto::conexao = nullptr;

} // namespace

// Every line of a file with every record id of the layout whose record has a class: the object
// built by the factory (under the last object of its owner's class, merged lines completing
// their main record's object) is written by the path its class uses, read back from its row and
// written as lines again; each comes back as the line the first object wrote, and that line
// holds the values the file had.
TEST_F(ArquivoCompleto, EveryRecordOfAGeneratedFileRoundTripsThroughTheDatabase)
{
    const TCatalogoClasses &catalogo = TCatalogoClasses::instancia();
    const TFabricaRegistros &fabrica = TFabricaRegistros::instancia();
    // The class whose further map takes a merged record.
    std::map<QString, const TClasseRegistro *> classeDoMesclado;
    for (const auto &c : catalogo.classes()) {
        for (qsizetype i = 1; i < c->Ids.size(); ++i)
            classeDoMesclado[c->Ids[i]] = c.get();
    }

    TOpcoesGeracaoRegistros opcoes;
    opcoes.QtdLinhas = 60;
    opcoes.TodosRegistros = true;
    QStringList linhas = geraListaRegistros(opcoes);
    completaRegistrosAusentes(linhas);

    struct Objeto
    {
        const TClasseRegistro *classe;
        std::unique_ptr<TZetReg> registro;
        int dono = -1;
        //! The ids read into the object and the lines as the file had them.
        QStringList ids, textos;
        std::unique_ptr<TParams> chaves;
    };
    std::vector<Objeto> objetos;
    std::map<QString, int> ultimoDaClasse;
    std::set<QString> idsSemClasse;
    TInterfaceRegistro linha(&test::leiaute());
    for (const QString &texto : linhas) {
        leLinha(linha, texto);
        if (HasFatalFailure())
            return;
        const QString id = linha.IdRegistro();
        const TClasseRegistro *c = fabrica.classeDoId(id);
        if (c && c->Ids.front() == id) {
            Objeto o;
            o.classe = c;
            if (!c->ClasseDono.isEmpty()) {
                const auto it = ultimoDaClasse.find(c->ClasseDono);
                ASSERT_NE(it, ultimoDaClasse.end()) << id.toStdString() << " before its owner";
                o.dono = it->second;
            }
            o.registro = fabrica.cria(o.dono >= 0 ? objetos[size_t(o.dono)].registro.get() : nullptr, linha);
            ASSERT_TRUE(o.registro && reg(o.registro).Completo()) << id.toStdString();
            o.ids << id;
            o.textos << texto;
            ultimoDaClasse[c->Nome] = int(objetos.size());
            objetos.push_back(std::move(o));
        } else if (const auto m = classeDoMesclado.find(id); m != classeDoMesclado.end()) {
            const auto it = ultimoDaClasse.find(m->second->Nome);
            ASSERT_NE(it, ultimoDaClasse.end()) << id.toStdString() << " before its main record";
            Objeto &o = objetos[size_t(it->second)];
            ASSERT_TRUE(reg(o.registro).AtualizaLinha(linha)) << id.toStdString();
            o.ids << id;
            o.textos << texto;
        } else if (!linha.RegistroZET()->ApelidoTabela.isEmpty() &&
                   !linha.RegistroZET()->ApelidoTabela.startsWith(QLatin1String("TA"))) {
            // The program's own scratch tables (alias TA..) hold rows no record file carries.
            idsSemClasse.insert(id);
        }
    }
    if (kExigeClasseParaTodoRegistroComTabela) {
        EXPECT_TRUE(idsSemClasse.empty())
            << QStringList(idsSemClasse.begin(), idsSemClasse.end()).join(u' ').toStdString();
    }

    // Every class of the catalogue met its record in the file.
    std::set<const TClasseRegistro *> vistas;
    for (const Objeto &o : objetos)
        vistas.insert(o.classe);
    for (const auto &c : catalogo.classes())
        EXPECT_TRUE(vistas.count(c.get())) << c->Nome.toStdString() << " (" << c->Ids.front().toStdString() << ")";

    // The objects in file order, owners before what they own. A record without owner whose table
    // hangs under another's (the blocks' records under the identification) takes the keys of
    // that table's last row, as the importers hand them down.
    std::map<const TTabela *, const TParams *> ultimaLinha;
    for (Objeto &o : objetos) {
        SCOPED_TRACE(o.classe->Nome.toStdString());
        const TTabela &t = tabela(o.classe->Tabela.toUtf8().constData());
        const TParams *pai = o.dono >= 0 ? objetos[size_t(o.dono)].chaves.get() : nullptr;
        if (!pai && t.Relacionada() && ultimaLinha.count(t.Relacionada()))
            pai = ultimaLinha[t.Relacionada()];
        try {
            o.chaves = o.classe->Sql ? gravaSql(reg(o.registro), pai) : gravaDataSet(reg(o.registro), pai);
        } catch (const TavirError &e) {
            FAIL() << o.classe->Nome.toStdString() << ": " << e.message().toStdString();
        }
        ultimaLinha[&t] = o.chaves.get();
    }

    TInterfaceRegistro volta(&test::leiaute());
    for (const Objeto &o : objetos) {
        SCOPED_TRACE(o.classe->Nome.toStdString());
        try {
            auto ds = linhaGravada(*o.classe, *o.chaves);
            ASSERT_EQ(ds->RecordCount(), 1);
            TZetReg *dono = o.dono >= 0 ? objetos[size_t(o.dono)].registro.get() : nullptr;
            auto lido = criaRegistroDoDataSet(*o.classe, dono, *ds);
            ASSERT_TRUE(reg(lido).Completo());
            EXPECT_EQ(reg(lido).Key(), reg(o.registro).Key());
            EXPECT_EQ(reg(lido).Dono(), o.classe->ClasseDono.isEmpty() ? nullptr : dono);
            for (qsizetype i = 0; i < o.ids.size(); ++i) {
                reg(o.registro).ResgataLinha(volta, o.ids[i]);
                const QString primeira = volta.AsString();
                reg(lido).ResgataLinha(volta, o.ids[i]);
                EXPECT_EQ(volta.AsString(), primeira) << o.ids[i].toStdString();
                comparaLinhas(*o.classe, o.textos[i], volta.AsString());
            }
        } catch (const std::exception &e) {
            FAIL() << o.classe->Nome.toStdString() << ": " << e.what();
        }
    }
}

// A recomputation writes the CALDRIM rows again over the same keys: the row the user marked as
// changed (S) keeps its values; a row whose mark was cleared to null before the calculations, and
// one marked N, take the recomputed values. For every CALDRIM table, the mark inside the record
// (8590) or beside it (8570 to 8585); each keyless row the one of its own apuração, the rate bands
// under one group told apart by their band.
TEST_F(ArquivoCompleto, RecomputedCaldrimRowsSkipOnlyThoseChangedByHand)
{
    TInterfaceRegistro linha(&test::leiaute());
    preencheLinha(linha, "8500", {{"IND_GIAF", "0"}, {"DT_INI", "01032024"}, {"DT_FIN", "31032024"}});
    auto qaf = getClasseZet(nullptr, linha);
    auto chavesQaf = gravaSql(reg(qaf), nullptr);
    std::vector<std::unique_ptr<TZetReg>> apuracoes;
    std::vector<std::unique_ptr<TParams>> chavesApuracoes;
    for (const char *codigo : {"07", "08", "09"}) {
        preencheLinha(linha, "8545", {{"COD_BF_ICMS", codigo}, {"IND_AP", "1"}, {"IND_ESP", "0"}});
        apuracoes.push_back(getClasseZet(qaf.get(), linha));
        chavesApuracoes.push_back(gravaSql(reg(apuracoes.back()), chavesQaf.get()));
    }
    preencheLinha(linha, "8580", {{"G3_01", "1,00"}});
    auto decp = getClasseZet(apuracoes.front().get(), linha);
    auto chavesDecp = gravaSql(reg(decp), chavesApuracoes.front().get());

    struct Caso
    {
        const char *id, *tabela, *campo;
        bool porApuracao;
    };
    const Caso casos[] = {
        {"8570", "QAFAPURACAOCALDRIMINDCP", "G1_01", true},
        {"8575", "QAFAPURACAOCALDRIMIMPCP", "G2_01", true},
        {"8585", "QAFAPURACAOCALDRIMIMPFA", "G3_10", false},
        {"8590", "QAFAPURACAOCALDRIMCD", "G4_01", true},
    };
    for (const Caso &caso : casos) {
        SCOPED_TRACE(caso.id);
        TTabela &t = tabela(caso.tabela);
        const QString prefixo = t.Apelido;
        const QString incremento = leiaute::campoIncremento(t);
        const int antes = t.IdSeq;
        auto escreve = [&](const char *valor) {
            for (int i = 0; i < 3; ++i) {
                preencheLinha(linha, caso.id, {{caso.campo, valor}});
                if (TCampoZET *faixa = linha.FieldByName(s("IND_FX")))
                    faixa->setAsString(QString::number(i));
                auto r = getClasseZet(caso.porApuracao ? apuracoes[size_t(i)].get() : decp.get(), linha);
                gravaSql(reg(r), caso.porApuracao ? chavesApuracoes[size_t(i)].get() : chavesDecp.get());
            }
        };
        escreve("10,00");
        // The form marks the first row; the calculations cleared the second; the third says N.
        const QStringList marcas{s("'S'"), s("NULL"), s("'N'")};
        for (int i = 0; i < 3; ++i)
            conexao->attachment().executeImmediate(QStringLiteral("UPDATE %1 SET %2_IND_ALT = %3 WHERE %4 = %5")
                                                       .arg(t.NomeCompleto(), prefixo, marcas[i], incremento)
                                                       .arg(antes + 1 + i));
        // The same rows again: the counter is back where it was, so each insert meets its row.
        t.IdSeq = antes;
        escreve("20,00");
        EXPECT_TRUE(update.CommandText().endsWith(QStringLiteral(" and (%1_IND_ALT IS NULL OR %1_IND_ALT <> 'S')").arg(prefixo)))
            << update.CommandText().toStdString();

        TSQLDataSet ds;
        ds.setSQLConnection(conexao);
        ds.setCommandText(QStringLiteral("SELECT %1, %2_%3 FROM %4 WHERE %1 > %5 ORDER BY %1")
                              .arg(incremento, prefixo, s(caso.campo), t.NomeCompleto())
                              .arg(antes));
        ds.Open();
        ASSERT_EQ(ds.RecordCount(), 3);
        std::vector<double> valores;
        for (ds.First(); !ds.Eof(); ds.Next())
            valores.push_back(ds.FieldByName(prefixo + QLatin1Char('_') + s(caso.campo)).AsFloat());
        EXPECT_EQ(valores, (std::vector<double>{10.0, 20.0, 20.0}));
    }
}
