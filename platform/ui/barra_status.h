#pragma once

#include <QStatusBar>

#include <vector>

class QLabel;

namespace tavir {

//! A status bar of text panels side by side, each with its own width and visibility.
class TBarraStatus : public QStatusBar
{
    Q_OBJECT
public:
    //! pPaineis empty text panels.
    explicit TBarraStatus(int pPaineis, QWidget *pPai = nullptr);

    //! The number of panels.
    int QtdPaineis() const noexcept { return int(m_paineis.size()); }
    //! The text of a panel (0-based).
    QString Texto(int pPainel) const;
    void setTexto(int pPainel, const QString &pTexto);
    //! Whether a panel shows.
    bool Visivel(int pPainel) const;
    void setVisivel(int pPainel, bool pVisivel);
    //! The width of a panel in pixels.
    int Largura(int pPainel) const;
    void setLargura(int pPainel, int pLargura);
    //! The background colour of the bar.
    void setCor(const QColor &pCor);

signals:
    //! The bar changed size.
    void redimensionada();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    //! The panel at its given width, wider when its text needs more.
    void ajustaLargura(int pPainel);
    std::vector<QLabel *> m_paineis;
    std::vector<int> m_larguras;
};

} // namespace tavir
