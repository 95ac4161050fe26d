#pragma once

#include "reports/apuracao/linhas_reg_apuracao.h"
#include "reports/engine/relatorio.h"

#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <utility>
#include <vector>

// The ICMS apuração book: four sheets, the opening term, the entries sheet, the exits sheet and
// the closing term. The period's values per CFOP, its totals and its apuração lines are read into
// one print dataset per middle sheet; the book prints the stored figures and computes none.

namespace tavir {

class TBaseLivro;
class TDM;
class TDMCombos;
class TfrmRelRegApuracaoICMS;
class TrptAberturaLivroFiscal;
class TrptEncerramentoLivroFiscal;

//! What tells the entries dataset from the exits dataset.
struct TLeiauteRegApuracao
{
    QString Nome;
    //! The amounts of a CFOP row as the payload reads them (accounting value, base, ICMS, two
    //! always-zero ones, exempt, other); the other-codes row has the same with "Cdg".
    std::array<QString, 7> ValoresCfop;
    //! The first digit of the CFOPs of groups 1, 2, 3.
    std::array<QChar, 3> Digitos;
    std::array<QString, 3> Status;
    //! T385_IND_TOT of the subtotals of groups 1, 2, 3 and of the grand total.
    std::array<int, 4> IndicadoresTotal;
    //! The two apuração rows: each amount column and the T388 column it holds.
    std::array<std::vector<std::pair<QString, QString>>, 2> LinhasApuracao;

    //! The five printed amounts of a CFOP row (accounting value, base, ICMS, exempt, other).
    QStringList cinco(const QString &pSufixo = {}) const;
    //! Every amount column of the dataset.
    QStringList colunas() const;

    static const TLeiauteRegApuracao &Entradas();
    static const TLeiauteRegApuracao &Saidas();
};

//! The book itself, over the book base that holds the footer and the thousand mode: the base's
//! Geracao, montaRelatorio and compoe hand over to it.
class TLivroApuracaoICMS
{
public:
    static const QString kNomeLivro;        // "LIVRO REGISTRO DE APURAÇÃO DO ICMS(RAICMS), MODELO 9"
    static const QString kNomeEncerramento; // "LIVRO REGISTRO DE APURAÇÃO DO ICMS(RAICMS)"
    static const QString kSemConteudo;      // "Livro sem conteudo informado"
    static const QString kTitulo;           // "Livro Registro de Apuração"

    TLivroApuracaoICMS(TBaseLivro &pBase, TDM *pDM, TDMCombos *pCombos);
    ~TLivroApuracaoICMS();
    TLivroApuracaoICMS(const TLivroApuracaoICMS &) = delete;
    TLivroApuracaoICMS &operator=(const TLivroApuracaoICMS &) = delete;

    //! The book's settings on its base (creation).
    void configuraBase();
    //! Fills both print datasets (and the thousand mode over them); Campo, Valor, Indice empty.
    void Geracao(QString &Campo, QString &Valor, QString &Indice);
    void GeracaoRelRegEntAqui();
    void GeracaoRelRegSaiAqui();
    //! Creates the terms and the two sheets and lists the four reports.
    void compoe(TRelatorioComposto &pComposto);

    TLinhasRegApuracao &RelLivroRegEntAqui() { return m_entradas; }
    TLinhasRegApuracao &RelLivroRegSaiAqui() { return m_saidas; }
    //! Set when no CFOP row was read and every total and apuração value read was zero or missing.
    bool FlagRelatorioVazio() const noexcept { return m_vazio; }
    //! The notice of the sheets and terms: the thousand mode, else the empty book, else none.
    QString AvisoValores() const;
    TBaseLivro &Base() noexcept { return m_base; }
    TDM *DM() const noexcept { return m_dm; }

    TrptAberturaLivroFiscal *rptAbertura() const noexcept { return m_abertura.get(); }
    TrptEncerramentoLivroFiscal *rptEncerramento() const noexcept { return m_encerramento.get(); }
    TfrmRelRegApuracaoICMS *frmEntradas() const noexcept { return m_folhaEntradas.get(); }
    TfrmRelRegApuracaoICMS *frmSaidas() const noexcept { return m_folhaSaidas.get(); }

private:
    void gera(TLinhasRegApuracao &pLinhas, const TLeiauteRegApuracao &pLeiaute);
    void divideMil(TLinhasRegApuracao &pLinhas);
    void informa(const QString &pEtapa, const QString &pStatus = {});

    TBaseLivro &m_base;
    TDM *m_dm;
    TDMCombos *m_combos;
    TLinhasRegApuracao m_entradas, m_saidas;
    int m_sequencialApuracao = 0;
    bool m_temPeriodo = false;
    bool m_vazio = true;
    std::unique_ptr<TrptAberturaLivroFiscal> m_abertura;
    std::unique_ptr<TrptEncerramentoLivroFiscal> m_encerramento;
    std::unique_ptr<TfrmRelRegApuracaoICMS> m_folhaEntradas, m_folhaSaidas;
};

} // namespace tavir
