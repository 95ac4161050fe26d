// The rules of the smaller registries: the instalments numbered by due date, the municipality list
// restricted by a UF in its variants, and the accountant's checks in their order.

#include "database/datamodules/dm_combos.h"
#include "forms/entry/calculos/calculos_registros.h"
#include "platform/format/date_time.h"

#include <gtest/gtest.h>

#include <map>

namespace tavir::registros {
namespace {

// ROTULO plays no part in the numbering; it identifies a row once its number has changed.
class Parcelas : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ds.FieldDefs().Add(QStringLiteral("T682_NUM_PARC"), TFieldType::ftInteger);
        ds.FieldDefs().Add(QStringLiteral("T682_DT_VCTO_P"), TFieldType::ftDate);
        ds.FieldDefs().Add(QStringLiteral("ROTULO"), TFieldType::ftString, 10);
        ds.CreateDataSet();
    }
    // An absent number or date leaves its field unassigned, so the row is posted with a null
    // there, not with 0.
    void linha(std::optional<int> numero, std::optional<QDate> vencimento, const char *rotulo)
    {
        ds.Append();
        if (numero)
            ds.FieldByName(QStringLiteral("T682_NUM_PARC")).setAsInteger(*numero);
        if (vencimento)
            ds.FieldByName(QStringLiteral("T682_DT_VCTO_P"))
                .setAsDateTime(format::encodeDate(vencimento->year(), vencimento->month(), vencimento->day()));
        ds.FieldByName(QStringLiteral("ROTULO")).setAsString(QLatin1String(rotulo));
        ds.Post();
    }
    // Keyed by label, so the row order does not matter to the comparison. The walk leaves the
    // cursor at the end, so the cursor has to be checked before this is called.
    std::map<QString, int> numeros()
    {
        std::map<QString, int> out;
        for (ds.First(); !ds.Eof(); ds.Next())
            out[ds.FieldByName(QStringLiteral("ROTULO")).AsString()] = ds.FieldByName(QStringLiteral("T682_NUM_PARC")).AsInteger();
        return out;
    }
    TClientDataSet ds{QStringLiteral("cdsParcelas")};
};

TEST_F(Parcelas, NumeradasPelaOrdemDeVencimento)
{
    // With no rows the highest number is 0 and nothing is renumbered.
    EXPECT_EQ(maiorParcela(ds), 0);
    EXPECT_EQ(renumeraPorVencimento(ds), 0);
    linha(1, QDate(2024, 3, 10), "marco");
    linha(2, QDate(2024, 1, 10), "janeiro");
    linha(3, QDate(2024, 2, 10), "fevereiro");
    EXPECT_EQ(maiorParcela(ds), 3);
    // Puts the cursor on the middle row, janeiro, so that a cursor left at either end by the
    // renumbering cannot pass for a restored one.
    ds.First();
    ds.Next();
    // The result counts the rows whose number changed, not the rows read: marco goes from 1 to 3,
    // janeiro from 2 to 1 and fevereiro from 3 to 2.
    EXPECT_EQ(renumeraPorVencimento(ds), 3);
    // The cursor is back on the row it was on.
    EXPECT_EQ(ds.FieldByName(QStringLiteral("ROTULO")).AsString(), QStringLiteral("janeiro"));
    EXPECT_EQ(numeros(), (std::map<QString, int>{{QStringLiteral("janeiro"), 1}, {QStringLiteral("fevereiro"), 2},
                                                 {QStringLiteral("marco"), 3}}));
    // Numbered already: nothing is edited again.
    EXPECT_EQ(renumeraPorVencimento(ds), 0);
}

