/*
 * Describes an inventory as a tree of two levels: one H020 object with four child lists, for the
 * item lines of H030 and the subtotals of H040, H050 and H060. The four child entries name
 * TInventario as their owner class and Inventario as the property that leads back to it, while the
 * parent lists them by record id. Nothing here computes a subtotal; the values are plain
 * attributes filled from their own fields. The type letters come from tipos_campo, brought in
 * through the unnamed namespace, so they can be used unqualified in the table.
 */
#include "records/base/classes_blocos.h"

namespace tavir {

namespace {
using namespace tipos_campo;
} // namespace

// Block H inventory: the inventory, its lines and its subtotals per possessor, item type and NCM.
const std::vector<TDefinicaoClasse> &classesBlocoH()
{
    // The keys decide what counts as a duplicate. A detail line is identified by IND_POSSE,
    // COD_PART, COD_ITEM and UNID, so the same item may appear once per unit, but two lines that
    // differ just in COD_NCM or IND_ITEM have equal keys. A subtotal is keyed by the one field it
    // groups by: a second H040 line with IND_POSSE 1 repeats the key of the first, whatever its
    // amount. Detail and parent share attribute names such as ICMS_Recuperar, though their record
    // fields differ (VL_ICMS_REC_I and VL_ICMS_REC), so check which map a name belongs to before
    // renaming it.
    static const std::vector<TDefinicaoClasse> tabela{
        {
            .nome = u"TInventario",
            .mapas = {{u"H020",
                       {{u"IND_DT", u"IndDataInventario", I},
                        {u"DT_INV", u"DataInventario", D},
                        {u"VL_ESTQ", u"Valor_Estoque", R},
                        {u"VL_ICMS_REC", u"ICMS_Recuperar", R},
                        {u"VL_IPI_REC", u"IPI_Recuperar", R},
                        {u"VL_PIS_REC", u"PIS_Recuperar", R},
                        {u"VL_COFINS_REC", u"COFINS_Recuperar", R},
                        {u"VL_TRIB_NC", u"TribNaoCumulat_Recuperar", R},
                        {u"VL_ESTQ_NC", u"Valor_Estoque_MenosTrib", R},
                        {u"NUM_LCTO", u"NumeroLancamento", C},
                        {u"COD_INF_OBS", u"CodigoObservacao", C}}}},
            .tabela = u"INVENTARIO",
            .prefixo = u"T551",
            .dataset = u"CDSINVENTARIO",
            .filhos = {{u"DetalhesInventario", u"H030"},
                       {u"SubtotaisPossuidor", u"H040"},
                       {u"SubtotaisTipoItem", u"H050"},
                       {u"SubtotaisNCM", u"H060"}},
            .chave = {{u"IND_DT"}, {u"DT_INV"}},
            .locate = u"T551_IND_DT; T551_DT_INV",
            .sql = true,
        },
        {
            .nome = u"TInventarioDetalhe",
            .mapas = {{u"H030",
                       {{u"IND_POSSE", u"IndicadorPropriedade", I},
                        {u"COD_PART", u"CodigoParticipante", C},
                        {u"IND_ITEM", u"IndicadorTipoItem", I},
                        {u"COD_NCM", u"CodigoNCM", I},
                        {u"COD_ITEM", u"CodigoItem", C},
                        {u"UNID", u"UnidadeItem", C},
                        {u"VL_UNIT", u"Valor_Unitario", R},
                        {u"QTD", u"QuantidadeItem", R},
                        {u"VL_ITEM", u"Valor_Liquido", R},
                        {u"VL_ICMS_REC_I", u"ICMS_Recuperar", R},
                        {u"VL_IPI_REC_I", u"IPI_Recuperar", R},
                        {u"VL_PIS_REC_I", u"PIS_Recuperar", R},
                        {u"VL_COFINS_REC_I", u"COFINS_Recuperar", R},
                        {u"VL_TRIB_NC_I", u"TribNaoCumulat_Recuperar", R},
                        {u"COD_INF_OBS", u"CodigoObservacao", C}}}},
            .tabela = u"INVENTARIODETALHE",
            .prefixo = u"T552",
            .dataset = u"CDSINVENTARIODETALHE",
            .classeDono = u"TInventario",
            .propriedadeDono = u"Inventario",
            .chave = {{u"IND_POSSE"}, {u"COD_PART"}, {u"COD_ITEM"}, {u"UNID"}},
            .locate = u"T552_IND_POSSE; T552_COD_PART;T552_COD_ITEM; T552_UNID",
            .sql = true,
        },
        {
            .nome = u"TInventarioTotalPossuidor",
            .mapas = {{u"H040",
                       {{u"IND_POSSE", u"IndicadorPosse", I},
                        {u"VL_SUB_POSSE", u"Valor_Subtotal", R}}}},
            .tabela = u"INVENTARIOTOTALPOSSUIDOR",
            .prefixo = u"T553",
            .dataset = u"CDSINVENTARIOTOTALPOSSUIDOR",
            .classeDono = u"TInventario",
            .propriedadeDono = u"Inventario",
            .chave = {{u"IND_POSSE"}},
            .locate = u"T553_IND_POSSE",
            .sql = true,
        },
        {
            .nome = u"TInventarioTotalTipoItem",
            .mapas = {{u"H050",
                       {{u"IND_ITEM", u"IndicadorTipoItem", I},
                        {u"VL_SUB_ITEM", u"Valor_Subtotal", R}}}},
            .tabela = u"INVENTARIOTOTALTIPOITEM",
            .prefixo = u"T554",
            .dataset = u"CDSINVENTARIOTOTALTIPOITEM",
            .classeDono = u"TInventario",
            .propriedadeDono = u"Inventario",
            .chave = {{u"IND_ITEM"}},
            .locate = u"T554_IND_ITEM",
            .sql = true,
        },
        {
            .nome = u"TInventarioTotalNCM",
            .mapas = {{u"H060",
                       {{u"COD_NCM", u"CodigoNCM", I},
                        {u"VL_SUB_NCM", u"Valor_Subtotal", R}}}},
            .tabela = u"INVENTARIOTOTALNCM",
            .prefixo = u"T555",
            .dataset = u"CDSINVENTARIOTOTALNCM",
            .classeDono = u"TInventario",
            .propriedadeDono = u"Inventario",
            .chave = {{u"COD_NCM"}},
            .locate = u"T555_COD_NCM",
            .sql = true,
        },
    };
    // The table is built on the first call, and the language makes that safe when several threads
    // arrive together; later calls just return the reference.
    return tabela;
}

} // namespace tavir
