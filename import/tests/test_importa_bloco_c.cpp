#include "import/importa_bloco_c.h"
#include "import/tests/blocos_c_e_teste.h"
#include "import/tests/importacao_teste.h"
#include "import/valores_cadastro.h"
#include "platform/firebird/fb_error.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"
#include "platform/firebird/fb_attachment.h"

#include <functional>
#include <optional>

using namespace tavir;
using test::BlocosCE;
using test::Campos;
using test::s;

namespace {

Campos nota(const char *numero, const char *participante = "P1")
{
    return {{"IND_OPER", s("0")},      {"IND_EMIT", s("1")},     {"COD_PART", s(participante)},
            {"COD_MOD", s("01")},      {"COD_SIT", s("00")},     {"SER", s("1")},
            {"NUM_DOC", s(numero)},    {"DT_DOC", s("05032024")}, {"VL_DOC", s("100,00")},
            {"IND_CONV", s("N")},      {"TEM_INCENTIVO", s("S")}};
}

Campos item(const char *numero, const char *codigo = "PROD", const char *cfop = "1102")
{
    return {{"NUM_ITEM", s(numero)}, {"COD_ITEM", s(codigo)}, {"CFOP", s(cfop)}, {"VL_ITEM", s("10,00")}};
}

Campos cupom(const char *numero)
{
    return {{"COD_MOD", s("2D")}, {"COD_SIT", s("00")},     {"ECF_CX", s("1")}, {"CRO", s("1")},
            {"CRZ", s("1")},      {"NUM_DOC", s(numero)},   {"DT_DOC", s("05032024")}};
}

} // namespace

