#pragma once

#include "reports/books/linhas_impressao.h"
#include "reports/books/rodape_relatorio.h"
#include "reports/engine/relatorio.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

// What every legal book shares, without its window: print rows in memory, filled by the book and
// completed here (filler rows to a full last page, one closing row), the thousand mode, the print
// order, the page payloads, the page rule (a fixed number of rows a page, optionally on two
// facing pages), the footer with the sheet numbers and the page's symbol, and the composition
// opening term + book + closing term.

namespace tavir {

class TDM;
class TDMCombos;
class TrptAberturaLivroFiscal;
class TrptEncerramentoLivroFiscal;

//! How a cell prints its column.
enum class TFormatoCelula : quint8 {
    //! As stored (through the registration and special-field masks where they apply).
    Texto,
    //! An amount through a picture of formatFloat (Padrao; empty: "###,###,##0.00").
    Valor,
    //! An integer in decimal, or through a picture (Padrao).
    Inteiro,
    //! A date through a Qt date format (Padrao; empty: "dd/MM/yyyy").
    Data,
    //! A text through an edit mask (Padrao).
    Mascara
};

//! One printed cell of a detail band: a column of the print rows in a box of the band.
struct TCelulaLivro
{
    QString Coluna;
    //! Pixels from the band's left, and the box's width.
    double Esquerda = 0;
    double Largura = 0;
    //! Pixels from the band's top, and the box's height (0: the band's).
    double Topo = 0;
    double Altura = 0;
    TFormatoCelula Formato = TFormatoCelula::Texto;
    QString Padrao;
    Qt::Alignment Alinhamento = Qt::AlignLeft | Qt::AlignVCenter;
    //! Characters of the widest text of a text column (the fit of the column is checked with it).
    int Tamanho = 0;
    //! Empties the cell on a filler row.
    bool LimpaEmBranco = true;
    //! Empties the cell when it prints "0,00" or "0", and an integer cell holding 0.
    bool LimpaZerado = false;
    TFonte Fonte{TFace::Fixa, 8, false};
    //! One line, cut at the box, unless the book wraps the cell.
    TEstiloTexto Estilo{false, true, 0};
    //! What the book makes of the cell's text at a print position (after the rules above), or none.
    std::function<QString(int pPosicao, const QString &pTexto)> Ajuste;
};

//! A book with nothing to print: the window shows the message and closes.
class ESemDadosLivro : public ERelatorio
{
public:
    using ERelatorio::ERelatorio;
};

//! The footer band of a book's page (83 pixels): the values notice, exercise, period, book and
//! sheet, the page's symbol (none without payload), the digest, the no-fiscal-value notice when
//! the period's footer asks for it and the five authentication lines.
//! The box of the footer's no-fiscal-value notice (pixels of the band) and its face: the notice's
//! three lines fit it whole, centred where the notice has always been printed.
inline constexpr double kAvisoSemValorEsquerda = 353, kAvisoSemValorTopo = 24, kAvisoSemValorLargura = 330,
                        kAvisoSemValorAltura = 40;
inline const TFonte kFonteAvisoSemValor{TFace::Fixa, 8, true};

//! The symbol's box in the footer of a book's page (pixels of the band): from the sheet fields to
//! the authentication lines, which need the footer's right 250 pixels whole.
inline constexpr double kSimboloRodapeEsquerda = 187, kSimboloRodapeTopo = 7, kSimboloRodapeLargura = 497, kSimboloRodapeAltura = 62;
//! The top of the digest line under the symbol: two pixels of quiet zone below its box.
inline constexpr double kTopoResumoRodape = kSimboloRodapeTopo + kSimboloRodapeAltura + 2;

void desenhaRodapeLivro(TDesenhoBanda &d, const TRodapeRelatorio &pRodape, const QString &pAviso, const QString &pRotuloLivro,
                        const QString &pFolha);

//! The amount picture a book's cell takes when its format is not given.
inline const QString kFormatoValorLivro = QStringLiteral("###,###,##0.00");

//! The base of every legal book (the window adds the navigation and the preview).
class TBaseLivro
{
public:
    static const QString kValoresDivididos;   // "Valores divididos por mil"
    static const QString kSemConteudo;        // " sem conteudo informado"
    static const QString kInventario;         // "\RelLivroInventario.cds"
    //! The registration mask of a row whose UF is "DV".
    static const QString kMascaraInscricaoDV; // "9999999-99;0;"
    //! The widest amount printed as it is: 99,999,999.99 either way.
    static constexpr qint64 kLimiteCentavos = 9999999999;

