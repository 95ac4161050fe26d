/*
 * Checks that the database schema built from the test layout matches that layout, first through
 * the schema code directly and then through the tool that writes a template database. The fixture
 * loads the layout into one context per test, layoutTables turns it into plain table descriptions,
 * and DatabaseSchema::configure must receive those before Executar creates or opens the database.
 * The tests then read the catalogue back and compare it with the descriptions, with the layout's
 * own tables and with a second context rebuilt from scratch. The small helpers give both sides the
 * same textual form, so lists can be compared directly.
 */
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

// Joins the messages left by a failed load, one per line, so that the assertion in SetUp shows why
// the layout was refused.
QString criticas(TContextoZET &ctx)
{
    QStringList l;
    for (int i = 0; i < ctx.Erros().Count(); ++i)
        l.append(ctx.Erros().getItem(i)->Mensagem);
    return l.join(u'\n');
}

// Counts the ancestors by walking the chain of related tables until it ends: a table without a
// parent gives 0, its child 1, a grandchild 2. Sorting by this number puts parents before their
// children.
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

// Builds each name as nickname, underscore and field name, in the table's own field order, which
// is the form the layout descriptions are compared in. Both overloads keep the order, so a
// comparison also fails on columns that were merely swapped.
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
        // The tests loop over these tables, and a nearly empty layout would let those loops pass
        // without checking anything.
        ASSERT_GT(ctx.Tabelas().Count(), 5);
    }

    TContextoZET ctx;
};

} // namespace

