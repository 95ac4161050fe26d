/*
 * Builds a menu screen of four panels with three titled lists each, and passes a clicked entry to
 * the MenuClick handler kept by the catalogue. preencheLista fills a group and reveals it;
 * ExibirItensMenu then lets the catalogue adjust the controls and hides the panels left without a
 * group. Each list keeps its own item objects beside the visible rows, so a row number leads to
 * the entry's caption and code. The background panel may live under another parent, which the way
 * back and the destructor both take into account.
 */
#include "forms/framework/frm_gen_form_menu.h"

#include "forms/framework/colecao_forms.h"
#include "platform/ui/dialogos.h"
#include "platform/ui/ribbon.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace tavir {

// The caption label is first in the layout, so a list added later through layout() stands below
// it.
TNavBar::TNavBar(const QString &pNome, QWidget *pPai) : QFrame(pPai), Grupo(new QLabel(this))
{
    setObjectName(pNome);
    auto *l = new QVBoxLayout(this);
    l->addWidget(Grupo);
}

QString TNavBar::Caption() const { return Grupo->text(); }
void TNavBar::setCaption(const QString &p) { Grupo->setText(p); }

TListaMenu::TListaMenu(const QString &pNome, QWidget *pPai) : QListWidget(pPai)
{
    setObjectName(pNome);
    setCursor(Qt::PointingHandCursor);
    QFont f = font();
    f.setBold(true);
    f.setUnderline(true);
    setFont(f);
}

// The rows belong to QListWidget, but the item objects are this class's own and are freed here.
TListaMenu::~TListaMenu()
{
    for (TItemListaMenu *i : m_itens)
        delete i;
}

// The object and the visible row are appended together, which keeps index i meaning the same entry
// in both. The list keeps ownership of the returned pointer.
TItemListaMenu *TListaMenu::adicionaItem(const QString &pCaption, double pCodigo)
{
    m_itens.push_back(new TItemListaMenu(pCaption, pCodigo));
    addItem(pCaption);
    return m_itens.back();
}

// takeItem hands the row over to the caller, hence the delete. Row and object go at the same
// index, which must exist; pointers obtained from item(i) are no longer valid afterwards.
void TListaMenu::removeItem(int i)
{
    delete takeItem(i);
    delete m_itens[static_cast<size_t>(i)];
    m_itens.erase(m_itens.begin() + i);
}

// The caption is kept twice, in the object that captions() reads and in the row on screen, so both
// change together.
void TListaMenu::setCaptionItem(int i, const QString &pCaption)
{
    m_itens[static_cast<size_t>(i)]->Caption = pCaption;
    QListWidget::item(i)->setText(pCaption);
}

QStringList TListaMenu::captions() const
{
    QStringList out;
    for (const TItemListaMenu *i : m_itens)
        out.append(i->Caption);
    return out;
}

TfrmGenFormMenu::TfrmGenFormMenu(QWidget *pPai)
    : TfrmGenForm(pPai), pnlBackground(new QWidget(this)), lblTitulo(new QLabel(pnlBackground)),
      lblVoltar(new QLabel(QStringLiteral("Voltar"), pnlBackground))
{
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    resize(896, 650);
    pnlBackground->setObjectName(QStringLiteral("pnlBackground"));
    pnlBackground->setStyleSheet(QStringLiteral("background: white"));
    lblTitulo->setObjectName(QStringLiteral("lblTitulo"));
    lblVoltar->setObjectName(QStringLiteral("lblVoltar"));
    lblVoltar->setCursor(Qt::PointingHandCursor);
    auto *raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->addWidget(pnlBackground);
    auto *fundo = new QVBoxLayout(pnlBackground);
    auto *titulo = new QHBoxLayout;
    titulo->addWidget(lblTitulo, 1);
    titulo->addWidget(lblVoltar);
    fundo->addLayout(titulo);
    for (int p = 0; p < 4; ++p) {
        Panels[p] = new QWidget(pnlBackground);
        Panels[p]->setObjectName(QStringLiteral("Panel%1").arg(p + 1));
        auto *linha = new QHBoxLayout(Panels[p]);
        for (int b = 0; b < 3; ++b) {
            // Panels and columns map to one running index: panel 2, column 1 gives 7, so the
            // widgets are called NavBar8 and lstvwGrp8.
            const int n = p * 3 + b;
            NavBars[n] = new TNavBar(QStringLiteral("NavBar%1").arg(n + 1), Panels[p]);
            Listas[n] = new TListaMenu(QStringLiteral("lstvwGrp%1").arg(n + 1), NavBars[n]);
            NavBars[n]->layout()->addWidget(Listas[n]);
            // The third column takes the spare width; the first two keep the width they ask for.
            linha->addWidget(NavBars[n], b == 2 ? 1 : 0);
            // A screen shows only the groups it fills.
            NavBars[n]->hide();
            TListaMenu *lista = Listas[n];
            // The list pointer is captured by value, so one handler serves the twelve lists.
            connect(lista, &QListWidget::itemClicked, this, [this, lista] { lstvwGrp1Click(lista); });
        }
        fundo->addWidget(Panels[p]);
    }
    // The fourth panel starts hidden and ExibirItensMenu leaves it alone, so a screen that uses it
    // must show it itself.
    Panels[3]->hide();
    fundo->addStretch();
}

