#pragma once

// The rules of the ICMS and IPI apuração forms that need no window: the codes each item tab
// shows and the user may not touch, the tab totals and the header totals that follow from them,
// the obligations' totals, the steps of the adjustment and obligation dialogs, the tab a critique
// opens, and the per-UF lists. Amounts are exact, in centavos; an empty value is a null field.

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <utility>

namespace tavir {

class TDataSet;
class TDM;
class TField;

namespace apuracao {

//! An amount in centavos.
using Centavos = qint64;
//! A header value: empty for a null field.
using Valor = std::optional<Centavos>;

//! The adjustment codes the automatic calculations produce (three digits, each followed by ",").
inline constexpr char16_t kAjustesBloqueados[] =
    u"501,000,001,002,010,780,020,021,785,030,031,032,790,040,050,051,750,760,765,780,060,795,061,799,";
//! The obligation codes the automatic calculations produce.
inline constexpr char16_t kObrigacoesBloqueadas[] = u"800,803,850,851,890,";

//! True when the code's three-digit text followed by "," occurs in the comma-terminated list.
bool codigoNaLista(int pCodigo, QStringView pLista);
//! An adjustment code the user can neither insert, edit nor delete.
bool codigosAjusteBloqueado(int pCodigo);
//! An obligation code the user can neither insert, edit nor delete.
bool codigosObrigacaoBloqueado(int pCodigo);

// --- ICMS adjustments -------------------------------------------------------------------------

//! One item tab of the ICMS apuração form.
struct TAbaAjusteICMS
{
    //! The adjustments dataset's filter text.
    QString Filtro;
    //! The caption of the dialog's "Ajuste" label.
    QString TituloAjuste;
    //! The header value the tab feeds (5, 6, 10, 11, 15, 19; 99 for VL_99).
    int CampoCabecalho = 0;
    //! The codes the code lookup keeps while the tab is active.
    QList<int> Codigos;
    //! The codes offered for a new row.
    QList<int> CodigosNovo;
    //! The codes offered while a row is edited.
    QList<int> CodigosAlterar;
    //! The dialog refuses a value above its maximum.
    bool LimitarValor = false;
    //! The UF lookup keeps every UF but DV (else only DV).
    bool UFsSemDV = false;
};

//! The seven tabs, in order (index 0 is tab 1).
const std::array<TAbaAjusteICMS, 7> &abasAjusteICMS();

//! One adjustment row.
struct TLinhaAjuste
{
    TLinhaAjuste() = default;
    TLinhaAjuste(int pCodigo, Centavos pValor, QString pUF = {}) : Codigo(pCodigo), Valor(pValor), UF(std::move(pUF)) {}
    int Codigo = 0;
    Centavos Valor = 0;
    QString UF;
};

//! The codes that count negative in a tab total.
bool codigoSubtraido(int pCodigo);
//! The tab total: the rows' values, 201, 210 and 580 negative; a negative total is 0.
Centavos totalAba(const QList<TLinhaAjuste> &pLinhas);
//! The largest value accepted when a row of value pValorLinha is edited among pLinhasDaAba (the
//! row included): the tab total with the row's own value added back.
Centavos valorMaximoAlteracao(const QList<TLinhaAjuste> &pLinhasDaAba, Centavos pValorLinha);

//! The values of the ICMS apuração header: VL[1]..VL[22] and VL_99.
struct TApuracaoICMS
{
    std::array<Valor, 23> VL{};
    Valor VL_99;

