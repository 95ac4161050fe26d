/*
 * Fills a form collection with factories for the entry forms, from fiscal notes and ISS to the
 * ICMS, IPI and incentive apurações, the inventory and the monthly quadros. A local table pairs
 * each class name with a lambda that builds the form from a data module and a combos module; a
 * loop hands the pairs to the collection, and a second function then adds further forms to it.
 * Registration constructs no form: a widget comes into being only when a factory is called. The
 * form headers are all needed here because a lambda can only create a complete type and return it
 * as a QWidget pointer.
 */
#include "forms/entry/forms_lancamento.h"

#include "forms/entry/frm_apuracao_visoes.h"
#include "forms/entry/frm_icms_apuracao_man.h"
#include "forms/entry/frm_icms_apuracao_man_obrig.h"
#include "forms/entry/frm_icms_dialogos_apuracao.h"
#include "forms/entry/frm_ipi_apuracao_man.h"
#include "forms/entry/frm_ipi_dialogos_apuracao.h"
#include "forms/entry/frm_inventario.h"
#include "forms/entry/frm_iss.h"
#include "forms/entry/frm_lanc_bilhete.h"
#include "forms/entry/frm_lanc_cf_reducao_z.h"
#include "forms/entry/frm_lanc_nf.h"
#include "forms/entry/frm_lanc_nf_fornecimento.h"
#include "forms/entry/frm_lanc_nf_fornecimento_vl_parc.h"
#include "forms/entry/frm_lanc_nf_valor_parcial.h"
#include "forms/entry/frm_lanc_nfvc.h"
#include "forms/entry/frm_lanc_serv_transp.h"
#include "forms/entry/frm_observacoes.h"
#include "forms/entry/frm_quadros.h"
#include "forms/entry/frm_qaf_apuracao.h"
#include "forms/entry/frm_qaf_apuracao_filhos.h"
#include "forms/entry/frm_qaf_beneficio_fiscal.h"
#include "forms/entry/frm_qaf_item_incentivado.h"
#include "forms/entry/frm_qaf_sub_apuracao_beneficio.h"
#include "forms/entry/frm_qaf_lanc.h"
#include "forms/entry/frm_seletores_perfis.h"
#include "forms/framework/colecao_forms.h"

#include <functional>
#include <utility>

