// Database table metadata: keys, alternate keys, the select command, control columns, the text
// and XML forms, and the names that may enter SQL.

#include "layout/tabela.h"

#include "layout/campo_zet.h"
#include "layout/contexto_enumerator.h"
#include "layout/contexto_zet.h"
#include "layout/registro_zet.h"
#include "platform/errors/errors.h"
#include "tools/testsupport/texto_teste.h"

#include <QDomDocument>

#include <gtest/gtest.h>

using namespace tavir;

namespace {

// A document with its items, and the document's own items under it.
class Tabelas : public ::testing::Test
{
protected:
    // Records come before fields because campo() looks up its record. C100 and C170 have
    // occurrence 'N' and 0000 has '1', the difference on which the alternate key of a top-level
    // table depends. Position 1 is LIN in each record, a field that addCampoRegistro leaves out.
    void SetUp() override
    {
        registro("C100", "", 'N');
        registro("C170", "C100", 'N');
        registro("0000", "", '1');
        for (const char *r : {"C100", "C170", "0000"})
            campo(r, 1, "LIN", false);
        campo("C100", 2, "NUM_DOC", true);
        campo("C100", 3, "VL_DOC", false);
        campo("C170", 2, "NUM_ITEM", true);
        campo("C170", 3, "COD_ITEM", true);
        campo("0000", 2, "CNPJ", true);
    }

    TRegistroZET *registro(const char *id, const char *pai, char ocorrencia)
    {
        TRegistroZET *r = ctx.Registros().add();
        r->setId(s(id));
        r->IdPai = s(pai);
        r->setOcorrencia(QLatin1Char(ocorrencia));
        return r;
    }

    // Creates a field and links it on both sides: the context's list takes ownership and the
    // record gets a pointer. The record must already exist, since the result of getById is used at
    // once.
    TCampoZET *campo(const char *reg, int id, const char *nome, bool chave)
    {
        auto c = std::make_unique<TCampoZET>(&ctx.Campos(), s(reg), id, s(nome), s(nome), s(nome), QString(), QString(),
                                             QString(), true, QLatin1Char('C'), 10, 0, 0, QString());
        c->Key = chave;
        // The pointer is taken before the move, because c is empty afterwards.
        TCampoZET *p = c.get();
        ctx.Campos().add(std::move(c));
        ctx.Registros().getById(s(reg))->addCampo(p);
        return p;
    }

    TCampoZET *de(const char *reg, const char *nome) { return ctx.Campos().getCampoByName(s(reg), s(nome)); }

    // Another context with this layout's fields and record types.
    void copiaLayout(TContextoZET &destino)
    {
        // Tables are not copied, so a test can fill the destination's tables by the route it wants
        // to check: text, XML or Assign.
        destino.Campos().Assign(ctx.Campos());
        destino.Registros().Assign(ctx.Registros());
    }

    // DOCNF (T301, top level) and its child DOCNFITEM (T309, level 3 with an increment).
    void montaDocumento()
    {
        // addTabela returns the index of the new table, and getItem turns it into the pointer. The
        // order of the next calls matters: addCampoRegistro takes its columns from the records
        // added before it, and the control columns go first to lead the column list.
        doc = ctx.Tabelas().getItem(ctx.Tabelas().addTabela(s("DOCNF"), s("T301"), 1, QString(), false, nullptr));
        doc->addRegistro(ctx.Registros().getById(s("C100")));
        doc->addCampoAutomatico();
        doc->addCampoRegistro();
        // The parent must have its control columns by now, since the child's addCampoAutomatico
        // reuses them and then adds its own increment column.
        item = ctx.Tabelas().getItem(ctx.Tabelas().addTabela(s("DOCNFITEM"), s("T309"), 3, QString(), true, doc));
        item->addRegistro(ctx.Registros().getById(s("C170")));
        item->addCampoAutomatico();
        item->addCampoRegistro();
    }