TfrmGenFormMenu::~TfrmGenFormMenu()
{
    // While the panel is still a child, Qt frees it with the form. Under another parent it would
    // outlive the form, so it is deleted here.
    if (pnlBackground->parent() != this)
        delete pnlBackground;
}

// n counts from 1, the arrays from 0. Items are appended, so a second call for the same list adds
// to what it holds.
void TfrmGenFormMenu::preencheLista(int n, const QString &pGrupo, const std::vector<std::pair<double, QString>> &pItens)
{
    NavBars[n - 1]->setCaption(pGrupo);
    for (const auto &[codigo, caption] : pItens)
        Listas[n - 1]->adicionaItem(caption, codigo);
    NavBars[n - 1]->show();
}

// The catalogue goes first because it may hide groups; panel visibility is worked out from the
// result.
void TfrmGenFormMenu::ExibirItensMenu()
{
    if (TConfigForm *c = Configuracoes())
        if (TColecaoForms *colecao = c->ColecaoForms())
            colecao->AtualizaControlesPerfil(this);
    for (int p = 0; p < 3; ++p) {
        bool algum = false;
        // isHidden tells whether the bar itself was hidden. isVisible would also be false while
        // the window is not on screen and would fold the panels before the first showing.
        for (int b = 0; b < 3; ++b)
            algum = algum || !NavBars[p * 3 + b]->isHidden();
        Panels[p]->setVisible(algum);
    }
}

void TfrmGenFormMenu::lstvwGrp1Click(TListaMenu *pLista)
{
    const int linha = pLista->currentRow();
    if (linha < 0)
        return;
    itemClicado(pLista->item(linha));
    // Cleared so that the same entry can be clicked again.
    pLista->setCurrentRow(-1);
    pLista->clearSelection();
}

// Without a configuration, a catalogue or a handler the click does nothing.
void TfrmGenFormMenu::itemClicado(TItemListaMenu *pItem)
{
    if (TConfigForm *c = Configuracoes())
        if (TColecaoForms *colecao = c->ColecaoForms(); colecao && colecao->MenuClick)
            colecao->MenuClick(pItem);
}

// Brings the panel back under this form and into its layout, from where it was docked.
void TfrmGenFormMenu::lblVoltarClick()
{
    pnlBackground->setParent(this);
    layout()->addWidget(pnlBackground);
}

void TfrmGenFormMenu::alternaSempreVisivel()
{
    m_sempreVisivel = !m_sempreVisivel;
    setWindowFlag(Qt::WindowStaysOnTopHint, m_sempreVisivel);
    if (m_sempreVisivel)
        MessageBox(this, QStringLiteral("O %1 está com o StayOnTop Habilitado!").arg(objectName()), QStringLiteral("Habilidato"),
                   TIconeMensagem::Aviso);
    else
        MessageBox(this, QStringLiteral("O %1 está com o StayOnTop Desabilitado!").arg(objectName()), QStringLiteral("Desabilidato"),
                   TIconeMensagem::Aviso);
}

// The modifiers must be exactly these three; other keys go on to the base form.
void TfrmGenFormMenu::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_F11 && e->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier)) {
        alternaSempreVisivel();
        return;
    }
    TfrmGenForm::keyPressEvent(e);
}

} // namespace tavir
