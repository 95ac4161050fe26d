/*
 * Edits the text of a period's observation in a memo bound to T116_TXT, either on behalf of a
 * document form or as a browser. The first show settles which it is from CdsAuxRuntime and from
 * whether the period is blocked, and sets the form's state before the base's showEvent runs.
 * Confirming corrects a taken row key, lets the base save, and then closes the form if a document
 * called it; cancelling closes it likewise.
 */
#include "forms/entry/frm_observacoes.h"

#include "database/datamodules/datasets_leiaute.h"
#include "database/datamodules/dm.h"
#include "database/datamodules/trabalho_sql.h"
#include "database/tabela_auto_incremento.h"
#include "forms/framework/colecao_forms.h"
#include "platform/ui/editores_dados.h"

#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

namespace tavir {

// Takes over the page's box layout when it has one and makes one otherwise. Label and memo go in
// at positions 0 and 1, ahead of whatever was already there, and the memo takes the stretch.
TFrmObservacoes::TFrmObservacoes(TDM &pDM, TDMCombos *pCombos, QWidget *pPai) : TFrmGenFormManEditOBS(pPai), Padrao(*this, pDM, pCombos)
{
    // The framework numbers new observations and hands their code back under this name.
    setObjectName(QStringLiteral("FrmObservacoes"));
    setWindowTitle(QStringLiteral("Observações"));
    resize(760, 460);
    auto *caixa = TshDados->layout() ? static_cast<QBoxLayout *>(TshDados->layout()) : new QVBoxLayout(TshDados);
    auto *rotulo = new QLabel(QStringLiteral("Texto"), TshDados);
    DbmTextoObs = new TDBMemo(TshDados);
    DbmTextoObs->setObjectName(QStringLiteral("DbmTextoObs"));
    DbmTextoObs->vincula(&DtsGenerico, QStringLiteral("T116_TXT"));
    rotulo->setBuddy(DbmTextoObs);
    caixa->insertWidget(0, rotulo);
    caixa->insertWidget(1, DbmTextoObs, 1);
}

// The visible error tab serves as the sign that the last save was refused, since the base's click
// handlers return nothing.
bool TFrmObservacoes::errosVisiveis() const
{
    return PgcPage->isTabVisible(PgcPage->indexOf(Edicao.TshErrosValidacao));
}

// The isVisible test avoids closing a form that is not on screen, for instance one the base's
// handler has already closed.
void TFrmObservacoes::fechaSeChamado()
{
    if (m_chamado && isVisible())
        close();
}

void TFrmObservacoes::showEvent(QShowEvent *e)
{
    if (!m_mostrado) {
        TConfigForm *cfg = Configuracoes();
        // A filled CdsAuxRuntime means that a document form made the call. In a blocked period
        // m_chamado stays true while edita is false: the memo is disabled, but cancelling still
        // closes the form.
        m_chamado = Padrao.dm().CdsAuxRuntime != nullptr;
        const bool bloqueado = cfg && cfg->ColecaoForms() && cfg->ColecaoForms()->movimentoBloqueado();
        const bool edita = m_chamado && !bloqueado;
        setEstadoDataSet(edita ? 2 : 0);
        if (cfg) {
            cfg->EstadoCDS = edita ? 2 : 0;
            cfg->EhFormFilho = edita;
        }
        if (!edita)
            DbmTextoObs->setEnabled(false);
    }
    const bool primeira = !m_mostrado;
    TFrmGenFormManEditOBS::showEvent(e);
    // With state 9 m_mostrado stays false, so the choice between editing and browsing is made
    // again on the next show.
    if (!primeira || EstadoDataSet() == 9)
        return;
    m_mostrado = true;
    if (TDataSet *ds = DataSetEditado()) {
        if (!ds->Active())
            ds->Open();
        ds->setFiltered(false);
    }
    TPadraoLancamento::mostraColunas(DbgPesquisa, {QStringLiteral("T116_COD_INF_OBS"), QStringLiteral("T116_TXT")});
    if (DbmTextoObs->isEnabled())
        DbmTextoObs->setFocus();
}

bool TFrmObservacoes::event(QEvent *e)
{
    const bool r = TFrmGenFormManEditOBS::event(e);
    // Activated, the editor takes the typing in its memo when it can be typed.
    if (e->type() == QEvent::WindowActivate && DbmTextoObs->isEnabled())
        DbmTextoObs->setFocus();
    return r;
}

void TFrmObservacoes::NavItemNovoClick()
{
    TFrmGenFormManEditOBS::NavItemNovoClick();
    if (DbmTextoObs->isEnabled() && isVisible())
        DbmTextoObs->setFocus();
}

void TFrmObservacoes::NavItemAlterarClick()
{
    TFrmGenFormManEditOBS::NavItemAlterarClick();
    // The base may not have started the edit; the memo is then left as it was.
    if (!Padrao.editando())
        return;
    DbmTextoObs->setEnabled(true);
    if (isVisible())
        DbmTextoObs->setFocus();
}

// Runs after the base has handled the change, so this has the last word on the button. An empty
// dataset leaves it alone, and the first observation can still be added.
void TFrmObservacoes::dtsGenericoStateChange()
{
    TFrmGenFormManEditOBS::dtsGenericoStateChange();
    TDataSet *ds = DataSetEditado();
    // A document has at most one observation.
    if (ds && ds->Active() && ds->State() == TDataSetState::dsBrowse && !ds->IsEmpty())
        NavItemNovo->setEnabled(false);
}

// Example: the period holds keys 1 to 3 and the new row also has 3. The count is 1, the largest
// key is 3, the counter is set to 3 and the row takes 4. Rows not being inserted keep their key.
void TFrmObservacoes::CorrigirSequencialObservacao()
{
    TDataSet *ds = DataSetEditado();
    if (!ds || ds->State() != TDataSetState::dsInsert)
        return;
    TDM &dm = Padrao.dm();
    const int m = dm.MovimentoAberto();
    TField &seq = ds->FieldByName(QStringLiteral("T001_SEQUENCIAL"));
    trabalho::TComando cmd(dm.sqlCon);
    // A null key is passed as null, which equals nothing in SQL, so the count is 0 and the row is
    // left as it is.
    const FbValue iguais = cmd.valor(QStringLiteral("SELECT COUNT(*) FROM T116_OBSERVACAO WHERE T000_MOVIMENTO = :MOVIMENTO AND "
                                                    "T001_SEQUENCIAL = :SEQUENCIAL"),
                                     {{"MOVIMENTO", FbValue(m)}, {"SEQUENCIAL", seq.IsNull() ? FbValue() : FbValue(seq.AsInteger())}});
    if (iguais.isNull() || iguais.toInt64() < 1)
        return;
    const FbValue maior = cmd.valor(QStringLiteral("SELECT MAX(T001_SEQUENCIAL) FROM T116_OBSERVACAO WHERE T000_MOVIMENTO = :MOVIMENTO"),
                                    {{"MOVIMENTO", FbValue(m)}});
    // The counter the new rows of the table draw from.
    const TTabela *tabela = dm.tabelaDoDataSet(*ds);
    const QString contador = tabela ? leiaute::contadorPeriodo(m, *tabela) : trabalho::p7(m) + QStringLiteral("T116_Observacao");
    // The counter must be brought up to the largest key before NextID draws from it, or it could
    // hand out another key already in use.
    dm.GeradorChaves().AtualizaID(contador, QStringLiteral("T001_SEQUENCIAL"), int(maior.toInt64()));
    seq.setAsInteger(dm.GeradorChaves().NextID(contador, QStringLiteral("T001_SEQUENCIAL")));
}

void TFrmObservacoes::NavItemConfirmarClick()
{
    // The key has to be settled before the base posts the row.
    CorrigirSequencialObservacao();
    TFrmGenFormManEditOBS::NavItemConfirmarClick();
    if (errosVisiveis() || Padrao.editando())
        return;
    fechaSeChamado();
    DbmTextoObs->setEnabled(false);
}

void TFrmObservacoes::NavItemCancelarClick()
{
    TFrmGenFormManEditOBS::NavItemCancelarClick();
    // Cleared before fechaSeChamado, so whatever runs during the close finds the form no longer
    // marked as a child.
    if (TConfigForm *cfg = Configuracoes())
        cfg->EhFormFilho = false;
    fechaSeChamado();
    if (!errosVisiveis())
        DbmTextoObs->setEnabled(false);
}

} // namespace tavir