    TContextoZET ctx;
    // Both pointers lead into ctx.Tabelas() and stay null until montaDocumento runs. They must not
    // be used after that list is cleared.
    TTabela *doc = nullptr;
    TTabela *item = nullptr;
};

// Joins alias and name in column order, so "T301" and "NUM_DOC" give "T301_NUM_DOC". Comparing the
// list therefore checks the order of the columns as well as their names.
QStringList nomesCompletos(const TTabela *t)
{
    QStringList l;
    for (int i = 0; i < t->Count(); ++i)
        l << t->getCampo(i)->Apelido + QLatin1Char('_') + t->getCampo(i)->Nome();
    return l;
}

} // namespace

TEST(NomeSQL, OnlyPlainIdentifiersOfUpTo31CharactersPass)
{
    struct Caso
    {
        const char *nome;
        bool valido;
    };
    // Names go into the select text without quotes, so a space, a quote, a semicolon, a hyphen or
    // an accented letter must be refused. A leading digit or underscore and the empty name are
    // refused too.
    const Caso casos[] = {{"T301_DOCNF", true},
                          {"A", true},
                          {"T002_1_INCREMENTO", true},
                          {"T371_LANCNFVALORPARCIALDOSLANCA", true}, // 31
                          {"T371_LANCNFVALORPARCIALDOSLANCAM", false}, // 32
                          {"", false},
                          {"1ABC", false},
                          {"_ABC", false},
                          {"AB-C", false},
                          {"A B", false},
                          {"DOCNF;DROP", false},
                          {"T301\"X", false},
                          {"ÁREA", false}};
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(nomeSQLValido(s(c.nome)), c.valido);
    }
}

TEST(Tabela, PhysicalKeysAreMovementSequenceAndIncrementsByWholeName)
{
    struct Caso
    {
        const char *nome;
        bool fisica;
    };
    // "TO" and "AL" are the endings of MOVIMENTO and SEQUENCIAL, and would pass if the test looked
    // for the name inside the key names, as would the empty string. "MOVIMENTOS" and "INCREMENTOS"
    // rule out a match on part of the column's name.
    const Caso casos[] = {{"MOVIMENTO", true},     {"SEQUENCIAL", true}, {"1_INCREMENTO", true},
                          {"12_INCREMENTO", true}, {"MOVIMENTOS", false}, {"movimento", false},
                          {"TO", false},           {"AL", false},        {"", false},
                          {"INCREMENTOS", false},  {"COD_ITEM", false}};
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(TTabela::campoEhChaveFisica(s(c.nome)), c.fisica);
    }
}

TEST_F(Tabelas, ControlColumnsKeysAndSelectOfATopLevelTable)
{
    TTabela *t = ctx.Tabelas().getItem(ctx.Tabelas().addTabela(s("ICMSAPURACAO"), s("T388"), 1, QString(), false, nullptr));
    t->addCampoAutomatico();
    TCampoZET *vl = campo("0000", 3, "VL_01", false);
    // The two control columns hold the indexes 0 and 1, so this one gets index 2. Adding it also
    // writes the table's alias into the field, as checked at the end.
    t->addCampo(vl, false);
    EXPECT_EQ(nomesCompletos(t), (QStringList{s("T000_MOVIMENTO"), s("T001_SEQUENCIAL"), s("T388_VL_01")}));
    // Key gives the bare names, KeyCompleto the same names with their aliases as SQL needs them,
    // and KeyCompletoSl the latter as a list.
    EXPECT_EQ(t->Key(), s("MOVIMENTO, SEQUENCIAL"));
    EXPECT_EQ(t->KeyCompleto(), s("T000_MOVIMENTO, T001_SEQUENCIAL"));
    EXPECT_EQ(t->KeyCompletoSl(), (QStringList{s("T000_MOVIMENTO"), s("T001_SEQUENCIAL")}));
    EXPECT_EQ(t->AlternateKey(), QString());
    // A top-level table is filtered by the movement alone. With no record and no key field added
    // there is no alternate key, so the command has no "order by" and ends in the space after the
    // parameter.
    EXPECT_EQ(t->SelectSQLCommand(),
              s("select T000_MOVIMENTO, T001_SEQUENCIAL, T388_VL_01 from T388_ICMSAPURACAO where T000_MOVIMENTO = "
                ":T000_MOVIMENTO "));
    const TCampoZET *movimento = t->getCampo(0);
    // Control columns carry the record id "CTRL", which is not a record of the layout. Readers
    // that find columns by record and position cannot resolve them there.
    EXPECT_EQ(movimento->IdRegistro(), s("CTRL"));
    EXPECT_EQ(movimento->Id(), 1);
    EXPECT_EQ(movimento->Tipo, QLatin1Char('N'));
    EXPECT_EQ(movimento->Tamanho, 13);
    EXPECT_TRUE(movimento->Key && movimento->DaAplicacao && movimento->Obrigatorio && movimento->DoContexto);
    EXPECT_EQ(movimento->Descricao, s("Identificação do movimento"));
    // DoContexto separates the two kinds of column: true for the control columns that the table
    // makes, false for a field that comes from a record.
    EXPECT_FALSE(vl->DoContexto);
    EXPECT_EQ(vl->Apelido, s("T388"));
    EXPECT_EQ(vl->IndListaCamposTabela, 2);
}

