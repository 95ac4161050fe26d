#pragma once

#include "reports/apuracao/linhas_reg_apuracao.h"
#include "reports/engine/relatorio.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// The IPI apuração book (RAIPI, model 8): four sheets, the opening term, the entries register,
// the exits register and the closing term. The earliest IPI apuração period of the open movement
// keys every query; its values per CFOP, its totals and its apuração lines are read into one
// register per middle sheet, kept in memory. The book prints the stored figures and computes none.

namespace tavir {

class TBaseLivro;
class TDM;
class TDMCombos;
class TfrmRelRegApuracaoIPIEnt;
class TfrmRelRegApuracaoIPISai;
class TrptAberturaLivroFiscal;
class TrptEncerramentoLivroFiscal;

//! The columns of the two registers.
struct TColunasRegApuracaoIPI
{
    //! The five amounts of a CFOP row, with the IPI column of the register (IcmsCred, IcmsDeb).
    static QStringList cinco(bool pSaidas, const QString &pSufixo = {});
    //! The entries register: the five, "Cdg", "Tot", "TotGeral", then the credit summary
    //! (EntMercNac … SubCredor) and the debit summary (SaiMercNac … OutrosDeb).
    static const QStringList &Entradas();
    //! The exits register: the five, "Cdg", "Tot", "TotGeral", then the balances (DebitoTotal,
    //! CreditoTotal, SaldoDevedor, SaldoCredor).
    static const QStringList &Saidas();
};

//! One due date of the IPI to pay and the sum of its obligations.
struct TVencimentoIPI
{
    QDate Vencimento;
    qint64 Valor = 0;
};

class TLivroApuracaoIPI
{
public:
    static const QString kNomeLivro;         // "LIVRO REGISTRO DE APURAÇÃO DO IPI(RAIPI), MODELO 8"
    static const QString kNomeEncerramento;  // "LIVRO REGISTRO DE APURAÇÃO DO IPI(RAIPI)"
    static const QString kModeloEncerramento; // "MODELO 8"
    static const QString kSemConteudo;       // "Livro sem conteudo informado"
    static const QString kTitulo;            // "IPI - Livro Registro de Apuração"
    //! Rows of the two registers.
    static constexpr int kLinhasEntradas = 36, kLinhasSaidas = 35;

    TLivroApuracaoIPI(TBaseLivro &pBase, TDM *pDM, TDMCombos *pCombos);
    ~TLivroApuracaoIPI();
    TLivroApuracaoIPI(const TLivroApuracaoIPI &) = delete;
    TLivroApuracaoIPI &operator=(const TLivroApuracaoIPI &) = delete;

    //! The book's settings on its base: no side print file, no terms from the base.
    void FormCreate();
    //! Page settings, the empty-book flag, both registers (and the thousand pass over them);
    //! Campo, Valor, Indice empty.
    void Geracao(QString &Campo, QString &Valor, QString &Indice);
    //! The entries register (36 rows); resets the thousand mode first.
    void GeracaoRelRegEntAqui();
    //! The exits register (35 rows), then the thousand pass over both registers.
    void GeracaoRelRegSaiAqui();
    //! Creates the terms and the two register pages and lists the four sheets.
    void qcrLivrosApuracaoIPIAddReports(TRelatorioComposto &pComposto);
    //! Frees the terms and the pages.
    void FormClose();

    TLinhasRegApuracao &RelLivroRegEntAqui() noexcept { return m_entradas; }
    TLinhasRegApuracao &RelLivroRegSaiAqui() noexcept { return m_saidas; }
    //! Set when no CFOP row was read and every total and apuração value read was zero or missing.
    bool FlagRelatorioVazio() const noexcept { return m_vazio; }
    //! The note of every sheet: the thousand mode, else the empty book, else none.
    QString AvisoValores() const;
    //! The obligations of the period by due date, ascending, at most 25 (the exits sheet's grid);
    //! their amounts follow the thousand mode as every other amount.
    const std::vector<TVencimentoIPI> &Distribuicao() const noexcept { return m_distribuicao; }
    static constexpr int kCelulasDistribuicao = 25;
    //! The IPI period the book prints (T001_SEQUENCIAL), 0 when the movement has none.
    int SequencialApuracao() const noexcept { return m_sequencial; }
    TBaseLivro &Base() noexcept { return m_base; }
    TDM *DM() const noexcept { return m_dm; }
    TDMCombos *Combos() const noexcept { return m_combos; }

    TrptAberturaLivroFiscal *rptAberturaLivroFiscal() const noexcept { return m_abertura.get(); }
    TrptEncerramentoLivroFiscal *rptEncerramentoLivroFiscal() const noexcept { return m_encerramento.get(); }
    TfrmRelRegApuracaoIPIEnt *frmRelRegApuracaoIPIEnt() const noexcept { return m_folhaEntradas.get(); }
    TfrmRelRegApuracaoIPISai *frmRelRegApuracaoIPISai() const noexcept { return m_folhaSaidas.get(); }

private:
    void localizaPeriodo();
    //! The nine CFOP rows, the other-CFOP row and the subtotal row of each block, then the total row.
    void geraBlocos(TLinhasRegApuracao &pLinhas, bool pSaidas);
    //! T396's fifteen values (cents, cut), 0 when the row is missing; clears the empty book.
    std::vector<qint64> apuracao();
    void leDistribuicao();
    //! The amount as the registers keep it: cut to cents, the thousand mode switched on by its size.
    qint64 VerificaFloat(qint64 pCentavos);
    void divideMil(TLinhasRegApuracao &pLinhas, const QString &pTabela);
    void informa(const QString &pEtapa, const QString &pStatus = {});

    TBaseLivro &m_base;
    TDM *m_dm;
    TDMCombos *m_combos;
    TLinhasRegApuracao m_entradas, m_saidas;
    std::vector<TVencimentoIPI> m_distribuicao;
    int m_sequencial = 0;
    bool m_temPeriodo = false;
    bool m_vazio = true;
    std::unique_ptr<TrptAberturaLivroFiscal> m_abertura;
    std::unique_ptr<TrptEncerramentoLivroFiscal> m_encerramento;
    std::unique_ptr<TfrmRelRegApuracaoIPIEnt> m_folhaEntradas;
    std::unique_ptr<TfrmRelRegApuracaoIPISai> m_folhaSaidas;
};

} // namespace tavir
