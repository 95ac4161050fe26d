#pragma once

#include "reports/books/linhas_impressao.h"
#include "reports/books/rodape_relatorio.h"
#include "reports/engine/relatorio.h"

#include <QDate>
#include <QHash>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <vector>

// The summary map of operations: six parts (daily, by operation and daily by operation; entries,
// then exits) of the period's summary-map lines in one eleven-column grid, between an opening
// and a closing term, with one sheet numbering and one run of page payloads across the parts.

namespace tavir {

class TDM;
class TDMCombos;
class TrptAberturaLivroFiscal;
class TrptEncerramentoLivroFiscal;
class TMapaResumoOperacoes;

//! Row kinds of a part.
namespace tipo_mapa_operacoes {
constexpr int Dado = 1;
constexpr int Total = 2;
constexpr int Complementar = 9;
} // namespace tipo_mapa_operacoes

struct TLinhaMapaResumoOperacoes : TLinhaLivro
{
    QDate DT_DOC;
    qint32 QTD_LCTO = 0;
    //! Cents.
    qint64 VL_CONT = 0, VL_OP_ISS = 0, VL_BC_ICMS = 0, VL_ICMS = 0, VL_ST_FNT = 0, VL_ST_ENT = 0, VL_ST_UF = 0, VL_ST_OE = 0,
           VL_AT = 0, VL_IPI = 0;
    QString OPER_FISCAL;
};

using TLinhasMapaResumoOperacoes = TLinhasLivro<TLinhaMapaResumoOperacoes>;

//! What sets a part apart.
struct TMembroMapaResumoOperacoes
{
    //! Kinds of summary (the summary line's indicator).
    enum TResumo { DiarioPorOperacao = 0, PorOperacao = 1, Diario = 2 };
    int Parte;
    const char16_t *Classe;
    const char16_t *SubTitulo;
    TResumo Resumo;
    //! 0 entries and acquisitions, 1 exits and rendered services.
    int Operacao;
    const char16_t *NomeCds;

    bool ComOperacao() const noexcept { return Resumo != Diario; }
    bool ComData() const noexcept { return Resumo != PorOperacao; }
    bool Saida() const noexcept { return Operacao == 1; }
};

//! The six parts, in print order.
extern const std::array<TMembroMapaResumoOperacoes, 6> kPartesMapaResumoOperacoes;

//! The column limits of the grid, in units of the 972-unit band (eleven columns, twelve limits).
extern const std::array<int, 12> kLimitesMapaResumoOperacoes;

//! One part: its rows, its footer, its payloads and its report.
class TParteMapaResumoOperacoes
{
public:
    static constexpr int LimiteLinhas = 28;

    TParteMapaResumoOperacoes(TMapaResumoOperacoes &pDocumento, const TMembroMapaResumoOperacoes &pMembro);
    ~TParteMapaResumoOperacoes();

    const TMembroMapaResumoOperacoes &Membro;
    TLinhasMapaResumoOperacoes cdsImpressao;
    //! The payload pages of the parts before this one.
    int Deslocamento = 0;
    TRodapeRelatorio &RodapeRelatorio() const { return *m_rodape; }
    TRelatorio qrpRelatorio;
    //! Part 1's first sheet: its header is 115 units high, the 85-unit header's contents 30
    //! units lower. Its 28 rows and its footer keep the sheet, so the footer of that sheet ends 30
    //! units into the bottom margin; qrpRelatorio then prints the rows after the first sheet.
    TRelatorio qrpPrimeiraFolha;
    //! Height of the header band on part 1's first sheet, and how far its contents move down.
    static constexpr int AlturaCabecalhoPrimeiraFolha = 115;
    static constexpr int DeslocamentoPrimeiraFolha = 30;
    static constexpr int AlturaCabecalho = 85;
    //! Whether this part opens with the taller header (part 1).
    bool ComPrimeiraFolha() const noexcept { return Membro.Parte == 1; }
    //! The reports that print the part, in order.
    std::vector<TRelatorio *> Relatorios();

