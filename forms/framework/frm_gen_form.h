#pragma once

#include <QDialog>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tavir {

class TConfigForm;

//! The base of the framework's forms: the catalogue entry it serves, who asked for it, the state
//! it starts in and an optional filter list.
class TfrmGenForm : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmGenForm(QWidget *pPai = nullptr);

    TConfigForm *Configuracoes() const noexcept { return FConfiguracoes; }
    void setConfiguracoes(TConfigForm *p) noexcept { FConfiguracoes = p; }
    QWidget *CallerControl() const noexcept { return FCallerControl; }
    void setCallerControl(QWidget *p) noexcept { FCallerControl = p; }
    //! 0 browse, 1 insert, 2 edit, 4 query; 9 when the form cannot serve its entry.
    int EstadoDataSet() const noexcept { return FEstadoDS; }
    void setEstadoDataSet(int p) noexcept { FEstadoDS = p; }
    QStringList *ListaFiltro() const noexcept { return FListaFiltro; }
    void setListaFiltro(QStringList *p) noexcept { FListaFiltro = p; }
    //! True for the maintenance forms, the only ones that can pick a key.
    virtual bool ehFormManutencao() const { return false; }

    //! The panel of the main status bar under the pointer at x (panels 0 to 2 of those widths), or
    //! -1 on a border or right of the third panel.
    static int painelSobOPonteiro(int w0, int w1, int w2, int x);
    //! The hint of the main status bar: the full text of the hovered panel; false leaves the
    //! platform's hint alone.
    static bool ApplicationEvents2ShowHint(QObject *pControle, int x, QString &HintStr);

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    TConfigForm *FConfiguracoes = nullptr;
    QPointer<QWidget> FCallerControl;
    int FEstadoDS = 0;
    QStringList *FListaFiltro = nullptr;
};

//! Where maintenance forms sit, in screen coordinates; all zero until first set.
struct TRetanguloForm
{
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    QPoint BottomRight, TopLeft;
};
TRetanguloForm retanguloFormDados();
void setRetanguloFormDados(int Left, int Top, int Right, int Bottom, QPoint BottomRight, QPoint TopLeft);

//! Where the main window shows its data forms.
struct TAreaFormDados
{
    QRect Generico;        //!< the data-form panel, in screen coordinates
    int AlturaStatus = 0;  //!< the height of the main status bar
    int AlturaMenu = 0;    //!< the height of the main-menu bar, 0 without one
};
//! The main window's share of placing a data form: stores the data-form rectangle and answers the
//! area. Empty while no main window serves it (the forms then keep their own size).
std::function<std::optional<TAreaFormDados>()> &AjustaFormDados();

//! The name of the system the screens currently serve ("TAVIR" at start).
QString &SistemaAtivo();

//! Prepares a period's data folder with the empty report datasets of the program folder's
//! "Dados/cdsLimpos"; existing files are replaced only with Sobrescrever.
void CopiaCdsLimposMovimento(const QString &Pasta, bool Sobrescrever);
//! As above, with the program folder given.
void CopiaCdsLimposMovimento(const QString &pPastaPrograma, const QString &Pasta, bool Sobrescrever);

} // namespace tavir
