// The legend a caption carries ("Indicador …: 0 entrada; 1 saída") gives its codes their meaning.

#include "platform/ui/legenda_titulo.h"
#include "tools/testsupport/texto_teste.h"

#include <gtest/gtest.h>

namespace tavir {
namespace {

TEST(LegendaTitulo, CodigosDaLegendaComSeuSignificado)
{
    const struct
    {
        const char *nome, *titulo, *tituloSemLegenda, *codigo, *texto;
    } casos[] = {
        {"operacao", "Indicador do tipo de operação: 0 entrada; 1 saída", "Indicador do tipo de operação", "1", "1 - saída"},
        {"codigo_com_espacos", "Indicador do emitente do documento: 0 emissão própria; 1 terceiros", "Indicador do emitente do documento",
         " 0 ", "0 - emissão própria"},
        {"frete_nove", "Indicador do tipo do frete: 0 por conta de terceiros; 1 do emitente; 2 do destinatário; 9 sem frete",
         "Indicador do tipo do frete", "9", "9 - sem frete"},
        {"codigo_fora_da_legenda", "Indicador do tipo de operação: 0 entrada; 1 saída", "Indicador do tipo de operação", "7", "7"},
        // Not a legend: a caption with a colon and text, a single pair, no colon.
        {"texto_com_dois_pontos", "Observação: ver nota", "Observação: ver nota", "0", "0"},
        {"um_par_so", "Versão: 1 atual", "Versão: 1 atual", "1", "1"},
        {"sem_legenda", "Valor contábil", "Valor contábil", "0", "0"},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.nome);
        const TLegendaTitulo l = TLegendaTitulo::de(s(c.titulo));
        EXPECT_EQ(l.Titulo, s(c.tituloSemLegenda));
        EXPECT_EQ(l.texto(s(c.codigo)), s(c.texto));
    }
}

} // namespace
} // namespace tavir