namespace tavir {

// Adds its entries to the collection it is given and keeps nothing itself, so the result lives
// wholly in pColecao. To add a form, include its header and add a pair to the table; the loop
// needs no change, since the array takes its size from the initializer. A form whose constructor
// wants more than the two modules can still be listed, provided its lambda supplies the extra
// arguments, as the two TfrmQVAFilho entries do.
void registraFormsLancamento(TColecaoForms &pColecao)
{
    using TFabrica = std::function<QWidget *(TDM &, TDMCombos *)>;
    // The key is a plain string that the compiler can't compare with the class beside it, so a
    // misspelt key or a lambda copied from the neighbouring row still builds. Keep the exact
    // spelling, including the capital letter that separates TfrmNCM from TFrmInventario. In nearly
    // all rows the key is the name of the class created; the two QVA rows that build a
    // TfrmQVAFilho are the exception. The lambdas capture nothing, so they stay usable after this
    // function returns, and each call makes a new form. They return a bare pointer and pass no
    // parent widget, so whoever calls the factory has to see to the form's ownership.
    const std::pair<const char *, TFabrica> formas[] = {
        {"TfrmLancNF_Entrada", [](TDM &d, TDMCombos *c) -> QWidget * { return new TfrmLancNF_Entrada(d, c); }},
        {"TfrmLancNF_Saida", [](TDM &d, TDMCombos *c) -> QWidget * { return new TfrmLancNF_Saida(d, c); }},
        {"TfrmLancNfValorParcial_Entrada", [](TDM &d, TDMCombos *c) -> QWidget * { return new TfrmLancNfValorParcial_Entrada(d, c); }},
        {"TfrmLancNfValorParcial_Saida", [](TDM &d, TDMCombos *c) -> QWidget * { return new TfrmLancNfValorParcial_Saida(d, c); }},
        {"TfrmLancNFFornecimento_Entrada", [](TDM &d, TDMCombos *c) -> QWidget * { return new TfrmLancNFFornecimento_Entrada(d, c); }},
        {"TfrmLancNFFornecimento_Saida", [](TDM &d, TDMCombos *c) -> QWidget * { return new TfrmLancNFFornecimento_Saida(d, c); }},
        {"TfrmLancNFFornecimentoVlParc_Entrada",
         [](TDM &d, TDMCombos *c) -> QWidget * { return new TfrmLancNFFornecimentoVlParc_Entrada(d, c); }},
        {"TfrmLancNFFornecimentoVlParc_Saida",
         [](TDM &d, TDMCombos *c) -> QWidget * { return new TfrmLancNFFornecimentoVlParc_Saida(d, c); }},
        {"TfrmLancServTransp_Entrada", [](TDM &d, TDMCombos *c) -> QWidget * { return new TfrmLancServTransp_Entrada(d, c); }},
        {"TfrmLancServTransp_Saida", [](TDM &d, TDMCombos *c) -> QWidget * { return new TfrmLancServTransp_Saida(d, c); }},
        {"TfrmLancBilhete", [](TDM &d, TDMCombos *c) -> QWidget * { return new TfrmLancBilhete(d, c); }},
        {"TfrmLancNfvc", [](TDM &d, TDMCombos *c) -> QWidget * { return new TfrmLancNfvc(d, c); }},
        {"TfrmLancNfvcValorParcial", [](TDM &d, TDMCombos *c) -> QWidget * { return new TfrmLancNfvcValorParcial(d, c); }},
        {"TfrmLancCFReducaoZ", [](TDM &d, TDMCombos *c) -> QWidget * { return new TfrmLancCFReducaoZ(d, c); }},
        {"TfrmLancCFReducaoZVlParcial", [](TDM &d, TDMCombos *c) -> QWidget * { return new TfrmLancCFReducaoZVlParcial(d, c); }},
        {"TfrmLancNFSEntrada", [](TDM &d, TDMCombos *c) -> QWidget * { return new TfrmLancNFSEntrada(d, c); }},
        {"TfrmLancNFSSaida", [](TDM &d, TDMCombos *c) -> QWidget * { return new TfrmLancNFSSaida(d, c); }},
        {"TfrmLancNFSS", [](TDM &d, TDMCombos *c) -> QWidget * { return new TfrmLancNFSS(d, c); }},
        {"TfrmLancCFSReducaoZ", [](TDM &d, TDMCombos *c) -> QWidget * { return new TfrmLancCFSReducaoZ(d, c); }},
        {"TfrmLancMRS", [](TDM &d, TDMCombos *c) -> QWidget * { return new TfrmLancMRS(d, c); }},
        {"TfrmISSLancamentoDiario", [](TDM &d, TDMCombos *c) -> QWidget * { return new TfrmISSLancamentoDiario(d, c); }},
        {"TfrmISSTotalAquisicoes", [](TDM &d, TDMCombos *c) -> QWidget * { return new TfrmISSTotalAquisicoes(d, c); }},
        {"TfrmISSSaldoApurado", [](TDM &d, TDMCombos *c) -> QWidget * { return new TfrmISSSaldoApurado(d, c); }},
        {"TfrmISSObrigacaoRecFilial", [](TDM &d, TDMCombos *c) -> QWidget * { return new TfrmISSObrigacaoRecFilial(d, c); }},
        {"TFrmISSRegistroContrato", [](TDM &d, TDMCombos *c) -> QWidget * { return new TFrmISSRegistroContrato(d, c); }},
        {"TFrmObservacoes", [](TDM &d, TDMCombos *c) -> QWidget * { return new TFrmObservacoes(d, c); }},
        // The ICMS and IPI apurações.
        {"TfrmICMSApuracaoMan", [](TDM &d, TDMCombos *c) -> QWidget * { return new TfrmICMSApuracaoMan(d, c); }},
        {"TfrmICMSApuracaoManObrig", [](TDM &d, TDMCombos *c) -> QWidget * { return new TfrmICMSApuracaoManObrig(d, c); }},
        {"TfrmIPIApuracaoMan", [](TDM &d, TDMCombos *c) -> QWidget * { return new TfrmIPIApuracaoMan(d, c); }},
        {"TfrmICMSAjusteApuracao", [](TDM &d, TDMCombos *c) -> QWidget * { return new TfrmICMSAjusteApuracao(d, c); }},
        {"TfrmICMSObrigacaoRecolher", [](TDM &d, TDMCombos *c) -> QWidget * { return new TfrmICMSObrigacaoRecolher(d, c); }},
        {"TfrmICMSApuracao", [](TDM &d, TDMCombos *c) -> QWidget * { return new TfrmICMSApuracao(d, c); }},
        {"TfrmIPIApuracao", [](TDM &d, TDMCombos *c) -> QWidget * { return new TfrmIPIApuracao(d, c); }},
        {"TFrmIPIApuracaoAjuste", [](TDM &d, TDMCombos *c) -> QWidget * { return new TFrmIPIApuracaoAjuste(d, c); }},
        {"TFrmIPIObrigacoesRecolher", [](TDM &d, TDMCombos *c) -> QWidget * { return new TFrmIPIObrigacoesRecolher(d, c); }},
        // The inventory, the key pickers and the taxpayer's profiles.
        {"TFrmInventario", [](TDM &d, TDMCombos *c) -> QWidget * { return new TFrmInventario(d, c); }},
        {"TfrmInventarioDetalhe", [](TDM &d, TDMCombos *c) -> QWidget * { return new TfrmInventarioDetalhe(d, c); }},
        {"TfrmUFsMunicipios", [](TDM &d, TDMCombos *c) -> QWidget * { return new TfrmUFsMunicipios(d, c); }},
        {"TfrmNCM", [](TDM &d, TDMCombos *c) -> QWidget * { return new TfrmNCM(d, c); }},
        {"TFrmIdentificacaoPerfil", [](TDM &d, TDMCombos *c) -> QWidget * { return new TFrmIdentificacaoPerfil(d, c); }},
        // The quadros of the monthly form.
        {"TfrmQABAquisicaoBem", [](TDM &d, TDMCombos *c) -> QWidget * { return new TfrmQABAquisicaoBem(d, c); }},
        {"TfrmQCCCreditoAcumulado", [](TDM &d, TDMCombos *c) -> QWidget * { return new TfrmQCCCreditoAcumulado(d, c); }},
        {"TfrmQCCCreditoAcumuladoPer", [](TDM &d, TDMCombos *c) -> QWidget * { return new TfrmQCCCreditoAcumuladoPer(d, c); }},
        {"TfrmQCCCreditoAcumuladoUtiliz", [](TDM &d, TDMCombos *c) -> QWidget * { return new TfrmQCCCreditoAcumuladoUtiliz(d, c); }},
        {"TfrmQCCCreditoAcumuladoCompDb", [](TDM &d, TDMCombos *c) -> QWidget * { return new TfrmQCCCreditoAcumuladoCompDb(d, c); }},
        {"TfrmQVA", [](TDM &d, TDMCombos *c) -> QWidget * { return new TfrmQVA(d, c); }},
        {"TfrmQVADetalhamentoMunicipio", [](TDM &d, TDMCombos *c) -> QWidget * { return new TfrmQVADetalhamentoMunicipio(d, c); }},
        {"TfrmQVAAjusteValorCFOP",
         [](TDM &d, TDMCombos *c) -> QWidget * {
             // The key TfrmQVAAjusteValorCFOP leads to the general class TfrmQVAFilho, which is
             // told what to show through its arguments: a text and a list of field and caption
             // pairs. Changing this form's fields therefore means editing this list and not a
             // class of its own. The field names are strings too, so renaming a T802 column has to
             // be repeated here by hand, with no help from the compiler.
             return new TfrmQVAFilho(d, c, QStringLiteral("Ajustes de Valores Por CFOP"),
                                     {{"T802_IND_CFOP", "Indicador"}, {"T802_CFOP", "CFOP"}, {"T802_VL_CONT", "Vl. contábil"},
                                      {"T802_VL_OP_ISS", "Vl. oper. ISS"}, {"T802_VL_ICMS_ST", "ICMS-ST"},
                                      {"T802_VL_TE_CFOP", "Vl. entradas"}, {"T802_VL_TS_CFOP", "Vl. saídas"}});
         }},
        {"TfrmQVAValorAdicionado",
         [](TDM &d, TDMCombos *c) -> QWidget * {
             // The same class as in the entry above, set apart only by its key, text and fields:
             // three T804 columns in place of seven T802 ones. A change inside TfrmQVAFilho thus
             // reaches both forms, while a change to this list touches just this one.
             return new TfrmQVAFilho(d, c, QStringLiteral("Cálculo do Valor Adicionado"),
                                     {{"T804_VL_AD", "Vl. adicionado"}, {"T804_VL_TE", "Vl. entradas"}, {"T804_VL_TS", "Vl. saídas"}});
         }},
        {"TFrmQVCValor", [](TDM &d, TDMCombos *c) -> QWidget * { return new TFrmQVCValor(d, c); }},
        // The incentive apuração.
        {"TfrmQAFApuracao", [](TDM &d, TDMCombos *c) -> QWidget * { return new TfrmQAFApuracao(d, c); }},
        {"TfrmQAFBeneficioFiscal", [](TDM &d, TDMCombos *c) -> QWidget * { return new TfrmQAFBeneficioFiscal(d, c); }},
        {"TfrmQAFSubApuracaoBeneficio", [](TDM &d, TDMCombos *c) -> QWidget * { return new TfrmQAFSubApuracaoBeneficio(d, c); }},
        {"TfrmQAFAjusteBeneficio", [](TDM &d, TDMCombos *c) -> QWidget * { return new TfrmQAFAjusteBeneficio(d, c); }},
        {"TfrmQAFItemIncentivado", [](TDM &d, TDMCombos *c) -> QWidget * { return new TfrmQAFItemIncentivado(d, c); }},
        {"TfrmQAFItemIncentivadoGrid", [](TDM &d, TDMCombos *c) -> QWidget * { return new TfrmQAFItemIncentivadoGrid(d, c); }},
        {"TFrmQAFItemIncentivadoPorBeneficio", [](TDM &d, TDMCombos *c) -> QWidget * { return new TFrmQAFItemIncentivadoPorBeneficio(d, c); }},
        // The incentive entries with their items and partial values.
        {"TfrmQAFLanc", [](TDM &d, TDMCombos *c) -> QWidget * { return new TfrmQAFLanc(d, c); }},
        {"TfrmQAFLancItem", [](TDM &d, TDMCombos *c) -> QWidget * { return new TfrmQAFLancItem(d, c); }},
        {"TfrmQAFLancValorParcial", [](TDM &d, TDMCombos *c) -> QWidget * { return new TfrmQAFLancValorParcial(d, c); }},
        {"TFrmPerfilContribuinte", [](TDM &d, TDMCombos *c) -> QWidget * { return new TFrmPerfilContribuinte(d, c); }},
    };
    // Binding by const reference avoids copying each std::function on the way through the loop.
    // The array dies when this function returns, so the collection must not hold on to a reference
    // into it. The names are different: QLatin1String only points at the characters, but these are
    // string literals and last as long as the program.
    for (const auto &[classe, fabrica] : formas)
        pColecao.registraClasseDM(QLatin1String(classe), fabrica);
    // Runs after the table is registered and fills the same collection. A key that isn't in the
    // table above may therefore still come from this call, so look there as well before adding a
    // new row. Dropping the call would leave out whatever it registers, with no error at build
    // time.
    registraFormsApuracaoIncentivadaFilhos(pColecao);
}

} // namespace tavir
