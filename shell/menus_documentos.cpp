/*
 * Runs the clicks of the document-loading menus and of the GIAF menu, putting checks and
 * preparatory steps in front of what the base menu would do. A click in a loading menu may first
 * ask for benefit data, then reclassify the indicators, and then either posts or falls through to
 * TfrmMenu. The windows are reached through the replaceable functions of acoesCargaDocumentos.
 * Choices travel to them in shared statics (ReclassificaIndAp, ReclassificaIndEsp, MantemEscrita),
 * which keep their last value and so must be set just before each use.
 */
#include "shell/menus_documentos.h"

#include "database/datamodules/contexto_aplicacao.h"
#include "database/datamodules/dm.h"
#include "documents/documentos_pendentes.h"
#include "documents/reclassifica_indicadores.h"
#include "documents/ui/frm_grava_bloco_e.h"
#include "documents/ui/frm_reclassifica_indicadores_giaf.h"
#include "forms/framework/colecao_forms.h"
#include "forms/framework/msg_espera.h"
#include "generation/ui/frm_prepara_automaticos.h"
#include "platform/ui/dialogos.h"
#include "platform/ui/ribbon.h"

namespace tavir {

namespace {

// The first two are compared with the code of the clicked item; kBeneficios is the entry that
// verificaBeneficio opens itself.
constexpr int kConsulta = 269, kInconsistentes = 302, kBeneficios = 267;

const QString kPerguntaBeneficio = QStringLiteral("O Movimento em aberto contém o marcador de operação com incentivo fiscal.\r\n"
                                                  "Deseja Informar os dados do benefício fiscal?");

int codigo(const TItemListaMenu &pItem) { return static_cast<int>(pItem.IndiceEstado); }

} // namespace

TAcoesCargaDocumentos acoesCargaDocumentosPadrao()
{
    TAcoesCargaDocumentos a;
    a.Reclassifica = [](TDM &pDM, QWidget *pPai) { return TFrmReclassificaIndicadoresGIAF::ReclassificaIndicadoresGIAF(pDM, pPai); };
    a.ExecutaDialogoModo = [](TfrmMsgGravarLancamentos &pDialogo) { pDialogo.exec(); };
    a.Grava = [](TDM &pDM, QWidget *pPai) { TFrmGravaBlocoE::GravaBlocoD(pDM, pPai); };
    a.Calcula = [](TDM &pDM) { TfrmPreparaAutomaticos::executaCalculosAutomaticos(pDM, false, false, false); };
    return a;
}

// Built with the defaults on the first call and returned by reference, so a replaced step stays
// replaced for later clicks until it is put back.
TAcoesCargaDocumentos &acoesCargaDocumentos()
{
    static TAcoesCargaDocumentos a = acoesCargaDocumentosPadrao();
    return a;
}

// --- Loading menu with item review ---------------------------------------------------------------

TfrmMenuCarregarDocumentos::TfrmMenuCarregarDocumentos(QWidget *pPai)
    : TfrmMenuCarregarDocumentos(QStringLiteral("TfrmMenuCarregarDocumentos"), 266, pPai)
{
}

TfrmMenuCarregarDocumentos::TfrmMenuCarregarDocumentos(const QString &pClasse, int pCodigoGravar, QWidget *pPai)
    : TfrmMenu(pClasse, pPai), m_codigoGravar(pCodigoGravar)
{
}

// The groups are matched by their caption, so a renamed group would show up again; the loop goes
// on after a match because two bars carry it.
void TfrmMenuCarregarDocumentos::ExibirItensMenu()
{
    TfrmMenu::ExibirItensMenu();
    // The two reclassification groups are not offered here.
    for (TNavBar *n : NavBars)
        if (n && n->Caption() == QLatin1String("Reclassificação indicadores"))
            n->hide();
}

TDM *TfrmMenuCarregarDocumentos::dmDoCatalogo() const
{
    TConfigForm *c = Configuracoes();
    return c && c->ColecaoForms() ? c->ColecaoForms()->GetDM() : nullptr;
}

// True lets the click go on. With indicator 1 or 2, no sub-apurações and the answer No, a
// consultation gets !false and continues, while a posting gets !true and stops.
bool TfrmMenuCarregarDocumentos::verificaBeneficio(TDM &pDM, TItemListaMenu &pItem, bool pPostagem)
{
    const int qaf = documents::IndicadorQAF(pDM);
    if ((qaf != 1 && qaf != 2) || documents::QuantidadeSubApuracoesIncentivadas(pDM) > 0)
        return true;
    if (MessageBox(this, kPerguntaBeneficio, QString(), TIconeMensagem::Pergunta, TBotoesMensagem::SimNao) != TRespostaMensagem::Sim)
        return !pPostagem;
    // Configuracoes() needs no null check here: itemClicado found pDM through the same chain.
    TColecaoForms *colecao = Configuracoes()->ColecaoForms();
    QWidget *dono = parentWidget();
    // The list holding the item is passed as the sender of the opening; it stays null when no list
    // has it.
    QObject *lista = nullptr;
    for (TListaMenu *l : Listas)
        for (int i = 0; l && i < l->count(); ++i)
            if (l->item(i) == &pItem)
                lista = l;
    colecao->AbrirForm(kBeneficios, 0, lista, dono);
    // Counted again after the form, so answering Yes without entering data stops a consultation as
    // well as a posting.
    return documents::QuantidadeSubApuracoesIncentivadas(pDM) > 0;
}

bool TfrmMenuCarregarDocumentos::reclassifica(TDM &pDM)
{
    if (pDM.ContextoAplicacao()->DadosMovimento().ExecutaReclassificacao() != u'S')
        return true;
    // Both flags are set because the GIAF menu may have left one of them off.
    documents::ReclassificaIndAp = true;
    documents::ReclassificaIndEsp = true;
    return acoesCargaDocumentos().Reclassifica(pDM, this);
}

void TfrmMenuCarregarDocumentos::gravaLancamentos(TDM &pDM)
{
    TfrmMsgGravarLancamentos dialogo(this);
    acoesCargaDocumentos().ExecutaDialogoModo(dialogo);
    // 0 keeps the existing entries and 1 overwrites them; with any other value the method leaves
    // before anything is changed.
    const int modo = dialogo.ItemSelecionado;
    if (modo != 0 && modo != 1)
        return;
    // Comes after the mode choice, so leaving the dialog costs no reclassification.
    if (!reclassifica(pDM))
        return;
    // Marked before posting, so the calculations are already flagged as due if Grava throws.
    pDM.ContextoAplicacao()->DadosMovimento().setExecutaCalculoAutomatico(QChar(u'S'));
    TFrmGravaBlocoE::MantemEscrita = modo == 0;
    acoesCargaDocumentos().Grava(pDM, this);
    acoesCargaDocumentos().Calcula(pDM);
}

void TfrmMenuCarregarDocumentos::itemClicado(TItemListaMenu *pItem)
{
    TDM *dm = dmDoCatalogo();
    if (!pItem || !dm) {
        TfrmMenu::itemClicado(pItem);
        return;
    }
    const int c = codigo(*pItem);
    const int kGravarLancamentos = m_codigoGravar;
    try {
        if ((c == kConsulta || c == kGravarLancamentos) && !verificaBeneficio(*dm, *pItem, c == kGravarLancamentos))
            return;
        // Posting is absent from this test because gravaLancamentos reclassifies by itself, after
        // asking for the mode.
        if (((c == kConsulta && reclassificaAntesDaConsulta()) || c == kInconsistentes) && !reclassifica(*dm))
            return;
        if (c == kGravarLancamentos)
            gravaLancamentos(*dm);
        else
            TfrmMenu::itemClicado(pItem);
    } catch (const TavirError &e) {
        MessageBox(this, e.message(), QString(), TIconeMensagem::Erro);
    }
}

TfrmMenuCarregarDocumentosSemProd::TfrmMenuCarregarDocumentosSemProd(QWidget *pPai)
    : TfrmMenuCarregarDocumentos(QStringLiteral("TfrmMenuCarregarDocumentosSemProd"), 201, pPai)
{
}

// --- GIAF menu ---------------------------------------------------------------------------------

TMenuGIAF::TMenuGIAF(QWidget *pPai) : TfrmMenu(QStringLiteral("TMenuGIAF"), pPai) {}

// Returns the group number counted from 1, so an item of Listas[3] gives 4; 0 means no list has it
// and sends the click to the base menu.
int TMenuGIAF::listaDoItem(const TItemListaMenu *pItem) const
{
    for (size_t n = 0; n < Listas.size(); ++n)
        for (int i = 0; Listas[n] && i < Listas[n]->count(); ++i)
            if (Listas[n]->item(i) == pItem)
                return int(n) + 1;
    return 0;
}

void TMenuGIAF::itemClicado(TItemListaMenu *pItem)
{
    switch (listaDoItem(pItem)) {
    case 4:
        lstvwGrp4Click(pItem);
        break;
    case 8:
        lstvwGrp8Click(pItem);
        break;
    default:
        TfrmMenu::itemClicado(pItem);
    }
}

void TMenuGIAF::lstvwGrp4Click(TItemListaMenu *pItem)
{
    TConfigForm *c = Configuracoes();
    TDM *dm = c && c->ColecaoForms() ? c->ColecaoForms()->GetDM() : nullptr;
    if (!dm || !pItem)
        return;
    const bool primeiro = Listas[3]->count() > 0 && Listas[3]->item(0) == pItem;
    // One flag is the negation of the other, so exactly one indicator is reclassified and a value
    // left by a loading menu cannot add the second.
    documents::ReclassificaIndAp = primeiro;
    documents::ReclassificaIndEsp = !primeiro;
    acoesCargaDocumentos().Reclassifica(*dm, this);
}

void TMenuGIAF::lstvwGrp8Click(TItemListaMenu *pItem)
{
    TConfigForm *c = Configuracoes();
    TDM *dm = c && c->ColecaoForms() ? c->ColecaoForms()->GetDM() : nullptr;
    if (!dm || !pItem)
        return;
    // Set explicitly because a posting in the loading menu may have left it true.
    TFrmGravaBlocoE::MantemEscrita = false;
    acoesCargaDocumentos().Grava(*dm, this);
}

} // namespace tavir