    Valor &campo(int pCampo) { return pCampo == 99 ? VL_99 : VL.at(pCampo); }
    Valor campo(int pCampo) const { return pCampo == 99 ? VL_99 : VL.at(pCampo); }
};

//! The amount of a decimal field in centavos; 0 for null.
Centavos centavosDoCampo(const TField &pCampo);
//! The header's field name: "T388_VL_01".."T388_VL_22", "T388_VL_99".
QString campoApuracaoICMS(int pCampo);
//! The header values of the dataset's current row (fields it lacks stay empty).
TApuracaoICMS leApuracaoICMS(const TDataSet &pCabecalho);
//! Writes the values that differ from the row's into it (only while it is edited or inserted).
void gravaApuracaoICMS(TDataSet &pCabecalho, const TApuracaoICMS &pAp);

//! VL_08 := VL_01 + ... + VL_07.
void recalculaVL08(TApuracaoICMS &pAp);
//! VL_12 := VL_09 + VL_10 + VL_11.
void recalculaVL12(TApuracaoICMS &pAp);
//! VL_16 := VL_14 − VL_15, empty when VL_15 exceeds VL_14.
void recalculaVL16(TApuracaoICMS &pAp);
//! After a post or delete on tab pAba (1 to 7) whose rows are pLinhasDaAba: the tab's header value
//! (null without rows, else the tab total), then the total it feeds.
void atualizaTotalAba(TApuracaoICMS &pAp, int pAba, const QList<TLinhaAjuste> &pLinhasDaAba);

//! The item tabs (1 to 7) shown for a menu code.
QList<int> abasVisiveisICMS(int pMenuCodigo);

//! The settings the parent form hands to the adjustment dialog.
struct TConfigDialogoAjuste
{
    QString TituloAjuste;
    bool LimitarValor = false;
    Centavos ValorMaximo = 0;
    bool UFEditavel = false;

