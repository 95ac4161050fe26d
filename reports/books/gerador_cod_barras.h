#pragma once

#include "platform/format/date_time.h"

#include <QString>
#include <QStringList>

#include <functional>

// The PDF417 page payloads of the printed books: a fixed-width page header (book, sheet,
// transmission date, time and protocol) and the page's figures in fixed-width fields, filtered
// down to 0-9 and A-Z. Each writer walks a book's print rows through a row view of the fields it
// lists (the Campos… lists below, in that order) and appends one payload per page to the footer's
// payload list. Amounts are int64 cents.

namespace tavir {

class TRodapeRelatorio;
class TVisaoLinhas;

class TGeradorCodBarras
{
public:
    //! The page header of the payload being written (after a writer, the last one built).
    QString Rodape;

    // --- Formatters ---------------------------------------------------------------------------
    //! Left-aligned and blank-padded or cut to Posicoes; with SubstuirEspacosPorZero every blank,
    //! inner ones too, becomes "0" (123 in 9 zero-filled gives 123000000).
    static QString Fmt(const QString &Valor, int Posicoes, bool SubstuirEspacosPorZero);
    //! Right-aligned in Posicoes behind zeros, never cut; a minus stays behind the zeros (−5 in 3
    //! gives 0-5).
    static QString Fmt(qint64 Valor, int Posicoes);
    //! An amount in cents with Precisao decimals (halves away from zero below 2), right-aligned
    //! in Posicoes + 1 behind zeros, the decimal mark removed: 1234.50 in (10, 2) gives 0000123450;
    //! from 100,000,000.00 on the field is wider; a minus stays behind the zeros.
    static QString Fmt(qint64 ValorCentavos, int Posicoes, int Precisao);
    //! ddmmyyyy; the zero date gives 30121899.
    static QString Fmt(format::TDateTime Valor);
    //! mmdd; the zero date gives 1230.
    static QString FmtDataMesDia(format::TDateTime Valor);
    //! yyyymmdd; the zero date gives 18991230.
    static QString FmtData(format::TDateTime Valor);
    //! Hour and minute without leading zeros (09:05 gives 95, the zero time 00).
    static QString FmtHora(format::TDateTime Valor);
    //! The two-digit code of a state's two letters; "00" for anything not in the table.
    static QString FmtUFSiglaParaCod(const QString &SiglaEstado);
    //! Fourteen characters: fourteen nines for an exempt ("ISENTO") registration, else the
    //! value without letters, right-aligned behind zeros or cut to its first 14.
    static QString FmtInscEstadual(const QString &InscEstadual);
    //! Digits turned into the letters of "PQRTUVWXYZ", blank-padded or cut to 12.
    static QString FmtNumeroDocumentoLivSaidaParaAlfa(const QString &NumDocumento);
    //! A two-digit numeric document model as it stands, "00" for any other species text.
    static QString FmtEspecieAlfParaEspecieNum(const QString &Especie);
    //! The ECF summary map's document model: always empty.
    static QString FmtCampoModelo_Doc_FiscalRelObservParaCodNum(const QString &CodLivro);

    //! The page header: 00, book (6), sheet (5), transmission date yyyymmdd, hour and minute,
    //! 20 zeros, the protocol's three groups (8, 6, 4) and ProtOrvex (20), filtered. Modelo is
    //! ignored. DataTrans is read as "DD/MM/YYYY", HoraTrans as "HH:NN:SS"; a text that is not
    //! one, or a protocol whose groups are not digits, raises EConvertError.
    static QString GeraCodigoDeBarrasRodape(int Livro, int Folha, const QString &Modelo, const QString &DataTrans,
                                            const QString &HoraTrans, const QString &ProtTrans,
                                            const QString &ProtOrvex);

    //! True for a protocol the page header can read: blank, or groups of digits at characters
    //! 1-8, 10-15 and 17-20 (the last one at least one digit long).
    static bool ProtocoloLegivel(const QString &ProtTrans);

    // --- Writers: two facing pages (1 and 2, 3 and 4 …; the last row adds nothing to the left) --
    static const QStringList &CamposLivroEntrada();
    void GeraCodigoDeBarrasRelLivroEntrada(int LimiteLinhas, const TVisaoLinhas &cdsImpressao,
                                           TRodapeRelatorio &RodapeRelatorio);
    static const QStringList &CamposLivroSaida();
    void GeraCodigoDeBarrasRelLivroSaida(int LimiteLinhas, const TVisaoLinhas &cdsImpressao,
                                         TRodapeRelatorio &RodapeRelatorio);
    static const QStringList &CamposMapaResumo();
    void GeraCodigoDeBarrasRelMapaResumo(int LimiteLinhas, const TVisaoLinhas &cdsImpressao,
                                         TRodapeRelatorio &RodapeRelatorio);
    static const QStringList &CamposRegistroVeiculos();
    void GeraCodigoDeBarrasRelRegistroVeiculos(int LimiteLinhas, const TVisaoLinhas &cdsImpressao,
                                               TRodapeRelatorio &RodapeRelatorio);

    // --- Left pages only (1, 3, 5 …) ----------------------------------------------------------
    static const QStringList &CamposLivroObservacao();
    void GeraCodigoDeBarrasRelLivroObservacao(int LimiteLinhas, const TVisaoLinhas &cdsImpressao,
                                              TRodapeRelatorio &RodapeRelatorio);