// The rows that wait for their complements: an item without C305 or C310 takes those records'
// application defaults instead of the previous item's values, an item with only C310 keeps it,
// the medicine detail goes under its item's stored key, and the last item, the last coupon item
// and a coupon without items are written by the next header or by C990, before its commit.
TEST_F(BlocosCE, BlocoC_WaitingRowsTakeTheirOwnComplementsOnly)
{
    constexpr int m = 101;
    TImportaBlocoC imp;
    liga(imp, m);
    auto c = [&](const char *id, const Campos &campos = {}) {
        TInterfaceRegistro &ir = linha(id, campos);
        imp.setLinhaArquivo(m_numeroLinha);
        imp.TrataRegBlocoC(ir);
    };
    c("C001");
    c("C020", nota("1"));
    c("C300", item("1"));
    c("C305", {{"DESCR_COMPL", s("primeiro")}});
    c("C310", {{"VL_ISS_I", s("1,50")}, {"CTISS", s("7")}});
    c("C315", {{"LOTE", s("L1")}});
    EXPECT_FALSE(imp.C300Pendente()) << "a detail writes its item first";
    c("C300", item("2"));
    c("C300", item("3"));
    c("C310", {{"VL_ISS_I", s("3,00")}});
    EXPECT_TRUE(imp.C300Pendente());
    c("C020", nota("2"));
    c("C300", item("1"));
    c("C600", cupom("1"));
    EXPECT_FALSE(imp.C300Pendente());
    c("C605", {{"VL_ISS", s("2,00")}});
    c("C610", {{"NUM_ITEM", s("1")}});
    c("C615", {{"VL_ISS_I", s("0,50")}});
    c("C610", {{"NUM_ITEM", s("2")}});
    c("C600", cupom("2"));
    EXPECT_TRUE(imp.C600Pendente());
    EXPECT_FALSE(imp.C610Pendente());
    // Four document headers counted in the transaction, nothing of the block committed yet.
    EXPECT_EQ(transacao().Qtd(), 4);
    EXPECT_EQ(coluna(s("select count(*) from T301_DOCNF where T000_MOVIMENTO = 101")), QStringList{s("0")});
    c("C990");
    EXPECT_FALSE(imp.C300Pendente() || imp.C600Pendente() || imp.C610Pendente());
    EXPECT_FALSE(transacao().EmTransacao());

    EXPECT_EQ(coluna(s("select n.T301_NUM_DOC || '/' || i.T309_NUM_ITEM || '/' || coalesce(i.T309_DESCR_COMPL, '-') || '/' "
                       "|| coalesce(cast(i.T309_VL_ISS_I as varchar(20)), '-') || '/' || coalesce(cast(i.T309_CTISS as "
                       "varchar(20)), '-') from T309_DOCNFITEM i join T301_DOCNF n on n.T000_MOVIMENTO = i.T000_MOVIMENTO "
                       "and n.T001_SEQUENCIAL = i.T001_SEQUENCIAL where i.T000_MOVIMENTO = 101 order by 1")),
              (QStringList{s("1/1/primeiro/1.50/7"), s("1/2/SEM COMPLEMENTO/-/-"), s("1/3/SEM COMPLEMENTO/3.00/-"),
                           s("2/1/SEM COMPLEMENTO/-/-")}));
    EXPECT_EQ(coluna(s("select i.T309_NUM_ITEM from T310_DOCNFITEMMEDICAMENTO d join T309_DOCNFITEM i on "
                       "i.T000_MOVIMENTO = d.T000_MOVIMENTO and i.T001_SEQUENCIAL = d.T001_SEQUENCIAL and "
                       "i.T002_1_INCREMENTO = d.T002_1_INCREMENTO where d.T000_MOVIMENTO = 101 and d.T310_LOTE = 'L1'")),
              QStringList{s("1")});
    // The file's conversion and incentive marks give way to the plain import's.
    EXPECT_EQ(coluna(s("select T301_IND_CONV || T301_TEM_INCENTIVO from T301_DOCNF where T000_MOVIMENTO = 101")),
              (QStringList{s("SN"), s("SN")}));
    EXPECT_EQ(coluna(s("select T315_NUM_DOC || '/' || coalesce(cast(T315_VL_ISS as varchar(20)), '-') from T315_DOCCF "
                       "where T000_MOVIMENTO = 101 order by 1")),
              (QStringList{s("1/2.00"), s("2/-")}));
    EXPECT_EQ(coluna(s("select T316_NUM_ITEM || '/' || coalesce(cast(T316_VL_ISS_I as varchar(20)), '-') from "
                       "T316_DOCCFITEM where T000_MOVIMENTO = 101 order by 1")),
              (QStringList{s("1/0.50"), s("2/-")}));

    // A block of its opening and closing records only stores nothing and leaves nothing waiting.
    TImportaBlocoC vazio;
    liga(vazio, 102);
    vazio.TrataRegBlocoC(linha("C001", {}));
    EXPECT_TRUE(transacao().EmTransacao());
    vazio.TrataRegBlocoC(linha("C990", {}));
    EXPECT_FALSE(transacao().EmTransacao());
    EXPECT_FALSE(vazio.C300Pendente() || vazio.C600Pendente() || vazio.C610Pendente());
    EXPECT_EQ(coluna(s("select count(*) from T301_DOCNF where T000_MOVIMENTO = 102")), QStringList{s("0")});
}

