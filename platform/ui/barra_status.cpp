/*
 * Builds a status bar from a row of framed labels and keeps the width asked for each one in a
 * second vector under the same index. Setting a text or a width ends in the same adjustment, which
 * fixes the label at the larger of the width asked and the width its text needs. Indexes go
 * through at(), so one out of range, negative ones included, throws std::out_of_range.
 */
#include "platform/ui/barra_status.h"

#include <QLabel>
#include <QResizeEvent>

#include <algorithm>

namespace tavir {

TBarraStatus::TBarraStatus(int pPaineis, QWidget *pPai) : QStatusBar(pPai)
{
    setSizeGripEnabled(false);
    for (int i = 0; i < pPaineis; ++i) {
        auto *p = new QLabel(this);
        p->setObjectName(QStringLiteral("painel%1").arg(i));
        p->setFrameShape(QFrame::StyledPanel);
        p->setFrameShadow(QFrame::Sunken);
        p->setContentsMargins(4, 0, 4, 0);
        // From the left edge, as the panels' widths are given: a panel hidden leaves its room
        // at the right.
        addWidget(p);
        m_paineis.push_back(p);
        // 0 means no width given: the layout sizes the panel until setLargura is called.
        m_larguras.push_back(0);
    }
}

QString TBarraStatus::Texto(int pPainel) const
{
    return m_paineis.at(size_t(pPainel))->text();
}

void TBarraStatus::setTexto(int pPainel, const QString &pTexto)
{
    m_paineis.at(size_t(pPainel))->setText(pTexto);
    ajustaLargura(pPainel);
}

void TBarraStatus::ajustaLargura(int pPainel)
{
    QLabel *p = m_paineis.at(size_t(pPainel));
    const int dada = m_larguras.at(size_t(pPainel));
    if (dada <= 0)
        return;
    // The whole text shows: the panel grows past its given width when the text is longer.
    const QMargins m = p->contentsMargins();
    // A text of 80 pixels with margins of 4 and a frame of 1 needs 80 + 8 + 2 + 4 = 94: a panel
    // given 60 becomes 94, one given 120 stays at 120.
    const int texto = p->fontMetrics().horizontalAdvance(p->text()) + m.left() + m.right() + 2 * p->frameWidth() + 4;
    // Starts from the width given, not the current one, so a panel that grew shrinks back when a
    // shorter text comes.
    p->setFixedWidth(std::max(dada, texto));
}

bool TBarraStatus::Visivel(int pPainel) const
{
    // Reads the panel's own flag: a panel not hidden counts as visible even while the bar's window
    // is not on screen.
    return !m_paineis.at(size_t(pPainel))->isHidden();
}

void TBarraStatus::setVisivel(int pPainel, bool pVisivel)
{
    m_paineis.at(size_t(pPainel))->setVisible(pVisivel);
}

int TBarraStatus::Largura(int pPainel) const
{
    const int dada = m_larguras.at(size_t(pPainel));
    // The width asked for, even when the text has made the panel wider.
    return dada > 0 ? dada : m_paineis.at(size_t(pPainel))->minimumWidth();
}

void TBarraStatus::setLargura(int pPainel, int pLargura)
{
    m_larguras.at(size_t(pPainel)) = pLargura;
    // With a width of 0 ajustaLargura returns at once, so this line alone applies it.
    m_paineis.at(size_t(pPainel))->setFixedWidth(pLargura);
    ajustaLargura(pPainel);
}

void TBarraStatus::setCor(const QColor &pCor)
{
    QPalette p = palette();
    p.setColor(QPalette::Window, pCor);
    setPalette(p);
    setAutoFillBackground(true);
}

void TBarraStatus::resizeEvent(QResizeEvent *event)
{
    QStatusBar::resizeEvent(event);
    emit redimensionada();
}

} // namespace tavir
