#pragma once

#include "reports/apuracao/sub_relatorio_giam.h"

#include <QDate>

#include <array>
#include <functional>
#include <vector>

// The blocks that end the monthly form's first sheet: the incentive programme (GIAF groups 1, 3
// and 4), the credit of goods acquisitions by origin and the accumulated credit, which closes the
// sheet with its footer ("1/4").

namespace tavir {

//! The texts of one benefit group's line; blank when the group has no benefit.
struct TGrupoCaldrim
{
    int Grupo = 0;
    QString qrlDecretoConcessivo, qrlDecretoAjuste, qrlICMSMin, qrlQtdItensIncent, qrlQtdApurIncent;
};

class TrptGiamCaldrim : public TSubRelatorioGiam
{
public:
    //! pRelogio gives the day whose year closes the granting decree (today when empty).
    TrptGiamCaldrim(TDM &pDM, TExecucaoGiam &pExecucao, std::function<QDate()> pRelogio = {});

    //! The groups' texts and the three incentive amounts of the period.
    void Geracao();

    //! Groups 1, 3 and 4 in this order.
    std::array<TGrupoCaldrim, 3> Grupos;
    //! cdsRelGiamGiaf's money, in cents.
    qint64 VL_INDUSTRIA = 0, VL_IMPORTACAO_DIF = 0, VL_CENTRAL_DISTRIB = 0;

    void compoe(TRelatorioComposto &pComposto) override;
    void divideMil() override;

    TRelatorio qrpGiamCaldrim;

private:
    void grupo(TGrupoCaldrim &g);
    //! The period's sum of a column; empty when the table has no row for the period.
    std::optional<qint64> soma(const QString &pTabela, const QString &pColuna);
    void desenha(TDesenhoBanda &d) const;
    std::function<QDate()> m_relogio;
};

//! One origin line: 0 internal, 1 south/south-east but ES, 2 other units, 3 abroad.
struct TLinhaAquisicaoBens
{
    enum TCampo { EnergiaEletrica, Comunicacoes, Outros, AtivoFixo, Quantidade };
    int Sequencial = 0;
    int Tipo = 1;
    int Origem = 0;
    std::array<qint64, Quantidade> Valores{}; // cents
};

class TrptAquisicaoBens : public TSubRelatorioGiam
{
public:
    TrptAquisicaoBens(TDM &pDM, TExecucaoGiam &pExecucao);

    //! The four origins, then any other origin the records bring.
    void Geracao();
    std::vector<TLinhaAquisicaoBens> cdsRelGiamAquisicaoBens;

    //! The origin captions as the lines print: an unknown origin repeats the line before it.
    QStringList textosOrigem() const;
    static QString textoOrigem(int pOrigem);

    void compoe(TRelatorioComposto &pComposto) override;
    void divideMil() override;

    TRelatorio qrpAquisicaoBens;

private:
    void desenhaTitulo(TDesenhoBanda &d) const;
    QStringList m_origens;
};

//! The accumulated credit's single row.
struct TLinhaCreditoAcumulado
{
    enum TCampo {
        ValorAnterior, ValorAcumulado, ValorUtilizado, ValorRemanescente, SaidasExterior, OutrasSituacoes,
        PagtoDebProp, PagtoDebTerc, CompensacaoDeb, TransfTitularDV, TransfTerceiros, Quantidade
    };
    std::array<qint64, Quantidade> Valores{}; // cents
};

class TrptGiamCreditoAcumulado : public TSubRelatorioGiam
{
public:
    TrptGiamCreditoAcumulado(TDM &pDM, TExecucaoGiam &pExecucao);

    void Geracao();
    TLinhaCreditoAcumulado cdsRelGiamCreditoAcumulado;

    //! The symbol of the first sheet carries the identification text the form hands over.
    void AtribuirTextoCodigoDeBarras(const QString &pTexto);

    void compoe(TRelatorioComposto &pComposto) override;
    void divideMil() override;

    TRelatorio qrpGiamCreditoAcumulado;

private:
    void desenha(TDesenhoBanda &d) const;
};

} // namespace tavir
