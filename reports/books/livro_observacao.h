#pragma once

#include "reports/books/livro_registro.h"

#include <QDate>
#include <QSet>
#include <QString>

// The book of observations: every free-text observation the period's documents, entries,
// adjustments and other records point to, with its norm, its collection document and the fiscal
// documents it refers to, eight a page on single pages.

namespace tavir {

//! A print row of the book of observations: the observation as its source points to it.
struct TLinhaObservacao : TLinhaLivro
{
    QString ORIGEM, COD_MOD, T116_COD_INF_OBS, T116_TXT, T117_NORMA, T118_IND_DA, T118_DESCR_DA, T118_NUM_DA, T119_NUM_DOC, T119_IE,
        T120_NUM_DOC;
    qint32 T000_MOVIMENTO = 0, T001_SEQUENCIAL = 0;
    QDate T118_DT_VCTO, T118_DT_PGTO, T119_DT_DOC, T120_DT_DOC;
    qint64 T118_VL_DA = 0, T118_VL_PGTO = 0, T119_VL_DOC = 0, T120_VL_DOC = 0;
    //! The text cell as printed: the composed text, fitted to its box.
    QString Texto;
};

//! What the book of observations adds to the book base.
class TLivroObservacao : public TParteLivro<TLinhaObservacao>
{
public:
    static const QString kSemPeriodo;
    //! The text cell's box in pixels and its font.
    static constexpr double kLarguraTexto = 848, kAlturaTexto = 49;
    static const TFonte kFonteTexto;

    explicit TLivroObservacao(TBaseLivro &pLivro);

    //! Fills the rows from one query over every source of observations; an observation whose
    //! text does not fit its cell is listed in the base's notices.
    void Geracao(TDM &pDM, TDMCombos *pCombos, QString &Campo, QString &Valor, QString &Indice);
    void GeracaoCdgBarra();

    //! The union of the selects of every source of observations, ordered by the observation code;
    //! only the sources whose columns the database holds (pColunas: "TABLE.COLUMN") take part.
    static QString ConsultaObservacoes(const QSet<QString> &pColunas);
    //! The query of the columns of the sources that ConsultaObservacoes needs.
    static QString ConsultaColunasFontes();
    //! The origin cell for a source table's code ("T370") and its model (or adjustment) code.
    static QString TextoOrigem(const QString &pOrigem, const QString &pCodMod);
    //! The book code of a numeric book code (10 "RE" … 60 "OR"); empty for any other.
    static QString ConverteValorCodNumLivroParaCodAlfaLivro(int pCodigo);
    //! The composed text of an observation: the code and the text, then the norm, the collection
    //! document, the fiscal document and the documents it refers to, each on its own line.
    static QString TextoObservacao(const TLinhaObservacao &pLinha);
    //! The number cell: "00,000" of the code when the observation has a text, else "##,###".
    static QString NumeroObservacao(const QString &pCodigo, const QString &pTexto);

    //! The code of each printed observation whose text was cut at the last generation.
    const QStringList &Cortadas() const noexcept { return m_cortadas; }

private:
    void configuraCelulas();
    void titulos(TDesenhoBanda &d) const;

    QStringList m_cortadas;
};

//! A book of observations over a book base (TBaseLivro, or the book window).
template <class TBase>
class TComLivroObservacao : public TComLivro<TLivroObservacao, TBase>
{
public:
    using TComLivro<TLivroObservacao, TBase>::TComLivro;
    TLivroObservacao &Observacao() noexcept { return this->Parte(); }
};

//! The book of observations without a window (headless printing, tests).
using TLivroObservacaoSemJanela = TComLivroObservacao<TBaseLivro>;

} // namespace tavir