TEST_F(Tabelas, AlternateKeyOfATopLevelTableDependsOnTheFirstRecordsOccurrence)
{
    montaDocumento();
    // For occurrence 'N' the alternate key is the movement plus the record's key fields.
    // SEQUENCIAL is in the primary key but stays out of this one.
    EXPECT_EQ(doc->AlternateKey(), s("MOVIMENTO, NUM_DOC"));
    EXPECT_EQ(doc->AlternateKeyCompleto(), s("T000_MOVIMENTO, T301_NUM_DOC"));
    // The alternate key also gives the "order by". The two spaces before it are part of the
    // expected text: one ends the where clause and the other starts the order clause.
    EXPECT_EQ(doc->SelectSQLCommand(),
              s("select T000_MOVIMENTO, T001_SEQUENCIAL, T301_NUM_DOC, T301_VL_DOC from T301_DOCNF where "
                "T000_MOVIMENTO = :T000_MOVIMENTO  order by T000_MOVIMENTO, T301_NUM_DOC"));
    // The cache keeps its value until it is reset.
    de("C100", "VL_DOC")->Key = true;
    EXPECT_EQ(doc->AlternateKey(), s("MOVIMENTO, NUM_DOC"));
    // Needed after a change to a field's Key flag, because the table does not notice it. Without
    // this call the old text would be returned.
    doc->resetAlternateKey();
    EXPECT_EQ(doc->AlternateKey(), s("MOVIMENTO, NUM_DOC, VL_DOC"));

    TTabela *ident = ctx.Tabelas().getItem(ctx.Tabelas().addTabela(s("IDENTIFICACAO"), s("T101"), 1, QString(), false, nullptr));
    ident->addRegistro(ctx.Registros().getById(s("0000")));
    ident->addCampoAutomatico();
    ident->addCampoRegistro();
    // CNPJ is a key field, but the first record of this table has occurrence '1', so the alternate
    // key stays empty. The primary key is not affected.
    EXPECT_EQ(ident->AlternateKey(), QString());
    EXPECT_EQ(ident->Key(), s("MOVIMENTO, SEQUENCIAL"));
}

