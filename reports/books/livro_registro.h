#pragma once

#include "reports/books/base_livro.h"
#include "reports/books/consultas_livro.h"
#include "reports/books/linhas_impressao.h"

#include <QHash>
#include <QString>

#include <memory>
#include <span>
#include <utility>
#include <vector>

// What the books of entries, exits and observations share over the book base: the fonts and
// alignments of their cells and headings, the taxpayer of their headers, the participant of
// their documents, the code tables of their lookups, the part each adds to the base (its rows,
// its queries, its month total) and the book made of a base and a part.

namespace tavir {

class TDMCombos;

namespace livro {

inline const TFonte kCelula{TFace::Fixa, 7, false};
inline const TFonte kCelulaNegrito{TFace::Fixa, 7, true};
inline const TFonte kTitulo{TFace::Fixa, 8, true};
inline const TFonte kRotulo{TFace::Fixa, 8, false};
inline const TFonte kCabecalhoColuna{TFace::Fixa, 6, true};
inline constexpr Qt::Alignment kDireita = Qt::AlignRight | Qt::AlignVCenter;
inline constexpr Qt::Alignment kEsquerda = Qt::AlignLeft | Qt::AlignVCenter;
inline constexpr Qt::Alignment kCentro = Qt::AlignHCenter | Qt::AlignVCenter;
//! Headings on one line, cut at their box.
inline constexpr TEstiloTexto kSemQuebra{false, true, 0};

//! The situations (cancelled, denied, unused numbers…) a document with which stays out of the books.
inline constexpr const char *kSituacoesFora = "(80, 81, 90, 91, 95, 99)";

//! The smallest face a cell's text may shrink to so as to fit its column.
inline constexpr double kMenorCelula = 5;
//! Pixels that a number of letters of the fixed face take at a point size.
double larguraFixa(int pLetras, double pPontos);
//! A cell of a row band in the cell font, smaller for a text column too narrow for its widest text.
TCelulaLivro celula(const char *pColuna, double pEsquerda, double pLargura, TFormatoCelula pFormato, QString pPadrao,
                    Qt::Alignment pAlinhamento, int pTamanho);

//! A column of a left page: its cell's place and its two heading lines.
struct TColunaEsq
{
    const char *Coluna;
    double Esquerda, Largura;
    const char *Titulo1, *Titulo2;
};
//! The two heading lines of each column, at y 60 and 70 of the header band.
void titulosColunas(TDesenhoBanda &d, std::span<const TColunaEsq> pColunas);

//! An amount column of a book's row struct L and its two heading lines.
template <class L>
struct TColunaValor
{
    const char *Nome;
    qint64 L::*Membro;
    const char *Titulo1;
    const char *Titulo2;
};

//! The code → text pairs of a lookup list of the combos (the first of a code wins).
void carregaTabela(TDMCombos *pCombos, const char *pLista, const char *pCampo, QHash<QString, QString> &pDestino);

//! Columns 0-3 of a document query that brings its participant (name, CNPJ, registration, state).
QString colunasParticipante();
//! The join that brings them for the documents "d" of a table of that prefix ("T370").
QString juncaoParticipante(const char *pPrefixo);

} // namespace livro

//! The taxpayer of a book's header, read once per generation.
struct TContribuinteLivro
{
    //! As stored.
    QString Nome, IE, Cnpj, Cpf;
    //! As printed: the masked registration, the CNPJ (or the CPF when there is no CNPJ) and its label.
    QString IEImpressa, Documento, RotuloDocumento;

    void carrega(TConsultasLivro &pConsultas, const FbValue &pMovimento);
    //! The header lines of a book: the tax label centred and a text on the right, in bold (y 3);
    //! the name (y 19); the registration and the document (y 33).
    void desenha(TDesenhoBanda &d, const QString &pImposto, const QString &pDireita,
                 const QString &pRotuloIE = QStringLiteral("INSCRIÇÃO ESTADUAL (DV):")) const;
};

//! What a book adds to the book base: its rows in the struct L, the taxpayer of its header and
//! the queries of its last generation.
template <class L>
class TParteLivro
{
public:
    TLinhasLivro<L> &linhas() const { return *m_linhas; }
    //! Queries of the last generation.
    int QuantidadeConsultas() const noexcept { return m_consultas; }
    const TContribuinteLivro &Contribuinte() const noexcept { return m_contribuinte; }

protected:
    using TLinhas = TLinhasLivro<L>;

    TParteLivro(TBaseLivro &pLivro, std::vector<typename TLinhas::TColuna> pColunas) : m_livro(pLivro)
    {
        auto linhas = std::make_unique<TLinhas>(std::move(pColunas));
        m_linhas = linhas.get();
        m_livro.defineLinhas(std::move(linhas));
    }
    ~TParteLivro() = default;
    TParteLivro(const TParteLivro &) = delete;
    TParteLivro &operator=(const TParteLivro &) = delete;

    const L &linhaNaPosicao(int pPosicao) const { return std::as_const(m_linhas->Linhas)[size_t(m_livro.Ordem()[size_t(pPosicao)])]; }

    //! A data row carrying the taxpayer, numbered after the last.
    L &novaLinha(qint32 &pSequencial)
    {
        L &e = m_linhas->Append();
        e.Tipo = tipo_linha::Dado;
        e.Sequencial = ++pSequencial;
        e.Nome_Contribuinte = m_contribuinte.Nome;
        e.CNPJ_MF = m_contribuinte.Documento;
        return e;
    }
    //! The month total under the rows appended so far, none without rows: the base sums the
    //! printed lines into it; the amount columns no row filled (pUsados) stay blank.
    void acrescentaTotalDoMes(qint32 &pSequencial, quint32 pUsados)
    {
        const int documentos = m_linhas->RecordCount();
        if (documentos == 0)
            return;
        L &t = novaLinha(pSequencial);
        t.Tipo = 2;
        t.SomaInicio = 0;
        t.SomaQuantidade = documentos;
        t.Preenchidos = pUsados;
    }

    TBaseLivro &m_livro;
    TLinhas *m_linhas = nullptr;
    TContribuinteLivro m_contribuinte;
    int m_consultas = 0;
};

//! A book over a book base (TBaseLivro, or the book window): the base's generation and payloads
//! go to the book's part P, which needs the open period (P::kSemPeriodo says so when missing).
template <class P, class TBase>
class TComLivro : public TBase
{
public:
    template <class... A>
    explicit TComLivro(A &&...pArgs) : TBase(std::forward<A>(pArgs)...), m_parte(*this)
    {
    }
    P &Parte() noexcept { return m_parte; }
    const P &Parte() const noexcept { return m_parte; }
    void Geracao(QString &Campo, QString &Valor, QString &Indice) override
    {
        if (!this->m_dm)
            throw ERelatorio(P::kSemPeriodo);
        m_parte.Geracao(*this->m_dm, this->m_combos, Campo, Valor, Indice);
    }
    void GeracaoCdgBarra() override { m_parte.GeracaoCdgBarra(); }

private:
    P m_parte;
};

} // namespace tavir