    //! Over the main data module (the footer, the terms) and the lookups (the terms' names);
    //! either may be null, which leaves the footer without a period and the terms out.
    TBaseLivro(TDM *pDM, TDMCombos *pCombos);
    virtual ~TBaseLivro();
    TBaseLivro(const TBaseLivro &) = delete;
    TBaseLivro &operator=(const TBaseLivro &) = delete;

    // --- Settings a book gives in its creation (or in Geracao) -----------------------------------
    //! The book's print-row name ("\RelLivroEntrada.cds"); the inventory's gets no filler or closing row.
    QString NomeCDS;
    int LinhasPorPagina = 29;
    bool LivroMultiPaginas = true;
    bool CompletaUltimaPagina = true;
    QString NomeLivro, ModeloLivro, TipoRelatorio;
    //! The obligation whose generation the footer reads; empty: the open period's.
    QString Obrigatoriedade;
    bool TemAbertura = false;
    //! The book label of the page footers and of the terms, and the terms' titles (empty: the
    //! terms' own).
    QString RotuloLivro = QStringLiteral("LIVRO:"), RotuloLivroTermo = QStringLiteral("LIVRO    :");
    QString TituloTermoAbertura, TituloTermoEncerramento;
    //! The columns whose mask follows the row's value (ResgataMascara).
    QStringList CamposEspeciais;
    //! Sheets of the parts a book composes between its pages and the closing term (a list
    //! printed after the book); they count in the sheet labels of the book and the terms.
    int FolhasAnexas = 0;

    // --- What the book's bands print -------------------------------------------------------------
    //! Heights of the header band and of a row, in pixels.
    double AlturaCabecalho = 84, AlturaDetalhe = 17;
    QString TituloEsq = QStringLiteral("LIVRO REGISTRO"), TituloDir = QStringLiteral("LIVRO REGISTRO");
    //! The taxpayer lines of the header bands (y 19 to 47) in place of the common ones, or none.
    std::function<void(TDesenhoBanda &, bool pDireito)> CabecalhoContribuinte;
    //! Column headings in the header bands, below the taxpayer lines (from y 62).
    std::function<void(TDesenhoBanda &)> TitulosCamposEsq, TitulosCamposDir;
    //! The cells of the left and right halves of a row (kinds 1 and 9) and of a total row.
    std::vector<TCelulaLivro> CelulasEsq, CelulasDir, CelulasEsqTotal, CelulasDirTotal;

    // --- What a book supplies --------------------------------------------------------------------
    //! Appends the book's rows (kind 1 and totals, Sequencial from 1, amounts through
    //! VerificaFloat); answers the column and text every filler and the closing row carry (empty
    //! Campo: none; a date column reads the text as dd/mm/yyyy) and the print order's columns (empty: the order of appending).
    virtual void Geracao(QString &Campo, QString &Valor, QString &Indice) = 0;
    //! Writes one payload per page of rows, in page order (left then right), into the footer's
    //! list through the book's writer, reading the rows in print order (visao). Called only for a
    //! period generated or transmitted.
    virtual void GeracaoCdgBarra() = 0;
    virtual void DefineTitulosCampos() {}
    //! The mask of a special column on a row: empty text, none; a name holding "CNPJ" takes the
    //! CNPJ mask at 14 characters and the CPF mask at 11, none otherwise; "INSC" takes
    //! "99.9.999.9999999-9;0; " at 14 characters beginning with "18", none otherwise; any other
    //! keeps pMascara.
    virtual void ResgataMascara(int pLinha, int pColuna, QString &pMascara) const;

    // --- Rows ------------------------------------------------------------------------------------
    //! The book's rows; the book creates them (with its column table) before the preparation.
    void defineLinhas(std::unique_ptr<TLinhasImpressao> pLinhas) { m_linhas = std::move(pLinhas); }
    TLinhasImpressao &cdsImpressao() const;
    //! The print order (positions), valid after the preparation.
    const std::vector<qint32> &Ordem() const noexcept { return m_ordem; }
    //! The rows in print order through a writer's field list.
    TVisaoImpressao visao(const QStringList &pCampos) const { return TVisaoImpressao(cdsImpressao(), m_ordem, pCampos); }

    //! The amount cut to cents; beyond 99,999,999.99 either way (once cut) it switches the thousand
    //! mode on.
    qint64 VerificaFloat(long double pValor);
    //! The same for an amount already in cents.
    qint64 VerificaCentavos(qint64 pCentavos);

