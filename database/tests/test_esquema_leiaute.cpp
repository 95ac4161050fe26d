#include "database/layout_tables.h"
#include "database/tests/base_controlada.h"
#include "layout/campo_zet.h"
#include "layout/contexto_zet.h"
#include "layout/registro_zet.h"
#include "layout/tabela.h"
#include "layout/tests/descricao_contexto.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

using namespace tavir;
using namespace tavir::test;

namespace {

QString criticas(TContextoZET &ctx)
{
    QStringList l;
    for (int i = 0; i < ctx.Erros().Count(); ++i)
        l.append(ctx.Erros().getItem(i)->Mensagem);
    return l.join(u'\n');
}

int profundidade(const TTabela *t)
{
    int n = 0;
    for (const TTabela *p = t->Relacionada(); p; p = p->Relacionada())
        ++n;
    return n;
}

QStringList colunasDe(const LayoutTable &t)
{
    QStringList out;
    for (const LayoutColumn &c : t.columns)
        out.append(c.name);
    return out;
}

QStringList colunasDe(const TTabela &t)
{
    QStringList out;
    for (int i = 0; i < t.Count(); ++i)
        out.append(t.getCampo(i)->Apelido + QLatin1Char('_') + t.getCampo(i)->Nome());
    return out;
}

class EsquemaDoLeiaute : public BaseControlada
{
protected:
    void SetUp() override
    {
        BaseControlada::SetUp();
        ASSERT_TRUE(ctx.carregarContextoTxt(pastaContextoPlano())) << criticas(ctx).toStdString();
        ASSERT_GT(ctx.Tabelas().Count(), 5);
    }

    TContextoZET ctx;
};

} // namespace

TEST_F(EsquemaDoLeiaute, EveryTableOfTheTestLayoutStandsInANewDatabase)
{
    const QString antes = descreveContextoCompleto(ctx);
    const std::vector<LayoutTable> leiaute = layoutTables(ctx.Tabelas());
    EXPECT_EQ(descreveContextoCompleto(ctx), antes) << "reading the layout changed it";
    ASSERT_EQ(int(leiaute.size()), ctx.Tabelas().Count());

    DatabaseSchema::configure(controle, leiaute, SchemaUpgradeWork{});
    ASSERT_TRUE(controle.Executar()) << falha().toStdString();
    EXPECT_EQ(estado(), QStringLiteral("1.13 [0] %1").arg(comandosDoScript(DatabaseSchema::creationScript(leiaute)).size()));

    QStringList esperadas{QStringLiteral("CONTROLEAUTOINCREMENTO"), QStringLiteral("CONTROLEVERSAO")};
    for (const SchemaTable &t : DatabaseSchema::tables(leiaute)) {
        esperadas.append(t.name);
        esperaTabelaComoDescrita(conexao, t);
    }
    esperadas.sort();
    EXPECT_EQ(tabelasDoUsuario(conexao), esperadas);

    // Read back against the layout's own table descriptions.
    for (int i = 0; i < ctx.Tabelas().Count(); ++i) {
        TTabela &t = *ctx.Tabelas().getItem(i);
        SCOPED_TRACE(t.NomeCompleto().toStdString());
        const MetaTabela m = leTabela(conexao, t.NomeCompleto().toUpper());
        ASSERT_TRUE(m.existe);
        for (int j = 0; j < t.Count(); ++j) {
            TCampoZET &f = *t.getCampo(j);
            SCOPED_TRACE(f.Nome().toStdString());
            const SchemaColumn *c = m.coluna((f.Apelido + QLatin1Char('_') + f.Nome()).toUpper());
            ASSERT_NE(c, nullptr);
            if (f.Tipo == QLatin1Char('D')) {
                EXPECT_EQ(c->type, ColumnType::Date);
            } else if (f.Tipo == QLatin1Char('C') && f.Tamanho >= 1 && f.Tamanho <= 256) {
                EXPECT_EQ(descreve(*c), c->name + QStringLiteral(" VARCHAR(%1)").arg(f.Tamanho));
            } else if (f.Tipo == QLatin1Char('N') && f.Decimal > 0) {
                EXPECT_EQ(c->type, ColumnType::Numeric);
                EXPECT_EQ(c->scale, f.Decimal);
            } else if (f.Tipo == QLatin1Char('N')) {
                EXPECT_TRUE(c->type == ColumnType::SmallInt || c->type == ColumnType::Integer || c->type == ColumnType::BigInt);
            }
            EXPECT_FALSE(c->notNull);
        }
        // The period and row numbers lead the key; a table with an increment numbers its rows by it.
        if (t.Tipo == 1) {
            EXPECT_EQ(m.chavePrimaria.mid(0, 2), nomes({u"T000_MOVIMENTO", u"T001_SEQUENCIAL"}));
        }
        if (t.TemIncremento) {
            EXPECT_EQ(m.chavePrimaria.last(), QStringLiteral("T002_%1_INCREMENTO").arg(t.Tipo - 2));
        }
        if (t.getRegistro(0) && t.getRegistro(0)->Ocorrencia() == QLatin1Char('1')) {
            // No alternate key; at most the index that keeps one row per period.
            for (const auto &[nome, indice] : m.indices) {
                EXPECT_EQ(nome, QStringLiteral("UNQ_%1_MOVIMENTO").arg(t.Apelido.toUpper()));
                EXPECT_EQ(indice, std::make_pair(true, nomes({u"T000_MOVIMENTO"})));
            }
        }
        if (const TTabela *pai = t.Relacionada()) {
            const QString fk = QStringLiteral("FK_%1_%2").arg(pai->Apelido, t.Apelido);
            ASSERT_EQ(m.chavesEstrangeiras.count(fk), 1u);
            EXPECT_EQ(m.chavesEstrangeiras.at(fk).tabelaReferida, pai->NomeCompleto().toUpper());
            EXPECT_EQ(m.chavesEstrangeiras.at(fk).colunasReferidas, leTabela(conexao, pai->NomeCompleto().toUpper()).chavePrimaria);
            EXPECT_EQ(m.chavesEstrangeiras.at(fk).regraExclusao, QStringLiteral("CASCADE"));
        }
    }
}