TEST_F(Tabelas, AChildTableSharesItsParentsKeysAndNumbersItsRowsByTheIncrement)
{
    montaDocumento();
    EXPECT_EQ(nomesCompletos(item), (QStringList{s("T000_MOVIMENTO"), s("T001_SEQUENCIAL"), s("T002_1_INCREMENTO"),
                                                 s("T309_NUM_ITEM"), s("T309_COD_ITEM")}));
    // The parent's key columns are shared, not copied.
    EXPECT_EQ(item->getCampo(0), doc->getCampo(0));
    // The increment is the third control column, after movement and sequence, hence Id 3.
    EXPECT_EQ(item->getCampo(2)->Id(), 3);
    EXPECT_EQ(item->getCampo(2)->Descricao, s("Incremento do registro"));
    EXPECT_EQ(item->Key(), s("MOVIMENTO, SEQUENCIAL, 1_INCREMENTO"));
    // SEQUENCIAL enters through the parent; the increment never does.
    EXPECT_EQ(item->AlternateKey(), s("MOVIMENTO, SEQUENCIAL, NUM_ITEM, COD_ITEM"));
    // A child is filtered by movement and by the parent's sequence, which selects the rows under
    // one parent. The increment is selected but is absent from both the filter and the order.
    EXPECT_EQ(item->SelectSQLCommand(),
              s("select T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T309_NUM_ITEM, T309_COD_ITEM from "
                "T309_DOCNFITEM where T000_MOVIMENTO = :T000_MOVIMENTO and T001_SEQUENCIAL = :T001_SEQUENCIAL order "
                "by T000_MOVIMENTO, T001_SEQUENCIAL, T309_NUM_ITEM, T309_COD_ITEM"));
    EXPECT_EQ(doc->CountFilhas(), 1);
    EXPECT_EQ(doc->getFilha(0), item);
    // An index past the last child gives null instead of an error.
    EXPECT_EQ(doc->getFilha(1), nullptr);
    EXPECT_EQ(item->Relacionada(), doc);
}

TEST_F(Tabelas, AddingRecordsAndColumnsWritesTheTableIntoThem)
{
    TTabela *t = ctx.Tabelas().getItem(ctx.Tabelas().addTabela(s("DOCNF"), s("T301"), 3, QString(), false, nullptr));
    TRegistroZET *c100 = ctx.Registros().getById(s("C100"));
    TRegistroZET *c170 = ctx.Registros().getById(s("C170"));
    EXPECT_EQ(t->addRegistro(c100), 0);
    EXPECT_EQ(t->addRegistro(c170), 1);
    // The first record takes the table's type, 3, while the second record of the same table gets
    // 2.
    EXPECT_EQ(c100->TipoTabela, 3);
    EXPECT_EQ(c170->TipoTabela, 2);
    for (const TRegistroZET *r : {c100, c170}) {
        // TabelaId is the table's Id, which starts at 1 here, and IndListaTabela its place in the
        // list, which starts at 0. The same table therefore shows as 1 and 0.
        EXPECT_EQ(r->TabelaId, 1);
        EXPECT_EQ(r->IndListaTabela, 0);
        EXPECT_EQ(r->NomeCompletoTabela(), s("T301_DOCNF"));
    }
    EXPECT_EQ(t->getRegistroById(s("C170")), c170);
    EXPECT_EQ(t->getRegistroById(s("c170")), nullptr);

    // A second column of the same full name is not added; the first one's index comes back.
    TCampoZET *numDoc = de("C100", "NUM_DOC");
    // Another field object in another record, but under this table's alias both become
    // "T301_NUM_DOC".
    TCampoZET *outro = campo("C170", 4, "NUM_DOC", false);
    EXPECT_EQ(t->addCampo(numDoc, false), 0);
    EXPECT_EQ(t->addCampo(outro, false), 0);
    EXPECT_EQ(t->Count(), 1);
    // Although it was not added, the second field still receives the alias and the index of the
    // column that stands for it.
    EXPECT_EQ(outro->IndListaCamposTabela, 0);
    EXPECT_EQ(outro->Apelido, s("T301"));
    // Spaces around the name are ignored, but case is not.
    EXPECT_EQ(t->getCampoByName(s("  T301_NUM_DOC ")), numDoc);
    EXPECT_EQ(t->getCampoByName(s("t301_num_doc")), nullptr);
    EXPECT_EQ(t->getIndexCampoByName(s("T301_VL_DOC")), -1);
    // addCampoRegistro leaves LIN out and keeps the first of a shared name.
    t->addCampoRegistro();
    // Of C100, LIN is skipped, NUM_DOC is already there and VL_DOC is added. Of C170, NUM_ITEM and
    // COD_ITEM are added, and its own NUM_DOC falls to the shared name.
    EXPECT_EQ(nomesCompletos(t), (QStringList{s("T301_NUM_DOC"), s("T301_VL_DOC"), s("T301_NUM_ITEM"), s("T301_COD_ITEM")}));
}