// A child whose parent row is not the current one (missing, of another document, or written and
// let go), and a record whose value its column cannot hold, are critiques naming the line and
// the record; the import stops there and its open transaction keeps nothing once rolled back.
TEST_F(BlocosCE, BlocoC_OrphansAndRefusedValuesAreCritiquesOfTheirLine)
{
    const QString longo(300, QLatin1Char('x'));
    Campos participanteLongo = nota("1");
    for (auto &[nome, valor] : participanteLongo)
        if (std::string(nome) == "COD_PART")
            valor = longo;
    struct Caso
    {
        const char *nome;
        std::vector<std::pair<const char *, Campos>> linhas;
        qint64 linha;
        const char *registro;
        const char *motivo;
    };
    const std::vector<Caso> casos{
        {"complement without its item", {{"C001", {}}, {"C020", nota("1")}, {"C305", {}}}, 3, "C305", "C300"},
        {"instalment without its bill", {{"C001", {}}, {"C020", nota("1")}, {"C035", {}}}, 3, "C035", "C030"},
        {"coupon item in a note",
         {{"C001", {}}, {"C600", cupom("1")}, {"C610", {{"NUM_ITEM", s("1")}}}, {"C020", nota("1")}, {"C610", {{"NUM_ITEM", s("2")}}}},
         5,
         "C610",
         "C600"},
        {"coupon complement after its items",
         {{"C001", {}}, {"C600", cupom("1")}, {"C610", {{"NUM_ITEM", s("1")}}}, {"C605", {}}},
         4,
         "C605",
         "C600"},
        {"item detail of the previous note",
         {{"C001", {}}, {"C020", nota("1")}, {"C300", item("1")}, {"C020", nota("2")}, {"C315", {}}},
         5,
         "C315",
         "C300"},
        {"consumer-sale item in a note", {{"C001", {}}, {"C020", nota("1")}, {"C560", {{"NUM_ITEM", s("1")}}}}, 3, "C560", "C550"},
        {"complement too long for its column, written with its item",
         {{"C001", {}}, {"C020", nota("1")}, {"C300", item("1")}, {"C305", {{"DESCR_COMPL", longo}}}, {"C300", item("2")}},
         3,
         "C300",
         ""},
        {"participant too long for its column", {{"C001", {}}, {"C020", participanteLongo}}, 2, "C020", ""},
    };
    int m = 110;
    for (const Caso &caso : casos) {
        SCOPED_TRACE(caso.nome);
        ++m;
        TImportaBlocoC imp;
        liga(imp, m);
        m_numeroLinha = 0;
        bool falhou = false;
        for (const auto &[id, campos] : caso.linhas) {
            TInterfaceRegistro &ir = linha(id, campos);
            imp.setLinhaArquivo(m_numeroLinha);
            try {
                imp.TrataRegBlocoC(ir);
            } catch (const EImportacaoRegistro &e) {
                falhou = true;
                EXPECT_EQ(e.Linha(), caso.linha);
                EXPECT_EQ(e.IdRegistro(), s(caso.registro));
                EXPECT_TRUE(e.Motivo().contains(s(caso.motivo))) << qPrintable(e.Motivo());
                EXPECT_FALSE(e.Motivo().isEmpty());
                EXPECT_TRUE(s(e.what()).startsWith(QStringLiteral("Linha %1, registro %2: ").arg(caso.linha).arg(s(caso.registro))))
                    << e.what();
                break;
            }
        }
        EXPECT_TRUE(falhou);
        // The row that failed is not written again by a later record.
        EXPECT_FALSE(imp.C300Pendente());
        transacao().rollbackTransaction();
        EXPECT_EQ(coluna(QStringLiteral("select count(*) from T301_DOCNF where T000_MOVIMENTO = %1").arg(m)), QStringList{s("0")});
    }
}

// Rows of a table without children wait to be written with the next ones of their table; one
// the database refuses is still the critique of its own line and record, not of the line that
// sent it, and the rows before it in the same document are not lost.
TEST_F(BlocosCE, BlocoC_RefusedWaitingRowNamesItsOwnLine)
{
    executa(s("alter table T310_DOCNFITEMMEDICAMENTO add constraint CK_TESTE_LOTE check (T310_LOTE is distinct from 'RUIM')"));
    struct Remove
    {
        ~Remove() { executa(s("alter table T310_DOCNFITEMMEDICAMENTO drop constraint CK_TESTE_LOTE")); }
    } remove;
    constexpr int m = 131;
    TImportaBlocoC imp;
    liga(imp, m);
    m_numeroLinha = 0;
    std::optional<EImportacaoRegistro> falha;
    try {
        alimenta(imp, &TImportaBlocoC::TrataRegBlocoC,
                 {{"C001", {}},
                  {"C020", nota("1")},
                  {"C300", item("1")},
                  {"C315", {{"LOTE", s("BOM")}}},
                  {"C300", item("2")},
                  {"C315", {{"LOTE", s("RUIM")}}},
                  {"C300", item("3")},
                  {"C020", nota("2")},
                  {"C990", {}}});
    } catch (const EImportacaoRegistro &e) {
        falha.emplace(e);
    }
    ASSERT_TRUE(falha.has_value());
    EXPECT_EQ(falha->Linha(), 6);
    EXPECT_EQ(falha->IdRegistro(), s("C315"));
    EXPECT_TRUE(falha->Motivo().contains(s("CK_TESTE_LOTE"))) << qPrintable(falha->Motivo());
    // What the import had written before the refused row is there until the rollback.
    FbTransaction &tr = *ambiente().conexao.attachment().currentTransaction();
    FbStatement lotes(tr, QStringLiteral("select T310_LOTE from T310_DOCNFITEMMEDICAMENTO where T000_MOVIMENTO = %1").arg(m));
    FbResultSet rs = lotes.openCursor(tr);
    ASSERT_TRUE(rs.next());
    EXPECT_EQ(rs.asText(0).trimmed(), s("BOM"));
    EXPECT_FALSE(rs.next());
    rs.close();
    transacao().rollbackTransaction();
    EXPECT_EQ(coluna(QStringLiteral("select count(*) from T310_DOCNFITEMMEDICAMENTO where T000_MOVIMENTO = %1").arg(m)),
              QStringList{s("0")});
}