TEST_F(Parcelas, SemDataPrimeiroEMesmaDataMantemAOrdem)
{
    // b and c fall due on the same day, and c has no number, so only the order in which they were
    // added can put b first.
    linha(7, QDate(2024, 5, 1), "b");
    linha(std::nullopt, QDate(2024, 5, 1), "c");
    linha(9, std::nullopt, "a");
    linha(4, QDate(2024, 4, 1), "abril");
    // The highest number is not the row count: there are four rows, and the empty number of c is
    // passed over.
    EXPECT_EQ(maiorParcela(ds), 9);
    renumeraPorVencimento(ds);
    // a comes first for having no date, then 1 April, then b and c on 1 May in the order they were
    // added. The old numbers 7, 9 and 4 have no say.
    EXPECT_EQ(numeros(), (std::map<QString, int>{{QStringLiteral("a"), 1}, {QStringLiteral("abril"), 2}, {QStringLiteral("b"), 3},
                                                 {QStringLiteral("c"), 4}}));
}

// Two separate subjects: the municipality list that restringeMunicipios filters, and a one-row
// dataset whose municipality confereMunicipio clears when the UF changes.
class Municipios : public ::testing::Test
{
protected:
    void SetUp() override
    {
        combos.DataModuleCreate();
        TMemData *l = combos.Lista(QStringLiteral("mdtMunicipio"));
        ASSERT_NE(l, nullptr);
        l->abre();
        // Only the first pair names its type; the loop takes its element type from it and the
        // other braces convert to that. Two rows for BA show that a whole group is kept, and RJ is
        // left out to give a UF without a match.
        for (const auto &[uf, codigo] : {std::pair{"BA", "2927408"}, {"BA", "2910800"}, {"MG", "3106200"}, {"SP", "3550308"}}) {
            l->Append();
            l->FieldByName(QStringLiteral("UF")).setAsString(QLatin1String(uf));
            l->FieldByName(QStringLiteral("CODMUNICIPIO")).setAsString(QLatin1String(codigo));
            l->Post();
        }
        ds.FieldDefs().Add(QStringLiteral("UF"), TFieldType::ftString, 2);
        ds.FieldDefs().Add(QStringLiteral("COD_MUN"), TFieldType::ftString, 7);
        ds.CreateDataSet();
        ds.Append();
        ds.FieldByName(QStringLiteral("UF")).setAsString(QStringLiteral("BA"));
        ds.FieldByName(QStringLiteral("COD_MUN")).setAsString(QStringLiteral("2927408"));
        // Posting leaves the row in browse state, so a test that needs an edit has to open it
        // itself.
        ds.Post();
    }
    // The pointer can be dereferenced directly, since SetUp has asserted that the list exists.
    TMemData &lista() { return *combos.Lista(QStringLiteral("mdtMunicipio")); }
    QStringList visiveis()
    {
        // The local name hides the method of the same name, hence the this->. Reading by view row
        // leaves out what the filter hides.
        TMemData &lista = this->lista();
        QStringList out;
        for (int r = 0; r < lista.viewRowCount(); ++r)
            out << lista.valueAt(r, lista.FieldByName(QStringLiteral("CODMUNICIPIO"))).toText();
        return out;
    }
    TDMCombos combos;
    TClientDataSet ds{QStringLiteral("cdsVeiculo")};
};

TEST_F(Municipios, UFVaziaMostraTodosOuNenhumConformeOFormulario)
{
    const QStringList todos{QStringLiteral("2927408"), QStringLiteral("2910800"), QStringLiteral("3106200"), QStringLiteral("3550308")};
    struct Caso
    {
        const char *uf;
        // What an empty UF means is chosen by the caller: the full list or no row at all.
        TUFVazia vazia;
        // The expected return value says whether a restriction was put on, not whether rows are
        // left: it is true for RJ, which shows none.
        bool restringe;
        QStringList esperado;
    };
    // Blanks alone count as an empty UF, and " MG " is trimmed before it is compared. BA comes
    // right after the case that shows nothing, so its two rows appear only if the earlier
    // restriction is gone.
    const Caso casos[] = {
        {"", TUFVazia::todos, false, todos},
        {"  ", TUFVazia::todos, false, todos},
        {"", TUFVazia::nenhum, true, {}},
        {"BA", TUFVazia::todos, true, {QStringLiteral("2927408"), QStringLiteral("2910800")}},
        {" MG ", TUFVazia::nenhum, true, {QStringLiteral("3106200")}},
        {"RJ", TUFVazia::todos, true, {}},
    };
    // Each restriction drops the one before: the cases run one after the other on one list.
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.uf);
        EXPECT_EQ(restringeMunicipios(lista(), QLatin1String(c.uf), c.vazia), c.restringe);
        EXPECT_EQ(visiveis(), c.esperado);
    }
}

