#include "database/datamodules/controle_versoes.h"
#include "database/datamodules/dm_controle_base_dados.h"
#include "platform/errors/errors.h"

#include <gtest/gtest.h>

using namespace tavir;

TEST(TControleXML, RulesVersionsAgainstTheMinimum)
{
    const TDMControleBaseDados dm;
    const TControleXML &c = dm.ControleXML;
    const std::vector<std::pair<const char *, bool>> casos = {
        {"3.63", true}, {"3.62", false}, {"4.00", true}, {"3.7", false}, {"3.6a", false}, {"", false}, {"3.95", true},
    };
    for (const auto &[texto, aceito] : casos)
        EXPECT_EQ(c.CompararXML(QLatin1String(texto)), aceito) << texto;
    EXPECT_TRUE(c.CompararXML(363));
    EXPECT_FALSE(c.CompararXML(362));
}

TEST(TControleDLL, LibraryVersionsAgainstTheMinimum)
{
    const TDMControleBaseDados dm;
    const TControleDLL &ws = dm.ControleDLLTransmissao;
    EXPECT_EQ(ws.versaoMinima(), QStringLiteral("1.0.1.0"));
    EXPECT_EQ(dm.ControleDLLGNRE.versaoMinima(), QStringLiteral("1.0.0.0"));
    const std::vector<std::pair<const char *, bool>> casos = {
        {"1.0.1.0", true}, {" 1.0.1.0 ", true}, {"1.0.01.0", true}, {"1.0.0.9", false}, {"1.1.0.0", true},
        {"2.0", false},    {"0.9.9.9", false},  {"1.0.1.1", true},
    };
    for (const auto &[texto, aceito] : casos)
        EXPECT_EQ(ws.CompararVersao(QLatin1String(texto)), aceito) << texto;
    try {
        ws.CompararVersao(QStringLiteral("  "));
        ADD_FAILURE() << "um texto vazio foi comparado";
    } catch (const TavirError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Erro ao comparar versões."));
    }
    EXPECT_THROW(ws.CompararVersao(QStringLiteral("1.0.x.0")), EConvertError);
}
