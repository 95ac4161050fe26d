/*
 * Keeps, for each of three data modules, a table of pointers to the module's datasets, laid out in
 * the order of one fixed list of names. A create function passes the constructor a finder for its
 * module type; after that, lookups and closing work on the stored pointers alone. The
 * obtemInstancia functions build a registry lazily from a global module pointer and then hand out
 * the same object. The free functions at the end are separate helpers for day counts, decimal text
 * and the program's folder.
 */
#include "database/datamodules/uv_datasets.h"

#include "database/datamodules/dm.h"
#include "database/datamodules/dm_consulta.h"
#include "database/datamodules/dm_manutencao.h"
#include "platform/errors/errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cmath>
#include <memory>

namespace tavir {

namespace {

// The position of a name here is also the position of its pointer in m_dataSets. Each entry must
// begin with "cds", because DataSet drops exactly three characters before comparing.
const char *const kNomes[] = {
    "cdsArquivoAssociado", "cdsRegistroArquivoAssociado", "cdsIdentificacaoSignatario", "cdsIdentificacao",
    "cdsInscricoesSubstitutas", "cdsOutraInscricao", "cdsEscrituracaoCentralizada", "cdsBeneficioFiscal",
    "cdsContabilista", "cdsEmitenteAvulso", "cdsParticipante", "cdsParticipanteRelacionado", "cdsProduto",
    "cdsProdutoComponente", "cdsProdutoAnterior", "cdsObservacao", "cdsObservacaoNorma",
    "cdsObservacaoDocArrecadacao", "cdsObservacaoCupomFiscal", "cdsObservacaoDocFiscal", "cdsNaturezaOperacao",
    "cdsQVA", "cdsQVAAjusteValorCFOP", "cdsQVADetalhamentoMunicipio", "cdsQVAValorAdicionado", "cdsQAB",
    "cdsQABAquisicaoBem", "cdsQCC", "cdsQCCCreditoAcumulado", "cdsQCCCreditoAcumuladoPer",
    "cdsQCCCreditoAcumuladoUtiliz", "cdsQCCCreditoAcumuladoCompDb", "cdsQAF", "cdsQAFLanc", "cdsQAFLancValorParcial",
    "cdsQAFLancItem", "cdsQAFApuracao", "cdsQAFApuracaoSaldo", "cdsQAFSubApuracaoBeneficio", "cdsQAFBeneficioFiscal",
    "cdsQAFAjusteBeneficio", "cdsQAFItemIncentivado", "cdsQAFApuracaoConsolidaCFOP", "cdsQAFApuracaoTotalEntSaida",
    "cdsQAFApuracaoAjuste", "cdsQAFApuracaoCaldrimIndCP", "cdsQAFApuracaoCaldrimImpDECP",
    "cdsQAFApuracaoCaldrimImpFA", "cdsQAFApuracaoCaldrimCD", "cdsQVC", "cdsQVCValor", "cdsDocNFS",
    "cdsDocNFSNotaConjugada", "cdsDocNFSTransporte", "cdsDocNFSTransporteColetaEnt", "cdsDocNFSFatura",
    "cdsDocNFSFaturaParcela", "cdsDocNFSItem", "cdsDocNFSS", "cdsDocNFSSItem", "cdsDocCFS", "cdsDocCFSItem",
    "cdsLancNFS", "cdsLancNFSValorParcial", "cdsLancNFSS", "cdsLancNFSSValorParcial", "cdsLancCFSReducaoZ",
    "cdsLancCFSReducaoZValorParc", "cdsLancMRS", "cdsLancMRSValorParcial", "cdsLancSIB", "cdsISSPeriodoApuracao",
    "cdsISSLancamentoDiario", "cdsISSTotalAquisicoes", "cdsISSDeducao", "cdsISSCompensacao", "cdsISSSaldoApurado",
    "cdsISSObrigacaoRecFilial", "cdsISSObrigacaoRecolher", "cdsISSRegistroContrato", "cdsDocNF", "cdsDocNFFatura",
    "cdsDocNFFaturaParcela", "cdsDocNFNotaConjugada", "cdsDocNFItem", "cdsDocNFItemMedicamento",
    "cdsDocNFItemArmaFogo", "cdsDocNFItemVeiculoNovo", "cdsDocNFTransporte", "cdsDocNFTransporteVeiculo",
    "cdsDocNFTransporteColetaEnt", "cdsDocNFTransporteFrete", "cdsDocNFVC", "cdsDocNFVCItem", "cdsDocCF",
    "cdsDocCFItem", "cdsDocNFEE", "cdsDocNFEEPontoConsumo", "cdsDocNFEEPontoConsumoGas", "cdsDocNFEEFatura",
    "cdsDocNFEEFaturaParcela", "cdsDocNFEEItem", "cdsDocNFEEItemGas", "cdsDocServTransp",
    "cdsDocServTranspVeiculoComp", "cdsDocServTranspColetaEnt", "cdsDocServTranspCargaTransp",
    "cdsDocServTranspFatura", "cdsDocServTranspFaturaParc", "cdsDocServTranspCTMultiModMd",
    "cdsDocServTranspCTMultiMod", "cdsDocServTranspCTAereo", "cdsDocServTranspCTAquaviario",
    "cdsDocServTranspCTRodoviario", "cdsDocServTranspItem", "cdsDocServTranspNFST", "cdsDocBilhete",
    "cdsDocBilheteBP", "cdsDocBilheteResumoDiario", "cdsDocBilheteResumoDiarioDet", "cdsDocNFSC", "cdsDocNFSCItem",
    "cdsDocNFSCTerminalFaturado", "cdsDocManifesto", "cdsDocManifestoBilhete", "cdsDocManifestoCidade", "cdsLancNF",
    "cdsLancNFValorParcial", "cdsLancNFVC", "cdsLancNFVCValorParcial", "cdsLancCFReducaoZ",
    "cdsLancCFReducaoZVlParcial", "cdsLancMR", "cdsLancMRValorParcial", "cdsLancNFFornecimento",
    "cdsLancNFFornecimentoVlParc", "cdsLancServTransp", "cdsLancBilhete", "cdsICMSPeriodoApuracao",
    "cdsICMSObrigacaoRecolher", "cdsICMSAjusteApuracao", "cdsICMSValorEntradaSaida", "cdsICMSValorCFOP",
    "cdsICMSMapaResumo", "cdsICMSApuracao", "cdsIPIPeriodoApuracao", "cdsIPIApuracaoAjuste",
    "cdsIPIObrigacoesRecolher", "cdsIPITotalEntradaSaida", "cdsIPIValorCFOP", "cdsIPIApuracao",
    "cdsSolicitacaoImpressao", "cdsDocumentoSolicitado", "cdsDocumentoLiberado", "cdsCadastroBomba",
    "cdsCombustivel", "cdsCombustivelMovimentacao", "cdsTanqueMovimentacao", "cdsTanqueEntrada", "cdsEncerrante",
    "cdsVeiculoMovimentacao", "cdsGIEFDocumento", "cdsGIEFCupomRegistrado", "cdsGIEFMapaResumo",
    "cdsGIEFISSNaturezaOperacao", "cdsGIEFISSValorAliquota", "cdsGIEFISSTotalAquisPrest", "cdsGIEFISSSaldoApurado",
    "cdsGIEFISSOperacoesMunicipio", "cdsGIEFISSValorRetidoTomador", "cdsGIEFICMSConsolidadoCFOP",
    "cdsGIEFICMSTotalEntradaSaida", "cdsGIEFICMSTotalAjuApuracao", "cdsGIEFICMSTotalObrigacaoRec",
    "cdsGIEFICMSSaldoApuracao", "cdsGIEFICMSInterEstadualES", "cdsGIEFICMSInterEstadualUF",
    "cdsGIEFISSObrigacaoRecFilial", "cdsGIEFISSObrigacaoRecolher", "cdsGIEFSTDADA", "cdsGIEFSTDADAUF",
    "cdsGIEFSTDAAT", "cdsGIEFSTDAATUF", "cdsGIEFSTDAST", "cdsGIEFSTDASTUF", "cdsGIEFSTDASTTotalUF", "cdsInventario",
    "cdsInventarioDetalhe", "cdsInventarioTotalPossuidor", "cdsInventarioTotalTipoItem", "cdsInventarioTotalNCM",
    "cdsEscritaContabilLivAux", "cdsEscritaContabilLivAuxCta", "cdsEscritaContabilTermoAbert", "cdsPlanoContas",
    "cdsPlanoContasReferencial", "cdsHistoricoPadronizado", "cdsCentroCusto", "cdsSaldoPeriodico",
    "cdsSaldoPeriodicoAssDigital", "cdsSaldoPeriodicoDetalhe", "cdsLancContabil", "cdsLancContabilPartidaLanc",
    "cdsDemonstracaoContabil", "cdsBalancoPatrimonial", "cdsResultadoExercicio", "cdsTermoEncerramentoContabil",
    "cdsSignatarioEscrituracao", "cdsContasPagRec", "cdsContasPagRecParcelas", "cdsCadastroBens",
    "cdsResultadoTipoMovimentacao"};

} // namespace

const std::vector<QString> &TuvDataSets::nomes()
{
    // Built on the first call and shared from then on, so the constructor and DataSet walk the
    // same vector; the language runs this initialisation once even with several threads.
    static const std::vector<QString> lista = [] {
        std::vector<QString> l;
        for (const char *n : kNomes)
            l.push_back(QLatin1String(n));
        return l;
    }();
    return lista;
}

TuvDataSets::TuvDataSets(const TAcha &pAcha)
{
    m_dataSets.reserve(nomes().size());
    // A null result is stored too. Skipping it would shift the later pointers, and DataSet would
    // then return another name's dataset.
    for (const QString &n : nomes())
        m_dataSets.push_back(pAcha(n));
}

TuvDataSets TuvDataSets::create(TDM &pModulo)
{
    return TuvDataSets([&pModulo](const QString &n) { return pModulo.FindComponent(n); });
}

TuvDataSets TuvDataSets::create(TDMConsulta &pModulo)
{
    return TuvDataSets([&pModulo](const QString &n) -> TDataSet * { return pModulo.FindDataSet(n); });
}

TuvDataSets TuvDataSets::create(TDMManutencao &pModulo)
{
    return TuvDataSets([&pModulo](const QString &n) -> TDataSet * { return pModulo.FindClientDataSet(n); });
}

namespace {

template <typename Modulo>
TuvDataSets &instancia(std::unique_ptr<TuvDataSets> &slot, Modulo *modulo)
{
    // The module matters only while slot is empty. With a null module the throw comes before slot
    // is filled, so a later call, made once the module exists, can still succeed; after the first
    // success modulo is no longer consulted.
    if (!slot) {
        if (!modulo)
            throw TavirError(QStringLiteral("Módulo de dados não criado."));
        slot = std::make_unique<TuvDataSets>(TuvDataSets::create(*modulo));
    }
    return *slot;
}

} // namespace

TuvDataSets &TuvDataSets::obtemInstanciaDM()
{
    static std::unique_ptr<TuvDataSets> slot;
    return instancia(slot, DM);
}

TuvDataSets &TuvDataSets::obtemInstanciaDMConsulta()
{
    static std::unique_ptr<TuvDataSets> slot;
    return instancia(slot, DMConsulta);
}

TuvDataSets &TuvDataSets::obtemInstanciaDMManutencao()
{
    static std::unique_ptr<TuvDataSets> slot;
    return instancia(slot, DMManutencao);
}

TDataSet *TuvDataSets::DataSet(const QString &pNome) const
{
    const std::vector<QString> &n = nomes();
    // mid(3) turns "cdsDocNF" into "DocNF" and the whole remainder must match: "docnf" finds it,
    // while "cdsDocNF" as argument finds nothing. Null means either a name outside the list or a
    // dataset the module did not have, so callers must test for it.
    for (size_t i = 0; i < n.size(); ++i)
        if (n[i].mid(3).compare(pNome, Qt::CaseInsensitive) == 0)
            return m_dataSets[i];
    return nullptr;
}

void TuvDataSets::closeDataSets()
{
    for (TDataSet *ds : m_dataSets)
        if (ds)
            ds->Close();
}

int NumeroDiaJuliano(QDate pData)
{
    int y = pData.year();
    int m = pData.month();
    // January and February count as months 13 and 14 of the year before, so a leap day falls at
    // the end of the counted year. Both branches also add 1 to the month, as the 30.6001 term
    // expects: January gives m = 14, March gives m = 4.
    if (m <= 2) {
        y -= 1;
        m += 13;
    } else {
        m += 1;
    }
    // The 0.0001 in 30.6001 keeps products such as 30.6 * 5 from landing just under a whole number
    // before truncation. The constant already includes the Gregorian correction that applies from
    // March 1900 to February 2100. For 2000-01-01, y = 1999 and m = 14 give 730134 + 428 + 1 +
    // 1720982 = 2451545.
    return int(std::trunc(365.25 * y)) + int(std::trunc(30.6001 * m)) + pData.day() + 1720982;
}

int DiferencaDias(QDate a, QDate b)
{
    // Positive when a is the later date. 2024-03-01 against 2024-02-29 gives 1.
    return NumeroDiaJuliano(a) - NumeroDiaJuliano(b);
}

QString NormalizaSeparadorDecimal(const QString &pTexto)
{
    QString out;
    out.reserve(pTexto.size());
    // Dots are taken as thousands separators, so "1.234,56" becomes "1234.56" but "1234.56"
    // becomes "123456": the input must use a comma for decimals. Signs, letters and other kinds of
    // white space pass through, and nothing checks that the result is a number.
    for (const QChar c : pTexto) {
        if (c == QLatin1Char(','))
            out += QLatin1Char('.');
        else if (c != QLatin1Char(' ') && c != QLatin1Char('.'))
            out += c;
    }
    return out;
}

QString obtemDiretorioExecutavel()
{
    // applicationFilePath needs an application object. Without one, the path comes from the Linux
    // link /proc/self/exe, which must be resolved first; otherwise the folder would be /proc/self.
    const QString exe = QCoreApplication::instance() ? QCoreApplication::applicationFilePath()
                                                     : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return QFileInfo(exe).absolutePath() + QLatin1Char('/');
}

} // namespace tavir