    //! The one instance of the program run.
    static TConfigDialogoAjuste &instancia();
};

//! What the dialog's confirmation refuses (the exception's text), or nothing.
std::optional<QString> recusaConfirmacaoAjuste(const TConfigDialogoAjuste &pConfig, const QString &pUF, Centavos pValor);

//! What an action on an item row is refused with.
struct TRecusa
{
    //! The text shown.
    QString Mensagem;
    //! An exception (the record stays as it was); else an information message (nothing done).
    bool Excecao = true;
    bool operator==(const TRecusa &) const = default;
};

//! An item-tab button on a row of code pCodigo: "Não é permitido alterar este item" (pExcluir
//! off) or "Não é permitido excluir este item" for a blocked code.
std::optional<TRecusa> recusaItemAjuste(int pCodigo, bool pExcluir);
//! The dialog's blocked check: "Não é permitido " + word + " o registro referente a: " + the
//! code's text as the lookup shows it.
std::optional<QString> recusaAjusteBloqueado(int pCodigo, const QString &pPalavra, const QString &pTextoCodigo);

//! What a new adjustment row on tab pAba starts with.
struct TNovoAjuste
{
    //! Set when the row is refused (an information message).
    std::optional<TRecusa> Recusa;
    //! The dialog's ValorMaximo.
    Centavos ValorMaximo = 0;
};
//! Tabs 6 and 7 take a new row only under a balance owed (VL_19 or VL_99 above 0) and an ST debit
//! of the period (the sum of code 60 or 61); other tabs start with a maximum of 0.
TNovoAjuste novoAjuste(int pAba, const TApuracaoICMS &pAp, Centavos pDebitoST);

//! What the UF lookup offers after the UF rule.
enum class TListaUFs { TodasMenosDV, Todas, Inalterada };

//! The UF rule of the adjustment dialog on the code typed.
struct TRegraUF
{
    TListaUFs Lista = TListaUFs::Inalterada;
    bool UFEditavel = false;
    //! The UF edit and lookup are enabled.
    bool Habilitado = false;
    //! The UF to store: no value leaves it; an empty text stores null.
    std::optional<QString> NovaUF;
    //! Focus moves to the value.
    bool FocoNoValor = false;
};

//! The rule for the code edit's text pCodigo with the row's UF pUF (an empty code changes nothing).
TRegraUF regraUF(const QString &pCodigo, const QString &pUF);

//! Where a critique's adjustment row is: the menu code and the tab.
struct TLocalizacaoAjuste
{
    int MenuCodigo = 0;
    int Aba = 0;
    bool operator==(const TLocalizacaoAjuste &) const = default;
};
//! The menu code and tab of an adjustment code and UF; none for a code of no tab.
std::optional<TLocalizacaoAjuste> localizaAjusteICMS(int pCodigo, const QString &pUF);

//! The sum of the open period's adjustments of a code (and of a UF when given); 0 when none.
Centavos obtemValorAjusteCodAj(TDM &pDM, int pCodigo, const QString &pUF = {});

//! Per-UF amounts kept as name=value texts (value formatted "0.00").
class TListaValoresUF
{
public:
    void limpaLista() { m_itens.clear(); }
    //! The UF's amount; 0 when the UF has no pair or its text is not a number.
    Centavos valor(const QString &pUF) const;
    //! Stores the amount formatted "0.00" under the UF.
    void defineValor(const QString &pUF, Centavos pValor);
    //! The pairs in the order the UFs came.
    QStringList texto() const;
    bool vazia() const noexcept { return m_itens.isEmpty(); }
    const QList<std::pair<QString, QString>> &itens() const noexcept { return m_itens; }

private:
    QList<std::pair<QString, QString>> m_itens;
};

//! The ICMS-ST adjustments by UF of the open form.
class TValoresUF : public TListaValoresUF
{
public:
    static TValoresUF &instancia();
    Centavos getValorUF(const QString &pUF) const { return valor(pUF); }
    void setValorUF(const QString &pUF, Centavos pValor) { defineValor(pUF, pValor); }
    void add(const QString &pUF, Centavos pValor) { setValorUF(pUF, getValorUF(pUF) + pValor); }
    //! Empties the list and adds every row's value under its UF, 210 negative.
    void carregaLista(const QList<TLinhaAjuste> &pLinhas);
    //! The same over the adjustments dataset, walked from its first row (T386 columns).
    void carregaLista(TDataSet &pAjustes);
};

// --- ICMS obligations -------------------------------------------------------------------------

//! One kind (item tab) of the obligations form.
struct TTipoObrigacao
{
    QString Titulo;
    QString Filtro;
    QList<int> Obrigacoes;
    //! The revenue codes offered; empty for all.
    QStringList Receitas;
    //! The UF lookup keeps every UF but DV (else only DV).
    bool UFsSemDV = false;
};
//! The seven kinds, in tab order (index = kind).
const std::array<TTipoObrigacao, 7> &tiposObrigacaoICMS();
//! The obligation codes a row of "Outras obrigações" may take in the dialog.
QList<int> obrigacoesOutrasEditaveis();

//! One obligation row.
struct TLinhaObrigacao
{
    TLinhaObrigacao() = default;
    TLinhaObrigacao(int pCodOR, QString pCodRec, Centavos pValor, QString pUF = {})
        : CodOR(pCodOR), CodRec(std::move(pCodRec)), Valor(pValor), UF(std::move(pUF))
    {
    }
    int CodOR = 0;
    QString CodRec;
    Centavos Valor = 0;
    QString UF;
};

//! VL_18, VL_20 and VL_21 from every obligation row (a sum not positive is null).
void atualizaObrigacoes(TApuracaoICMS &pAp, const QList<TLinhaObrigacao> &pLinhas);
//! VL_22 := VL_16 + ... + VL_21, empty when 0.
void recalculaVL22(TApuracaoICMS &pAp);

//! The revenue step of "Outras obrigações": the revenue codes offered and the code stored.
struct TPassoReceita
{
    QStringList Oferecidos;
    QString CodRec;
    bool operator==(const TPassoReceita &) const = default;
};
//! The step for an obligation code; none for a code of no row of the table.
std::optional<TPassoReceita> passoReceita(int pCodOR);

//! An obligation tab's Alterar (pExcluir off) or Excluir on a row of code pCodOR: refused on kind
//! 6 and for a blocked code.
std::optional<TRecusa> recusaItemObrigacao(int pTipo, int pCodOR, bool pExcluir);

//! What a new obligation row on kind pTipo starts with.
struct TNovaObrigacao
{
    std::optional<TRecusa> Recusa;
    bool LimitarValor = false;
    Centavos ValorMaximo = 0;
};
//! The insertion rules of the obligations form: kind 6 and a current row of blocked code refuse
//! (except on "Outras obrigações"); kind 1 needs VL_17 and takes it as its limit; kind 0 needs
//! VL_16. pCodORAtual is the current row's code, 0 without a row.
TNovaObrigacao novaObrigacao(int pTipo, int pCodORAtual, const TApuracaoICMS &pAp);

//! The settings the obligations form hands to its dialog.
struct TConfigDialogoObrigacao
{
    QString Titulo;
    QString TituloGrupo;
    int Tipo = 0;
    bool LimitarValor = false;
    Centavos ValorMaximo = 0;

