#pragma once

#include "forms/framework/frm_gen_form.h"

#include <vector>

class QLabel;
class QTreeWidget;

namespace tavir {

//! One question of the questions-and-answers file.
struct TLinhaFaq
{
    int CategoriaId = 0;
    QString CategoriaDesc;
    int PerguntaId = 0;
    QString Enunciado;
    QString Resposta;
};

//! The questions and answers that ship with the program ("Dados/Info/faq.xml"), by category and
//! question; the user only reads.
class TfrmFaq : public TfrmGenForm
{
    Q_OBJECT
public:
    //! pPastaPrograma: the folder that holds "Dados/Info"; the program folder when empty.
    explicit TfrmFaq(const QString &pPastaPrograma = QString(), QWidget *pPai = nullptr);

    //! Reads the file into mdtXML; raises "Arquivo de FAQ não encontrado.", "Erro ao carregar
    //! arquivo de FAQ." or "Erro ao ler arquivo de FAQ." (rows read before the fault stay).
    void carrega();
    //! Empties the rows, as closing does.
    void FormClose();

    std::vector<TLinhaFaq> mdtXML;
    QLabel *lblVersao;
    QLabel *lblVersaoTexto;
    QTreeWidget *grid;
    QString tituloPagina;

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void preencheGrade();
    QString m_pasta;
};

} // namespace tavir