TEST_F(Tabelas, LookupsByIdNameAndRecord)
{
    montaDocumento();
    TTabelas &tabelas = ctx.Tabelas();
    tabelas.getItem(0)->Id = 7;
    EXPECT_EQ(tabelas.addTabela(), 2);
    EXPECT_EQ(tabelas.getItem(2)->Id, 3); // Count + 1, whatever ids the others carry
    // Tables are found by name whatever the case, unlike the columns of a table.
    EXPECT_EQ(tabelas.getTabelaByName(s("docnfitem")), item);
    EXPECT_EQ(tabelas.getTabelaIdByName(s("DOCNF")), 7);
    // 0 means not found. It cannot be confused with an id given by addTabela, which starts at 1.
    EXPECT_EQ(tabelas.getTabelaIdByName(s("NENHUMA")), 0);
    EXPECT_EQ(tabelas.getTabelaById(7), doc);
    EXPECT_EQ(tabelas.getIndexOfTabelaById(2), 1);
    EXPECT_EQ(tabelas.getIndexOfTabelaById(99), -1);
    EXPECT_EQ(tabelas.getTabelaByIdReg(s("C170")), item);
    EXPECT_EQ(tabelas.getTabelaByIdReg(s("9999")), nullptr);
    // Indexes on both sides of the valid range 0 to 2 give null.
    EXPECT_EQ(tabelas.getItem(-1), nullptr);
    EXPECT_EQ(tabelas.getItem(3), nullptr);
    // The table list needs a context and refuses to be built without one.
    EXPECT_THROW(TTabelas(nullptr), TavirError);
}

TEST_F(Tabelas, TheTextSectionReadsBackTablesColumnsRecordsAndParents)
{
    // The section names its columns by record and position, so it carries record fields only.
    TTabelas &origem = ctx.Tabelas();
    TTabela *pai = origem.getItem(origem.addTabela(s("DOCNF"), s("T301"), 1, s("T000_MOVIMENTO, T001_SEQUENCIAL"), false, nullptr));
    pai->addRegistro(ctx.Registros().getById(s("C100")));
    pai->addCampoRegistro();
    TTabela *filha = origem.getItem(origem.addTabela(s("DOCNFITEM"), s("T309"), 3, QString(), true, pai));
    filha->addRegistro(ctx.Registros().getById(s("C170")));
    filha->addCampoRegistro();
    // Differs from the 2 that addTabela would give, so the check for 5 after reading proves that
    // the id comes from the text.
    filha->Id = 5;
    TContextoEnumerator enu;
    QString erro;
    ASSERT_TRUE(origem.salvarTabelasTxt(enu, erro)) << erro.toStdString();

    TContextoZET lido;
    copiaLayout(lido);
    // The copied fields already carry the key flags and aliases of the source. They are cleared so
    // that the checks below see what the section brings and not what the copy brought.
    for (int c = 0; c < lido.Campos().Count(); ++c) {
        lido.Campos().getCampoZET(c)->Key = false;
        lido.Campos().getCampoZET(c)->Apelido.clear();
    }
    TContextoEnumerator leitura;
    leitura.loadFromText(enu.Text());
    ASSERT_TRUE(lido.Tabelas().carregarTabelasTxt(leitura, erro)) << erro.toStdString();
    ASSERT_EQ(lido.Tabelas().Count(), 2);
    const TTabela *t1 = lido.Tabelas().getItem(0);
    const TTabela *t2 = lido.Tabelas().getItem(1);
    EXPECT_EQ(t1->TextoChave(), s("T000_MOVIMENTO, T001_SEQUENCIAL"));
    EXPECT_EQ(t2->Id, 5);
    EXPECT_TRUE(t2->TemIncremento);
    EXPECT_EQ(t2->Tipo, 3);
    // The parent is the table just read into lido, not the source's pai.
    EXPECT_EQ(t2->Relacionada(), t1);
    EXPECT_EQ(nomesCompletos(t2), (QStringList{s("T309_NUM_ITEM"), s("T309_COD_ITEM")}));
    // The key flags and aliases come from the section.
    EXPECT_TRUE(lido.Campos().getCampoByName(s("C170"), s("COD_ITEM"))->Key);
    EXPECT_FALSE(lido.Campos().getCampoByName(s("C100"), s("VL_DOC"))->Key);
    EXPECT_EQ(lido.Campos().getCampoByName(s("C100"), s("VL_DOC"))->Apelido, s("T301"));
    EXPECT_EQ(t2->getRegistro(0), lido.Registros().getById(s("C170")));
    EXPECT_EQ(lido.Registros().getById(s("C170"))->TipoTabela, 3);
}

