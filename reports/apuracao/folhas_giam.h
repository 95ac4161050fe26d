#pragma once

#include "reports/apuracao/rpt_giam_blocos.h"
#include "reports/apuracao/rpt_giam_gia.h"
#include "reports/apuracao/rpt_giam_mapa_resumo.h"
#include "reports/apuracao/rpt_giam_qz.h"

#include <memory>

// The six sheets that follow the monthly form's identification sheet, prepared together once:
// the run's flags start afresh, each sheet fills itself, and when one value is too wide every
// money value of every sheet is divided by a thousand.

namespace tavir {

class TFolhasGiam
{
public:
    static const QString kLivroSemConteudo; // "Livro sem conteudo informado"
    static const QString kGuiaSemConteudo;  // "Guia sem conteudo informado"

    //! pRelogio dates the incentive block's decrees (today when empty).
    explicit TFolhasGiam(TDM &pDM, std::function<QDate()> pRelogio = {});

    //! Prepares the six sheets from the period; pTextoIdentificacao is the identification
    //! sheet's symbol text, carried by the first sheet's footer.
    void prepara(const QString &pTextoIdentificacao, int Qtde_Dias_Mes, int Mes, int Ano);

    //! The notice of the identification sheet after prepara.
    const QString &ValoresExprIdentificacao() const noexcept { return m_valoresExprIdentificacao; }
    const TExecucaoGiam &Execucao() const noexcept { return m_execucao; }

    //! The six sheets' reports, in print order, after the identification sheet's.
    void compoe(TRelatorioComposto &pComposto);

    std::unique_ptr<TrptGiamCaldrim> rptGiamCaldrim;
    std::unique_ptr<TrptAquisicaoBens> rptAquisicaoBens;
    std::unique_ptr<TrptGiamCreditoAcumulado> rptGiamCreditoAcumulado;
    std::unique_ptr<TrptGiamMapaResumo> rptGiamMapaResumo;
    std::unique_ptr<TrptGiamQz> rptGiamQz;
    std::unique_ptr<TrptGiamGia> rptGiamGia;

private:
    TDM &m_dm;
    std::function<QDate()> m_relogio;
    TExecucaoGiam m_execucao;
    QString m_valoresExprIdentificacao;
};

} // namespace tavir
