#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace tavir {

//! The generic step-by-step assistant: a title, a detail line, the pages (no tabs) and
//! "< &Anterior", "&Próximo >" ("&Finalizar" on the last page) and "&Cancelar". Closing asks for
//! confirmation unless the last step was reached.
class TfrmGenWizard : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmGenWizard(QWidget *pPai = nullptr);
    ~TfrmGenWizard() override;

    QLabel *lblTitulo = nullptr;
    QLabel *lblDetalhe = nullptr;
    //! The pages; descendants add theirs in order.
    QStackedWidget *pgPassos = nullptr;
    QPushButton *btAnterior = nullptr;
    QPushButton *btProximo = nullptr;
    QPushButton *btCancelar = nullptr;

    //! Set when the user confirmed the cancel question.
    bool flgWizardCancelado = false;
    //! Set when "&Finalizar" was pressed on the last page.
    bool flgUltimoPasso = false;

    //! The page's index and the number of pages.
    int passoAtual() const;
    int qtdPassos() const;

    //! The generic forward and back steps.
    virtual void btProximoClick();
    virtual void btAnteriorClick();
    //! Shows a page and sets the captions and "< &Anterior" for it.
    void mostraPasso(int pIndice);

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void reject() override;
    //! Closes without the cancel question.
    void fechaSemPerguntar();
    virtual void FormShow();

private:
    void ajustaBotoes();
    bool m_semPergunta = false;
};

} // namespace tavir
