#pragma once

#include "reports/books/livro_registro.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>


// The book of exits (model 2): one line for every exit note of goods, consumer-sale range,
// transport document, supply document, ticket range and summary map of the period, sorted by
// document date, the recipient on the left page and the values on the right page, and the month
// total under the lines.

namespace tavir {

//! A print row of the book of exits.
struct TLinhaSaida : TLinhaLivro
{
    QDate Data_Emissao;
    QString Especie, Serie_Subserie, Num_Documento, Nome_Emp, CNPJ, UF, Lanc_Contabil, Fiscal, OBSS, Aliquota;
    qint32 Cod_Cons = 0;
    qint64 Valor_Contabil = 0, Base_Calc = 0, ICMS_Deb = 0, ICMS_Estado = 0, ICMS_Outros_Est = 0, Isenta_N_Trib = 0, Outras = 0,
           IPI_Base_Calc = 0, IPI_Debitado = 0, IPI_Isentas_N_Trib = 0, IPI_Outras = 0;
    //! The value columns the row has a value for (bits of TLivroSaida::TValor); the others print blank.
    quint32 Preenchidos = 0;
};

//! What the book of exits adds to the book base; a book (with or without its window) holds one
//! and forwards its generation and payloads to it.
class TLivroSaida : public TParteLivro<TLinhaSaida>
{
public:
    //! The printed value columns, in page order.
    enum TValor : int {
        vContabil, vBase, vDebito, vEstado, vOutrosEstados, vIsentas, vOutras, vIpiBase, vIpiDebito, vIpiIsentas, vIpiOutras, kValores
    };
    static const QString kIndice;
    static const QString kSemPeriodo;

    explicit TLivroSaida(TBaseLivro &pLivro);

    //! Fills the rows: one query per kind of document, the recipient, the test for partial values
    //! and the lowest CFOP joined in.
    void Geracao(TDM &pDM, TDMCombos *pCombos, QString &Campo, QString &Valor, QString &Indice);
    void GeracaoCdgBarra();

    //! "000.000.123" (a negative or unreadable number gives the zero text).
    static QString NumeroDocumento(qint64 pNumero);
    //! "000.001 A 000.050".
    static QString FaixaDocumentos(qint64 pInicio, qint64 pFim);
    //! A rate as printed in the rate list ("17,00").
    static QString TextoAliquota(qint64 pCentavos);
    //! Where the substitution ICMS of a note goes by the lowest CFOP of its partial rows:
    //! vEstado, vOutrosEstados or -1 (nowhere).
    static int DestinoSubstituicao(const QString &pCfop);
    //! The rates of the three largest partial bases of a map (pairs of cents: base, rate), largest first;
    //! "0,00" when there is none.
    static QStringList ListaAliquotas(std::vector<std::pair<qint64, qint64>> pParciais);

    const QStringList &Aliquotas() const noexcept { return m_aliquotas; }
    //! True when the row at a print position repeats the key of the row printed before it.
    bool Continuacao(int pPosicao) const;

private:
    void configuraCelulas();
    void cabecalho(TDesenhoBanda &d) const;
    void titulos(TDesenhoBanda &d, bool pDireito) const;
    void carregaTabelas(TDMCombos *pCombos);
    //! The common cell rule: a continuation row prints blank unless its species is "21" or "22".
    QString regraComum(int pPosicao, const QString &pTexto) const;

    QHash<QString, QString> m_especies, m_operacoes;
    QStringList m_aliquotas;
};

//! A book of exits over a book base (TBaseLivro, or the book window).
template <class TBase>
class TComLivroSaida : public TComLivro<TLivroSaida, TBase>
{
public:
    using TComLivro<TLivroSaida, TBase>::TComLivro;
    TLivroSaida &Saida() noexcept { return this->Parte(); }
};

//! The book of exits without a window (headless printing, tests, benchmarks).
using TLivroSaidaSemJanela = TComLivroSaida<TBaseLivro>;

} // namespace tavir