TEST_F(Municipios, UFMudadaEmEdicaoEsvaziaOMunicipioUFIgualMantem)
{
    // The caller keeps the last UF seen; confereMunicipio compares the row with it and writes it
    // back, so the variable must outlive the single call.
    QString ufAnt = QStringLiteral("BA");
    ds.Edit();
    // Being in edit is not enough to clear the field: the row still has the remembered BA.
    EXPECT_FALSE(confereMunicipio(ds, QStringLiteral("UF"), QStringLiteral("COD_MUN"), ufAnt));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("COD_MUN")).AsString(), QStringLiteral("2927408"));
    ds.FieldByName(QStringLiteral("UF")).setAsString(QStringLiteral("MG"));
    // BA is remembered and the row now says MG, so the municipality no longer belongs to its UF.
    // It becomes null, and the true result reports the clearing.
    EXPECT_TRUE(confereMunicipio(ds, QStringLiteral("UF"), QStringLiteral("COD_MUN"), ufAnt));
    EXPECT_TRUE(ds.FieldByName(QStringLiteral("COD_MUN")).IsNull());
    EXPECT_EQ(ufAnt, QStringLiteral("MG"));
    // Cancelling brings BA and 2927408 back into the row while ufAnt still says MG, so the next
    // call meets a difference outside an edit.
    ds.Cancel();
    // Browsing: the UF remembered follows the row, nothing is cleared.
    EXPECT_FALSE(confereMunicipio(ds, QStringLiteral("UF"), QStringLiteral("COD_MUN"), ufAnt));
    EXPECT_EQ(ufAnt, QStringLiteral("BA"));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("COD_MUN")).AsString(), QStringLiteral("2927408"));
}

