#pragma once

#include "reports/books/livro_registro.h"

#include <QDate>
#include <QHash>
#include <QString>


// The book of entries (model 1): one line for every entry note of goods, transport document and
// supply document of the period, sorted by entry date, the issuer on the left page and the
// values on the right page, and the month total under the lines.

namespace tavir {

//! A print row of the book of entries.
struct TLinhaEntrada : TLinhaLivro
{
    QDate Data_Entrada, Data_Emissao;
    QString Especie, Serie_Subserie, Nome_Emp, CNPJ, UF, Lanc_Contabil, Fiscal, OBSS;
    qint32 Num_Documento = 0;
    qint32 Ind_Emit = 0;
    qint64 Valor_Contabil = 0, Base_Calc = 0, Aliquota = 0, ICMS_Cred = 0, ICMS_Fonte = 0, ICMS_Ent = 0, VL_AT = 0,
           Isenta_N_Trib = 0, Outras = 0, IPI_Base_Calc = 0, IPI_Creditado = 0, IPI_Isentas_N_Trib = 0, IPI_Outras = 0;
    //! The value columns the row has a value for (bits of TLivroEntrada::TValor); the others print blank.
    quint32 Preenchidos = 0;
};

//! What the book of entries adds to the book base; a book (with or without its window) holds
//! one and forwards its generation and payloads to it.
class TLivroEntrada : public TParteLivro<TLinhaEntrada>
{
public:
    //! The printed value columns, in page order.
    enum TValor : int {
        vContabil, vBase, vCredito, vFonte, vEntrada, vAntecipacao, vIsentas, vOutras,
        vIpiBase, vIpiCredito, vIpiIsentas, vIpiOutras, kValores
    };
    static const QString kIndice;
    static const QString kSimplesNacional; // "Simples Nacional"
    static const QString kSemPeriodo;

    //! Gives pLivro the book's settings, rows, cells and header.
    explicit TLivroEntrada(TBaseLivro &pLivro);

    //! Fills the rows: one query per kind of document, the participant and the test for partial
    //! values joined in.
    void Geracao(TDM &pDM, TDMCombos *pCombos, QString &Campo, QString &Valor, QString &Indice);
    void GeracaoCdgBarra();
    //! The tax label of the headers for an obligation code and the period's IPI and ICMS indicators.
    static QString DescricaoTipoImposto(QChar pObrigatoriedade, QChar pIndIPI, QChar pIndICMS);
    //! The series text of a transport or supply document.
    static QString SerieSubserie(const QString &pSerie, int pSubserie);

    //! True when the row at a print position repeats the key of the row printed before it.
    bool Continuacao(int pPosicao) const;
    const QString &TipoImposto() const noexcept { return m_imposto; }

private:
    void configuraCelulas();
    void cabecalho(TDesenhoBanda &d, bool pDireito) const;
    void titulos(TDesenhoBanda &d, bool pDireito) const;
    void carregaTabelas(TDMCombos *pCombos);

    QString m_imposto;
    QHash<QString, QString> m_especies, m_operacoes;
};

//! A book of entries over a book base (TBaseLivro, or the book window).
template <class TBase>
class TComLivroEntrada : public TComLivro<TLivroEntrada, TBase>
{
public:
    using TComLivro<TLivroEntrada, TBase>::TComLivro;
    TLivroEntrada &Entrada() noexcept { return this->Parte(); }
};

//! The book of entries without a window (headless printing, tests, benchmarks).
using TLivroEntradaSemJanela = TComLivroEntrada<TBaseLivro>;

} // namespace tavir
