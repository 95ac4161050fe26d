#pragma once

#include "platform/format/date_time.h"
#include "reports/books/armazem_linhas.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

// The authentication footer of every printed page: exercise, period and book, five lines on the
// period's generation, delivery and printing, the digest of the signed file, the no-fiscal-value
// notice, and the PDF417 text of each page (its payload, written by TGeradorCodBarras into the
// payload list kept here).

namespace tavir {

class TDM;

//! The placeholder text of a symbol: three random numbers from 0 to 999, four times the filler
//! text, three numbers, the texts again, three numbers, joined without separators.
QString textoSimboloFicticio(const std::function<int()> &pAleatorio);

//! The page payloads of one report: page number (CODPAGINA) and text (DADOSCOMPACTADOS), in
//! the order they were appended. The last pages used stay in memory, the others of a book of
//! many pages in a temporary file.
class TCodBarDados
{
public:
    struct TLinha
    {
        int CODPAGINA = 0;
        QString DADOSCOMPACTADOS;
    };
    //! Payloads kept in memory.
    static constexpr int kJanela = 256;

    TCodBarDados();

    //! Appends (and posts) a page's payload.
    void Append(int CODPAGINA, QString DADOSCOMPACTADOS)
    {
        m_primeira.try_emplace(CODPAGINA, m_linhas.size());
        TLinha &l = m_linhas.emplace_back();
        l.CODPAGINA = CODPAGINA;
        l.DADOSCOMPACTADOS = std::move(DADOSCOMPACTADOS);
    }
    //! The first payload of the page, or null (valid until other payloads are read).
    const QString *Localiza(int CODPAGINA) const;
    int RecordCount() const noexcept { return int(m_linhas.size()); }
    const TArmazemLinhas<TLinha> &Linhas() const noexcept { return m_linhas; }
    void Clear()
    {
        m_linhas.clear();
        m_primeira.clear();
    }

private:
    TArmazemLinhas<TLinha> m_linhas;
    //! Where each page's first payload is, so that a lookup reads one row, not the spilled file.
    std::unordered_map<int, size_t> m_primeira;
};

class TRodapeRelatorio
{
public:
    //! The notices: the demonstration one (a registration of nine equal digits) and the other.
    static const QString kDocSemValorFiscalDemonstracao;
    static const QString kDocSemValorFiscal;
    //! Shown when the period's transmission data are corrupt; the report is then not printed.
    static const QString kMensagemTransmissaoCorrompida;

    TRodapeRelatorio();

    //! Empties the texts, zeroes LivroInt and Folha and clears the flags but CodBarraFicticio;
    //! DatahoraAssinatura stays.
    void Limpar();
    //! Reads the period's generation, transmission, signature and identification dates from the
    //! data module and fills the fixed data. False when the transmission data are corrupt (the
    //! message went to OnErro; no payload and no page may follow). Raises EConvertError for a
    //! period without identification dates (the book number cannot be formed).
    bool ProcessarDadosFixosRodape(TDM &pDM);
    //! The symbol text of page p: nothing when the page has no payload (the previous page's
    //! symbol is not kept); else the placeholder while CodBarraFicticio, the filtered Complemento
    //! when set, or the page's payload.
    std::optional<QString> ProcessaCodigoBarra(int p) const;
    //! The same for the n-th payload appended (from 0), whatever page number it carries: the books
    //! show on their n-th page of rows the n-th payload their writer wrote.
    std::optional<QString> ProcessaCodigoBarraDaOrdem(int n) const;

    //! The clock of the "imp" line.
    std::function<QDateTime()> Agora;
    //! A random number from 0 to 999 for the placeholder symbol.
    std::function<int()> Aleatorio;
    //! Shows an error message (error icon, OK button); the data module's message hook when empty.
    std::function<void(const QString &pTexto)> OnErro;

    //! True once ProcessarDadosFixosRodape refused the period.
    bool PeriodoRecusado() const noexcept { return fPeriodoRecusado; }