TEST_F(EsquemaDoLeiaute, EveryTableOfTheTestLayoutStandsInANewDatabase)
{
    // Taken before the conversion so that the next check can prove layoutTables only reads the
    // context; the later comparisons rely on it being unchanged.
    const QString antes = descreveContextoCompleto(ctx);
    const std::vector<LayoutTable> leiaute = layoutTables(ctx.Tabelas());
    EXPECT_EQ(descreveContextoCompleto(ctx), antes) << "reading the layout changed it";
    // The layout's tables, and the tank and nozzle registers that the current schema adds.
    ASSERT_EQ(int(leiaute.size()), ctx.Tabelas().Count() + 2);

    DatabaseSchema::configure(controle, leiaute, SchemaUpgradeWork{});
    ASSERT_TRUE(controle.Executar()) << falha().toStdString();
    // The last number must equal the count of commands in the creation script, so a creation that
    // stopped early or counted differently shows up here even if the tables look right.
    EXPECT_EQ(estado(), QStringLiteral("1.13 [0] %1").arg(comandosDoScript(DatabaseSchema::creationScript(leiaute)).size()));

    // The two control tables are not among those DatabaseSchema::tables returns, so they are put
    // in the expected list by hand.
    QStringList esperadas{QStringLiteral("CONTROLEAUTOINCREMENTO"), QStringLiteral("CONTROLEVERSAO")};
    for (const SchemaTable &t : DatabaseSchema::tables(leiaute)) {
        esperadas.append(t.name);
        esperaTabelaComoDescrita(conexao, t);
    }
    // The names were gathered in schema order, while the comparison is made element by element
    // against the list read from the database.
    esperadas.sort();
    EXPECT_EQ(tabelasDoUsuario(conexao), esperadas);

    // Read back against the layout's own table descriptions.
    for (int i = 0; i < ctx.Tabelas().Count(); ++i) {
        TTabela &t = *ctx.Tabelas().getItem(i);
        SCOPED_TRACE(t.NomeCompleto().toStdString());
        // The catalogue is searched by upper-case name, whatever case the layout uses; the column
        // and parent lookups below do the same.
        const MetaTabela m = leTabela(conexao, t.NomeCompleto().toUpper());
        ASSERT_TRUE(m.existe);
        for (int j = 0; j < t.Count(); ++j) {
            TCampoZET &f = *t.getCampo(j);
            SCOPED_TRACE(f.Nome().toStdString());
            // A field the current schema holds under another name or as required is described
            // by the schema's own list, not by the field.
            const auto &doBanco = colunasDoBanco();
            // The match is on table and field name together, so a field of the same name in
            // another table is still checked.
            if (std::any_of(doBanco.begin(), doBanco.end(), [&](const ColunaDoBanco &d) {
                    return d.tabela == t.NomeCompleto() && d.campo == f.Nome();
                }))
                continue;
            const SchemaColumn *c = m.coluna((f.Apelido + QLatin1Char('_') + f.Nome()).toUpper());
            ASSERT_NE(c, nullptr);
            // Expected types by field type: D is a date; C of size 1 to 256 is a VARCHAR of that
            // size, so size 60 gives VARCHAR(60); N with 2 decimals is numeric with scale 2; N
            // without decimals may be any of the three integer types. A C field outside that range
            // gets only the null check below.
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
            // Only the first two key columns are compared, because what follows them differs
            // between tables.
            EXPECT_EQ(m.chavePrimaria.mid(0, 2), nomes({u"T000_MOVIMENTO", u"T001_SEQUENCIAL"}));
        }
        if (t.TemIncremento) {
            // The increment column carries the table's type less 2 in its name: a table of type 3
            // ends its key with T002_1_INCREMENTO.
            EXPECT_EQ(m.chavePrimaria.last(), QStringLiteral("T002_%1_INCREMENTO").arg(t.Tipo - 2));
        }
        // The null test comes first because a table may have no record at position 0. With no
        // index at all the loop body does not run, which is accepted too.
        if (t.getRegistro(0) && t.getRegistro(0)->Ocorrencia() == QLatin1Char('1')) {
            // No alternate key; at most the index that keeps one row per period.
            for (const auto &[nome, indice] : m.indices) {
                EXPECT_EQ(nome, QStringLiteral("UNQ_%1_MOVIMENTO").arg(t.Apelido.toUpper()));
                EXPECT_EQ(indice, std::make_pair(true, nomes({u"T000_MOVIMENTO"})));
            }
        }
        if (const TTabela *pai = t.Relacionada()) {
            // The constraint name joins the parent's nickname and the child's, in that order:
            // parent T101 and child T102 give FK_T101_T102.
            const QString fk = QStringLiteral("FK_%1_%2").arg(pai->Apelido, t.Apelido);
            ASSERT_EQ(m.chavesEstrangeiras.count(fk), 1u);
            EXPECT_EQ(m.chavesEstrangeiras.at(fk).tabelaReferida, pai->NomeCompleto().toUpper());
            // The referred columns are compared with the parent's primary key as the database
            // holds it, so the foreign key must cover that whole key in the same order.
            EXPECT_EQ(m.chavesEstrangeiras.at(fk).colunasReferidas, leTabela(conexao, pai->NomeCompleto().toUpper()).chavePrimaria);
            EXPECT_EQ(m.chavesEstrangeiras.at(fk).regraExclusao, QStringLiteral("CASCADE"));
        }
    }
}

