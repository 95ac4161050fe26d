#pragma once

#include <QDialog>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace tavir {

class TDM;

//! The shared waiting window with its moving dots and, on request, "Cancelar".
class TfrmMsgEsperaContextoValidacao : public QDialog
{
    Q_OBJECT
public:
    //! Shows the window, or updates the one shown; an empty text shows the default message.
    static void ShowMsgEspera(const QString &Mensagem, bool ExibeCancelar = false);
    //! Closes and frees the window; nothing when none is shown.
    static void HideMsgEspera();
    //! The window shown, or null.
    static TfrmMsgEsperaContextoValidacao *Instancia();
    //! The data module whose CancelarOperacaoGNRE the cancel button sets.
    static void setDM(TDM *pDM);
    //! While another program's window (the signer's) takes the user's input, the wait steps aside:
    //! true hides it, false shows it again when it is still asked for.
    static void AfastaParaOutroPrograma(bool pAfasta);
    //! Whether the wait is asked for but hidden under a box or another program's window.
    static bool Afastada();

    QLabel *Label1;
    QPushButton *BtnCancelar;
    QTimer Timer1;

    //! One tick of the dots.
    void Timer1Timer();
    void BtnCancelarClick();

private:
    TfrmMsgEsperaContextoValidacao();
};

//! "Gravar Lançamentos": keep or overwrite the entries of documents already registered.
class TfrmMsgGravarLancamentos : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmMsgGravarLancamentos(QWidget *pPai = nullptr);
    //! -1 nothing chosen, else the option confirmed (0 keep, 1 overwrite).
    int ItemSelecionado = -1;
    std::vector<QRadioButton *> RgLancamentos;
    QPushButton *btnConfirmar;
    QPushButton *btnCancelar;

    void btnConfirmarClick();
    void btnCancelarClick();

private:
    void atualizaConfirmar();
};

//! A line of an input combo's list with its key.
class TItem : public QObject
{
    Q_OBJECT
public:
    TItem(const QString &pChave, const QString &pTexto, QObject *pPai = nullptr) : QObject(pPai), Chave(pChave), Texto(pTexto) {}
    QString Chave;
    QString Texto;

    //! The 27 federative units ordered by name, one line "<code> - <name>" each; pItens receives
    //! the item (code, name) of each line, in the same order (the caller owns them).
    static QStringList RetornaListaUFs(std::vector<std::unique_ptr<TItem>> &pItens);
};

//! A modal dialog that lets the user pick one line of a list.
class TInputCombo
{
public:
    TInputCombo() = default;
    virtual ~TInputCombo() = default;
    //! The lines offered; a line may carry a TItem whose key is answered instead of its text.
    QStringList FList;
    std::vector<TItem *> Objetos; // not owned; parallel to FList, null for a line without one

    //! Shows the dialog; the chosen line's key or text on OK, the empty text otherwise.
    QString ExecutaTela(const QString &ACaption, const QString &APrompt);

protected:
    //! Shows the dialog modally; answers its result. pCombo is the list it offers.
    virtual int executa(QDialog &pDialogo, QComboBox &pCombo);
};

} // namespace tavir
