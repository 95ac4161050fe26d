// The identification sheet's label tables, obligation markers, masks and symbol text.

#include "reports/apuracao/identificacao_giam.h"

#include <gtest/gtest.h>

namespace tavir::test {
namespace {

using namespace identificacao_giam;

TEST(IdentificacaoGiam, FinalityCodesPrintTheirTextsAndOthersKeepTheDesignText)
{
    const std::pair<const char *, const char *> casos[] = {
        {"0", "ORIGINAL"}, {"1", "SUBSTITUTO"}, {"2", "RETIFICADOR"}, {"3", "retificador"}, {"4", "retificador"}, {"5", "retificador"},
        {"6", "INTIMAÇÃO/ORIG."}, {"7", "INTIMAÇÃO/SUBS."}, {"8", "ATO D.O.E/ORIG."}, {"9", "ATO D.O.E/SUBS."},
    };
    for (const auto &[codigo, texto] : casos) {
        // A new TRotulos for each code shows which codes write nothing: for 3, 4 and 5 the field
        // keeps its initial lower-case "retificador", while code 2 writes "RETIFICADOR". Only the
        // letter case tells the two apart.
        TRotulos r;
        aplicaRotulos(r, {{QStringLiteral("Documento_Substituto"), QLatin1String(codigo)}});
        EXPECT_EQ(r.qrlGuia_Subst, QString::fromUtf8(texto)) << codigo;
    }
    // A code outside the table keeps what the row before left.
    TRotulos r;
    aplicaRotulos(r, {{QStringLiteral("Documento_Substituto"), QStringLiteral("1")}});
    aplicaRotulos(r, {{QStringLiteral("Documento_Substituto"), QStringLiteral("4")}});
    EXPECT_EQ(r.qrlGuia_Subst, QStringLiteral("SUBSTITUTO"));
    // The content label likewise starts from its design text.
    const std::pair<const char *, const char *> conteudos[] = {{"0", "COM MOVIMENTO"}, {"1", "(NÃO)"}, {"", "com apuração"}};
    // Here "0" is the code for movement and "1" the one for none. The empty code matches neither
    // and leaves "com apuração" in place.
    for (const auto &[codigo, texto] : conteudos) {
        TRotulos c;
        aplicaRotulos(c, {{QStringLiteral("Com_Movimento"), QLatin1String(codigo)}});
        EXPECT_EQ(c.qrlCom_Movimento, QString::fromUtf8(texto)) << codigo;
    }
}

TEST(IdentificacaoGiam, IssOnePrintsBlankWhileTheOtherProfilesPrintNao)
{
    // In the nine Perfil fields set first, "1" prints as no and "0" as yes, the reverse of the
    // bookkeeping and control fields added further down.
    TCampos l{{QStringLiteral("Perfil_ISS"), QStringLiteral("1")}};
    for (const char *p : {"Perfil_ICMS", "Perfil_IPI", "Perfil_Subst", "Perfil_RI", "Perfil_RIDF", "Perfil_RUDF", "Perfil_LMC", "Perfil_RV"})
        l.insert(QLatin1String(p), QStringLiteral("1"));
    TRotulos r;
    aplicaRotulos(r, l);
    EXPECT_EQ(r.qrlISS, QString());
    EXPECT_EQ(r.Perfis, QStringList(8, QStringLiteral("Não")));
    for (const char *m : {"Escrituracao_RE", "Escrituracao_MR-ECF", "Escrituracao_RS", "Perfil_RAICMS", "Escrituracao_GIAM", "Escrituracao_Giaf",
                          "Escrituracao_Gia", "Escrituracao_Centralizada", "Aquisicao_Bens", "Controle_Cred_Acum", "Valores_Tipo_Consumo"})
        l.insert(QLatin1String(m), QStringLiteral("1"));
    aplicaRotulos(r, l);
    EXPECT_EQ(r.Escrituracoes, QStringList(7, QStringLiteral("Sim")));
    EXPECT_EQ(r.Controles, QStringList(4, QStringLiteral("Sim")));
    // With every value turned to "0" on the same r, the profiles go to "Sim" and the other labels
    // must be written back to empty; skipping them would leave the "Sim" of the call before.
    for (QString &v : l)
        v = QStringLiteral("0");
    aplicaRotulos(r, l);
    EXPECT_EQ(r.qrlISS, QStringLiteral("Sim"));
    EXPECT_EQ(r.Perfis, QStringList(8, QStringLiteral("Sim")));
    EXPECT_EQ(r.Escrituracoes, QStringList(7, QString()));
    EXPECT_EQ(r.Controles, QStringList(4, QString()));
}

TEST(IdentificacaoGiam, ObligationMarkers)
{
    // The first five fields are the arguments in call order, the last three the expected markers.
    struct Caso
    {
        const char *obrig;
        bool beneficio;
        int giaf, gef;
        bool inter;
        const char *giam, *giafEsp, *gia;
    };
    const Caso casos[] = {
        {"E", true, 0, 1, true, "0", "0", "0"},
        {"A", true, 0, 1, true, "0", "0", "0"},
        {"B", true, 0, 1, true, "1", "1", "1"},
        {"I", false, 0, 1, true, "1", "0", "1"},
        {"D", true, 1, 0, true, "1", "0", "0"},
        {"G", true, 0, 1, false, "1", "1", "0"},
    };
    for (const Caso &k : casos) {
        const TMarcadoresObrigacao m = marcadoresObrigacao(QLatin1String(k.obrig), k.beneficio, k.giaf, k.gef, k.inter);
        EXPECT_EQ(m.GIAM, QLatin1String(k.giam)) << k.obrig;
        EXPECT_EQ(m.Giaf, QLatin1String(k.giafEsp)) << k.obrig;
        EXPECT_EQ(m.Gia, QLatin1String(k.gia)) << k.obrig;
    }
    // Obligation "E": the three labels print blank.
    const TMarcadoresObrigacao e = marcadoresObrigacao(QStringLiteral("E"), true, 0, 1, true);
    TRotulos r;
    // The markers go straight into the label fields, so the "0" that marcadoresObrigacao returns
    // has to be the same "0" that aplicaRotulos prints as blank.
    aplicaRotulos(r, {{QStringLiteral("Escrituracao_GIAM"), e.GIAM}, {QStringLiteral("Escrituracao_Giaf"), e.Giaf}, {QStringLiteral("Escrituracao_Gia"), e.Gia}});
    // GIAM, Giaf and Gia are the last three of the seven entries, at indexes 4 to 6.
    EXPECT_EQ(r.Escrituracoes.mid(4), QStringList(3, QString()));
}

TEST(IdentificacaoGiam, ValueAddedPrintsWhole)
{
    // The amount is an integer in cents; the digit separators set the last two digits apart, so
    // 1'000'000'00 is 1.000.000,00.
    EXPECT_EQ(textoValorAdicionado(1'000'000'00), QStringLiteral("1.000.000,00"));
    EXPECT_EQ(textoValorAdicionado(0), QStringLiteral("0,00"));
    TRotulos r;
    // 12345678901 cents do not fit in 32 bits, so this value also needs the whole path to the text
    // to be 64-bit.
    aplicaRotulos(r, {{QStringLiteral("ValorAdicionado"), textoValorAdicionado(123'456'789'01)}});
    EXPECT_EQ(r.lblValorAdicionado, QStringLiteral("123.456.789,01"));
}

TEST(IdentificacaoGiam, PrintMasksAndTheTaxpayerNumber)
{
    EXPECT_EQ(mascaraCEP(QStringLiteral("69900123")), QStringLiteral("69900-123"));
    EXPECT_EQ(mascaraTelefone(QStringLiteral("6832241234")), QStringLiteral("(68)3224-1234"));
    EXPECT_EQ(mascaraCPF(QStringLiteral("12345678909")), QStringLiteral("123.456.789-09"));
    EXPECT_EQ(mascaraCNPJ(QStringLiteral("12345678000195")), QStringLiteral("12.345.678/0001-95"));
    // An empty number must give an empty text, not the mask's punctuation alone.
    EXPECT_EQ(mascaraCNPJ(QString()), QString());
    const TNumeroContribuinte cnpj = numeroContribuinte(QStringLiteral("12345678000195"), QStringLiteral("12345678909"));
    EXPECT_EQ(cnpj.Rotulo, QStringLiteral("CNPJ:"));
    EXPECT_EQ(cnpj.Texto, QStringLiteral("12.345.678/0001-95"));
    // A CNPJ made only of blanks counts as missing, and both the caption and the number then come
    // from the CPF.
    const TNumeroContribuinte cpf = numeroContribuinte(QStringLiteral("   "), QStringLiteral("12345678909"));
    EXPECT_EQ(cpf.Rotulo, QStringLiteral("CPF:"));
    EXPECT_EQ(cpf.Texto, QStringLiteral("123.456.789-09"));
}

TEST(IdentificacaoGiam, TheSymbolTextIsTheFortySevenStoredFieldsInOrder)
{
    // The size is asserted first because front() and back() below need a list that is not empty.
    ASSERT_EQ(camposCodigoDeBarras().size(), 47);
    TCampos l;
    QString esperado;
    for (qsizetype i = 0; i < camposCodigoDeBarras().size(); ++i) {
        // Each value carries its own index and ends in a semicolon, so a swapped, repeated or
        // dropped field changes the joined text, and "v1;" cannot be taken for the start of
        // "v10;".
        const QString v = QStringLiteral("v%1;").arg(i);
        l.insert(camposCodigoDeBarras()[i], v);
        esperado += v;
    }
    // These two keys are in the map but not in the expected text, so the text must be built from
    // the field list and not from whatever the map holds.
    l.insert(QStringLiteral("Caixa_Postal"), QStringLiteral("CP"));
    l.insert(QStringLiteral("Caixa_Postal_Cont"), QStringLiteral("CP2"));
    EXPECT_EQ(MontaTextoCodigoDeBarras(l), esperado);
    EXPECT_EQ(camposCodigoDeBarras().front(), QStringLiteral("Exercicio"));
    EXPECT_EQ(camposCodigoDeBarras().back(), QStringLiteral("Perfil_RV"));
}

} // namespace
} // namespace tavir::test
