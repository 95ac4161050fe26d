#pragma once

// The CALDRIM groups of the incentive apuração without a window: the values the user corrects by
// hand and the ones that follow from them while he types (industry G1, import G3 with its four
// rate bands, distribution centre G4 and its percentages on the sub-apuração), and the checks a
// save must pass. Amounts are exact ten-thousandths; a computed value is stored rounded half away
// from zero to its column's decimals.

#include <QList>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace tavir {

class TDataSet;

namespace caldrim {

//! An amount in ten-thousandths (12,3456 is 123456); empty for an empty box or a null column.
using Valor = std::optional<qint64>;

//! One critique: the field label and its message.
using TCritica = std::pair<QString, QString>;

//! An edit box's text as an amount: an empty text is 0; otherwise the text without its "."
//! (thousands separators) read in the program's number format, 0 when it is no amount.
qint64 ValorMoeda(const QString &pTexto);
//! The same, but empty for an empty (or blank) text.
Valor valorDaCaixa(const QString &pTexto);

//! The presumed-credit rate of a G3 band (1 to 4) in ten-thousandths of a percent point
//! (3,5 % is 35000); 0 for another band.
qint64 aliquotaFaixa(int pFaixa);

//! The values of one group, numbered as its columns (from 1), and the log of what the rules
//! wrote, in order.
class TGrupoCaldrim
{
public:
    //! pCampos values numbered 1..pCampos; computed values stored with pCasas decimals.
    explicit TGrupoCaldrim(int pCampos, int pCasas = 2);
    virtual ~TGrupoCaldrim() = default;

    int Campos() const { return int(m_valores.size()) - 1; }
    int Casas() const { return m_casas; }

    Valor valor(int pCampo) const;
    //! The value as the rules read it: empty counts 0.
    qint64 moeda(int pCampo) const { return valor(pCampo).value_or(0); }
    //! Sets a value as loaded, without any rule.
    void define(int pCampo, Valor pValor);
    //! The user typed a value into a box: sets it and, when it changed and the box is watched,
    //! runs the group's rules for it.
    void digita(int pCampo, Valor pValor);
    //! The rules of a watched box whose value changed (nothing for another box).
    void altera(int pCampo) { executa(pCampo, 0); }

    //! The fields the rules wrote, in order (a field can come more than once).
    const QList<int> &Escritas() const { return m_escritas; }
    void limpaEscritas() { m_escritas.clear(); }

protected:
    //! Whether a change of the box runs rules.
    virtual bool vigiado(int pCampo) const = 0;
    //! The rules of a changed box.
    virtual void regras(int pCampo, int pNivel) = 0;

    void executa(int pCampo, int pNivel);
    //! Writes an amount rounded to the column: only when it differs, or always (pSempre); a
    //! change of a watched box runs its rules in turn. True when the value changed.
    bool escreve(int pCampo, Valor pValor, bool pSempre, int pNivel);
    //! Writes the exact quotient pNumerador / pDenominador ten-thousandths rounded to the column.
    __extension__ bool escreveRazao(int pCampo, __int128 pNumerador, __int128 pDenominador, bool pSempre, int pNivel);

private:
    std::vector<Valor> m_valores;
    int m_casas;
    QList<int> m_escritas;
};

//! Group G1, industry with presumed credit (G1_01 .. G1_11).
class TGrupoG1 : public TGrupoCaldrim
{
public:
    TGrupoG1() : TGrupoCaldrim(11) {}
    //! Leaving the G1_03 box: with 0 in it, G1_09 and G1_10 are emptied.
    void saiG1_03(int pNivel = 0);

protected:
    bool vigiado(int pCampo) const override;
    void regras(int pCampo, int pNivel) override;
};

//! Group G3, import with deferral (G3_01 .. G3_09), with its four rate bands: the band values
//! G3_10, G3_11 and G3_12 of band n are the fields campoFaixa(n, 10..12).
class TGrupoG3 : public TGrupoCaldrim
{
public:
    TGrupoG3() : TGrupoCaldrim(9 + 4 * 3) {}
    //! The field number of column pColuna (10, 11 or 12) of band pFaixa (1 to 4).
    static int campoFaixa(int pFaixa, int pColuna) { return 9 + (pFaixa - 1) * 3 + (pColuna - 9); }

