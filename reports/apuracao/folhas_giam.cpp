/*
 * Fills six report sheets around one shared run state, then settles whether amounts are divided by
 * a thousand and which notice is shown. That decision comes after the last Geracao because the
 * flags in m_execucao describe the whole run, not one sheet. compoe then hands the prepared sheets
 * to the composite report in a fixed order.
 */
#include "reports/apuracao/folhas_giam.h"

namespace tavir {

const QString TFolhasGiam::kLivroSemConteudo = QStringLiteral("Livro sem conteudo informado");
const QString TFolhasGiam::kGuiaSemConteudo = QStringLiteral("Guia sem conteudo informado");

TFolhasGiam::TFolhasGiam(TDM &pDM, std::function<QDate()> pRelogio) : m_dm(pDM), m_relogio(std::move(pRelogio)) {}

void TFolhasGiam::prepara(const QString &pTextoIdentificacao, int Qtde_Dias_Mes, int Mes, int Ano)
{
    // Reset before the sheets are built, otherwise a second prepara would start with the flags of
    // the previous run.
    m_execucao = TExecucaoGiam{};
    rptGiamCaldrim = std::make_unique<TrptGiamCaldrim>(m_dm, m_execucao, m_relogio);
    rptGiamCaldrim->Geracao();
    rptAquisicaoBens = std::make_unique<TrptAquisicaoBens>(m_dm, m_execucao);
    rptAquisicaoBens->Geracao();
    rptGiamCreditoAcumulado = std::make_unique<TrptGiamCreditoAcumulado>(m_dm, m_execucao);
    rptGiamCreditoAcumulado->Geracao();
    rptGiamCreditoAcumulado->AtribuirTextoCodigoDeBarras(pTextoIdentificacao);
    rptGiamMapaResumo = std::make_unique<TrptGiamMapaResumo>(m_dm, m_execucao);
    rptGiamQz = std::make_unique<TrptGiamQz>(m_dm, m_execucao);
    rptGiamQz->Geracao();
    rptGiamGia = std::make_unique<TrptGiamGia>(m_dm, m_execucao);
    rptGiamGia->Geracao();
    // Created before rptGiamQz but filled last, after the other five sheets have run their
    // Geracao.
    rptGiamMapaResumo->Geracao(Qtde_Dias_Mes, Mes, Ano);

    TSubRelatorioGiam *comAviso[] = {rptGiamCreditoAcumulado.get(), rptGiamMapaResumo.get(), rptGiamQz.get(), rptGiamGia.get()};
    m_valoresExprIdentificacao.clear();
    // Division takes precedence over the empty notices: this branch returns early and leaves the
    // identification notice blank.
    if (m_execucao.FlagDividirGIAM) {
        TSubRelatorioGiam *todas[] = {rptGiamCaldrim.get(), rptAquisicaoBens.get(), rptGiamCreditoAcumulado.get(),
                                      rptGiamMapaResumo.get(), rptGiamQz.get(), rptGiamGia.get()};
        for (TSubRelatorioGiam *f : todas)
            f->divideMil();
        for (TSubRelatorioGiam *f : comAviso)
            f->qrlValoresExpr = TSubRelatorioGiam::kValoresDivididos;
        return;
    }
    for (TSubRelatorioGiam *f : comAviso)
        f->qrlValoresExpr = m_execucao.FlagRelatorioVazio ? kGuiaSemConteudo : QString();
    if (m_execucao.FlagRelatorioVazio)
        m_valoresExprIdentificacao = kLivroSemConteudo;
}

void TFolhasGiam::compoe(TRelatorioComposto &pComposto)
{
    TSubRelatorioGiam *ordem[] = {rptGiamCaldrim.get(), rptAquisicaoBens.get(), rptGiamCreditoAcumulado.get(),
                                  rptGiamMapaResumo.get(), rptGiamQz.get(), rptGiamGia.get()};
    // The pointers are null until prepara has run, so an earlier call adds nothing.
    for (TSubRelatorioGiam *f : ordem)
        if (f)
            f->compoe(pComposto);
}

} // namespace tavir
