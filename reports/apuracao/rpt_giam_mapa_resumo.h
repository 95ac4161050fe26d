#pragma once

#include "reports/apuracao/sub_relatorio_giam.h"

#include <QDate>
#include <QHash>

#include <vector>

// The monthly form's summary map (sheet 2/4): the period's entries and exits by operation class
// and by day, each with its number of entries and its book value, as the period's summary-map
// records give them.

namespace tavir {

//! One grid row.
struct TLinhaMapaResumoGiam
{
    int Sequencial = 0;
    int Tipo = 1;
    //! 1 by operation class, 2 by day.
    int IND_MRO = 0;
    //! 0 entries, 1 exits.
    int IND_OPER = 0;
    QString CLASSEOPERACAO;
    QDate DATA;
    double LANCAMENTO = 0;
    qint64 VALORCONTABIL = 0; // cents
};

class TrptGiamMapaResumo : public TSubRelatorioGiam
{
public:
    //! The entry and exit classes, in the grid's order.
    static const QStringList &ClassesEntrada();
    static const QStringList &ClassesSaida();

    TrptGiamMapaResumo(TDM &pDM, TExecucaoGiam &pExecucao);

    //! Builds the grid of the month and fills it and the cells; the value cells are divided when
    //! the run's flag is set at this moment (after the other sheets were prepared).
    void Geracao(int Qtde_DM, int Mes, int Ano);

    std::vector<TLinhaMapaResumoGiam> cdsRelGiamMapaResumoICMS;
    //! A cell's printed text by its label name ("qrlEntVLCompra", "qrlLancSai05"); empty for none.
    QString celula(const QString &pNome) const { return m_celulas.value(pNome); }
    //! The 232 label names in the sheet's reading order.
    static const QStringList &OrdemLeitura();

    //! The symbol text from the cells (and the footer's complement).
    void MontarComplementoRodape();

    void compoe(TRelatorioComposto &pComposto) override;
    void divideMil() override;

    TRelatorio qrpMapaResumo;

private:
    void preenche(int pMro, int pOper);
    void desenha(TDesenhoBanda &d) const;
    QHash<QString, QString> m_celulas;
};

} // namespace tavir