    // --- Preparation -----------------------------------------------------------------------------
    //! Status of the preparation: step, status line, rows done and expected (0: unknown). Called
    //! at the start of each step and at most ten times a second within one.
    std::function<void(const QString &pEtapa, const QString &pStatus, int pFeitas, int pTotal)> OnAndamento;
    //! Asked with every status; true stops the preparation with ERelatorioCancelado.
    std::function<bool()> Cancelado;
    //! Rows, footer, notice, terms, thousand mode, totals, fillers, closing row, page count,
    //! order, payloads. Raises ERelatorio without NomeCDS, EAbort when the footer refused the
    //! period (it said why), ERelatorioCancelado when stopped, and what the book raises.
    void Prepara();
    bool Preparado() const noexcept { return m_preparado; }

    // --- State after the preparation -------------------------------------------------------------
    bool FlagDividir = false;
    bool RelatorioSemDados = false;
    int TotalPaginasLivro = 1;
    bool flgAjustaMascara() const noexcept { return !m_especiais.empty(); }
    int TotalPaginas() const noexcept { return m_totalPaginas; }
    bool MultiPaginas() const noexcept { return m_multiPaginas; }
    TRodapeRelatorio &RodapedoRelatorio() const;
    bool TemRodape() const noexcept { return bool(m_rodape); }
    //! The notice of the pages and terms (qrlValoresExpr).
    const QString &AvisoValores() const noexcept { return m_aviso; }
    //! What the preparation tells the user before the first page (empty: nothing); the book
    //! fills it in Geracao.
    QStringList AvisosPreparacao;
    TrptAberturaLivroFiscal *rptAberturaLivroFiscal() const noexcept { return m_abertura.get(); }
    TrptEncerramentoLivroFiscal *rptEncerramentoLivroFiscal() const noexcept { return m_encerramento.get(); }

    // --- The book's report -----------------------------------------------------------------------
    //! Lays the book's bands and rows into the report (A4 landscape, pixels, the page rule). A
    //! book of fixed sheets lays out its own.
    virtual void montaRelatorio(TRelatorio &pRelatorio);
    //! Opening term, the book (left margin 20 mm), closing term, with their sheet labels. A book
    //! of fixed sheets composes its own.
    virtual void compoe(TRelatorioComposto &pComposto, TRelatorio &pLivro);

    //! What a cell prints for the row at that print position.
    QString textoCelula(int pPosicao, const TCelulaLivro &pCelula) const;
    //! The widest text a cell can print (for the fit of its column).
    QString textoMaisLargo(const TCelulaLivro &pCelula) const;
    //! The mask of a state-registration column (named IE or INSC_ESTADUAL) on a row: none for an
    //! exempt or empty registration, "9999999-99;0;" when the row's UF column is "DV", none otherwise.
    QString MascaraInscricao(int pLinha, int pColuna) const;
    //! The sheet label of a page of the book (its number within the book, from 1): the opening
    //! term is sheet 1 and the closing term the last one.
    QString rotuloFolha(int pPaginaLivro) const;

protected:
    //! Status within a step (at most ten times a second) and the cancel check.
    void informa(const QString &pEtapa, const QString &pStatus, int pFeitas, int pTotal, bool pSempre = false);

    TDM *m_dm;
    TDMCombos *m_combos;

private:
    void divideMil();
    void calculaTotais();
    void completaPagina(const QString &pCampo, const QString &pValor);
    void acrescentaEncerramento(const QString &pCampo, const QString &pValor);
    void criaTermos();
    void desenhaCabecalho(TDesenhoBanda &d, bool pDireito) const;
    void desenhaDetalhe(TDesenhoBanda &d, int pPosicao) const;
    void desenhaRodape(TDesenhoBanda &d) const;
    int paginaLivro(const TDesenhoBanda &d) const;
    bool inventario() const;

    std::unique_ptr<TLinhasImpressao> m_linhas;
    std::vector<qint32> m_ordem;
    //! The row whose taxpayer the headers show, or -1.
    int m_linhaCabecalho = -1;
    std::vector<int> m_especiais;
    std::unique_ptr<TRodapeRelatorio> m_rodape;
    std::unique_ptr<TrptAberturaLivroFiscal> m_abertura;
    std::unique_ptr<TrptEncerramentoLivroFiscal> m_encerramento;
    QString m_aviso;
    int m_totalPaginas = 0;
    bool m_multiPaginas = false;
    bool m_preparado = false;
    QElapsedTimer m_relogio;
};

} // namespace tavir
