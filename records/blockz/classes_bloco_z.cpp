/*
 * Describes payables and receivables, results per kind of movement and fixed assets as entries
 * that tie a text record to an object and a table. Only the first two entries are linked: a Z020
 * title holds the Z025 instalments in its Parcelas list, and each instalment reaches its title
 * through the ContasPagRec property. Z050 and Z200 name neither owner nor children, so their
 * objects stand alone. In all four, the map gives the fields, the key picks the identifying ones
 * among them, and the locate text names the columns for the same fields in the same order.
 */
#include "records/base/classes_blocos.h"

namespace tavir {

namespace {
using namespace tipos_campo;
} // namespace

// Block Z payables and receivables with their instalments, results per kind of movement and the
// fixed-asset register.
const std::vector<TDefinicaoClasse> &classesBlocoZ()
{
    // A title is identified by IND_MOV, COD_PART, IND_TIT and NUM_TIT together, so one participant
    // may have the same number once as a payable and once as a receivable. An instalment has just
    // NUM_PARC, which tells it apart within its title: instalment 1 can occur under many titles.
    // Locate columns take the prefix of their own entry, so NUM_PARC becomes T682_NUM_PARC and not
    // T680_NUM_PARC. Several Z025 field names end in _P, but IND_PGTO, DESCR_PGTO and NUM_LCTO do
    // not; the names have to match the layout exactly, because fields are looked up by name.
    static const std::vector<TDefinicaoClasse> tabela{
        {
            .nome = u"TContasPagRec",
            .mapas = {{u"Z020",
                       {{u"IND_MOV", u"IndMovimento", I},
                        {u"COD_PART", u"CodigoParticipante", C},
                        {u"IND_TIT", u"IndTituloCredito", I},
                        {u"DESCR_TIT", u"DescricaoTitulo", C},
                        {u"NUM_TIT", u"NumIdentificador", C},
                        {u"DT_TIT", u"DataEmissao", D},
                        {u"QTD_PARC", u"QtdParcelas", I},
                        {u"VL_TIT", u"Valor_Titulos", R},
                        {u"VL_DESC", u"Valor_Descontos", R},
                        {u"VL_ATU", u"Valor_Atualizacao", R},
                        {u"VL_MOR", u"Valor_Mora", R},
                        {u"VL_JRS", u"Valor_Juros", R},
                        {u"VL_ACMO", u"Valor_Acrescimos", R},
                        {u"VL_PGTO", u"Valor_PagRec", R},
                        {u"QTD_PGTO", u"Qtd_PagRec", I},
                        {u"DT_QUIT", u"DataQuitacao", D},
                        {u"VL_QUIT", u"Valor_Quitado", R},
                        {u"VL_SLD_REC", u"Saldo_Receber", R},
                        {u"VL_N_COBR", u"Valor_Incobravel", R},
                        {u"NUM_LCTO", u"NumeroLancamento", C},
                        {u"COD_INF_OBS", u"CodigoObservacao", C}}}},
            .tabela = u"CONTASPAGREC",
            .prefixo = u"T680",
            .dataset = u"CDSCONTASPAGREC",
            .filhos = {{u"Parcelas", u"Z025"}},
            .chave = {{u"IND_MOV"}, {u"COD_PART"}, {u"IND_TIT"}, {u"NUM_TIT"}},
            .locate = u"T680_IND_MOV;T680_COD_PART;T680_IND_TIT;T680_NUM_TIT",
        },
        {
            .nome = u"TContasPagRecParcelas",
            .mapas = {{u"Z025",
                       {{u"NUM_PARC", u"NumeroParcela", I},
                        {u"DT_VCTO_P", u"DataVencimento", D},
                        {u"VL_PARC_P", u"Valor_Parcela", R},
                        {u"VL_DESC_P", u"Valor_Desconto", R},
                        {u"VL_ATU_P", u"Valor_Atualizacao", R},
                        {u"VL_MOR_P", u"Valor_Multa_Mora", R},
                        {u"VL_JRS_P", u"Valor_Juros", R},
                        {u"VL_ACMO_P", u"Valor_Acrescimos", R},
                        {u"DT_PGTO_P", u"DataPagamento", D},
                        {u"IND_PGTO", u"IndMeioPagRec", I},
                        {u"DESCR_PGTO", u"DescFormaPagamento", C},
                        {u"VL_PGTO_P", u"Valor_PagRec", R},
                        {u"NUM_LCTO", u"NumeroLancamento", C}}}},
            .tabela = u"CONTASPAGRECPARCELAS",
            .prefixo = u"T682",
            .dataset = u"CDSCONTASPAGRECPARCELAS",
            .classeDono = u"TContasPagRec",
            .propriedadeDono = u"ContasPagRec",
            .chave = {{u"NUM_PARC"}},
            .locate = u"T682_NUM_PARC",
        },
        {
            .nome = u"TResultadoTipoMovimentacao",
            .mapas = {{u"Z050",
                       {{u"IND_MOV", u"IndMovimento", I},
                        {u"DT_OPER", u"DataOperacoes", D},
                        {u"VL_CONT_D", u"Valor_Operacoes", R},
                        {u"VL_VST_CX_D", u"Valor_MovFinanceira", R},
                        {u"VL_VST_BCO_D", u"Valor_MovBancarias", R},
                        {u"VL_VST_CUS_D", u"Valor_CustoTransac", R},
                        {u"VL_PRZ_D", u"Valor_MovAPrazo", R},
                        {u"VL_PRZ_CUS_D", u"Valor_CustoTransPrz", R}}}},
            .tabela = u"RESULTADOTIPOMOVIMENTACAO",
            .prefixo = u"T683",
            .dataset = u"CDSRESULTADOTIPOMOVIMENTACAO",
            .chave = {{u"IND_MOV"}, {u"DT_OPER"}},
            .locate = u"T683_IND_MOV;T683_DT_OPER",
        },
        {
            .nome = u"TCadastroBens",
            .mapas = {{u"Z200",
                       {{u"COD_BEM", u"CodigoBem", C},
                        {u"IND_BEM", u"IndNaturezaBem", I},
                        {u"COD_ITEM_PRNC", u"CodBemPrincipal", C},
                        {u"DT_DOC", u"DataAquisicao", D},
                        {u"VL_DOC", u"Valor_Original", R},
                        {u"VL_RS", u"Valor_emReais", R},
                        {u"DESCR_ITEM", u"DescricaoBem", C},
                        {u"NUM_ARQ", u"CodDocArquivado", C},
                        {u"COD_CTA", u"CodigoConta", C},
                        {u"COD_CTA_DEPR", u"CodContaDepreciacao", C},
                        {u"DT_DEPR_INI", u"DataDepreciacaoIni", D},
                        {u"TX_DEPR", u"TaxaAnualDepreciacao", R},
                        {u"DEPR_ACUM", u"DepreciacaoAcumulada", R},
                        {u"DEPR_LANC", u"DepreciacaoLancada", R},
                        {u"DT_BX", u"DataBaixa", D},
                        {u"COD_INF_OBS", u"CodObservacao", C}}}},
            .tabela = u"CADASTROBENS",
            .prefixo = u"T684",
            .dataset = u"CDSCADASTROBENS",
            .chave = {{u"COD_BEM"}},
            .locate = u"T684_COD_BEM",
        },

    };
    // To add a field, put its row at the layout's position in the map, and extend chave and locate
    // together if it identifies the record. Z050 shows the pairing: IND_MOV and DT_OPER in the
    // key, T683_IND_MOV and T683_DT_OPER in the locate text.
    return tabela;
}

} // namespace tavir