// Compares two independent derivations of columns, keys and parents: the one layoutTables makes
// and the one TTabela computes for itself after its control columns are added. The second needs
// tables rebuilt from nothing, which the first half does.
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
    // Parents have to be rebuilt first, because a child looks its new parent up in the map below;
    // one not yet there would come back null and the child would be created without a parent. The
    // stable sort keeps the layout's order among tables of equal depth.
    std::stable_sort(originais.begin(), originais.end(),
                     [](const TTabela *a, const TTabela *b) { return profundidade(a) < profundidade(b); });
    QHash<const TTabela *, TTabela *> refeitas;
    for (const TTabela *o : originais) {
        TTabela *pai = o->Relacionada() ? refeitas.value(o->Relacionada()) : nullptr;
        // addTabela gives back a position, which getItem turns into the new table.
        TTabela *r = copia.Tabelas().getItem(copia.Tabelas().addTabela(o->Nome, o->Apelido, o->Tipo, o->TextoChave(),
                                                                       o->TemIncremento, pai));
        for (int i = 0; i < o->CountReg(); ++i)
            r->addRegistro(copia.Registros().getById(o->getRegistro(i)->Id()));
        r->addCampoAutomatico();
        for (int i = 0; i < o->Count(); ++i) {
            // The field is fetched from the copied context by record and name, not taken from the
            // original table, so that the rebuilt table refers only to its own context. Nickname
            // and key mark are then set from the original.
            TCampoZET *campo = copia.Campos().getCampoByName(o->getCampo(i)->IdRegistro(), o->getCampo(i)->Nome());
            ASSERT_NE(campo, nullptr);
            campo->Apelido = o->getCampo(i)->Apelido;
            campo->Key = o->getCampo(i)->Key;
            r->addCampo(campo, false);
        }
        refeitas.insert(o, r);
    }

    // The columns the current schema holds apart from the fields, as the program gives them.
    aplicaColunasDoBanco(copia.Tabelas());
    // Counts the tables that have an alternate key, so the check inside the loop cannot pass
    // merely because no table had one.
    int comChaveAlternativa = 0;
    for (const LayoutTable &d : leiaute) {
        SCOPED_TRACE(d.name.toStdString());
        // These are the two registers the current schema adds on its own; the layout has no table
        // to compare them with.
        if (d.name == QLatin1String("T412_CADASTROTANQUE") || d.name == QLatin1String("T413_BICOBOMBA"))
            continue;
        // Drops everything up to the first underscore and keeps the rest, later underscores
        // included: TA02_PARTICIPANTE_PRUMO becomes PARTICIPANTE_PRUMO.
        const TTabela *r = copia.Tabelas().getTabelaByName(d.name.section(u'_', 1));
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(colunasDe(d), colunasDe(*r));
        EXPECT_EQ(d.key, r->KeyCompletoSl());
        const QString alternativa = r->AlternateKeyCompleto();
        // The empty case is handled apart because splitting an empty string yields a list with one
        // empty entry, which would not equal an empty list.
        EXPECT_EQ(d.alternateKey, alternativa.isEmpty() ? QStringList() : alternativa.split(QStringLiteral(", ")));
        if (!d.alternateKey.isEmpty()) {
            ++comChaveAlternativa;
            EXPECT_EQ(d.alternateKey.first(), QStringLiteral("T000_MOVIMENTO"));
        }
        EXPECT_EQ(d.parent, r->Relacionada() ? r->Relacionada()->NomeCompleto() : QString());
    }
    EXPECT_GT(comChaveAlternativa, 0);
}

// Runs the tool three times: with only the layout folder, when the template goes to the default
// path; again with the same argument, when it must refuse because the file exists; and with a
// layout folder that is not there, when it must fail without leaving an output file.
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
    // The descriptions used to open the copy come from this process, so the check also shows that
    // the tool built the same schema from the same layout folder.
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

    // The second argument names the output file and replaces the default path.
    p.start(ferramenta, {tempDir() + QStringLiteral("/sem_regras"), tempDir() + QStringLiteral("/outra.fdb")});
    ASSERT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_FALSE(QFileInfo::exists(tempDir() + QStringLiteral("/outra.fdb")));
}