    //! Leaving the G3_06 box: G3_07 := G3_04 × G3_06 / 100 (always written), emptied with G3_06.
    void saiG3_06();
    //! Leaving the G3_11 box of a band: its G3_12 := G3_11 × the band's rate (always written),
    //! emptied with G3_11; then the balance.
    void saiG3_11(int pFaixa);
    //! The sum of the four band credits.
    qint64 totalCreditosFaixas() const;
    //! G3_09 := G3_08 − G3_07 − the band credits when that is above 0, else 0.
    void aplicaSaldo(int pNivel = 0);

protected:
    bool vigiado(int pCampo) const override;
    void regras(int pCampo, int pNivel) override;
};

//! Group G4, distribution centre (G4_01 .. G4_14).
class TGrupoG4 : public TGrupoCaldrim
{
public:
    TGrupoG4() : TGrupoCaldrim(14) {}
    //! On the sub-apuração of a distribution-centre benefit, a change of G4_01 or G4_04: its
    //! credit (G4_08 or G4_09) and then G4_10, always written, no further rule.
    void alteraPercentualSubApuracao(int pCampo);

protected:
    bool vigiado(int pCampo) const override;
    void regras(int pCampo, int pNivel) override;
};

// --- Checks -----------------------------------------------------------------------------------------

inline const QString kMsgValorMaiorPermitido = QStringLiteral("Valor maior que o permitido");
inline const QString kRotuloPctEntrada = QStringLiteral("Percentual de Incentivo de Entrada");
inline const QString kRotuloPctSaida = QStringLiteral("Percentual de Incentivo de Saída");
inline const QString kRotuloTotalIncentivos = QStringLiteral("Total Incentivos");
inline const QString kRotuloSaldoDevedor = QStringLiteral("Saldo Devedor ICMS após Deduções");
inline const QString kMsgPctEntradaNulo =
    QStringLiteral("O percentual do campo Entradas (percentual de incentivo) não pode ser nulo.");
inline const QString kMsgPctEntradaFaixa =
    QStringLiteral("O percentual do campo Entradas (percentual de incentivo) deve estar entre 3 e 4 % ou igual a 0 (zero).");
inline const QString kMsgPctSaidaNulo =
    QStringLiteral("O percentual do campo Saídas (percentual de incentivo) não pode ser nulo.");
inline const QString kMsgPctSaidaFaixa =
    QStringLiteral("O percentual do campo Saídas (percentual de incentivo) deve estar entre 3 e 4 % ou igual a 0 (zero).");
inline const QString kMsgCalculadoNulo = QStringLiteral("O valor calculado em tela não pode ser nulo.");
inline const QString kMsgCalculadoNegativo = QStringLiteral("O valor calculado em tela não pode ser menor do que 0 (zero).");
inline const QString kMsgPreenchimentoIncorreto =
    QStringLiteral("Preenchimento incorreto dos campos.\r\nVerifique a guia Erros de Preenchimento.");

// The sub-apuração's own texts.
inline const QString kRotuloPctBeneficio = QStringLiteral("Incentivo (alíq. %)");
inline const QString kMsgPctBeneficioExcedido =
    QStringLiteral("A quantidade de caracteres informada é superior a máxima permitida.");
inline const QString kRotuloCodigoSubApuracao = QStringLiteral("Sub-apuração (tipo)");
inline const QString kMsgCodigoSubApuracaoVazio = QStringLiteral(" Este campo deve ser preeenchido.");
inline const QString kRotuloPercentualNulo = QStringLiteral("Percentual nulo.");
inline const QString kRotuloPercentualInvalido = QStringLiteral("Percentual inválido");
inline const QString kMsgSubPctEntradaFaixa =
    QStringLiteral("O percentual do campo Entradas (percentual de incentivo) deve estar entre 3 e 4 % ou igual a 0 (zero)");
inline const QString kMsgSubPctSaidaFaixa =
    QStringLiteral("O percentual do campo Saídas (percentual de incentivo) deve estar entre 3 e 4 % ou igual a 0 (zero)");

//! A G4 percentage out of the programme's range: not 0 and below 3 or above 4.
bool percentualForaDaFaixa(qint64 pPercentual);

//! The checks of group G1 before a save: G1_07 above G1_06, G1_10 above G1_05 (empty counts 0).
std::vector<TCritica> criticasG1(const TGrupoG1 &pGrupo);
//! The checks of group G4 before a save: both percentages filled and in range, the total of
//! incentives and the balance after deductions filled and not below 0.
std::vector<TCritica> criticasG4(const TGrupoG4 &pGrupo);
//! The checks of a sub-apuração after the validator's: the percentage at most 99,99, a code,
//! and, for a distribution-centre benefit (pG4 given), both G4 percentages filled and in range.
std::vector<TCritica> criticasSubApuracao(const Valor &pPercentual, bool pCodigoVazio, const TGrupoG4 *pG4);

// --- Rows -------------------------------------------------------------------------------------------

//! Loads a group's values from the row's columns pPrefixo + "01".. (a missing column is empty).
void leGrupo(const TDataSet &pDataSet, const QString &pPrefixo, TGrupoCaldrim &pGrupo, int pPrimeiro = 1);
//! The column of a field's number ("T819_G1_" and 7 give "T819_G1_07").
QString nomeColuna(const QString &pPrefixo, int pCampo);

} // namespace caldrim
} // namespace tavir
