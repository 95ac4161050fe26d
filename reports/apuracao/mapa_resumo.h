#pragma once

#include "reports/books/base_livro.h"
#include "reports/books/linhas_impressao.h"

#include <QDate>
#include <QString>
#include <QStringList>

// The ECF summary map: one line per Z reduction of the period's fiscal-coupon printers, a day
// total after each day's reductions and the month total, each line split over two facing pages
// (equipment, counters and gross sale on the left; net sale, bases and debits by rate on the right).

namespace tavir {

//! Row kinds of the ECF summary map besides the base's.
namespace tipo_mapa_resumo {
constexpr int Reducao = 1;
constexpr int TotalDia = 2;
constexpr int TotalMes = 4;
} // namespace tipo_mapa_resumo

struct TLinhaMapaResumo : TLinhaLivro
{
    QDate DATA_EMISSAO;
    QString SERIE_FABRICACAO, MODELO_DOC_FISCAL;
    qint32 NUM_SEQ_EQUIPAMENTO = 0, NUM_CONT_REDUCAO_Z = 0, NUM_CONT_INICIO_DIA = 0, NUM_CONT_FINAL_DIA = 0,
           NUM_CONT_REINICIO_OPERACAO = 0, OBSERVACAO = 0;
    //! Amounts in cents.
    qint64 VALOR_VENDA_BRUTA = 0, VALOR_TOTALIZADOR_GERAL = 0, GRANDE_TOTAL_INICIAL = 0, VENDA_LIQUIDA = 0,
           ICMS_DEBITADO = 0, SubstTributaria = 0, Isento = 0, NaoIncidencia = 0, Cancelamentos = 0, Acrescimos = 0,
           Descontos = 0, ISSQN = 0, BaseCalculo1 = 0, BaseCalculo2 = 0, BaseCalculo3 = 0, BaseCalculoOut = 0,
           DebICMSAliq1 = 0, DebICMSAliq2 = 0, DebICMSAliq3 = 0, DebICMSAliqOut = 0;
    //! The caption of a total line ("TOTAIS DO DIA dd/mm/yyyy", "TOTAIS DO MÊS mm/yyyy").
    QString LegendaTotal;
};

using TLinhasMapaResumo = TLinhasLivro<TLinhaMapaResumo>;

//! The ECF summary map over a book base (the headless book or its window): settings, rows,
//! columns and payloads.
class TMapaResumo
{
public:
    static const QString kIndice;
    static const QString kMarcador; // "999"

    //! Gives the book its settings, rows and cells.
    explicit TMapaResumo(TBaseLivro &pLivro, TDM *pDM);

    //! The rate texts ("17,00") of the three largest bases of the period total, largest first,
    //! then the marker when three were taken; "0,00" alone when the total has no partial values.
    const QStringList &Aliquotas() const noexcept { return m_aliquotas; }
    //! The rate headings of the base and debit columns ("17,00%", blank when no rate).
    const QString &qrlPercent(int pColuna) const { return m_percentuais[pColuna]; }
    //! "Simples Nacional" for the obligation 'I', "ICMS" otherwise.
    static QString DescricaoTipoImposto(QChar pObrigatoriedade);
    //! The column (1 to 3) of a rate text in the rate list, 0 for "DEMAIS %".
    static int colunaAliquota(const QStringList &pAliquotas, const QString &pAliquota);
    //! The rate list of the period total's partial values (rate in hundredths, base in cents).
    static QStringList listaAliquotas(const std::vector<std::pair<qint64, qint64>> &pParciais);
    //! A rate in hundredths as "00.00" with a decimal comma.
    static QString textoAliquota(qint64 pCentesimos);
    //! The ICMS debit of a base at a rate, cut to cents.
    static qint64 debito(qint64 pAliquotaCentesimos, qint64 pBaseCentavos);

    void Geracao(QString &Campo, QString &Valor, QString &Indice);
    void GeracaoCdgBarra();
    TLinhasMapaResumo &linhas() const { return *m_linhas; }

private:
    void defineCelulas();
    void titulosEsq(TDesenhoBanda &d) const;
    void titulosDir(TDesenhoBanda &d) const;

    TBaseLivro &m_livro;
    TDM *m_dm;
    TLinhasMapaResumo *m_linhas = nullptr;
    QStringList m_aliquotas;
    QString m_percentuais[3];
};

//! The ECF summary map without its window (for the preparation and the document).
class TLivroMapaResumo final : public TBaseLivro
{
public:
    TLivroMapaResumo(TDM *pDM, TDMCombos *pCombos) : TBaseLivro(pDM, pCombos), Mapa(*this, pDM) {}
    void Geracao(QString &Campo, QString &Valor, QString &Indice) override { Mapa.Geracao(Campo, Valor, Indice); }
    void GeracaoCdgBarra() override { Mapa.GeracaoCdgBarra(); }
    TMapaResumo Mapa;
};

} // namespace tavir
