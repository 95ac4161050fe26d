#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QPlainTextEdit;
class QPushButton;
class QStatusBar;

namespace tavir {

//! The list of problems an import or a posting found, under the caller's explanation, with
//! "&Salvar relatório" to keep it in a text file. The caller sets memoRelatorio's text, replaces
//! memoMensagem's placeholder with its sentences (one a line) and shows the window modally.
class TFrmTelaInconsistencias : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmTelaInconsistencias(QWidget *pPai = nullptr);
    ~TFrmTelaInconsistencias() override;

    //! Asks for the file to save into (empty: cancelled); by default the save dialog. Tests set it.
    static std::function<QString(QWidget *)> &EscolheArquivo();

    //! Closes the window.
    void btnCloseClick();
    //! Asks for a file and writes the report's lines there (Windows-1252, CR LF). An existing file
    //! is replaced only once the new one is complete; a failure is shown and changes nothing.
    void SalvarRelatorioClick();
    //! Writes the report into pArquivo (".txt" added to a name without extension); raises
    //! EInOutError with the reason when it cannot. The path written.
    QString GravaRelatorio(const QString &pArquivo) const;

    QPlainTextEdit *memoMensagem;
    QPlainTextEdit *memoRelatorio;
    QPushButton *SalvarRelatorio;
    QPushButton *btnClose;
    QStatusBar *StatusBar1;
};

//! The window while a caller shows it, else null.
extern TFrmTelaInconsistencias *FrmTelaInconsistencias;

} // namespace tavir
