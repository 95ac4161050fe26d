/*
 * Describes goods invoices as data: which text record fills which object and which table columns.
 * The function hands out one table whose three entries form a chain, in which an invoice from C020
 * holds bills from C030 and a bill holds instalments from C035. Each link is written at both ends,
 * as a list name with the child's record id in the parent and as the owner's class and property in
 * the child, so the two have to change together. Keys and locate texts are built from the field
 * names of the same entry's map.
 */
#include "records/base/classes_blocos.h"

namespace tavir {

namespace {
// These letters fill the type column of the field rows below. Any of the four compiles in any row,
// so a wrong letter changes an attribute's type without a compiler error.
constexpr auto C = TTipoAtributo::Texto;
constexpr auto I = TTipoAtributo::Inteiro;
constexpr auto R = TTipoAtributo::Real;
constexpr auto D = TTipoAtributo::Data;
} // namespace

// Block C goods invoices: the invoice, its bills and their instalments.
const std::vector<TDefinicaoClasse> &classesBlocoC()
{
    // Rows of a map follow the layout's field order and leave out field 0, the record id. The
    // locate text repeats the key in the same order, with the prefix and an underscore before each
    // name: for TDocNF the eight parts IND_OPER to DT_DOC give the eight columns T301_IND_OPER to
    // T301_DT_DOC. Its two adjacent literals join into one string, so the semicolon after T301_SER
    // has to stay. DT_EMIS and CHV_NFE are outside the key, so two invoices that differ just there
    // have equal keys.
    static const std::vector<TDefinicaoClasse> tabela{
        {
            .nome = u"TDocNF",
            .base = TBaseClasse::Nota,
            .mapas = {{u"C020",
                       {{u"IND_OPER", u"IndicadorOperacao", I},
                        {u"IND_EMIT", u"IndicadorEmitente", I},
                        {u"COD_PART", u"CodigoParticipante", C},
                        {u"COD_MOD", u"CodigoModelo", C},
                        {u"COD_SIT", u"CodigoSituacao", I},
                        {u"SER", u"Serie", C},
                        {u"NUM_DOC", u"NumeroDocumento", I},
                        {u"CHV_NFE", u"ChaveNFE", C},
                        {u"DT_EMIS", u"DataEmissao", D},
                        {u"DT_DOC", u"DataEntrada_Saida", D},
                        {u"COD_NAT", u"CodigoNaturezaOperacao", C},
                        {u"IND_PGTO", u"IndicadorPagamento", I},
                        {u"VL_DOC", u"Valor_Documento", R},
                        {u"VL_DESC", u"Valor_Descontos", R},
                        {u"VL_ACMO", u"Valor_Acrescimos", R},
                        {u"VL_MERC", u"Valor_Mercadorias", R},
                        {u"VL_FRT", u"Valor_Frete", R},
                        {u"VL_SEG", u"Valor_Seguro", R},
                        {u"VL_OUT_DA", u"Valor_OutrasDespesas", R},
                        {u"VL_OP_ISS", u"Valor_ISS", R},
                        {u"VL_BC_ICMS", u"BaseCalculo_ICMS", R},
                        {u"VL_ICMS", u"Valor_ICMS", R},
                        {u"VL_BC_ST", u"BaseCalculo_ICMS_Subs_Trib", R},
                        {u"VL_ICMS_ST", u"Valor_ICMS_Subst_Trib", R},
                        {u"VL_AT", u"Valor_Antecipacao_Trib", R},
                        {u"VL_IPI", u"Valor_IPI", R},
                        {u"COD_INF_OBS", u"CodigoObservacao", C},
                        {u"IND_CONV", u"Ind_Conv", C},
                        {u"TEM_INCENTIVO", u"Tem_Incentivo", C}}}},
            .tabela = u"DOCNF",
            .prefixo = u"T301",
            .dataset = u"CDSDOCNF",
            .filhos = {{u"Faturas", u"C030"},
                       {u"NotaConjugada", u"C040", false},
                       {u"NotaTransporte", u"C250", false},
                       {u"ItensDocNF", u"C300"}},
            .chave = {{u"IND_OPER"}, {u"IND_EMIT"}, {u"COD_PART"}, {u"COD_MOD"}, {u"COD_SIT"}, {u"SER"},
                      {u"NUM_DOC"}, {u"DT_DOC"}},
            .locate = u"T301_IND_OPER; T301_IND_EMIT; T301_COD_PART; T301_COD_MOD; T301_COD_SIT; T301_SER; "
                      u"T301_NUM_DOC;T301_DT_DOC",
            .sql = true,
        },
        {
            .nome = u"TDocNFFatura",
            .mapas = {{u"C030",
                       {{u"IND_TIT", u"IndicadorTituloCredito", I},
                        {u"DESCR_TIT", u"Descricao", C},
                        {u"NUM_TIT", u"Numero", C},
                        {u"DT_TIT", u"DataEmissao", D},
                        {u"VL_TIT", u"ValorOriginal", R},
                        {u"QTD_PARC", u"QuantidadeParcelas", I}}}},
            .tabela = u"DOCNFFATURA",
            .prefixo = u"T302",
            .dataset = u"CDSDOCNFFATURA",
            .classeDono = u"TDocNF",
            .propriedadeDono = u"NotaFiscal",
            .filhos = {{u"Parcelas", u"C035"}},
            .chave = {{u"IND_TIT"}, {u"NUM_TIT"}},
            .locate = u"T302_IND_TIT; T302_NUM_TIT",
            .sql = true,
        },
        {
            .nome = u"TDocNFFaturaParcela",
            .mapas = {{u"C035",
                       {{u"NUM_PARC", u"NumeroParcela", I},
                        {u"DT_VCTO", u"DataVencimento", D},
                        {u"VL_PARC", u"Valor", R}}}},
            .tabela = u"DOCNFFATURAPARCELA",
            .prefixo = u"T303",
            .dataset = u"CDSDOCNFFATURAPARCELA",
            .classeDono = u"TDocNFFatura",
            .propriedadeDono = u"FaturaNotaFiscal",
            .chave = {{u"NUM_PARC"}},
            .locate = u"T303_NUM_PARC",
            .sql = true,
        },
    };
    // Callers share this one object, which lives until static destruction, so a reference into it
    // may be kept while the program runs.
    return tabela;
}

} // namespace tavir