namespace {

// The incentive registry of a period: a benefit (its indicator) with one sub-apuração (its
// indicator) and the items incentivised under it, in the order given.
struct Beneficio
{
    int incremento;
    int indBf;
    int indAp;
    std::vector<const char *> itens;
};

void registraIncentivos(int movimento, const std::vector<Beneficio> &beneficios,
                        const std::function<void(const QString &)> &executa)
{
    executa(QStringLiteral("insert into T811_QAF (T001_SEQUENCIAL, T000_MOVIMENTO, T811_IND_GIAF) values (1, %1, 1)").arg(movimento));
    int item = 0;
    for (const Beneficio &b : beneficios) {
        executa(QStringLiteral("insert into T831_QAFBENEFICIOFISCAL (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, "
                               "T831_IND_BF) values (%1, 1, %2, %3)")
                    .arg(movimento)
                    .arg(b.incremento)
                    .arg(b.indBf));
        executa(QStringLiteral("insert into T832_QAFSUBAPURACAOBENEFICIO (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, "
                               "T002_2_INCREMENTO, T832_IND_AP) values (%1, 1, %2, %2, %3)")
                    .arg(movimento)
                    .arg(b.incremento)
                    .arg(b.indAp));
    }
    // The items in the order given, so that the rows' physical order is not their key order.
    for (const Beneficio &b : beneficios)
        for (const char *codigo : b.itens)
            executa(QStringLiteral("insert into T829_QAFITEMINCENTIVADO (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, "
                                   "T002_2_INCREMENTO, T002_3_INCREMENTO, T829_COD_ITEM, T829_UNID) values (%1, 1, %2, %2, "
                                   "%3, '%4', 'UN')")
                        .arg(movimento)
                        .arg(b.incremento)
                        .arg(++item)
                        .arg(s(codigo)));
}

} // namespace

