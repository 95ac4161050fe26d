#pragma once

#include "reports/apuracao/frm_rel_reg_apuracao_icms.h"
#include "reports/apuracao/livro_apuracao_ipi.h"
#include "reports/books/rodape_relatorio.h"
#include "reports/engine/relatorio.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>

// The two register pages of the IPI apuração book: one fixed A4 landscape page each, laid out at
// creation from the book's register into labels addressed by name (qr_ + column + block + line:
// "qr_ValContEst1", "qr_IcmsCredOutCdg", "qr_OutrasExtTot"), with the page's own footer and, for a
// period generated or transmitted, its single payload drawn as the page's PDF417 symbol.

namespace tavir {

class TfrmRelRegApuracaoIPI
{
public:
    static const QString kDemaisCodigos; // "DEMAIS CÓDIGOS FISCAIS DE OPERAÇÃO E PRESTAÇÃO"

    virtual ~TfrmRelRegApuracaoIPI();
    TfrmRelRegApuracaoIPI(const TfrmRelRegApuracaoIPI &) = delete;
    TfrmRelRegApuracaoIPI &operator=(const TfrmRelRegApuracaoIPI &) = delete;

    //! The page's one report (qrLivroRegEntAqui, qrLivroRegSaiAqui).
    TRelatorio qrLivroReg;
    //! The window caption of the page.
    const QString &Caption() const noexcept { return m_caption; }
    bool Saidas() const noexcept { return m_saidas; }
    TRodapeRelatorio &RodapeRelatorio() const { return *m_rodape; }

    //! A label's text by its name; empty when unknown or emptied.
    QString rotulo(const QString &pNome) const { return m_rotulos.value(pNome); }
    //! Every label, for a golden comparison.
    const QHash<QString, QString> &Rotulos() const noexcept { return m_rotulos; }
    //! The register column of the IPI value: "IcmsCred" or "IcmsDeb".
    QString colunaIpi() const;

    // --- The steps of the creation, in order --------------------------------------------------
    //! Exits page: the 25 day cells and the 25 amount cells emptied.
    void LimpaDistribuicaoSaldo();
    //! The header and every line from the register; on the exits page then the adjustment note
    //! and the distribution.
    void PreencheRelatorio(const TLinhasRegApuracao &pLinhas);
    //! Exits page: the adjustment entries of the book's IPI period counted by code.
    void PreencheLancamentosAjuste();
    //! Exits page: the book's due dates, cell n in column (n - 1) div 5, row (n - 1) mod 5.
    void PreencheDistribuicaoSaldo();
    //! Empties an other-CFOP or subtotal line whose five values all print "0,00".
    void OcultaLinhasZeradas();
    //! The page footer for the open period.
    void CriaRodape();
    //! The page's payload (page 1) from the register's rows, for a period generated or transmitted.
    void GeraCodigoBarras();
    //! The footer labels copied from the book and the sheet label.
    void BeforePrint();
    //! The value note: thousands, else the empty book, else none.
    void DetailBand1BeforePrint();

    //! The three lines of the adjustment note as printed (exits page).
    QString NotaAjuste(int pLinha) const;

    //! The block part of a label name: "Est", "Out", "Ext".
    static QString bloco(int pBloco);
    static QString formataValor(qint64 pCentavos);

protected:
    TfrmRelRegApuracaoIPI(TLivroApuracaoIPI &pLivro, bool pSaidas);

private:
    void desenhaCabecalho(TDesenhoBanda &d) const;
    void desenhaPagina(TDesenhoBanda &d) const;
    //! What the shared sheet drawer prints of this page.
    TFolhaApuracao folhaApuracao() const;
    void desenhaResumoEntradas(TDesenhoBanda &d, double y, double meio) const;
    void desenhaResumoSaidas(TDesenhoBanda &d, double y, double meio) const;

    TLivroApuracaoIPI &m_livro;
    bool m_saidas;
    QString m_caption;
    std::unique_ptr<TRodapeRelatorio> m_rodape;
    QHash<QString, QString> m_rotulos;
};

//! Sheet 2/4: entries and acquisitions by CFOP, the credit and debit summaries.
class TfrmRelRegApuracaoIPIEnt final : public TfrmRelRegApuracaoIPI
{
public:
    explicit TfrmRelRegApuracaoIPIEnt(TLivroApuracaoIPI &pLivro);
};

//! Sheet 3/4: exits and services by CFOP, balances, obligations and the adjustment note.
class TfrmRelRegApuracaoIPISai final : public TfrmRelRegApuracaoIPI
{
public:
    explicit TfrmRelRegApuracaoIPISai(TLivroApuracaoIPI &pLivro);
};

} // namespace tavir
