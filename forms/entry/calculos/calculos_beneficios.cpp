#include "forms/entry/calculos/calculos_beneficios.h"

#include "database/datamodules/trabalho_sql.h"
#include "platform/dataset/data_set.h"
#include "platform/dataset/field.h"
#include "platform/dataset/sql_connection.h"
#include "platform/errors/errors.h"
#include "platform/firebird/fb_value.h"

namespace tavir::beneficios {

using trabalho::TComando;
using trabalho::TTransacao;

QList<int> codigosOferecidos(const QList<int> &pUsados)
{
    QList<int> c;
    for (int i = 2; i <= kMaiorCodigoEscolhido; ++i)
        if (!pUsados.contains(i))
            c << i;
    return c;
}

bool aceitaNovaSubApuracao(int pTipo, int pSubApuracoes) { return pTipo != kTipoCentroDistribuicao || pSubApuracoes == 0; }

bool podeRemover(int pCodigo) { return pCodigo != 1; }

std::optional<int> TRemocoesBeneficio::remove(const TChaveSubApuracao &pChave, int pCodigo)
{
    if (!podeRemover(pCodigo) || removida(pChave))
        return std::nullopt;
    const int codigo = m_contador++;
    m_removidas.append({pChave, codigo});
    return codigo;
}

bool TRemocoesBeneficio::removida(const TChaveSubApuracao &pChave) const
{
    for (const auto &r : m_removidas)
        if (r.first == pChave)
            return true;
    return false;
}

void TRemocoesBeneficio::cancela()
{
    m_removidas.clear();
    m_contador = kPrimeiroCodigoRemovido;
}

std::optional<TChaveSubApuracao> subApuracaoUm(TSQLConnection &pConexao, int pMovimento)
{
    TComando cmd(pConexao);
    std::optional<TChaveSubApuracao> chave;
    cmd.linhas(QStringLiteral("select first 1 T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T002_2_INCREMENTO "
                              "from T832_QAFSUBAPURACAOBENEFICIO where T000_MOVIMENTO = :M and T832_IND_AP = 1"),
               {{"M", FbValue(pMovimento)}}, [&](const TDataSet &ds) {
                   chave = TChaveSubApuracao{ds.Fields(0).AsInteger(), ds.Fields(1).AsInteger(), ds.Fields(2).AsInteger(),
                                             ds.Fields(3).AsInteger()};
               });
    return chave;
}

int TRemocoesBeneficio::confirma(TSQLConnection &pConexao, int pMovimento, const std::function<void()> &pAntes)
{
    TComando cmd(pConexao);
    TTransacao transacao(pConexao);
    if (pAntes)
        pAntes();
    int movidos = 0;
    if (!m_removidas.isEmpty()) {
        const std::optional<TChaveSubApuracao> um = subApuracaoUm(pConexao, pMovimento);
        if (!um)
            throw TavirError(QStringLiteral("O movimento não tem a sub-apuração 1 para onde os itens voltam."));
        for (const auto &[chave, codigo] : m_removidas) {
            if (chave.Movimento != pMovimento)
                continue;
            // Each item once: the rows of the removed sub-apuração are moved as one statement.
            movidos += int(cmd.executa(QStringLiteral("update T829_QAFITEMINCENTIVADO set T001_SEQUENCIAL = :S1, T002_1_INCREMENTO = :A1, "
                                                      "T002_2_INCREMENTO = :B1 where T000_MOVIMENTO = :M and T001_SEQUENCIAL = :S "
                                                      "and T002_1_INCREMENTO = :A and T002_2_INCREMENTO = :B"),
                                       {{"S1", FbValue(um->Sequencial)},
                                        {"A1", FbValue(um->Incremento1)},
                                        {"B1", FbValue(um->Incremento2)},
                                        {"M", FbValue(pMovimento)},
                                        {"S", FbValue(chave.Sequencial)},
                                        {"A", FbValue(chave.Incremento1)},
                                        {"B", FbValue(chave.Incremento2)}}));
            cmd.executa(QStringLiteral("delete from T832_QAFSUBAPURACAOBENEFICIO where T000_MOVIMENTO = :M and T001_SEQUENCIAL = :S "
                                       "and T002_1_INCREMENTO = :A and T002_2_INCREMENTO = :B"),
                        {{"M", FbValue(pMovimento)},
                         {"S", FbValue(chave.Sequencial)},
                         {"A", FbValue(chave.Incremento1)},
                         {"B", FbValue(chave.Incremento2)}});
            (void)codigo;
        }
    }
    // Marks left by an older edit, of this period only.
    cmd.executa(QStringLiteral("delete from T832_QAFSUBAPURACAOBENEFICIO where T000_MOVIMENTO = :M and T832_IND_AP > :C"),
                {{"M", FbValue(pMovimento)}, {"C", FbValue(kMaiorCodigoEscolhido)}});
    transacao.confirma();
    cancela();
    return movidos;
}

qint64 esvaziaPercentualNaoIncentivados(TSQLConnection &pConexao, int pMovimento)
{
    TComando cmd(pConexao);
    return cmd.executa(QStringLiteral("update T829_QAFITEMINCENTIVADO i set i.T829_PCT_BF = null where i.T000_MOVIMENTO = :M "
                                      "and i.T829_PCT_BF is not null and exists (select 1 from T832_QAFSUBAPURACAOBENEFICIO s "
                                      "where s.T000_MOVIMENTO = i.T000_MOVIMENTO and s.T001_SEQUENCIAL = i.T001_SEQUENCIAL "
                                      "and s.T002_1_INCREMENTO = i.T002_1_INCREMENTO and s.T002_2_INCREMENTO = i.T002_2_INCREMENTO "
                                      "and s.T832_IND_AP = 1)"),
                       {{"M", FbValue(pMovimento)}});
}

bool beneficiosSomenteLeitura(int pCodBfIcms, int pIndQaf, const QString &pComMovimento, const QString &pObrigatoriedade)
{
    return pCodBfIcms != 0 && pIndQaf == 0 &&
           (pComMovimento.trimmed() == QLatin1String("0") || pObrigatoriedade.trimmed().left(1) != QLatin1String("P"));
}

} // namespace tavir::beneficios
