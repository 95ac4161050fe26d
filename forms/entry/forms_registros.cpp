/*
 * Supplies a form collection with factories for the accounting, document-observation, vehicle,
 * fuel and document-request forms. Each class name is paired in a table with a lambda that creates
 * that form from the two modules it is passed, and a loop registers the pairs in table order. No
 * form is created during registration, and the collection passed in is the only thing changed.
 */
#include "forms/entry/forms_registros.h"

#include "forms/entry/frm_combustivel.h"
#include "forms/entry/frm_contador.h"
#include "forms/entry/frm_contas_pag_rec.h"
#include "forms/entry/frm_escrita_contabil.h"
#include "forms/entry/frm_observacao_documentos.h"
#include "forms/entry/frm_solicitacao_impressao.h"
#include "forms/entry/frm_veiculo_movimentacao.h"
#include "forms/framework/colecao_forms.h"

#include <functional>
#include <utility>

namespace tavir {

// Needs the full definition of every class listed, so a new row usually brings a new include; some
// headers serve several rows.
void registraFormsRegistros(TColecaoForms &pColecao)
{
    using TFabrica = std::function<QWidget *(TDM &, TDMCombos *)>;
    // Here each key matches the class its lambda creates, letter for letter, and that match is
    // kept by hand: TFrmCombustivel paired with the constructor of another form would still
    // compile. The created form has no parent yet, so the caller of the factory takes charge of
    // it.
    const std::pair<const char *, TFabrica> formas[] = {
        {"TfrmContasPagRec", [](TDM &d, TDMCombos *c) -> QWidget * { return new TfrmContasPagRec(d, c); }},
        {"TfrmContasPagRecParcelas", [](TDM &d, TDMCombos *c) -> QWidget * { return new TfrmContasPagRecParcelas(d, c); }},
        {"TfrmTermoEncerramentoContabil", [](TDM &d, TDMCombos *c) -> QWidget * { return new TfrmTermoEncerramentoContabil(d, c); }},
        {"TfrmSignatarioEscrituracao", [](TDM &d, TDMCombos *c) -> QWidget * { return new TfrmSignatarioEscrituracao(d, c); }},
        {"TfrmPlanoContas", [](TDM &d, TDMCombos *c) -> QWidget * { return new TfrmPlanoContas(d, c); }},
        {"TfrmPlanoContasReferencial", [](TDM &d, TDMCombos *c) -> QWidget * { return new TfrmPlanoContasReferencial(d, c); }},
        {"TFrmObservacaoDocArrecadacao", [](TDM &d, TDMCombos *c) -> QWidget * { return new TFrmObservacaoDocArrecadacao(d, c); }},
        {"TFrmObservacaoDocFiscal", [](TDM &d, TDMCombos *c) -> QWidget * { return new TFrmObservacaoDocFiscal(d, c); }},
        {"TFrmObservacaoCupomFiscal", [](TDM &d, TDMCombos *c) -> QWidget * { return new TFrmObservacaoCupomFiscal(d, c); }},
        {"TfrmVeiculoMovimentacao", [](TDM &d, TDMCombos *c) -> QWidget * { return new TfrmVeiculoMovimentacao(d, c); }},
        {"TFrmContador", [](TDM &d, TDMCombos *c) -> QWidget * { return new TFrmContador(d, c); }},
        {"TfrmHistoricoPadronizado", [](TDM &d, TDMCombos *c) -> QWidget * { return new TfrmHistoricoPadronizado(d, c); }},
        {"TFrmCadastroBomba", [](TDM &d, TDMCombos *c) -> QWidget * { return new TFrmCadastroBomba(d, c); }},
        {"TFrmCombustivel", [](TDM &d, TDMCombos *c) -> QWidget * { return new TFrmCombustivel(d, c); }},
        {"TFrmCombustivelMovimentacao", [](TDM &d, TDMCombos *c) -> QWidget * { return new TFrmCombustivelMovimentacao(d, c); }},
        {"TFrmTanqueMovimentacao", [](TDM &d, TDMCombos *c) -> QWidget * { return new TFrmTanqueMovimentacao(d, c); }},
        {"TFrmTanqueEntrada", [](TDM &d, TDMCombos *c) -> QWidget * { return new TFrmTanqueEntrada(d, c); }},
        {"TFrmSolicitacaoImpressao", [](TDM &d, TDMCombos *c) -> QWidget * { return new TFrmSolicitacaoImpressao(d, c); }},
        {"TfrmDocumentoSolicitado", [](TDM &d, TDMCombos *c) -> QWidget * { return new TfrmDocumentoSolicitado(d, c); }},
        {"TfrmDocumentoLiberado", [](TDM &d, TDMCombos *c) -> QWidget * { return new TfrmDocumentoLiberado(d, c); }},
        {"TfrmEncerrante", [](TDM &d, TDMCombos *c) -> QWidget * { return new TfrmEncerrante(d, c); }},
    };
    // The table is local to this call, so the collection needs its own copy of each factory; the
    // name literals outlive it.
    for (const auto &[classe, fabrica] : formas)
        pColecao.registraClasseDM(QLatin1String(classe), fabrica);
}

} // namespace tavir