    //! Rows (data, totals, fillers to a multiple of 28), footer and payloads.
    void Prepara();
    //! Divides the amounts by a thousand; the totals row becomes the sum of the divided lines.
    void divideMil();
    //! Sheets of rows.
    int Folhas() const noexcept { return cdsImpressao.RecordCount() / LimiteLinhas; }
    //! What a cell prints (column 1 to 11) for a row.
    QString textoCelula(int pLinha, int pColuna) const;
    //! The two heading rows of a column (1 to 11); upper empty where the column has none.
    std::pair<QString, QString> titulo(int pColuna) const;
    //! Lays the report out (A4 landscape, 28 rows a sheet).
    void montaRelatorio();

private:
    void CarregarDadosImpressao();
    void GerarCodigoBarras();
    void desenhaCabecalho(TDesenhoBanda &d, double pDesce) const;
    void desenhaDetalhe(TDesenhoBanda &d, int pLinha) const;
    void desenhaRodape(TDesenhoBanda &d) const;

    TMapaResumoOperacoes &m_doc;
    std::unique_ptr<TRodapeRelatorio> m_rodape;
    QHash<QString, QString> m_operacoes;
};

//! The document: the six parts prepared in one pass, the thousand mode, the terms and the
//! composition.
class TMapaResumoOperacoes
{
public:
    static const QString kValoresDivididos; // "Valores divididos por mil"
    static const QString kSemConteudo;      // "Mapa sem conteudo informado"
    static const QString kNomeLivro;        // "MAPA-RESUMO DE OPERAÇÕES(MRO)"
    //! The highest amount printed as it is, in cents.
    static constexpr qint64 kLimiteCentavos = 9999999999;

    TMapaResumoOperacoes(TDM *pDM, TDMCombos *pCombos);
    ~TMapaResumoOperacoes();
    TMapaResumoOperacoes(const TMapaResumoOperacoes &) = delete;
    TMapaResumoOperacoes &operator=(const TMapaResumoOperacoes &) = delete;

    //! Step and status of the preparation (rows done and expected).
    std::function<void(const QString &pEtapa, const QString &pStatus, int pFeitas, int pTotal)> OnAndamento;
    //! Asked after every row; true stops the preparation with ERelatorioCancelado.
    std::function<bool()> Cancelado;

    //! The six parts, the division and the terms. Raises ERelatorioCancelado when stopped, EAbort
    //! when the footer refused the period, and the database's errors.
    void Prepara();
    bool Preparado() const noexcept { return m_preparado; }

    //! Opening term, the six parts, closing term.
    void compoe(TRelatorioComposto &pComposto);

    //! The amount checked: above the limit it switches the thousand mode on.
    qint64 VerificaFloat(qint64 pCentavos);
    //! "Simples Nacional" for the obligation 'I', "ICMS/IPI" otherwise.
    static QString DescricaoTipoImposto(QChar pObrigatoriedade);

    // --- State of the document -------------------------------------------------------------------
    int RelTotPag = 0;
    bool FlagDividirRel = false;
    bool FlagRelatorioVazio = true;
    //! The notice of the footers and terms.
    QString AvisoValores() const;
    //! The sheet total N: two terms and every part's sheets.
    int TotalFolhas() const noexcept { return RelTotPag + 2; }

    TParteMapaResumoOperacoes &Parte(int pParte) const { return *m_partes[size_t(pParte - 1)]; }
    TrptAberturaLivroFiscal *rptAberturaLivroFiscal() const noexcept { return m_abertura.get(); }
    TrptEncerramentoLivroFiscal *rptEncerramentoLivroFiscal() const noexcept { return m_encerramento.get(); }

    // --- What the parts read ---------------------------------------------------------------------
    TDM *dm() const noexcept { return m_dm; }
    TDMCombos *combos() const noexcept { return m_combos; }
    const QString &Imposto() const noexcept { return m_imposto; }
    QString NOME_EMPR, IE, RotuloDocumento = QStringLiteral("CNPJ: "), Documento;
    void informa(const QString &pEtapa, const QString &pStatus, int pFeitas, int pTotal);

private:
    void identificacao();

    TDM *m_dm;
    TDMCombos *m_combos;
    std::array<std::unique_ptr<TParteMapaResumoOperacoes>, 6> m_partes;
    std::unique_ptr<TrptAberturaLivroFiscal> m_abertura;
    std::unique_ptr<TrptEncerramentoLivroFiscal> m_encerramento;
    QString m_imposto;
    bool m_preparado = false;
};

} // namespace tavir
