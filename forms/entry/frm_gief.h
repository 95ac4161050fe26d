#pragma once

// The views of the GIEF tables the automatic calculations derive from the ledgers: registered
// documents and coupons, the summary map, ICMS by CFOP and totals, the ICMS balances with their
// adjustments and obligations, the interstate operations and the ISS totals. None of them
// inserts, edits or deletes.

#include "forms/entry/frm_totalizacoes.h"

namespace tavir {

//! "Documentos Registrados" (65, 79, 90): own entries, entries of other issuers, exits.
class TfrmGIEFDocumento : public TfrmTotalizacao
{
    Q_OBJECT
public:
    TfrmGIEFDocumento(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);
    TConsultaPeriodo cdsProprias{QStringLiteral("cdsEntradasProprias")};
    TConsultaPeriodo cdsTerceiros{QStringLiteral("cdsEntradasTerceiros")};
    TConsultaPeriodo cdsSaidas{QStringLiteral("cdsSaidas")};
    QTabWidget *Abas = nullptr;
    TGradeAgrupada *GrdProprias = nullptr, *GrdTerceiros = nullptr, *GrdSaidas = nullptr;
    //! The query of one of the three grids (side 0 or 1, issuer 0 own or 1 others).
    static QString sqlDocumentos(int pOperacao, int pEmitente);

protected:
    void carrega() override;
};

//! "Cupons Registrados" (66, 80, 91).
class TfrmGIEFCupomRegistrado : public TfrmTotalizacao
{
    Q_OBJECT
public:
    TfrmGIEFCupomRegistrado(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);
    TGradeAgrupada *Grade = nullptr;

protected:
    void carrega() override;
};

//! A view of entries (own query of the table) and exits (the form dataset) split by a filter.
class TfrmGIEFEntradasSaidas : public TfrmTotalizacao
{
    Q_OBJECT
public:
    TfrmGIEFEntradasSaidas(TDM &pDM, TDMCombos *pCombos, bool pCalcula, const QString &pTabela, const QString &pFiltroEntradas,
                           const QString &pFiltroSaidas, const QString &pGrupo, QWidget *pPai = nullptr);
    TConsultaPeriodo cdsEntradas{QStringLiteral("cdsEntradas")};
    QTabWidget *Abas = nullptr;
    TGradeAgrupada *GrdEntradas = nullptr, *GrdSaidas = nullptr;

protected:
    void carrega() override;

private:
    QString m_tabela, m_filtroEntradas, m_filtroSaidas, m_grupo;
};

//! "Operações do ICMS" of the GIEF (67, 81, 92): the summary map by kind.
class TfrmGIEFMapaResumo : public TfrmGIEFEntradasSaidas
{
    Q_OBJECT
public:
    TfrmGIEFMapaResumo(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);

protected:
    void carrega() override;
};

//! "Consolidação por CFOP" (68, 99).
class TfrmGIEFICMSConsolidadoCFOP : public TfrmGIEFEntradasSaidas
{
    Q_OBJECT
public:
    TfrmGIEFICMSConsolidadoCFOP(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);
};

//! "ICMS - Totalização das Operações" (100).
class TfrmGIEFICMSTotalEntradaSaida : public TfrmGIEFEntradasSaidas
{
    Q_OBJECT
public:
    TfrmGIEFICMSTotalEntradaSaida(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);
};

//! One grid over the form dataset: 71, 84, 96, 85.
class TfrmGIEFGradeUnica : public TfrmTotalizacao
{
    Q_OBJECT
public:
    TfrmGIEFGradeUnica(TDM &pDM, TDMCombos *pCombos, const QString &pNome, QWidget *pPai = nullptr);
    TGradeAgrupada *Grade = nullptr;

protected:
    void carrega() override;
};

class TfrmGIEFICMSTotalObrigacaoRec : public TfrmGIEFGradeUnica
{
    Q_OBJECT
public:
    TfrmGIEFICMSTotalObrigacaoRec(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr)
        : TfrmGIEFGradeUnica(pDM, pCombos, QStringLiteral("frmGIEFICMSTotalObrigacaoRec"), pPai)
    {
    }
};

class TfrmGIEFISSTotalAquisPrest : public TfrmGIEFGradeUnica
{
    Q_OBJECT
public:
    TfrmGIEFISSTotalAquisPrest(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr)
        : TfrmGIEFGradeUnica(pDM, pCombos, QStringLiteral("frmGIEFISSTotalAquisPrest"), pPai)
    {
    }
};

class TfrmGIEFISSSaldoApurado : public TfrmGIEFGradeUnica
{
    Q_OBJECT
public:
    TfrmGIEFISSSaldoApurado(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr)
        : TfrmGIEFGradeUnica(pDM, pCombos, QStringLiteral("frmGIEFISSSaldoApurado"), pPai)
    {
    }
};

//! "ICMS - Saldos Apurados" (72): the balances, the adjustments by tab and the obligations.
class TfrmGIEFICMSSaldoApuracao : public TfrmTotalizacao
{
    Q_OBJECT
public:
    TfrmGIEFICMSSaldoApuracao(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);
    TConsultaPeriodo sqlTotalAjuApuracao{QStringLiteral("sqlTotalAjuApuracao")};
    QTabWidget *Abas = nullptr;
    TGradeAgrupada *GrdSaldos = nullptr, *GrdAjustes = nullptr, *GrdObrigacoes = nullptr;
    //! The adjustments query of a tab (1 credits, 2 debits, 3 balances, 4 deductions); the
    //! period is bound, the code ranges are the program's own.
    static QString sqlAjustes(int pAba);
    void PgcPageChange();

protected:
    void carrega() override;
};

//! "Informações das operações interestaduais" (73): the entries or exits row with its per-state
//! subtotals below.
class TfrmGIEFICMSInterEstadualES : public TfrmTotalizacao
{
    Q_OBJECT
public:
    TfrmGIEFICMSInterEstadualES(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);
    QTabWidget *Abas = nullptr;
    TGradeAgrupada *GrdValores = nullptr, *GrdUF = nullptr;
    void PgcPagePageChanging(int pAba);
    void dtsGenericoDataChange(TField *Field) override;

protected:
    void carrega() override;
};

//! "Subtotais por UF" (73.01).
class TfrmGIEFICMSInterEstadualUF : public TfrmGIEFGradeUnica
{
    Q_OBJECT
public:
    TfrmGIEFICMSInterEstadualUF(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr)
        : TfrmGIEFGradeUnica(pDM, pCombos, QStringLiteral("frmGIEFICMSInterEstadualUF"), pPai)
    {
    }
};

//! Makes the GIEF views available to their catalogue entries.
void registraFormsGIEF(TColecaoForms &pColecao);

} // namespace tavir
