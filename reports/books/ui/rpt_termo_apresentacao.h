#pragma once

#include "forms/framework/frm_gen_relatorio.h"
#include "reports/books/termo_livro_fiscal.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

#include <memory>

namespace tavir {

class TColecaoForms;
class TDM;
class TDMCombos;
class TRodapeRelatorio;
struct TPastasPrograma;

//! The term of presentation of the open period's printed bookkeeping: page 1 identifies the
//! taxpayer, lists the contents, shows the signer and carries the authentication footer with the
//! term's PDF417 symbol; page 2 ("TERMO DE ORIENTAÇÃO") tells how to read the books. Everything is
//! read and the symbol drawn when the window is created; Visualizar or Imprimir prints the two
//! pages once and the window closes.
class TrptTermoApresentacao : public TfrmGenRelatorioQR
{
    Q_OBJECT
public:
    //! Reads the open period's identification, accountant and footer (errors reach the caller).
    TrptTermoApresentacao(TDM *pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);
    ~TrptTermoApresentacao() override;

    //! Previews (Visualizar) or prints (Imprimir) the two pages, then closes; a period whose
    //! transmission data the footer refused prints nothing.
    void NavItemVisualizarClick(QObject *Sender) override;

    //! Fills the municipality, the state and the signer's caption (before page 1 prints).
    void TitleBand1BeforePrint();

    // --- The texts, one entry per printed line ------------------------------------------------
    //! Page 1's contents text.
    static const QStringList &TextoAbertura();
    //! Page 2's reading text, second text and third text (its last line the authority's web
    //! address, in capitals).
    static const QStringList &TextoTermoParte();
    static const QStringList &TextoCorpo2();
    QStringList TextoCorpo3() const;
    //! The tax authority's web address: key SITIO_ADMINISTRACAO_TRIBUTARIA of section GERAL of
    //! the state settings (config_uf.ini), empty when absent or when the settings cannot be read.
    static QString SitioAdministracaoTributaria(const TPastasPrograma &pPastas);

    // --- What page 1 prints -------------------------------------------------------------------
    const TTermoLivroFiscal::TIdentificacao &Identificacao() const noexcept { return m_ident; }
    const QString &qrlCNPJEsq() const noexcept { return m_rotuloDocumento; }
    const QString &qdbCNPJEsq() const noexcept { return m_documento; }
    //! The registration through "!9999999\-99;0;".
    QString qdbInscEstadualEsq() const;
    //! Street, ", ", number, " " and the complement without surrounding blanks.
    QString qrdbtEndereco() const;
    const QString &lblMunicipio() const noexcept { return m_municipio; }
    const QString &lblUF() const noexcept { return m_uf; }
    const QString &qrlAssinante() const noexcept { return m_rotuloAssinante; }
    const QString &QrNomeAssinante() const noexcept { return m_nomeAssinante; }
    //! The signer's CPF through "!000\.000\.000\-00;0;"; empty for an unsigned period.
    QString QrCpf() const;
    const QString &QrDatahora_Assinatura() const noexcept { return m_datahoraAssinatura; }
    const QString &QrCertificado_Digital() const noexcept { return m_certificado; }
    const QString &lblCodBarra() const noexcept { return m_hash; }
    //! The notice, empty when it does not print.
    const QString &qrlDocSemValorFiscal() const noexcept { return m_aviso; }
    //! The tops of footer lines 1 to 5.
    const int *TopoLinhas() const noexcept { return m_topoLinhas; }
    //! The symbol drawn at creation (empty: none).
    const QByteArray &Simbolo() const noexcept { return m_simbolo; }
    //! True when the footer refused the period (corrupt transmission data).
    bool PeriodoRecusado() const noexcept { return m_recusado; }
    TRodapeRelatorio &RodapeRelatorio() const { return *m_rodape; }

    //! The emblem at the top of page 1.
    static const QImage &Emblema();

private:
    void desenhaPagina1(TDesenhoBanda &d) const;
    void desenhaPagina2(TDesenhoBanda &d) const;

    TDM *m_dm;
    TDMCombos *m_combos;
    std::unique_ptr<TRodapeRelatorio> m_rodape;
    TTermoLivroFiscal::TIdentificacao m_ident;
    bool m_temIdentificacao = false;
    QString m_cpfContabilista;
    QString m_rotuloDocumento = QStringLiteral("CNPJ:");
    QString m_documento;
    QString m_municipio, m_uf;
    QString m_rotuloAssinante = QStringLiteral("CONTABILISTA:");
    QString m_nomeAssinante, m_cpfAssinatura, m_datahoraAssinatura, m_certificado;
    QString m_exercicio, m_periodo, m_livro, m_hash, m_aviso;
    QString m_linhas[5];
    int m_topoLinhas[5] = {654, 670, 686, 704, 720};
    bool m_mostraSimbolo = false;
    QByteArray m_simbolo;
    QString m_sitio;
    bool m_recusado = false;
};

//! Makes the term's window available to the catalogue entries that name its class (89, 123, 203).
void registraTermoApresentacao(TColecaoForms &pColecao);

} // namespace tavir