// The classification of an item by its benefit indicator, direction and CFOP lists, against a
// real registry; an item registered under two benefits takes the first by the registry's keys,
// whatever order the rows were stored in.
TEST_F(BlocosCE, BlocoC_IncentiveClassificationMatrix)
{
    constexpr int m = 401;
    auto executa = [](const QString &sql) { BlocosCE::executa(sql); };
    // DUPLO is stored under benefit 3 before benefit 1, which has the lower key.
    registraIncentivos(m,
                       {{2, 3, 3, {"B3", "DUPLO"}}, {1, 1, 2, {"B1", "DUPLO"}}, {3, 4, 4, {"B4"}}, {4, 0, 5, {"B0"}},
                        {5, 2, 6, {"B2"}}},
                       executa);
    const QString contribuinte = s("12345678000100");
    TRegistrosIncentivo registros(ambiente().conexao, m, contribuinte);
    // The registries are asked and the note marked in the import's transaction only.
    {
        int ap = 0;
        int bf = 0;
        EXPECT_THROW(registros.busca(s("B1"), ap, bf), EImportacao);
        EXPECT_THROW(registros.marcaNota(FbValue(m), FbValue(1)), EImportacao);
    }
    transacao().startTransaction();
    struct Caso
    {
        const char *item, *cfop, *operacao, *cnpj;
        int espInicial, ap, esp;
    };
    const std::vector<Caso> casos{
        {"NENHUM", "5101", "1", "", 0, -1, 1},        {"NENHUM", "3101", "0", "", 9, -1, 1},
        {"B1", "7101", "1", "", 0, 2, 2},             {"B3", "7101", "1", "", 0, 3, 1},
        {"B3", "3101", "0", "", 0, 3, 2},             {"B1", "3101", "0", "", 0, 2, 1},
        {"B1", "5101", "1", "", 0, 2, 2},             {"B3", "5101", "1", "", 0, 3, 2},
        {"B1", "1102", "1", "", 0, 2, 1},             {"B4", "6101", "1", "", 0, 4, 2},
        {"B4", "6107", "1", "", 0, 4, 1},             {"B4", "5101", "1", "", 0, 4, 1},
        {"B4", "2152", "0", "12345678999999", 0, 4, 2}, {"B4", "2409", "0", "12345678000155", 0, 4, 2},
        {"B4", "2152", "0", "87654321000100", 0, 4, 1}, {"B4", "2152", "0", "", 0, 4, 1},
        {"B4", "1102", "0", "12345678000100", 0, 4, 1}, {"B0", "7101", "1", "", 0, 5, 1},
        {"B2", "7101", "1", "", 0, 6, 0},             {"B2", "5101", "0", "", 7, 6, 7},
        // A CFOP is in a list only as a whole code.
        {"B1", "5.101", "1", "", 0, 2, 1},            {"B1", " 5101", "1", "", 0, 2, 1},
        // An operation indicator other than "0", empty too, is an exit.
        {"B1", "5101", "", "", 0, 2, 2},              {"B3", "3101", "2", "", 0, 3, 1},
        {"DUPLO", "7101", "1", "", 0, 2, 2},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(std::string(c.item) + " " + c.cfop + " oper '" + c.operacao + "' cnpj " + c.cnpj);
        int ap = 0;
        int esp = c.espInicial;
        TImportaBlocoC::DefinirItemIncentivado(registros, s(c.cnpj), s(c.cfop), s(c.item), s(c.operacao), ap, esp);
        EXPECT_EQ(ap, c.ap);
        EXPECT_EQ(esp, c.esp);
    }
    // An empty participant CNPJ has the root of an empty taxpayer CNPJ only.
    TRegistrosIncentivo semCnpj(ambiente().conexao, m, QString());
    int ap = 0;
    int esp = 0;
    TImportaBlocoC::DefinirItemIncentivado(semCnpj, QString(), s("2152"), s("B4"), s("0"), ap, esp);
    EXPECT_EQ(esp, 2);
    // Another period's registry is not this one's.
    TRegistrosIncentivo outro(ambiente().conexao, m + 1, contribuinte);
    TImportaBlocoC::DefinirItemIncentivado(outro, QString(), s("7101"), s("B1"), s("1"), ap, esp);
    EXPECT_EQ(ap, -1);
    EXPECT_EQ(esp, 1);
}

