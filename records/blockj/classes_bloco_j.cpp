/*
 * Describes the financial statements as two separate trees. A J005 statement holds the balance
 * sheet lines of J100 and the income lines of J150, and a J900 closing term holds the signatories
 * of J930; no entry links one tree to the other. Parents name their children by record id, and
 * children name the owner's class and the property that reaches it. Since the entries are matched
 * by these texts and not by C++ types, a misspelt class name or record id still compiles.
 */
#include "records/base/classes_blocos.h"

namespace tavir {

using namespace tipos_campo;

// Block J financial statements: balance sheet and income statement lines, the closing term and
// its signatories.
const std::vector<TDefinicaoClasse> &classesBlocoJ()
{
    // Designated initialisers have to follow the order in which the struct declares its members,
    // so a new entry keeps the sequence used here; a member left out, such as sql in these
    // entries, takes its default. J100 and J150 share COD_AGL but complete the key differently:
    // J100 adds IND_GRP_BAL and J150 adds IND_VL, so one code may stand once per value of that
    // second field. A J005 statement is keyed by ID_DEM alone, so two statements with the same
    // ID_DEM have equal keys even when DT_INI and DT_FIN differ.
    static const std::vector<TDefinicaoClasse> tabela{
        {
            .nome = u"TDemonstracaoContabil",
            .mapas = {{u"J005",
                       {{u"DT_INI", u"DataInicial", D},
                        {u"DT_FIN", u"DataFinal", D},
                        {u"ID_DEM", u"IdDemonstracoes", I},
                        {u"CAB_DEM", u"Cabecalho", C}}}},
            .tabela = u"DEMONSTRACAOCONTABIL",
            .prefixo = u"T640",
            .dataset = u"CDSDEMONSTRACAOCONTABIL",
            .filhos = {{u"BalancosPatrimoniais", u"J100"}, {u"ResultadosExercicios", u"J150"}},
            .chave = {{u"ID_DEM"}},
            .locate = u"T640_ID_DEM",
        },
        {
            .nome = u"TBalancoPatrimonial",
            .mapas = {{u"J100",
                       {{u"COD_AGL", u"CodigoAglutinacaoContas", C},
                        {u"NIVEL_AGL", u"NivelCodAglutinacao", I},
                        {u"IND_GRP_BAL", u"IndicadorGrupoBalanco", C},
                        {u"DESCR_COD_AGL", u"DescricaoCodAglutinacao", C},
                        {u"VL_CTA", u"Valor_Total", R},
                        {u"IND_DC_BAL", u"IndSituacaoSaldo", C}}}},
            .tabela = u"BALANCOPATRIMONIAL",
            .prefixo = u"T641",
            .dataset = u"CDSBALANCOPATRIMONIAL",
            .classeDono = u"TDemonstracaoContabil",
            .propriedadeDono = u"DemonstracaoContabil",
            .chave = {{u"COD_AGL"}, {u"IND_GRP_BAL"}},
            .locate = u"T641_COD_AGL; T641_IND_GRP_BAL ",
        },
        {
            .nome = u"TResultadoExercicio",
            .mapas = {{u"J150",
                       {{u"COD_AGL", u"CodigoAglutinacaoContas", C},
                        {u"NIVEL_AGL", u"NivelCodAglutinacao", I},
                        {u"DESCR_COD_AGL", u"DescricaoCodAglutinacao", C},
                        {u"VL_CTA", u"Valor_Total", R},
                        {u"IND_VL", u"IndSituacaoValor", C}}}},
            .tabela = u"RESULTADOEXERCICIO",
            .prefixo = u"T642",
            .dataset = u"CDSRESULTADOEXERCICIO",
            .classeDono = u"TDemonstracaoContabil",
            .propriedadeDono = u"DemonstracaoContabil",
            .chave = {{u"COD_AGL"}, {u"IND_VL"}},
            .locate = u"T642_COD_AGL; T642_IND_VL ",
        },
        {
            .nome = u"TTermoEncerramentoContabil",
            .mapas = {{u"J900",
                       {{u"DNRC_ENCER", u"TermoEncerramento", C},
                        {u"NUM_ORD", u"NumeroOrdem", I},
                        {u"NAT_LIVRO", u"NaturezaLivro", C},
                        {u"NOME", u"NomeEmpresarial", C},
                        {u"QTD_LIN", u"QuantidadeLinhas", I},
                        {u"DT_INI_ESCR", u"DataInicio", D},
                        {u"DT_FIN_ESCR", u"DataTermino", D}}}},
            .tabela = u"TERMOENCERRAMENTOCONTABIL",
            .prefixo = u"T644",
            .dataset = u"CDSTERMOENCERRAMENTOCONTABIL",
            .filhos = {{u"IdSignatariosEscrituracao", u"J930"}},
            .chave = {{u"NUM_ORD"}},
            .locate = u"T644_NUM_ORD",
        },
        {
            .nome = u"TSignatarioEscrituracao",
            .mapas = {{u"J930",
                       {{u"IDENT_NOM", u"NomeSignatario", C},
                        {u"IDENT_CPF", u"CPF", C},
                        {u"IDENT_QUALIF", u"Qualificacao", C},
                        {u"COD_ASSIN", u"CodigoQualificacao", C},
                        {u"IND_CRC", u"InscricaoContabilista", C}}}},
            .tabela = u"SIGNATARIOESCRITURACAO",
            .prefixo = u"T645",
            .dataset = u"CDSSIGNATARIOESCRITURACAO",
            .classeDono = u"TTermoEncerramentoContabil",
            .propriedadeDono = u"TermoEncerramentoContabil",
            .chave = {{u"IDENT_CPF"}},
            .locate = u"T645_IDENT_CPF",
        },

    };
    // The vector is const and is not rebuilt, so its entries keep their addresses between calls.
    return tabela;
}

} // namespace tavir