    // --- Consecutive pages: the summary map of operations, part 1 from page 1, parts 2 to 6 from
    // TotalDePaginas + 1 ----------------------------------------------------------------------------
    static const QStringList &CamposMapaResumoOperacoes();
    void GeraCodigoDeBarrasRelMapaResumoOperacoes(int LimiteLinhas, const TVisaoLinhas &cdsImpressao,
                                                  TRodapeRelatorio &RodapeRelatorio);
    void GeraCodigoDeBarrasRelMapaResumoOperacoes_Saida(int LimiteLinhas, int TotalDePaginas,
                                                        const TVisaoLinhas &cdsImpressao,
                                                        TRodapeRelatorio &RodapeRelatorio);
    void GeraCodigoDeBarrasRelMapaResumoPorOperacao_Entrada(int LimiteLinhas, int TotalDePaginas,
                                                            const TVisaoLinhas &cdsImpressao,
                                                            TRodapeRelatorio &RodapeRelatorio);
    void GeraCodigoDeBarrasRelMapaResumoPorOperacao_Saida(int LimiteLinhas, int TotalDePaginas,
                                                          const TVisaoLinhas &cdsImpressao,
                                                          TRodapeRelatorio &RodapeRelatorio);
    void GeraCodigoDeBarrasRelMapaResumoDiarioPorOperacao_Entrada(int LimiteLinhas, int TotalDePaginas,
                                                                  const TVisaoLinhas &cdsImpressao,
                                                                  TRodapeRelatorio &RodapeRelatorio);
    void GeraCodigoDeBarrasRelMapaResumoDiarioPorOperacao_Saida(int LimiteLinhas, int TotalDePaginas,
                                                                const TVisaoLinhas &cdsImpressao,
                                                                TRodapeRelatorio &RodapeRelatorio);

    // --- Single payload, page 1. The apuração sheets read their rows in the order of the
    // sheet's "IxOrdem" index: three groups of eleven (nine CFOP rows, other codes, subtotal),
    // then three rows of totals that add nothing. LimiteLinhas is ignored. -------------------------
    static const QStringList &CamposRegEntAqui();
    void GeraCodigoDeBarrasRelRegEntAqui(int LimiteLinhas, const TVisaoLinhas &cdsImpressao,
                                         TRodapeRelatorio &RodapeRelatorio);
    static const QStringList &CamposRegSaiAqui();
    void GeraCodigoDeBarrasRelRegSaiAqui(int LimiteLinhas, const TVisaoLinhas &cdsImpressao,
                                         TRodapeRelatorio &RodapeRelatorio);
    static const QStringList &CamposIPIRegEntAqui();
    void GeraCodigoDeBarrasRelIPIRegEntAqui(int LimiteLinhas, const TVisaoLinhas &cdsImpressao,
                                            TRodapeRelatorio &RodapeRelatorio);
    static const QStringList &CamposIPIRegSaiAqui();
    void GeraCodigoDeBarrasRelIPIRegSaiAqui(int LimiteLinhas, const TVisaoLinhas &cdsImpressao,
                                            TRodapeRelatorio &RodapeRelatorio);

    // --- Single payload without a page header, from the first identification row --------------
    static const QStringList &CamposTermos();
    void GeraCodigoDeBarrasRelRegTermoAbertura(int LimiteLinhas, const TVisaoLinhas &cdsIdentificacao,
                                               const QString &NomeLivro, const QString &Modelo,
                                               TRodapeRelatorio &RodapeRelatorio);
    void GeraCodigoDeBarrasRelRegTermoEncerramento(int LimiteLinhas, const TVisaoLinhas &cdsIdentificacao,
                                                   const QString &NomeLivro, const QString &Modelo,
                                                   TRodapeRelatorio &RodapeRelatorio);
    void GeraCodigoDeBarrasRelTermoApresentacao(int LimiteLinhas, const TVisaoLinhas &cdsIdentificacao,
                                                TRodapeRelatorio &RodapeRelatorio);
    static const QStringList &CamposGiam();
    void GeraCodigoDeBarrasRelGiam(int LimiteLinhas, const TVisaoLinhas &cdsIdentificacao,
                                   TRodapeRelatorio &RodapeRelatorio);

private:
    //! Adds a row's fields to a page's first and second part.
    using TCamposLinha = std::function<void(int pLinha, QString &pParte1, QString &pParte2)>;
    void duasPaginas(int pLimite, const TVisaoLinhas &pLinhas, TRodapeRelatorio &pRodape, const TCamposLinha &pEsquerda,
                     const TCamposLinha &pDireita);
    void paginasEsquerdas(int pLimite, const TVisaoLinhas &pLinhas, TRodapeRelatorio &pRodape,
                          const TCamposLinha &pCampos);
    void paginasConsecutivas(int pLimite, int pPrimeira, const TVisaoLinhas &pLinhas, TRodapeRelatorio &pRodape,
                             const TCamposLinha &pCampos);
    void folhaApuracao(const TVisaoLinhas &pLinhas, int pValores, TRodapeRelatorio &pRodape);
    void termo(const TVisaoLinhas &pIdentificacao, const QString *pNomeLivro, const QString *pModelo,
               TRodapeRelatorio &pRodape);
    //! Builds the header of the sheet and appends the filtered payload.
    void gravaPagina(int pFolha, const QString &pParte1, const QString &pParte2, TRodapeRelatorio &pRodape,
                     bool pComCabecalho = true);
};

} // namespace tavir