    const QString &Exercicio() const noexcept { return fExercicio; }
    const QString &Periodo() const noexcept { return fPeriodo; }
    const QString &Livro() const noexcept { return fLivro; }
    int LivroInt() const noexcept { return fLivroInt; }
    void setLivroInt(int v) { fLivroInt = v; }
    int Folha() const noexcept { return fFolha; }
    void setFolha(int v) { fFolha = v; }
    const QString &ModeloLivro() const noexcept { return fModeloLivro; }
    void setModeloLivro(const QString &v) { fModeloLivro = v; }
    const QString &DataTrans() const noexcept { return fDataTrans; }
    void setDataTrans(const QString &v) { fDataTrans = v; }
    const QString &HoraTrans() const noexcept { return fHoraTrans; }
    void setHoraTrans(const QString &v) { fHoraTrans = v; }
    const QString &ProtTrans() const noexcept { return fProtTrans; }
    void setProtTrans(const QString &v) { fProtTrans = v; }
    const QString &Hash() const noexcept { return fHash; }
    bool ShowDocSemValorFiscal() const noexcept { return fShowDocSemValorFiscal; }
    bool ShowbcodRelatorio() const noexcept { return fShowbcodRelatorio; }
    bool ShowqimPDF() const noexcept { return fShowqimPDF; }
    const QString &DocSemValorFiscal() const noexcept { return fDocSemValorFiscal; }
    const QString &Linha01() const noexcept { return fLinha01; }
    const QString &Linha02() const noexcept { return fLinha02; }
    const QString &Linha03() const noexcept { return fLinha03; }
    const QString &Linha04() const noexcept { return fLinha04; }
    const QString &Linha05() const noexcept { return fLinha05; }
    const QString &cpfAssinatura() const noexcept { return fcpfAssinatura; }
    void setcpfAssinatura(const QString &v) { fcpfAssinatura = v; }
    const QString &nomeAssinante() const noexcept { return fNomeAssinante; }
    void setnomeAssinante(const QString &v) { fNomeAssinante = v; }
    format::TDateTime datahoraAssinatura() const noexcept { return fDatahoraAssinatura; }
    void setdatahoraAssinatura(format::TDateTime v) { fDatahoraAssinatura = v; }
    const QString &certificadoDigital() const noexcept { return fCertificadoDigital; }
    void setcertificadoDigital(const QString &v) { fCertificadoDigital = v; }
    TCodBarDados &cdsCodBarDados() noexcept { return fcdsCodBarDados; }
    const TCodBarDados &cdsCodBarDados() const noexcept { return fcdsCodBarDados; }
    bool FlgMovimentoJaGerado() const noexcept { return fFlgMovimentoJaGerado; }
    bool FlgMovimentoJaTransmitido() const noexcept { return fFlgMovimentoJaTransmitido; }
    bool FlgMovimentoJaAssinado() const noexcept { return fFlgMovimentoJaAssinado; }
    bool CodBarraFicticio() const noexcept { return fCodBarraFicticio; }
    void setCodBarraFicticio(bool v) { fCodBarraFicticio = v; }
    const QString &Obrigatoriedade() const noexcept { return fObrigatoriedade; }
    void setObrigatoriedade(const QString &v) { fObrigatoriedade = v; }
    const QString &Complemento() const noexcept { return fComplemento; }
    void setComplemento(const QString &v) { fComplemento = v; }

    //! The version line of a generating program: an all-digit version as its first three
    //! characters and the rest joined by "." (10110 gives 1.0.1.10), anything else as stored
    //! without surrounding blanks.
    static QString VersaoGeracaoFormatada(const QString &pVersao);
    //! True when the registration is one of the ten nine-equal-digit texts.
    static bool InscricaoDemonstracao(const QString &pIE);
    //! The number printed after "arquivo: ".
    static constexpr int kTamanhoArquivoPadrao = 0;

private:
    std::optional<QString> textoSimbolo(const QString *pDados) const;

    QString fExercicio;
    QString fPeriodo;
    QString fLivro;
    int fLivroInt = 0;
    int fFolha = 0;
    QString fModeloLivro;
    QString fDataTrans;
    QString fHoraTrans;
    QString fProtTrans;
    QString fHash;
    bool fShowDocSemValorFiscal = false;
    bool fShowbcodRelatorio = false;
    bool fShowqimPDF = false;
    QString fDocSemValorFiscal;
    QString fLinha01, fLinha02, fLinha03, fLinha04, fLinha05;
    QString fcpfAssinatura, fNomeAssinante;
    format::TDateTime fDatahoraAssinatura = 0;
    QString fCertificadoDigital;
    TCodBarDados fcdsCodBarDados;
    bool fFlgMovimentoJaGerado = false;
    bool fFlgMovimentoJaTransmitido = false;
    bool fFlgMovimentoJaAssinado = false;
    bool fCodBarraFicticio = false;
    QString fObrigatoriedade;
    QString fComplemento;
    bool fPeriodoRecusado = false;
};

} // namespace tavir