TEST_F(Tabelas, TheReadersStopAtAFieldOrRecordTheLayoutDoesNotHold)
{
    const QString sep(TContextoEnumerator::Separator());
    struct Caso
    {
        const char *nome;
        QString texto;
        const char *mensagem;
    };
    // Lets the cases be written on one line: a bar stands for the separator and a tilde for a line
    // break.
    auto t = [&sep](const char *x) {
        QString r = QString::fromUtf8(x);
        r.replace(QLatin1Char('|'), sep);
        r.replace(QLatin1Char('~'), QStringLiteral("\r\n"));
        return r;
    };
    // Each text breaks at a different step: column position 9 where C100 holds positions 1 to 3,
    // record C999 that does not exist, a parent link naming table 4 where only table 1 was read,
    // and a table id that is not a number.
    const Caso casos[] = {
        {"campo", t("~1|~1|DOCNF|T301||N|1|~1|~9|C100|X|T301|N|~0|~0|"), "campo 9 do registro \"C100\""},
        {"registro", t("~1|~1|DOCNF|T301||N|1|~0|~1|~C999|~0|"), "Registro \"C999\" inexistente"},
        {"tabela", t("~1|~1|DOCNF|T301||N|1|~0|~0|~1|~4|1|"), "Tabela 4 inexistente"},
        {"inteiro", t("~1|~x|DOCNF|T301||N|1|"), "Erro de conversão"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        TContextoEnumerator enu;
        enu.loadFromText(c.texto);
        QString erro;
        EXPECT_FALSE(ctx.Tabelas().carregarTabelasTxt(enu, erro));
        EXPECT_TRUE(erro.contains(s(c.mensagem))) << erro.toStdString();
        // Starts the next case from an empty list, whatever the failed read left in it.
        ctx.Tabelas().Clear();
    }
}

TEST_F(Tabelas, TheXmlFormReadsBackParentsAndReportsTheFieldItCannotAttach)
{
    montaDocumento();
    QStringList linhas;
    QString erro;
    ASSERT_TRUE(ctx.Tabelas().salvarTabelas(linhas, erro)) << erro.toStdString();
    const QString xml = linhas.join(QLatin1Char('\n'));
    // The parent is stored by id: 1 is the Id of DOCNF.
    EXPECT_TRUE(xml.contains(s("<relacionadaId>1</relacionadaId>")));
    EXPECT_TRUE(xml.contains(s("<key>MOVIMENTO, SEQUENCIAL, 1_INCREMENTO</key>")));

    // Read back into a layout without the control columns: they name record "CTRL", which it lacks.
    QDomDocument documento;
    ASSERT_TRUE(documento.setContent(xml));
    TContextoZET lido;
    copiaLayout(lido);
    EXPECT_FALSE(lido.Tabelas().carregarTabelas(documento, erro));
    // The message names the field as record and position, here the first control column.
    EXPECT_TRUE(erro.startsWith(s("erro ao tratar campo \"CTRL,1\": "))) << erro.toStdString();

    // Without them the file reads back whole.
    QDomDocument limpo;
    ASSERT_TRUE(limpo.setContent(xml));
    const QDomNodeList campos = limpo.elementsByTagName(s("campo"));
    // The node list is live and shrinks as elements are removed, so it is walked from the end.
    // Going forward would skip the element after each removed one.
    for (int i = campos.count() - 1; i >= 0; --i) {
        QDomElement e = campos.at(i).toElement();
        if (e.firstChildElement(s("registro")).text() == QLatin1String("CTRL"))
            e.parentNode().removeChild(e);
    }
    TContextoZET outro;
    copiaLayout(outro);
    ASSERT_TRUE(outro.Tabelas().carregarTabelas(limpo, erro)) << erro.toStdString();
    ASSERT_EQ(outro.Tabelas().Count(), 2);
    EXPECT_EQ(outro.Tabelas().getItem(1)->Relacionada(), outro.Tabelas().getItem(0));
    // The key text comes from the file as written, so it still names the control columns that were
    // taken out of the column list.
    EXPECT_EQ(outro.Tabelas().getItem(1)->TextoChave(), s("MOVIMENTO, SEQUENCIAL, 1_INCREMENTO"));
    EXPECT_EQ(nomesCompletos(outro.Tabelas().getItem(1)), (QStringList{s("T309_NUM_ITEM"), s("T309_COD_ITEM")}));
}

TEST_F(Tabelas, BadNamesAndParentCyclesAreReported)
{
    montaDocumento();
    // The tables are clean before the damage, so the messages checked below come from the changes
    // that follow.
    EXPECT_TRUE(ctx.Tabelas().verificaTabelas().isEmpty());
    item->Apelido = s("T 309");
    de("C100", "VL_DOC")->setNome(s("VL-DOC"));
    // DOCNF is already the parent of DOCNFITEM, so this closes a cycle of two tables.
    doc->setRelacionada(item);
    // One call reports the four problems together instead of stopping at the first. The alias with
    // a space shows up twice, alone and inside the full table name.
    const QString erros = ctx.Tabelas().verificaTabelas().join(QLatin1Char('\n'));
    EXPECT_TRUE(erros.contains(s("\"T 309\""))) << erros.toStdString();
    EXPECT_TRUE(erros.contains(s("\"T 309_DOCNFITEM\"")));
    EXPECT_TRUE(erros.contains(s("\"T301_VL-DOC\"")));
    EXPECT_TRUE(erros.contains(s("A tabela \"DOCNF\" é ancestral de si mesma.")));
}

TEST_F(Tabelas, ACopyOfTheTablesUsesTheCopysOwnFieldsAndKeepsItsControlColumns)
{
    montaDocumento();
    auto copia = std::make_unique<TContextoZET>();
    copiaLayout(*copia);
    // Fields and records were copied first because the copied tables must refer to the copy's own
    // objects, which the pointer comparisons below check.
    copia->Tabelas().Assign(ctx.Tabelas());
    const TTabela *t = copia->Tabelas().getTabelaByName(s("DOCNFITEM"));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(nomesCompletos(t), nomesCompletos(item));
    EXPECT_EQ(t->Relacionada(), copia->Tabelas().getTabelaByName(s("DOCNF")));
    EXPECT_EQ(t->getCampo(3), copia->Campos().getCampoByName(s("C170"), s("NUM_ITEM")));
    EXPECT_EQ(t->getRegistro(0), copia->Registros().getById(s("C170")));
    // The source table was created with an empty key text, while the copy's text holds the key
    // that the source computes.
    EXPECT_EQ(t->TextoChave(), item->Key());
    // Empties the source so that the last checks show the copy standing by itself. The pointers
    // doc and item are not used after this point.
    ctx.Tabelas().Clear();
    EXPECT_EQ(t->getCampo(0)->Nome(), s("MOVIMENTO"));
    // First computed here, after the source tables are gone. It needs the copy's own columns and
    // its link to its own parent, from which SEQUENCIAL comes.
    EXPECT_EQ(t->AlternateKey(), s("MOVIMENTO, SEQUENCIAL, NUM_ITEM, COD_ITEM"));
}
