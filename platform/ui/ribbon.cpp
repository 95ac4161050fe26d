/*
 * Builds a ribbon out of plain Qt widgets: a tab bar drives a stack of pages, each page lays out
 * groups, and each group lays out its buttons. Pages, tabs and the ribbon's own list are filled
 * together, so one index means the same tab in all three. Changing the tab goes through the tab
 * bar, whose signal switches the page and then announces the change. Buttons paint themselves with
 * a scaled icon when their picture is too small.
 */
#include "platform/ui/ribbon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QTabBar>
#include <QToolBar>
#include <QVBoxLayout>

namespace tavir {

namespace {
constexpr int kPequenosPorColuna = 3;
// One fixed height for the page stack, so changing tabs does not move what lies below the ribbon.
constexpr int kAlturaGrupos = 96;
} // namespace

QString semAcelerador(const QString &pCaption)
{
    QString out;
    out.reserve(pCaption.size());
    for (qsizetype i = 0; i < pCaption.size(); ++i) {
        // The first "&" of a pair is written and the second skipped; a single one, even at the
        // end, is dropped. "&Notas && Itens" gives "Notas & Itens".
        if (pCaption[i] == QLatin1Char('&')) {
            if (i + 1 < pCaption.size() && pCaption[i + 1] == QLatin1Char('&')) {
                out += QLatin1Char('&');
                ++i;
            }
            continue;
        }
        out += pCaption[i];
    }
    return out;
}

TAcao::TAcao(const QString &pNome, const QString &pCaption, double pTag, QObject *pPai)
    : QAction(pCaption, pPai), Tag(pTag)
{
    setObjectName(pNome);
}

TRibbonBotao::TRibbonBotao(const QString &pNome, const QString &pCaption, double pTag, bool pGrande, QWidget *pPai)
    : QToolButton(pPai), Tag(pTag), m_grande(pGrande)
{
    setObjectName(pNome);
    setText(pCaption);
    // The hint is taken from the caption once, here; setCaption later changes the text and leaves
    // the hint alone.
    setHint(semAcelerador(pCaption));
    setAutoRaise(true);
    setToolButtonStyle(pGrande ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonTextBesideIcon);
    setIconSize(pGrande ? QSize(32, 32) : QSize(16, 16));
    if (pGrande)
        setMinimumWidth(72);
    setSizePolicy(QSizePolicy::Preferred, pGrande ? QSizePolicy::Expanding : QSizePolicy::Preferred);
}

void TRibbonBotao::setHint(const QString &pHint)
{
    setToolTip(pHint);
    setStatusTip(pHint);
}

QIcon TRibbonBotao::iconeDesenhado() const
{
    const QIcon original = icon();
    if (original.isNull())
        return original;
    const QSize alvo = iconSize();
    // QIcon does not enlarge its pictures, so a size below the target means the icon has nothing
    // big enough; otherwise the icon is used as it is.
    if (original.actualSize(alvo).width() >= alvo.width() && original.actualSize(alvo).height() >= alvo.height())
        return original;
    // Painting asks for this icon each time, so the scaled copy is kept until the button gets an
    // icon with another cache key.
    if (m_chaveIcone != original.cacheKey() || m_iconeDesenhado.isNull()) {
        // The largest picture the icon has, scaled to the button's size.
        const qreal dpr = devicePixelRatioF();
        QIcon escalado;
        for (QIcon::Mode modo : {QIcon::Normal, QIcon::Disabled, QIcon::Active}) {
            // The size is in device pixels: a 16x16 picture on a large button at ratio 2 becomes
            // 64x64. The ratio set on the pixmap below makes it draw as 32x32 again.
            QPixmap p = original.pixmap(original.actualSize(QSize(256, 256)), modo).scaled(alvo * dpr, Qt::KeepAspectRatio,
                                                                                             Qt::SmoothTransformation);
            p.setDevicePixelRatio(dpr);
            escalado.addPixmap(p, modo);
        }
        m_iconeDesenhado = escalado;
        m_chaveIcone = original.cacheKey();
    }
    return m_iconeDesenhado;
}

void TRibbonBotao::paintEvent(QPaintEvent *)
{
    QStylePainter p(this);
    QStyleOptionToolButton opcao;
    initStyleOption(&opcao);
    // The option is the one QToolButton would paint with, apart from the icon, so the style still
    // draws hover, pressed and disabled states.
    opcao.icon = iconeDesenhado();
    p.drawComplexControl(QStyle::CC_ToolButton, opcao);
}

TRibbonGrupo::TRibbonGrupo(const QString &pNome, const QString &pCaption, QWidget *pPai)
    : QFrame(pPai), m_caption(pCaption)
{
    setObjectName(pNome);
    setFrameShape(QFrame::StyledPanel);
    auto *coluna = new QVBoxLayout(this);
    coluna->setContentsMargins(4, 2, 4, 2);
    coluna->setSpacing(2);
    m_linha = new QHBoxLayout;
    m_linha->setSpacing(2);
    coluna->addLayout(m_linha, 1);
    auto *rotulo = new QLabel(pCaption.trimmed(), this);
    rotulo->setAlignment(Qt::AlignHCenter);
    QFont f = rotulo->font();
    f.setPointSizeF(f.pointSizeF() * 0.9);
    rotulo->setFont(f);
    // Disabled only to get the style's muted text colour.
    rotulo->setEnabled(false);
    coluna->addWidget(rotulo);
}

TRibbonBotao *TRibbonGrupo::adiciona(TRibbonBotao *pBotao)
{
    pBotao->setParent(this);
    pBotao->m_grupo = this;
    if (pBotao->Grande()) {
        // A large button closes the open column, so a small one added after it starts a new column
        // to its right instead of joining the one on its left.
        m_colunaPequenos = nullptr;
        m_linha->addWidget(pBotao);
    } else {
        // Four small buttons in a row give a column of three and a second column holding the
        // fourth.
        if (!m_colunaPequenos || m_pequenosNaColuna == kPequenosPorColuna) {
            m_colunaPequenos = new QVBoxLayout;
            m_colunaPequenos->setSpacing(0);
            m_linha->addLayout(m_colunaPequenos);
            m_pequenosNaColuna = 0;
        }
        m_colunaPequenos->addWidget(pBotao);
        ++m_pequenosNaColuna;
    }
    m_botoes.push_back(pBotao);
    return pBotao;
}

bool TRibbonGrupo::algumVisivel() const
{
    for (const TRibbonBotao *b : m_botoes)
        if (b->LinkVisivel())
            return true;
    return false;
}

TRibbonAba::TRibbonAba(const QString &pNome, const QString &pCaption, const QString &pKeyTip, QWidget *pPai)
    : QWidget(pPai), m_caption(pCaption), m_keyTip(pKeyTip)
{
    setObjectName(pNome);
    m_linha = new QHBoxLayout(this);
    m_linha->setContentsMargins(2, 2, 2, 2);
    m_linha->setSpacing(4);
    // This stretch stays the last item of the row and pushes the groups to the left; adicionaGrupo
    // relies on it being there.
    m_linha->addStretch(1);
}

TRibbonGrupo *TRibbonAba::adicionaGrupo(const QString &pNome, const QString &pCaption)
{
    auto *g = new TRibbonGrupo(pNome, pCaption, this);
    // Inserts before the closing stretch: the first group finds one item and goes to index 0, the
    // second finds two and goes to index 1.
    m_linha->insertWidget(m_linha->count() - 1, g);
    m_grupos.push_back(g);
    return g;
}

TRibbon::TRibbon(QWidget *pPai) : QWidget(pPai)
{
    setObjectName(QStringLiteral("dxRibbon"));
    auto *coluna = new QVBoxLayout(this);
    coluna->setContentsMargins(0, 0, 0, 0);
    coluna->setSpacing(0);

    auto *topo = new QHBoxLayout;
    topo->setSpacing(4);
    m_botaoMenu = new QToolButton(this);
    m_botaoMenu->setObjectName(QStringLiteral("btnMenuAplicacao"));
    m_botaoMenu->setText(QStringLiteral("TAVIR"));
    m_botaoMenu->setPopupMode(QToolButton::InstantPopup);
    m_menu = new QMenu(m_botaoMenu);
    m_botaoMenu->setMenu(m_menu);
    topo->addWidget(m_botaoMenu);
    m_acessoRapido = new QToolBar(this);
    m_acessoRapido->setObjectName(QStringLiteral("barQuickAccess"));
    m_acessoRapido->setIconSize(QSize(16, 16));
    m_acessoRapido->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    topo->addWidget(m_acessoRapido);
    m_barraAbas = new QTabBar(this);
    m_barraAbas->setDrawBase(false);
    m_barraAbas->setExpanding(false);
    topo->addWidget(m_barraAbas, 1);
    coluna->addLayout(topo);

    m_paginas = new QStackedWidget(this);
    m_paginas->setFixedHeight(kAlturaGrupos);
    coluna->addWidget(m_paginas);

    // The page is switched before abaMudou goes out, so its receivers already see the new tab's
    // groups.
    connect(m_barraAbas, &QTabBar::currentChanged, this, [this](int i) {
        m_paginas->setCurrentIndex(i);
        emit abaMudou(i);
    });
}

TRibbonAba *TRibbon::adicionaAba(const QString &pNome, const QString &pCaption, const QString &pKeyTip)
{
    auto *aba = new TRibbonAba(pNome, pCaption, pKeyTip, m_paginas);
    m_paginas->addWidget(aba);
    // The first tab added becomes current and would emit currentChanged before the tab is in
    // m_abas. With the signal blocked, building the ribbon emits no abaMudou, and the page has to
    // be set by hand below.
    const QSignalBlocker bloqueio(m_barraAbas);
    const int i = m_barraAbas->addTab(pCaption);
    m_barraAbas->setTabToolTip(i, pCaption + QStringLiteral(" (") + pKeyTip + QLatin1Char(')'));
    m_abas.push_back(aba);
    m_paginas->setCurrentIndex(m_barraAbas->currentIndex());
    return aba;
}

int TRibbon::AbaAtiva() const
{
    return m_barraAbas->currentIndex();
}

TRibbonAba *TRibbon::Aba() const
{
    const int i = AbaAtiva();
    // Without tabs the index is -1, which must be ruled out before the cast to size_t.
    return i >= 0 && size_t(i) < m_abas.size() ? m_abas[size_t(i)] : nullptr;
}

void TRibbon::setAbaAtiva(int pIndice)
{
    // The current index again, or one out of range, changes nothing and emits nothing.
    m_barraAbas->setCurrentIndex(pIndice);
}

void TRibbon::setGruposVisiveis(bool pVisiveis)
{
    m_paginas->setVisible(pVisiveis);
}

bool TRibbon::GruposVisiveis() const
{
    // isVisible() would also turn false when only the window around the ribbon is hidden.
    return !m_paginas->isHidden();
}

TItemListaMenu::TItemListaMenu(const QString &pCaption, double pIndiceEstado, QObject *pPai)
    : QObject(pPai), Caption(pCaption), IndiceEstado(pIndiceEstado)
{
}

} // namespace tavir
