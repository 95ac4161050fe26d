#pragma once

#include "util/trabalho_segundo_plano.h"

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

namespace tavir {

//! The modal progress of work on a worker thread: its text, a bar (bytes or items when the work
//! tells them, turning otherwise) and "Cancelar", which asks the work to stop.
class TDialogoTrabalho : public QDialog, public TApresentacaoTrabalho
{
public:
    TDialogoTrabalho(const QString &pTitulo, TAcompanhamento &pAcompanhamento, QWidget *pPai = nullptr);

    void atualiza() override;

    QLabel *lblTexto = nullptr;
    QProgressBar *prbProgresso = nullptr;
    QPushButton *btnCancelar = nullptr;

    //! Makes the program's presentation of work on a worker thread this dialog, over the active
    //! window.
    static void instala();

protected:
    void reject() override;
    void closeEvent(QCloseEvent *e) override;

private:
    TAcompanhamento &m_acompanhamento;
};

} // namespace tavir
