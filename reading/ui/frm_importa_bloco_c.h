#pragma once

#include "forms/framework/frm_gen_form_man_edit.h"
#include "reading/adicao_documentos.h"
#include "reading/ui/frm_validar_arquivo.h"

#include <QString>

#include <memory>
#include <vector>

class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QStandardItemModel;
class QTableView;

namespace tavir {

class TDM;
class TMidiaZip;

//! The add-documents form of catalogue entries 268 (Prumo), 235 (LA-ICMS text), 275 (GI-ICMS
//! text) and 287 (the period's GI-ICMS capsule): the chosen file is checked for its mode, its
//! identification read and shown, and "&Adicionar" adds its documents to the open period through
//! the headless add, showing the critiques of a refused file on the critique tab.
class TFrmImportaBlocoC : public TFrmGenFormManEdit
{
    Q_OBJECT

public:
    TFrmImportaBlocoC(TDM &pDM, int pMenu, QWidget *pPai = nullptr);
    ~TFrmImportaBlocoC() override;

    QLineEdit *edtArquivo, *edtDiretorioXML;
    QLineEdit *edtCNPJ, *edtInscEstadual, *edtContrib, *edtMuni, *edtUF, *edtDataIni, *edtDataFim, *edtObrigatoriedade;
    QGroupBox *grbArquivo, *GrpCriticas;
    QLabel *lblProcessando;
    QProgressBar *pbSituacao;
    QTableView *tvCriticas;
    QAction *NavItemValidar, *NavItemImprimir;

    //! The menu code of the mode.
    int Menu() const noexcept { return fMenu; }
    //! A new file name: the checks of the mode and the identification read; the action is
    //! enabled when they pass, else the name is cleared after an error dialog.
    void edtArquivoChange();
    //! The "&Adicionar" action.
    void NavItemValidarClick();
    //! The critique list into the export-critiques report.
    void NavItemImprimirClick();
    //! The taxpayer's profile for the file's period (a media file's from its own profile records,
    //! a text file's from the taxpayer's stored profile), the environment's settings over it, and
    //! the obligations it admits; false when the user cancelled at the profile warning.
    bool ValidarContribuinte();
    //! The profile letters found for the file; the add validates under them.
    const QString &PerfilContribuinte() const noexcept { return fPerfilContribuinte; }
    //! The flags of the profile found.
    const TFlagsPerfilArquivo &FlagsPerfil() const noexcept { return fFlags; }
    //! The obligations offered for the file's profile and period.
    const std::vector<TObrigatoriedadeOferecida> &Obrigatoriedades() const noexcept { return fObrigatoriedades; }
    //! The capsule of mode 287 belongs to the open period.
    bool ConfereGiamComMidia();
    //! Shows the critiques on the critique tab.
    void mostraCriticas(const std::vector<TCriticaAdicao> &pCriticas);

    //! The critique rows shown.
    const std::vector<TCriticaAdicao> &Criticas() const noexcept { return m_criticas; }
    //! The text file read and added (the remittance text of a media).
    const QString &ArquivoLeitura() const noexcept { return fArquivo; }
    //! The identification of the last file read.
    const TIdentificacaoAdicao &Identificacao() const noexcept { return fIdentificacao; }
    //! How the last add ended.
    const TResultadoAdicao &UltimoResultado() const noexcept { return fResultado; }
    //! True once an add ended with the completion dialog.
    bool Concluido() const noexcept { return fConcluido; }
    //! The folder of the temporary block-8 database (tests).
    QString PastaTemporaria;

private:
    void erroArquivo(const QString &pMensagem);
    //! The remittance text of a media file taken out into the private folder.
    void extraiMidia(const QString &pMidia);
    void limpaCampos();
    void PgcPageChange();

    TDM &m_dm;
    int fMenu;
    QString fOperacao = QStringLiteral("Adição");
    QString fArquivo;
    QString fLinha9995_GIAM, fSerieCertificadoDigital, fHash_Assinatura_Giam, fCRCArquivoGiamTxt;
    QStringList fIndiceMidia;
    QString fArquivoCapsula;
    TIdentificacaoAdicao fIdentificacao;
    QString fPerfilContribuinte;
    TFlagsPerfilArquivo fFlags;
    std::vector<TObrigatoriedadeOferecida> fObrigatoriedades;
    bool fConcluido = false;
    TResultadoAdicao fResultado;
    std::unique_ptr<TMidiaZip> m_zip;
    QString m_pastaMidia;
    std::vector<TCriticaAdicao> m_criticas;
    QStandardItemModel *m_modelo;
};

} // namespace tavir