    static TConfigDialogoObrigacao &instancia();
};

//! What the obligation dialog's confirmation refuses, or nothing.
std::optional<QString> recusaConfirmacaoObrigacao(const TConfigDialogoObrigacao &pConfig, Centavos pValor);

//! ICMS-ST owed to the other states, by UF.
class TListaOR : public TListaValoresUF
{
public:
    static TListaOR &getInstance();
    //! Reloads the list from the open period: the 210 adjustments of UFs other than DV (pAjustes)
    //! or the 890 obligations, a later row of a UF replacing the earlier; then every UF's value
    //! gets the UF's 210 adjustments added.
    void carregaLista(TDM &pDM, bool pAjustes);
    Centavos obtemValorUF(const QString &pUF) const { return valor(pUF); }
    void atualizaValorUF(const QString &pUF, Centavos pValor) { defineValor(pUF, pValor); }
};

// --- IPI ---------------------------------------------------------------------------------------

//! One adjustment tab of the IPI apuração form (tab 6, the obligations, has none).
struct TAbaAjusteIPI
{
    QString Filtro;
    QList<int> Codigos;
    QString TituloAjuste;
    //! The header value it feeds (4, 5, 10, 11, 12).
    int CampoCabecalho = 0;
    //! Its total feeds the credits (else the debits).
    bool Credito = false;
};
//! Tabs 1 to 5 (index 0 is tab 1).
const std::array<TAbaAjusteIPI, 5> &abasAjusteIPI();

//! The settings the IPI apuração form hands to its adjustment dialog.
struct TConfigDialogoAjusteIPI
{
    //! The caption of the dialog's code label when not blank (the active tab's).
    QString TituloAjuste;

    //! The one instance of the program run.
    static TConfigDialogoAjusteIPI &instancia();
};

//! The values of the IPI apuração header: VL[1]..VL[17] (VL_001..VL_017).
struct TApuracaoIPI
{
    std::array<Valor, 18> VL{};
};

//! VL_006 := VL_001 + ... + VL_005, then the balance step.
void recalculaCreditosIPI(TApuracaoIPI &pAp);
//! VL_013 := VL_009 + ... + VL_012, then the balance step.
void recalculaDebitosIPI(TApuracaoIPI &pAp);
//! s := VL_006 + VL_007: VL_008 := s when positive, else empty; VL_016 := VL_013 − s when VL_013
//! is larger (VL_017 empty), else VL_017 := s − VL_013 (VL_016 empty).
void passoSaldoIPI(TApuracaoIPI &pAp);
//! After a post or delete on tab pAba (1 to 5) whose values are pValores: the tab's header value
//! (null without rows, else their sum), then the credits or the debits.
void atualizaTotalAbaIPI(TApuracaoIPI &pAp, int pAba, const QList<Centavos> &pValores);
//! The item tabs (1 to 6) shown for a menu code.
QList<int> abasVisiveisIPI(int pMenuCodigo);
//! The menu code a critique's search key opens ("1" → 251, "2" → 253, "3" → 256, "4" → 255).
std::optional<int> menuLocalizaIPI(const QString &pPrimeiroValor);

} // namespace apuracao
} // namespace tavir
