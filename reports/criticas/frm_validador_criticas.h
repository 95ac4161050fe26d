#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QTableWidget;
class QTextEdit;

namespace tavir {

class TContextoZET;
class TCritica;
class TValidadorZET;

//! The criticised line of the validated file as HTML in a fixed-pitch font, the critique's field
//! and its two separators highlighted (red, bold, underlined on yellow); pOffSetCampo and
//! pTamanhoCampo get the field value's 1-based position and length in the plain line. Raises the
//! reader's errors when the file cannot be opened.
QString linhaArquivoCriticaHtml(const TCritica &pCritica, TContextoZET *pContexto, int &pOffSetCampo, int &pTamanhoCampo);

//! The critique viewer: the configuration errors of a layout context that did not load, or the
//! critiques of a validator with the criticised line of the file.
class TfrmValidadorCriticas : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmValidadorCriticas(QWidget *pPai = nullptr);

    //! Shows the viewer modally over the context's configuration errors.
    static void mostraCriticasContexto(TContextoZET *pContexto);
    //! Shows the viewer modally over a validator: its context's configuration errors when there
    //! are any, else its critiques.
    static void mostraCriticasValidador(TValidadorZET *pValidador);
    //! Shows the window modally; tests replace it.
    static std::function<void(TfrmValidadorCriticas &)> &Executa();

    TValidadorZET *fValidador = nullptr;
    TContextoZET *fContexto = nullptr;

    QTableWidget *stgCriticasGen = nullptr;
    QPlainTextEdit *memDetalhes = nullptr;
    QGroupBox *GrpLinhaArquivo = nullptr;
    QTextEdit *reLinhaArquivo = nullptr;
    QLabel *lblCampoCritica = nullptr;

    //! Fills the grid from the context or the validator.
    void FormShow();
    //! A click on a row of the grid (0-based, the header apart).
    void stgCriticasGenClick(int pLinha);

private:
    void mostraErrosContexto(TContextoZET &pContexto);
    void mostraCriticasValidacao();
    bool m_errosContexto = false;
};

} // namespace tavir