TEST_F(EsquemaDoLeiaute, KeysAreThoseTheTableDescriptionDerivesOnceItsControlColumnsAreAttached)
{
    const std::vector<LayoutTable> leiaute = layoutTables(ctx.Tabelas());

    // The same tables rebuilt in another context the way the descriptions are made: control
    // columns first, then the fields of the layout.
    TContextoZET copia;
    copia.Campos().Assign(ctx.Campos());
    copia.Registros().Assign(ctx.Registros());
    std::vector<TTabela *> originais;
    for (int i = 0; i < ctx.Tabelas().Count(); ++i)
        originais.push_back(ctx.Tabelas().getItem(i));
    std::stable_sort(originais.begin(), originais.end(),
                     [](const TTabela *a, const TTabela *b) { return profundidade(a) < profundidade(b); });
    QHash<const TTabela *, TTabela *> refeitas;
    for (const TTabela *o : originais) {
        TTabela *pai = o->Relacionada() ? refeitas.value(o->Relacionada()) : nullptr;
        TTabela *r = copia.Tabelas().getItem(copia.Tabelas().addTabela(o->Nome, o->Apelido, o->Tipo, o->TextoChave(),
                                                                       o->TemIncremento, pai));
        for (int i = 0; i < o->CountReg(); ++i)
            r->addRegistro(copia.Registros().getById(o->getRegistro(i)->Id()));
        r->addCampoAutomatico();
        for (int i = 0; i < o->Count(); ++i) {
            TCampoZET *campo = copia.Campos().getCampoByName(o->getCampo(i)->IdRegistro(), o->getCampo(i)->Nome());
            ASSERT_NE(campo, nullptr);
            campo->Apelido = o->getCampo(i)->Apelido;
            campo->Key = o->getCampo(i)->Key;
            r->addCampo(campo, false);
        }
        refeitas.insert(o, r);
    }

    int comChaveAlternativa = 0;
    for (const LayoutTable &d : leiaute) {
        SCOPED_TRACE(d.name.toStdString());
        const TTabela *r = copia.Tabelas().getTabelaByName(d.name.section(u'_', 1));
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(colunasDe(d), colunasDe(*r));
        EXPECT_EQ(d.key, r->KeyCompletoSl());
        const QString alternativa = r->AlternateKeyCompleto();
        EXPECT_EQ(d.alternateKey, alternativa.isEmpty() ? QStringList() : alternativa.split(QStringLiteral(", ")));
        if (!d.alternateKey.isEmpty()) {
            ++comChaveAlternativa;
            EXPECT_EQ(d.alternateKey.first(), QStringLiteral("T000_MOVIMENTO"));
        }
        EXPECT_EQ(d.parent, r->Relacionada() ? r->Relacionada()->NomeCompleto() : QString());
    }
    EXPECT_GT(comChaveAlternativa, 0);
}

TEST_F(EsquemaDoLeiaute, TheToolMakesTheTemplateInTheDataFolderAndNeverOverwritesIt)
{
    const QString ferramenta = QString::fromUtf8(TAVIR_BANCO_VAZIO);
    QProcess p;
    p.start(ferramenta, {pastaContextoPlano()});
    ASSERT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QString modelo = tempDir() + QStringLiteral("/Dados/Banco_Vazio.fdb");
    ASSERT_EQ(DatabaseSchema::emptyDatabasePath(), modelo);

    // The program's database made from it opens at the current version with the layout's tables.
    ASSERT_TRUE(QFile::copy(modelo, caminho));
    const std::vector<LayoutTable> leiaute = layoutTables(ctx.Tabelas());
    DatabaseSchema::configure(controle, leiaute, SchemaUpgradeWork{});
    ASSERT_TRUE(controle.Executar()) << falha().toStdString();
    EXPECT_EQ(perguntas, 0);
    for (const SchemaTable &t : DatabaseSchema::tables(leiaute))
        esperaTabelaComoDescrita(conexao, t);

    p.start(ferramenta, {pastaContextoPlano()});
    ASSERT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_TRUE(QString::fromLocal8Bit(p.readAllStandardError()).contains(QStringLiteral("já existe")));

    p.start(ferramenta, {tempDir() + QStringLiteral("/sem_regras"), tempDir() + QStringLiteral("/outra.fdb")});
    ASSERT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_FALSE(QFileInfo::exists(tempDir() + QStringLiteral("/outra.fdb")));
}
