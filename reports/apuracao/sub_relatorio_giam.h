#pragma once

#include "reports/books/rodape_relatorio.h"
#include "reports/engine/relatorio.h"

#include <QString>
#include <QStringList>

#include <memory>

// What the monthly form's sheets share: the run's flags, the value check that asks for the
// thousand mode, the sheet footer with its symbol, the identification caption and the header box.
// Each sheet declares its print rows and their formats in code.

namespace tavir {

class TDM;

//! The faces and alignments of the monthly form's sheets.
namespace giam {
inline const TFonte kTexto{TFace::Fixa, 8, false};
inline const TFonte kNegrito{TFace::Fixa, 8, true};
inline const TFonte kAviso{TFace::Fixa, 7, true};
inline constexpr TEstiloTexto kUmaLinha{false, true, 0};
inline constexpr Qt::Alignment kEsquerda = Qt::AlignLeft | Qt::AlignVCenter;
inline constexpr Qt::Alignment kDireita = Qt::AlignRight | Qt::AlignVCenter;
} // namespace giam

//! The flags of one composition of the monthly form, shared by its sheets.
struct TExecucaoGiam
{
    //! A money value of some sheet is above 99,999,999.99: money prints divided by a thousand.
    bool FlagDividirGIAM = false;
    //! No sheet found data in its sources.
    bool FlagRelatorioVazio = true;
};

//! The taxpayer's name, CNPJ ("99.999.999/9999-99") and state registration ("9999999-99") of the
//! open period's identification row; empty texts when there is none.
void PegaDadosIdentificacao(TDM &pDM, QString &Nome, QString &CNPJ, QString &IE);

class TSubRelatorioGiam
{
public:
    //! The largest amount printed without the thousand mode, in cents.
    static constexpr qint64 kLimiteCentavos = 9'999'999'999;
    static const QString kValoresDivididos; // "Valores divididos por mil"

    //! Sets the footer up for the open period (obligation "E"); pFolha is the sheet's label ("2/4").
    TSubRelatorioGiam(TDM &pDM, TExecucaoGiam &pExecucao, QString pFolha);
    virtual ~TSubRelatorioGiam();
    TSubRelatorioGiam(const TSubRelatorioGiam &) = delete;
    TSubRelatorioGiam &operator=(const TSubRelatorioGiam &) = delete;

    //! The amount cut to cents; above 99,999,999.99 it raises the run's FlagDividirGIAM.
    qint64 VerificaFloat(long double pValor);
    qint64 VerificaCentavos(qint64 pCentavos);

    //! "name (25) - CNPJ:cnpj - IE:ie".
    static QString textoIdentificacao(const QString &pNome, const QString &pCNPJ, const QString &pIE);
    //! An amount as plain decimal text: no grouping, no trailing zeros ("0", "1500", "12,5").
    static QString textoValor(qint64 pCentavos);
    //! An amount through "###,###,##0.00".
    static QString formataValor(qint64 pCentavos);

    //! The caption under the header's state lines (set when the sheet is laid out).
    QString qrlIdContrib;
    //! The notice over the sheet footer; the composition sets or clears it.
    QString qrlValoresExpr;

    TRodapeRelatorio &RodapeRelatorio() const { return *m_rodape; }
    //! The sheet's symbol text before its alphanumeric filter.
    const QString &TextoParaCodigoBarras() const noexcept { return m_textoCodigoBarras; }
    const QString &Folha() const noexcept { return m_folha; }
    //! The source rows the sheet dropped or replaced, as written to the log.
    const QStringList &Descartes() const noexcept { return m_descartes; }

    //! Lays the sheet's reports into the composite, in print order.
    virtual void compoe(TRelatorioComposto &pComposto) = 0;
    //! Divides every money value of the sheet's print rows by a thousand (cut to cents).
    virtual void divideMil() = 0;

protected:
    //! The open period's number.
    int movimento() const;
    //! Sets the caption from the identification service.
    void defineIdentificacao();
    //! Writes the sheet's page payload from the identification row (page 1).
    void GeracaoCdgBarra();
    //! Hands the symbol text to the footer (filtered).
    void defineComplemento(const QString &pTexto);
    //! The symbol of the sheet's page (the footer's text of page 1).
    void atribuiSimbolo(TRelatorio &pRelatorio) const;
    //! A source row dropped or replaced, with its key.
    void registraDescarte(const QString &pTexto);

    //! The framed header: picture place, the state's lines, the caption and the footer's five lines.
    void desenhaCabecalho(TDesenhoBanda &d, double y, double pAltura) const;
    //! The sheet footer at y (height kAlturaRodape): notice, exercise, period, book, sheet, symbol.
    void desenhaRodape(TDesenhoBanda &d, double y) const;
    static constexpr double kAlturaRodape = 30;
    static constexpr double kLarguraSimbolo = 100, kAlturaSimbolo = 16;

    TDM &m_dm;
    TExecucaoGiam &m_execucao;

private:
    std::unique_ptr<TRodapeRelatorio> m_rodape;
    QString m_folha;
    QString m_textoCodigoBarras;
    QStringList m_descartes;
};

} // namespace tavir