TEST(Contador, CriticasNaOrdem)
{
    // This row passes without a message, so what a case reports comes from the fields it replaces.
    // The empty CNPJ is accepted, while an empty CPF is not.
    const std::map<QString, QString> completo = {
        {QStringLiteral("NOME"), QStringLiteral("José D'Ávila")}, {QStringLiteral("COD_ASSIN"), QStringLiteral("900")},
        {QStringLiteral("CPF"), QStringLiteral("52998224725")},   {QStringLiteral("CRC"), QStringLiteral("BA012345O8")},
        {QStringLiteral("FONE"), QStringLiteral("7133334444")},   {QStringLiteral("UF"), QStringLiteral("BA")},
        {QStringLiteral("CEP"), QStringLiteral("40020000")},      {QStringLiteral("ENDERECO"), QStringLiteral("Rua Chile")},
        {QStringLiteral("NUM"), QStringLiteral("12")},            {QStringLiteral("BAIRRO"), QStringLiteral("Centro")},
        {QStringLiteral("CNPJ"), QString()}};
    const QString ufVazia = QStringLiteral("A UF - Unidade Federativa precisa ser preenchida");
    const QString ufInvalida = QStringLiteral("A UF - Unidade Federativa é inválida. Selecione uma opção da lista.");
    const QString cnpjInvalido = QStringLiteral("O CNPJ informado é inválido");
    const QString cpfVazio = QStringLiteral("O CPF do contabilista precisa ser preenchido");
    const QString cpfInvalido = QStringLiteral("O CPF do Contribuinte que foi informado é inválido");
    struct Caso
    {
        const char *nome;
        std::map<QString, QString> troca;
        // The caller looks the UF up and passes the answer in. An empty UF with false here draws
        // two messages, one for being empty and one for not being in the list.
        bool ufNaLista;
        QStringList esperado;
    };
    // The punctuated CNPJ has the digits of the valid one and is still refused, so the value must
    // come as bare digits. Eleven equal digits satisfy the CPF check sums (for ones, 540 mod 11
    // and 650 mod 11 both give 1), which is why they need a refusal of their own.
    const Caso casos[] = {
        {"completo, FAX EMAIL COMPL CEP_CP CP vazios", {}, true, {}},
        {"UF vazia", {{QStringLiteral("UF"), QString()}}, false, {ufVazia, ufInvalida}},
        {"UF fora da lista", {{QStringLiteral("UF"), QStringLiteral("XX")}}, false, {ufInvalida}},
        {"CNPJ válido", {{QStringLiteral("CNPJ"), QStringLiteral("11222333000181")}}, true, {}},
        {"CNPJ de dígitos errados", {{QStringLiteral("CNPJ"), QStringLiteral("11222333000182")}}, true, {cnpjInvalido}},
        {"CNPJ com pontuação", {{QStringLiteral("CNPJ"), QStringLiteral("11.222.333/0001-81")}}, true, {cnpjInvalido}},
        {"CPF vazio", {{QStringLiteral("CPF"), QString()}}, true, {cpfVazio}},
        {"CPF de onze dígitos iguais", {{QStringLiteral("CPF"), QStringLiteral("11111111111")}}, true, {cpfInvalido}},
        {"CPF de dígitos errados", {{QStringLiteral("CPF"), QStringLiteral("52998224724")}}, true, {cpfInvalido}},
        {"brancos contam como vazio", {{QStringLiteral("NOME"), QStringLiteral("   ")}, {QStringLiteral("CPF"), QStringLiteral("  ")}}, true,
         {QStringLiteral("Nome do contabilista/escritório de contabilidade precisa ser preenchido"), cpfVazio}},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        // A fresh copy for each case keeps one case's replacements out of the next.
        std::map<QString, QString> linha = completo;
        for (const auto &[k, v] : c.troca)
            linha[k] = v;
        QStringList mensagens;
        // Fields are asked for by name through the callback, so no dataset is needed. A name
        // missing from the map reads as empty, which is how FAX, EMAIL and the other optional
        // fields are left blank.
        for (const auto &[campo, msg] : criticasContador([&](const QString &n) { return linha.count(n) ? linha[n] : QString(); },
                                                         c.ufNaLista))
            mensagens << msg;
        EXPECT_EQ(mensagens, c.esperado);
    }
}

TEST(Contador, LinhaVaziaComCNPJErradoDaAsDozeCriticas)
{
    // An empty CNPJ draws no message, so a wrong one is supplied to bring out its check beside
    // those of the empty fields.
    const auto criticas = criticasContador(
        [](const QString &n) { return n == QLatin1String("CNPJ") ? QStringLiteral(" 11222333000182 ") : QString(); }, false);
    QStringList campos;
    for (const auto &[campo, msg] : criticas)
        campos << campo;
    // Ten required fields come first, then the CNPJ. UF stands twice: in its place for being
    // empty, and at the very end for not being in the list.
    EXPECT_EQ(campos, (QStringList{QStringLiteral("NOME"), QStringLiteral("COD_ASSIN"), QStringLiteral("CPF"), QStringLiteral("CRC"),
                                   QStringLiteral("FONE"), QStringLiteral("UF"), QStringLiteral("CEP"), QStringLiteral("ENDERECO"),
                                   QStringLiteral("NUM"), QStringLiteral("BAIRRO"), QStringLiteral("CNPJ"), QStringLiteral("UF")}));
    // Asserted before the indexing below, which needs at least eleven entries.
    ASSERT_EQ(criticas.size(), 12u);
    EXPECT_EQ(criticas[10].second, QStringLiteral("O CNPJ informado é inválido"));
}

} // namespace
} // namespace tavir::registros