// The column prefixes of the record classes' tables, blocks 0 to 9: the template database made
// from the test layout holds one table of each.
TEST_F(EsquemaDoLeiaute, TheTemplateHoldsATableForEveryRecordClassTable)
{
    const QString prefixos = QStringLiteral(
        "T101_ T102_ T106_ T107_ T108_ T109_ T110_ T111_ T112_ T113_ T114_ T115_ T116_ T117_ T118_ T119_ "
        "T120_ T121_ T201_ T202_ T203_ T204_ T205_ T206_ T207_ T208_ T209_ T212_ T213_ T251_ T252_ T253_ "
        "T254_ T255_ T256_ T257_ T258_ T259_ T260_ T261_ T262_ T263_ T264_ T265_ T266_ T268_ T269_ T301_ "
        "T302_ T303_ T304_ T306_ T307_ T308_ T309_ T310_ T311_ T312_ T313_ T314_ T315_ T316_ T317_ T318_ "
        "T319_ T320_ T321_ T322_ T323_ T324_ T340_ T341_ T342_ T343_ T344_ T345_ T346_ T347_ T348_ T349_ "
        "T350_ T351_ T352_ T353_ T354_ T355_ T356_ T357_ T358_ T359_ T360_ T361_ T362_ T370_ T371_ T372_ "
        "T373_ T374_ T375_ T376_ T377_ T378_ T379_ T380_ T381_ T382_ T383_ T384_ T385_ T386_ T387_ T388_ "
        "T390_ T392_ T393_ T394_ T395_ T396_ T402_ T403_ T404_ T405_ T406_ T407_ T408_ T409_ T410_ T411_ "
        "T502_ T503_ T504_ T506_ T507_ T508_ T509_ T510_ T511_ T512_ T513_ T514_ T515_ T516_ T517_ T518_ "
        "T519_ T520_ T521_ T540_ T541_ T542_ T543_ T544_ T545_ T551_ T552_ T553_ T554_ T555_ T602_ T603_ "
        "T605_ T606_ T607_ T609_ T610_ T611_ T612_ T613_ T614_ T616_ T640_ T641_ T642_ T644_ T645_ T680_ "
        "T682_ T683_ T684_ T801_ T802_ T803_ T804_ T805_ T806_ T807_ T808_ T809_ T810_ T811_ T812_ T813_ "
        "T814_ T815_ T816_ T817_ T818_ T819_ T820_ T821_ T822_ T823_ T825_ T826_ T827_ T828_ T829_ T830_ "
        "T831_ T832_ T901_ T902_ T903_ TA01_ TA02_");
    const QStringList esperados = prefixos.split(u' ', Qt::SkipEmptyParts);
    // Guards the literal above: a lost space between two of its pieces would fuse two prefixes and
    // change the count.
    ASSERT_EQ(esperados.size(), 215);

    const QString ferramenta = QString::fromUtf8(TAVIR_BANCO_VAZIO);
    const QString modelo = tempDir() + QStringLiteral("/modelo_completo.fdb");
    QProcess p;
    p.start(ferramenta, {pastaContextoPlano(), modelo});
    ASSERT_TRUE(p.waitForFinished(300000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    ASSERT_TRUE(QFile::copy(modelo, caminho));
    DatabaseSchema::configure(controle, layoutTables(ctx.Tabelas()), SchemaUpgradeWork{});
    ASSERT_TRUE(controle.Executar()) << falha().toStdString();
    EXPECT_EQ(perguntas, 0);

    QStringList tabelas = tabelasDoUsuario(conexao);
    // The loaded documents' participants and natures, which adding documents writes and posting
    // reads, are in the template too; they are no record class's own table.
    for (const QString &carregada : {QStringLiteral("TA02_PARTICIPANTE_PRUMO"), QStringLiteral("TA03_NATUREZAOPERACAO_PRUMO")}) {
        EXPECT_TRUE(tabelas.contains(carregada)) << carregada.toStdString();
        // Left in, TA02_PARTICIPANTE_PRUMO would be a second table starting with TA02_ and the
        // count of one below would fail.
        tabelas.removeAll(carregada);
    }
    for (const QString &prefixo : esperados) {
        // Exactly one is required: 0 means the table is missing, 2 that two tables share a prefix.
        int achadas = 0;
        for (const QString &t : tabelas)
            achadas += t.startsWith(prefixo) ? 1 : 0;
        EXPECT_EQ(achadas, 1) << prefixo.toStdString();
    }
    // And the layout has no period table beyond them.
    EXPECT_EQ(ctx.Tabelas().Count(), esperados.size());
}