// Adding documents to a period that holds them: a note equal to a stored one under its
// alternate key is updated in place and its new children go under its stored key; the file's
// participant and observation codes are translated by the lent lookups (an unknown participant
// stays as the file has it, an unknown observation is stored empty); an item registered for an
// incentive marks its note, every other note keeps "N".
TEST_F(BlocosCE, BlocoC_AddingDocumentsMatchesTranslatesAndClassifies)
{
    constexpr int m = 301;
    auto executa = [](const QString &sql) { BlocosCE::executa(sql); };
    registraIncentivos(m, {{1, 4, 2, {"INC"}}}, executa);
    {
        TImportaBlocoC plano;
        liga(plano, m);
        for (const auto &[id, campos] : std::vector<std::pair<const char *, Campos>>{
                 {"C001", {}},
                 {"C020", nota("1")},
                 {"C030", {{"IND_TIT", s("00")}, {"NUM_TIT", s("T1")}}},
                 {"C300", item("1")},
                 {"C990", {}}})
            plano.TrataRegBlocoC(linha(id, campos));
    }
    const QStringList chaveNota = coluna(s("select T001_SEQUENCIAL from T301_DOCNF where T000_MOVIMENTO = 301"));
    ASSERT_EQ(chaveNota.size(), 1);

    TValoresCadastro observacoes;
    observacoes.add(s("OBS1"), s("OBS9"));
    TValoresCadastro participantes;
    participantes.add(s("PX"), s("P1"));
    TValoresCadastro cnpjs;
    cnpjs.add(s("P1"), s("12345678000199"));
    TImportaBlocoC imp;
    liga(imp, m);
    imp.ExecutandoAdicionar = true;
    imp.setCNPJContribuinte(s("12345678000100"));
    imp.LstBinariaObservacoes = &observacoes;
    imp.LstBinariaCodParticipantes = &participantes;
    imp.LstBinariaParticipantesCNPJ = &cnpjs;
    Campos primeira = nota("1", "PX");
    primeira.push_back({"COD_INF_OBS", s("OBS1")});
    Campos segunda = nota("2", "PZ");
    segunda.push_back({"COD_INF_OBS", s("OBSX")});
    for (const auto &[id, campos] : std::vector<std::pair<const char *, Campos>>{
             {"C001", {}},
             {"C020", primeira},
             {"C030", {{"IND_TIT", s("00")}, {"NUM_TIT", s("T2")}}},
             {"C300", item("1", "INC", "2152")},
             {"C020", segunda},
             {"C300", item("1", "OUTRO", "5102")},
             {"C990", {}}})
        imp.TrataRegBlocoC(linha(id, campos));

    EXPECT_EQ(coluna(s("select T301_NUM_DOC || '/' || T301_COD_PART || '/' || coalesce(T301_COD_INF_OBS, 'nulo') || '/' "
                       "|| T301_TEM_INCENTIVO from T301_DOCNF where T000_MOVIMENTO = 301 order by T301_NUM_DOC")),
              (QStringList{s("1/P1/OBS9/S"), s("2/PZ//N")}));
    EXPECT_EQ(coluna(s("select T001_SEQUENCIAL from T301_DOCNF where T000_MOVIMENTO = 301 and T301_NUM_DOC = 1")), chaveNota);
    EXPECT_EQ(coluna(s("select count(*) from T301_DOCNF where T000_MOVIMENTO = 301")), QStringList{s("2")});
    EXPECT_EQ(coluna(s("select T302_NUM_TIT || '/' || T001_SEQUENCIAL from T302_DOCNFFATURA where T000_MOVIMENTO = 301 "
                       "order by 1")),
              (QStringList{s("T1/") + chaveNota[0], s("T2/") + chaveNota[0]}));
    EXPECT_EQ(coluna(s("select n.T301_NUM_DOC || '/' || i.T309_COD_ITEM || '/' || i.T309_IND_AP || '/' || i.T309_IND_ESP "
                       "from T309_DOCNFITEM i join T301_DOCNF n on n.T000_MOVIMENTO = i.T000_MOVIMENTO and "
                       "n.T001_SEQUENCIAL = i.T001_SEQUENCIAL where i.T000_MOVIMENTO = 301 order by 1")),
              (QStringList{s("1/INC/2/2"), s("2/OUTRO/-1/1")}));
}

// Adding documents: every new note and item is stored under the one key drawn for it, so the
// keys of rows added one after another follow each other.
TEST_F(BlocosCE, BlocoC_AddingNewDocumentsDrawsOneKeyPerRow)
{
    constexpr int m = 302;
    TImportaBlocoC imp;
    liga(imp, m);
    imp.ExecutandoAdicionar = true;
    imp.setCNPJContribuinte(s("12345678000100"));
    for (const auto &[id, campos] : std::vector<std::pair<const char *, Campos>>{{"C001", {}},
                                                                                 {"C020", nota("1")},
                                                                                 {"C300", item("1")},
                                                                                 {"C300", item("2")},
                                                                                 {"C020", nota("2")},
                                                                                 {"C300", item("1")},
                                                                                 {"C020", nota("3")},
                                                                                 {"C990", {}}})
        imp.TrataRegBlocoC(linha(id, campos));

    const auto seguidas = [](const QStringList &chaves) {
        for (int i = 1; i < chaves.size(); ++i)
            if (chaves[i].toInt() != chaves[0].toInt() + i)
                return false;
        return !chaves.isEmpty();
    };
    const QStringList notas = coluna(s("select T001_SEQUENCIAL from T301_DOCNF where T000_MOVIMENTO = 302 order by T301_NUM_DOC"));
    EXPECT_EQ(notas.size(), 3);
    EXPECT_TRUE(seguidas(notas)) << notas.join(QLatin1Char(' ')).toStdString();
    const QStringList itens = coluna(s("select i.T002_1_INCREMENTO from T309_DOCNFITEM i join T301_DOCNF n on n.T000_MOVIMENTO = "
                                       "i.T000_MOVIMENTO and n.T001_SEQUENCIAL = i.T001_SEQUENCIAL where i.T000_MOVIMENTO = 302 "
                                       "order by n.T301_NUM_DOC, i.T309_NUM_ITEM"));
    EXPECT_EQ(itens.size(), 3);
    EXPECT_TRUE(seguidas(itens)) << itens.join(QLatin1Char(' ')).toStdString();
}

