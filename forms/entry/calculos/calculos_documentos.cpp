/*
 * Answers questions about a document's menu code from constant tables and short rules: which model
 * and class list it has, which number a consumption class gives, which fuel codes an entry may use
 * and which daily CFOP applies. The supply functions share one table searched by linha, and
 * transport documents have their own. Menu codes arrive as doubles and are compared through
 * mesmoCodigo; child codes are the parent plus 0.01. For the daily CFOP, colunaCFOPDiario picks
 * the column and cfopDiario reads it, which moves the current row of the dataset passed in.
 */
#include "forms/entry/calculos/calculos_documentos.h"

#include "forms/entry/calculos/calculos_lancamento.h"

#include "platform/dataset/data_set.h"

#include <QStringList>

namespace tavir::lancamento {

namespace {

// One row per menu code. An empty lookup means the code has no consumption-class list.
struct TLinhaFornecimento
{
    int codigo;
    bool saida;
    const char *modelo;
    const char *lookup;
    // Model used to choose CFOPs for the child code. It can differ from modelo: 233 and 234 are
    // model "55" but take the CFOPs of "06".
    const char *modeloFilho;
};

constexpr TLinhaFornecimento kFornecimento[] = {
    {29, false, "29", "LookUpClasseConsumoAguaCanalisada", "29"},
    {30, false, "06", "LookUpClasseConsumoEnergiaEletrica", "06"},
    {31, false, "28", "LookUpClasseConsumoGasCanalisado", "28"},
    {32, false, "21", "LookUpClasseConsumoServicoComunicacao", "21"},
    {33, false, "22", "LookUpClasseConsumoServicoComunicacao", "22"},
    {227, false, "01", "", "01"},
    {233, false, "55", "", "06"},
    {42, true, "29", "LookUpClasseConsumoAguaCanalisada", "29"},
    {43, true, "06", "LookUpClasseConsumoEnergiaEletrica", "06"},
    {44, true, "28", "LookUpClasseConsumoGasCanalisado", "28"},
    {45, true, "21", "LookUpClasseConsumoServicoComunicacao", "21"},
    {46, true, "22", "LookUpClasseConsumoServicoComunicacao", "22"},
    {229, true, "01", "LookUpClasseConsumoEnergiaEletrica", "01"},
    {234, true, "55", "LookUpClasseConsumoEnergiaEletrica", "06"},
};

// Returns a pointer into the constant table, valid for the whole run, or null for a code that is
// not listed.
const TLinhaFornecimento *linha(double pCodigo)
{
    for (const TLinhaFornecimento &l : kFornecimento)
        if (mesmoCodigo(pCodigo, l.codigo))
            return &l;
    return nullptr;
}

} // namespace

std::optional<TTipoFornecimento> tipoFornecimento(double pCodigo)
{
    const TLinhaFornecimento *l = linha(pCodigo);
    if (!l)
        return std::nullopt;
    return TTipoFornecimento{l->codigo, l->saida, QLatin1String(l->modelo), QLatin1String(l->lookup)};
}

QString modeloCFOPFornecimento(double pCodigoFilho)
{
    // Steps back to the parent to find the row, then checks the child code itself against parent +
    // 0.01. For 233.01 the row is 233 and the result "06".
    const TLinhaFornecimento *l = linha(pCodigoFilho - 0.01);
    return l && mesmoCodigo(pCodigoFilho, l->codigo + 0.01) ? QLatin1String(l->modeloFilho) : QString();
}

std::optional<int> numeroDaClasseConsumo(double pCodigo, const QString &pClasse)
{
    const auto lista = [](std::initializer_list<const char *> c) {
        QStringList l;
        for (const char *x : c)
            l << QLatin1String(x);
        return l;
    };
    // Built once, on the first call, and shared by later ones.
    static const QStringList energia = lista({"20", "30", "50", "61", "62", "70", "91"}), aguaGas = lista({"60", "80", "90"}),
                             comunicacao = lista({"21", "30", "60", "61"});
    const TLinhaFornecimento *l = linha(pCodigo);
    // Entry notes get no number from the class, whatever its text.
    if (!l || !l->saida)
        return std::nullopt;
    const QStringList *classes = nullptr;
    switch (l->codigo) {
    case 43: case 229: case 234: classes = &energia; break;
    case 42: case 44: classes = &aguaGas; break;
    case 45: case 46: classes = &comunicacao; break;
    default: return std::nullopt;
    }
    const QString classe = pClasse.trimmed();
    // The class must match a list item as text. Code 43 with " 61 " gives 61, while code 42 with
    // "61" gives none, because its list holds 60, 80 and 90.
    if (classe.isEmpty() || !classes->contains(classe))
        return std::nullopt;
    return classe.toInt();
}

bool entradaAntesDaEmissao(const QDate &pEmissao, const QDate &pEntrada) noexcept
{
    // Equal dates are accepted, and a missing date never counts as a wrong order.
    return pEmissao.isValid() && pEntrada.isValid() && pEntrada < pEmissao;
}

TRegraCombustivelFornecimento AtIndPetrFornecimento(std::optional<int> pIndPetrPeriodo, const QString &pCFOP)
{
    const QString cfop = pCFOP.trimmed();
    // Period indicator 0 offers code 0 alone, whatever the CFOP. An absent indicator does not
    // equal 0 and falls to the next test, which leaves everything untouched.
    if (pIndPetrPeriodo == 0)
        return {{0}, false, false};
    if (!pIndPetrPeriodo || *pIndPetrPeriodo < 1 || *pIndPetrPeriodo > 3)
        return {};
    const int periodo = *pIndPetrPeriodo;
    const bool vazio = cfop.isEmpty();
    // The empty test has to come first, since an empty text is found in any string and would pass
    // as a fuel CFOP.
    const bool combustivel = !vazio && cfop != QLatin1String("0") && QStringView(kCFOPsCombustivelFornecimento).contains(cfop);
    if (combustivel) {
        switch (periodo) {
        case 1: return {{0, 1}, false, false};
        case 2: return {{0, 2}, false, false};
        default: return {{0, 1, 2}, false, false};
        }
    }
    // Not a fuel CFOP: no codes are offered. Period 2 with "5102" empties the indicator and keeps
    // the editors; period 3 with no CFOP typed does the reverse.
    return {{}, !vazio, periodo == 3};
}

namespace {

struct TLinhaTransporte
{
    int codigo;
    bool saida;
    const char *modelo;
    int emitente;
};

// Model and side do not identify a row: 175 and 176 are both entries of model "09" and differ only
// in emitente, as do 177 and 178 for "08".
constexpr TLinhaTransporte kTransporte[] = {
    {28, false, "07", 1},  {27, false, "27", 1},  {174, false, "10", 1}, {175, false, "09", 0}, {176, false, "09", 1},
    {177, false, "08", 0}, {178, false, "08", 1}, {179, false, "11", 1}, {180, false, "26", 1}, {181, false, "57", 1},
    {36, true, "18", 0},   {38, true, "07", 0},   {37, true, "27", 0},   {193, true, "10", 0},  {194, true, "09", 0},
    {195, true, "08", 0},  {196, true, "11", 0},  {197, true, "26", 0},  {198, true, "57", 0},
};

} // namespace

std::optional<TTipoTransporte> tipoTransporte(double pCodigo)
{
    for (const TLinhaTransporte &l : kTransporte)
        if (mesmoCodigo(pCodigo, l.codigo))
            return TTipoTransporte{l.codigo, l.saida, QLatin1String(l.modelo), l.emitente};
    return std::nullopt;
}

QString colunaCFOPDiario(double pCodigo)
{
    for (double c : {36.0, 188.0, 189.0, 190.0, 191.0, 192.0})
        if (mesmoCodigo(pCodigo, c))
            return QStringLiteral("CFOP_BILHETE");
    // From here on the codes are those of partial values, the parent code plus 0.01.
    if (mesmoCodigo(pCodigo, 41.01))
        return QStringLiteral("CFOP_NFVC");
    if (mesmoCodigo(pCodigo, 187.01))
        return QStringLiteral("CFOP_BILHETE");
    if (mesmoCodigo(pCodigo, 47.01) || mesmoCodigo(pCodigo, 97.01))
        return QStringLiteral("CFOP_ECF");
    return {};
}

std::optional<int> cfopDiario(TDataSet &pDiario, const QDate &pData, const QString &pColuna, const QDate &pPrimeiroDia)
{
    // Checked before any Locate, so a closed table or a code without a daily CFOP column leaves
    // the current row where it was.
    if (!pDiario.Active() || pColuna.isEmpty())
        return std::nullopt;
    const auto daData = [&](const QDate &d) -> std::optional<int> {
        if (!d.isValid() || !pDiario.Locate(QStringLiteral("DATA"), FbValue(d)))
            return std::nullopt;
        const TField *f = pDiario.FindField(pColuna);
        // A row with a null CFOP is treated like a missing row, which lets the fallback day be
        // tried.
        if (!f || f->IsNull())
            return std::nullopt;
        return f->AsInteger();
    };
    // Tests whether a value was found, not what it is: a stored 0 is returned and stops the
    // search.
    if (const std::optional<int> c = daData(pData))
        return c;
    return pPrimeiroDia.isValid() ? daData(pPrimeiroDia) : std::nullopt;
}

} // namespace tavir::lancamento
