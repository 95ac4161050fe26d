#pragma once

#include "reports/books/rodape_relatorio.h"
#include "reports/engine/relatorio.h"

#include <QString>

#include <memory>

// The terms of opening and closing of a legal book: one A4 landscape page each identifying the
// taxpayer and the book (the closing one stating its sheets), with the accountant or the signer,
// the authentication footer of the period and the term's own PDF417 symbol. The book fills the
// labels, then composes the terms before and after its pages.

namespace tavir {

class TDM;
class TDMCombos;

//! What the two terms share.
class TTermoLivroFiscal
{
public:
    //! The identification row of the open period and its accountant, as read at creation.
    struct TIdentificacao
    {
        QString NOME_EMPR, NUM, COMPL, IE, CNPJ, CPF, NIRE, END, BAIRRO, COD_MUN, UF, NOME_RESP, CPF_RESP;
    };

    virtual ~TTermoLivroFiscal();
    TTermoLivroFiscal(const TTermoLivroFiscal &) = delete;
    TTermoLivroFiscal &operator=(const TTermoLivroFiscal &) = delete;

    //! The term's page: one band of 1047 x 738 pixels.
    TRelatorio qrpRelatorio;

    // --- Labels the book fills -------------------------------------------------------------------
    QString qrlNomeLivro, qrlModelo, qrFolha, qrlValoresExpr;
    //! The footer's book label and the term's title (empty: the book's).
    QString qrlLivroLbl = QStringLiteral("LIVRO    :"), qrlTitulo;
    //! The closing term of the observations book prints as a summary band.
    bool Sumario = false;

    //! Municipality and state names, the signer's caption, the footer lines' places and the
    //! term's payload (for a period generated or transmitted); run before the term prints.
    void TitleBand1BeforePrint();

    TRodapeRelatorio &RodapeRelatorio() const { return *m_rodape; }
    const TIdentificacao &Identificacao() const noexcept { return m_ident; }
    // --- What the page prints (after TitleBand1BeforePrint) --------------------------------------
    const QString &RotuloDocumento() const noexcept { return m_rotuloDocumento; }
    const QString &DocumentoImpresso() const noexcept { return m_documento; }
    const QString &lblMunicipio() const noexcept { return m_municipio; }
    const QString &lblUF() const noexcept { return m_uf; }
    const QString &RotuloAssinante() const noexcept { return m_rotuloAssinante; }
    bool MostraAssinante() const noexcept { return m_mostraAssinante; }
    //! The tops of footer lines 1 to 5.
    const int *TopoLinhas() const noexcept { return m_topoLinhas; }
    //! The statement line: the opening term's book name, the closing term's sentence (its sheet
    //! count written as "{folhas}", the document's).
    virtual QString Declaracao() const = 0;

    //! The registration through "!9999999\-99;0;" and the CPF through "!000\.000\.000\-00;0;".
    static QString formataInscricao(const QString &pIE);
    static QString formataCpf(const QString &pCpf);

protected:
    TTermoLivroFiscal(TDM *pDM, TDMCombos *pCombos, bool pAbertura);
    //! The term's payload into its footer.
    virtual void geraCodigoBarra() = 0;
    void desenha(TDesenhoBanda &d) const;

    TDM *m_dm;
    TDMCombos *m_combos;
    bool m_abertura;
    std::unique_ptr<TRodapeRelatorio> m_rodape;
    TIdentificacao m_ident;
    QString m_cpfContabilista;
    QString m_rotuloDocumento = QStringLiteral("CNPJ:");
    QString m_documento;
    QString m_municipio, m_uf;
    QString m_rotuloAssinante = QStringLiteral("CONTABILISTA:");
    bool m_mostraAssinante = false;
    int m_topoLinhas[5];
};

class TrptAberturaLivroFiscal final : public TTermoLivroFiscal
{
public:
    TrptAberturaLivroFiscal(TDM *pDM, TDMCombos *pCombos);
    QString Declaracao() const override;
    //! The book name and model of the last opening term printed in this run.
    static QString &NomeLivroImpresso();
    static QString &ModeloImpresso();
    void GeraCodigoBarraAbertura();

protected:
    void geraCodigoBarra() override { GeraCodigoBarraAbertura(); }
};

class TrptEncerramentoLivroFiscal final : public TTermoLivroFiscal
{
public:
    TrptEncerramentoLivroFiscal(TDM *pDM, TDMCombos *pCombos);
    //! "ESTE <book>[, <model>,] CONTÉM <n> FOLHAS NUMERADAS AUTOMATICAMENTE.", n from
    //! FolhasDeclaradas, or the document's sheet count ("{folhas}") while NumFolhas is unset.
    QString Declaracao() const override;
    //! The book's sheets, set by the book before the term prints; below 0 while unset.
    int NumFolhas = -1;
    //! NumFolhas and the two terms, or NumFolhas and the report's sheet counter (RelTotPag of the
    //! data module) when that counter is above 0.
    int FolhasDeclaradas() const;
    void GeraCodigoBarraEncerramento();

protected:
    void geraCodigoBarra() override { GeraCodigoBarraEncerramento(); }
};

} // namespace tavir
