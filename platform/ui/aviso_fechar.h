#pragma once

#include <QAbstractNativeEventFilter>
#include <QPointer>
#include <QString>

class QWidget;

namespace tavir {

//! The main window's close button while a form is open over it: the window manager's request is
//! one Qt drops without a word (the window is blocked by the form); this tells the user why the
//! program waits and brings the form to the front. On the X platform only (elsewhere it does
//! nothing).
class TAvisoFecharComFormAberto : public QAbstractNativeEventFilter
{
public:
    //! Watches pPrincipal's close requests; installed on the application at once.
    explicit TAvisoFecharComFormAberto(QWidget *pPrincipal);
    ~TAvisoFecharComFormAberto() override;
    TAvisoFecharComFormAberto(const TAvisoFecharComFormAberto &) = delete;
    TAvisoFecharComFormAberto &operator=(const TAvisoFecharComFormAberto &) = delete;

    //! The text said, for the form of that title.
    static QString texto(const QString &pTituloForm);
    //! The text said for that form: the work it runs when it names one (its property
    //! kTrabalhoEmAndamento, set for the time of the work), else its title.
    static QString textoDoForm(const QWidget &pForm);
    //! The property a form sets, with a description of its work, while long work runs in it.
    static constexpr const char *kTrabalhoEmAndamento = "TrabalhoEmAndamento";

    bool nativeEventFilter(const QByteArray &pTipo, void *pMensagem, qintptr *pResultado) override;

private:
    QPointer<QWidget> m_principal;
    quint32 m_protocolos = 0, m_fechar = 0;
};

} // namespace tavir
