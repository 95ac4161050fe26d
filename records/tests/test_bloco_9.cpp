// Block 9 associated files: keys of the record counts and signatories, their order and refusals.

#include "records/base/classe_registro.h"
#include "records/base/colecao_zet_reg.h"
#include "records/base/fabrica_registros.h"
#include "records/base/registro_declarado.h"
#include "records/tests/leiaute_teste.h"
#include "rules/interface_registro.h"
#include "tools/testsupport/print_qt.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace tavir;
using test::s;
using test::reg;
using test::le;
using test::chaves;
using test::adiciona;
using test::leiaute;
using test::preencheLinha;

// An associated file's record counts are held in the text order of their record ids; its
// signatories are refused only for the same authority and serial number, however the texts run
// together; an empty key is never refused.
TEST(Bloco9, AssociatedFileListsOrderAndRefuse)
{
    auto arquivo = le("9020", {{"ASS_HASH", "ABCDEF"}, {"ARQ_NOME", "ARQ.TXT"}});
    EXPECT_EQ(arquivo->Key(), s("ABCDEF"));
    EXPECT_EQ(reg(arquivo).Lista(u"LinhasArqAssociado")->Count(), 0);
    EXPECT_EQ(reg(arquivo).Lista(u"IdentSignatarios")->Count(), 0);

    for (const char *id : {"C020", "0000", "9999"})
        ASSERT_TRUE(adiciona(*arquivo, u"LinhasArqAssociado",
                             le("9030", {{"ARQ_LIN_BLC", id}, {"ARQ_QTD_LIN_BLC", "1"}}, arquivo.get())));
    EXPECT_EQ(chaves(*reg(arquivo).Lista(u"LinhasArqAssociado")), (QStringList{s("0000"), s("9999"), s("C020")}));
    EXPECT_FALSE(adiciona(*arquivo, u"LinhasArqAssociado", le("9030", {{"ARQ_LIN_BLC", "C020"}}, arquivo.get())));

    auto contagem = le("9030", {{"ARQ_LIN_BLC", "C020"}}, arquivo.get());
    EXPECT_EQ(contagem->Key(), s("C020"));
    EXPECT_EQ(reg(contagem).Dono(), arquivo.get());
    QString colunas;
    TVariantArray valores;
    reg(contagem).ResgataLocate(colunas, valores);
    EXPECT_EQ(colunas, s("T902_ARQ_LIN_BLC"));
    EXPECT_EQ(valores, (TVariantArray{FbValue(s("C020"))}));

    auto signatario = [&](const char *ac, const char *serie) {
        return le("9040", {{"ARQ_CERT_AC", ac}, {"ARQ_CERT_SER", serie}}, arquivo.get());
    };
    auto a = signatario("AC1", "23");
    auto b = signatario("AC12", "3");
    EXPECT_EQ(a->Key(), s("AC123"));
    EXPECT_EQ(b->Key(), s("AC123"));
    reg(a).ResgataLocate(colunas, valores);
    EXPECT_EQ(colunas, s("T903_ARQ_CERT_AC; T903_ARQ_CERT_SER "));
    EXPECT_EQ(valores, (TVariantArray{FbValue(s("AC1")), FbValue(s("23"))}));
    EXPECT_TRUE(adiciona(*arquivo, u"IdentSignatarios", std::move(a)));
    EXPECT_TRUE(adiciona(*arquivo, u"IdentSignatarios", std::move(b)));
    EXPECT_FALSE(adiciona(*arquivo, u"IdentSignatarios", signatario("AC1", "23")));
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(adiciona(*arquivo, u"IdentSignatarios", signatario("", "")));
    EXPECT_EQ(reg(arquivo).Lista(u"IdentSignatarios")->Count(), 4);
}