namespace {

// The test layout without the notes' conversion and incentive marks (the two fields of C020 under
// other names), its database made from it.
class BlocoCSemMarcas : public test::Importacao
{
protected:
    void ajustaLeiaute() override
    {
        const QStringList marcas{s("IND_CONV"), s("TEM_INCENTIVO")};
        TTabela &nota = tabela("DOCNF");
        for (int i = 0; i < nota.Count(); ++i) {
            TCampoZET *c = nota.getCampo(i);
            if (marcas.contains(c->Nome()))
                c->setNome(c->Nome() + s("_ANTIGO"));
        }
        for (const QString &marca : marcas) {
            if (TCampoZET *c = contexto->Campos().getCampoByName(s("C020"), marca))
                c->setNome(marca + s("_ANTIGO"));
        }
        leiaute::completaCamposControle(contexto->Tabelas());
    }

    void importa(TImportaBlocoC &pImportador, const std::vector<std::pair<const char *, Campos>> &pLinhas)
    {
        for (const auto &[id, campos] : pLinhas) {
            linha->setIdRegistro(s(id));
            linha->Clear();
            for (const auto &[nome, valor] : campos)
                if (TCampoZET *c = linha->FieldByName(s(nome)))
                    c->setAsString(valor);
            pImportador.TrataRegBlocoC(*linha);
        }
    }
};

} // namespace

// A layout that keeps neither mark imports its notes on both roads: the marks are set only where
// the layout has them, and an item classified for the incentive marks no note.
TEST_F(BlocoCSemMarcas, NotesImportWithoutTheMarksTheLayoutLacks)
{
    criaBanco();
    ASSERT_EQ(tabela("DOCNF").getCampoByName(s("T301_IND_CONV")), nullptr);
    registraIncentivos(kMovimento, {{1, 4, 2, {"INC"}}}, [this](const QString &sql) { executa(sql); });
    TControleTransacao transacao(conexao);
    for (const bool adicionando : {false, true}) {
        SCOPED_TRACE(adicionando ? "adding documents" : "plain import");
        TImportaBlocoC imp;
        imp.setConexao(&conexao);
        imp.setGeradorChaves(&gerador);
        imp.setMovimento(kMovimento);
        imp.setContexto(contexto.get());
        imp.setControleTransacao(&transacao);
        imp.ExecutandoAdicionar = adicionando;
        imp.setCNPJContribuinte(s("12345678000100"));
        EXPECT_NO_THROW(importa(
            imp,
            {{"C001", {}}, {"C020", nota(adicionando ? "2" : "1")}, {"C300", item("1", "INC", "2152")}, {"C990", {}}}));
        EXPECT_FALSE(transacao.EmTransacao());
    }
    EXPECT_EQ(
        coluna(s(
            "select n.T301_NUM_DOC || '/' || i.T309_COD_ITEM || '/' || coalesce(cast(i.T309_IND_AP as varchar(5)), "
            "'-') || '/' || coalesce(cast(i.T309_IND_ESP as varchar(5)), '-') from T309_DOCNFITEM i join T301_DOCNF n "
            "on n.T000_MOVIMENTO = i.T000_MOVIMENTO and n.T001_SEQUENCIAL = i.T001_SEQUENCIAL order by 1")),
        (QStringList{s("1/INC/-/-"), s("2/INC/2/1")}));
}
