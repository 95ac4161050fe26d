/*
 * Computes the credit balances and inventory totals in scaled integers, moves them between dataset
 * fields and structs, and replaces an inventory's items with the period's products. Amounts enter
 * through escala, as centavos for the credit control row and as ten-thousandths for the inventory,
 * so sums are exact and the two units must not be mixed. On the credit side the flow is
 * leSaldosQCC, a recalculation, recusaSaldo, then gravaSaldosQCC; on the inventory side
 * leItemInventario feeds totaisInventario, whose result gravaTotaisInventario stores. The import
 * goes straight to the database through SQL commands.
 */
#include "forms/entry/calculos/calculos_quadros.h"

#include "database/datamodules/trabalho_sql.h"
#include "platform/dataset/data_set.h"
#include "platform/dataset/field.h"
#include "platform/firebird/fb_value.h"

#include <cmath>

namespace tavir::quadros {

namespace {

//! A value of the engine or of a field in units of 10^-pDecimais; empty for null or not a number.
std::optional<qint64> escala(const FbValue &pValor, int pDecimais)
{
    if (pValor.isNull())
        return std::nullopt;
    qint64 fator = 1;
    for (int i = 0; i < pDecimais; ++i)
        fator *= 10;
    switch (pValor.type()) {
    case FbValue::Type::Integer: return pValor.toInt64() * fator;
    // Rounded, not truncated: 0.29 * 100 is 28.999999999999996 as a double and would otherwise
    // become 28.
    case FbValue::Type::Double: return qint64(std::llround(pValor.toDouble() * double(fator)));
    default: break;
    }
    qint64 c = 0;
    if (pValor.type() == FbValue::Type::Numeric && pValor.toNumeric().rescale(pDecimais, c))
        return c;
    // Other types, and a Numeric that rescale refused, are read again through their text; text
    // that is not a number ends as empty.
    FbNumeric n;
    if (FbNumeric::fromText(pValor.toText().trimmed(), n)) {
        if (n.rescale(pDecimais, c))
            return c;
        // More decimals than kept: rounded half away from zero.
        qint64 d = 1;
        for (int i = pDecimais; i < n.decimals; ++i)
            d *= 10;
        // For 1.235 kept to two places, unscaled is 1235 and d is 10, so (1235 + 5) / 10 gives
        // 124. Integer division truncates towards zero, so a negative value needs the half
        // subtracted: -1235 gives -124.
        return (n.unscaled >= 0 ? n.unscaled + d / 2 : n.unscaled - d / 2) / d;
    }
    return std::nullopt;
}

QString c552(const char *s) { return QStringLiteral("T552_") + QLatin1String(s); }
QString c551(const char *s) { return QStringLiteral("T551_") + QLatin1String(s); }
QString c807(const char *s) { return QStringLiteral("T807_") + QLatin1String(s); }

bool editando(const TDataSet &ds) { return ds.State() == TDataSetState::dsEdit || ds.State() == TDataSetState::dsInsert; }

} // namespace

// --- Value added ---------------------------------------------------------------------------------

bool detalheDigitado(int pTipo) { return pTipo == 5 || pTipo == 6 || pTipo == 7 || pTipo == 9; }

// Must list the same kinds as detalheDigitado; the two are written out separately.
QStringList tiposDetalheDigitados() { return {QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("9")}; }

// --- Accumulated credit ----------------------------------------------------------------------------

void recalculaCreditos(TSaldosQCC &pSaldos, const QList<TCreditoPeriodo> &pCreditos)
{
    Centavos soma = 0;
    for (const TCreditoPeriodo &c : pCreditos)
        soma += c.Exterior.value_or(0) + c.Outros.value_or(0);
    pSaldos.Obtido = soma;
    pSaldos.Disponivel = pSaldos.Anterior + pSaldos.Obtido;
    pSaldos.Restante = pSaldos.Disponivel - pSaldos.Utilizado;
}

// The counterpart of recalculaCreditos: it relies on the Disponivel already in pSaldos. With 1500
// available and utilisations of 300, empty and 200, used is 500 and remaining 1000.
void recalculaUtilizacoes(TSaldosQCC &pSaldos, const QList<std::optional<Centavos>> &pUtilizacoes)
{
    Centavos soma = 0;
    for (const auto &u : pUtilizacoes)
        soma += u.value_or(0);
    pSaldos.Utilizado = soma;
    pSaldos.Restante = pSaldos.Disponivel - pSaldos.Utilizado;
}

std::optional<QString> recusaSaldo(const TSaldosQCC &pSaldos)
{
    // Judges the stored Restante without recomputing it, so a recalculation has to come first.
    // Using the credit up exactly, with 0 remaining, is accepted.
    if (pSaldos.Restante < 0)
        return kMsgCreditoInsuficiente;
    return std::nullopt;
}

std::optional<QString> recusaTipoUtilizacao(int pTipo, int pCompensacoes)
{
    if (pTipo != kUtilizacaoCompensacao && pCompensacoes > 0)
        return kMsgTipoUtilizacaoComCompensacao;
    return std::nullopt;
}

// A value that escala cannot read counts 0, just like a null.
Centavos centavos(const TField &pCampo) { return pCampo.IsNull() ? 0 : escala(pCampo.Value(), 2).value_or(0); }

TSaldosQCC leSaldosQCC(const TDataSet &pControle)
{
    const auto v = [&](const char *s) -> Centavos {
        const TField *f = pControle.FindField(c807(s));
        return f ? centavos(*f) : 0;
    };
    // The balances are taken as stored, not derived from one another, so they agree only as far as
    // the row does.
    TSaldosQCC s;
    s.Anterior = v("VL_REM");
    s.Obtido = v("VL_ACUM");
    s.Disponivel = v("VL_PU");
    s.Utilizado = v("VL_TUT");
    s.Restante = v("VL_SLD");
    return s;
}

void gravaSaldosQCC(TDataSet &pControle, const TSaldosQCC &pSaldos)
{
    if (!editando(pControle))
        return;
    // Anterior is left out: the recalculations take it as input and do not change it.
    const std::pair<const char *, Centavos> campos[] = {
        {"VL_ACUM", pSaldos.Obtido}, {"VL_PU", pSaldos.Disponivel}, {"VL_TUT", pSaldos.Utilizado}, {"VL_SLD", pSaldos.Restante}};
    for (const auto &[nome, valor] : campos)
        if (TField *f = pControle.FindField(c807(nome)))
            f->setValue(FbValue::numeric(valor, 2));
}

// --- Inventory -------------------------------------------------------------------------------------

TTotaisInventario totaisInventario(const QList<TItemInventario> &pItens)
{
    TTotaisInventario t;
    // An inventory without items gets explicit zeros, whereas items whose columns are all empty
    // give empty totals, except for EstoqueNC, which has a value in both cases.
    if (pItens.isEmpty()) {
        t.Estoque = t.ICMS = t.IPI = t.PIS = t.COFINS = t.TribNC = t.EstoqueNC = 0;
        return t;
    }
    // Adds up one column; algum separates a column with no value at all, whose header stays empty,
    // from one whose values add up to 0, whose header is 0.
    struct Soma
    {
        qint64 total = 0;
        bool algum = false;
        void soma(const Valor4 &v)
        {
            if (v) {
                total += *v;
                algum = true;
            }
        }
        Valor4 cabecalho() const { return algum && total >= 0 ? Valor4(total) : std::nullopt; }
    };
    Soma valor, icms, ipi, pis, cofins, trib;
    for (const TItemInventario &i : pItens) {
        valor.soma(i.Valor);
        icms.soma(i.ICMS);
        ipi.soma(i.IPI);
        pis.soma(i.PIS);
        cofins.soma(i.COFINS);
        trib.soma(i.TribNC);
    }
    t.Estoque = valor.cabecalho();
    t.ICMS = icms.cabecalho();
    t.IPI = ipi.cabecalho();
    t.PIS = pis.cabecalho();
    t.COFINS = cofins.cabecalho();
    t.TribNC = trib.cabecalho();
    // Uses the raw sums, not the header values, so a column without values simply adds 0. TribNC
    // takes no part.
    const qint64 recuperavel = icms.total + ipi.total + pis.total + cofins.total;
    // 0.01 in ten-thousandths.
    t.EstoqueNC = recuperavel < 100 ? valor.total : valor.total - recuperavel;
    return t;
}

Valor4 tributoNaoCumulativo(const TItemInventario &pItem)
{
    // Empty and zero are kept apart: four empty values give empty, but a single 0 among them gives
    // 0.
    if (!pItem.ICMS && !pItem.IPI && !pItem.PIS && !pItem.COFINS)
        return std::nullopt;
    return pItem.ICMS.value_or(0) + pItem.IPI.value_or(0) + pItem.PIS.value_or(0) + pItem.COFINS.value_or(0);
}

Valor4 valor4(const TField &pCampo) { return pCampo.IsNull() ? std::nullopt : escala(pCampo.Value(), 4); }

void gravaValor4(TField &pCampo, const Valor4 &pValor)
{
    if (pValor)
        pCampo.setValue(FbValue::numeric(*pValor, 4));
    else
        pCampo.Clear();
}

TItemInventario leItemInventario(const TDataSet &pItem)
{
    const auto v = [&](const char *s) -> Valor4 {
        const TField *f = pItem.FindField(c552(s));
        return f ? valor4(*f) : std::nullopt;
    };
    // Positional initialisation: the order must follow the member order of TItemInventario, or
    // values land in the wrong tax.
    return {v("VL_ITEM"), v("VL_ICMS_REC_I"), v("VL_IPI_REC_I"), v("VL_PIS_REC_I"), v("VL_COFINS_REC_I"), v("VL_TRIB_NC_I")};
}

void gravaTotaisInventario(TDataSet &pCabecalho, const TTotaisInventario &pTotais)
{
    // The pointers refer to pTotais and live only for this call. Unlike gravaSaldosQCC, there is
    // no test of the edit state here.
    const std::pair<const char *, const Valor4 *> campos[] = {
        {"VL_ESTQ", &pTotais.Estoque}, {"VL_ICMS_REC", &pTotais.ICMS},       {"VL_IPI_REC", &pTotais.IPI},
        {"VL_PIS_REC", &pTotais.PIS},  {"VL_COFINS_REC", &pTotais.COFINS}, {"VL_TRIB_NC", &pTotais.TribNC},
        {"VL_ESTQ_NC", &pTotais.EstoqueNC}};
    for (const auto &[nome, valor] : campos)
        if (TField *f = pCabecalho.FindField(c551(nome)))
            gravaValor4(*f, *valor);
}

TResultadoImportacao importaProdutos(TSQLConnection &pConexao, int pMovimento, int pSequencial,
                                     const std::function<void(int)> &pAntesDoProduto)
{
    TResultadoImportacao r;
    trabalho::TComando cmd(pConexao);
    // The codes are read in full before anything is deleted, so a failed load or a period without
    // products returns with the inventory untouched.
    QStringList codigos;
    try {
        cmd.linhas(QStringLiteral("select T112_COD_ITEM from T112_PRODUTO where T000_MOVIMENTO = :MOVIMENTO"),
                   {{"MOVIMENTO", FbValue(pMovimento)}},
                   [&](const TDataSet &p) { codigos.append(p.FieldByName(QStringLiteral("T112_COD_ITEM")).AsString()); });
    } catch (const std::exception &e) {
        r.Fim = TFimImportacao::ErroCarregar;
        r.Mensagem = kMsgErroCarregarProdutos + QString::fromUtf8(e.what());
        return r;
    }
    if (codigos.isEmpty()) {
        r.Fim = TFimImportacao::SemProdutos;
        r.Mensagem = kMsgSemProdutos;
        return r;
    }
    const trabalho::Parametros chave = {{"MOVIMENTO", FbValue(pMovimento)}, {"SEQUENCIAL", FbValue(pSequencial)}};
    // Covers the delete, the inserts and the header update; the error returns below leave without
    // reaching confirma.
    trabalho::TTransacao tr(pConexao);
    try {
        cmd.executa(QStringLiteral("delete from T552_INVENTARIODETALHE where T000_MOVIMENTO = :MOVIMENTO and T001_SEQUENCIAL = :SEQUENCIAL"),
                    chave);
    } catch (const std::exception &e) {
        r.Fim = TFimImportacao::ErroApagar;
        r.Mensagem = kMsgErroApagarItens + QString::fromUtf8(e.what());
        return r;
    }
    try {
        int n = 0;
        for (const QString &codigo : codigos) {
            ++n;
            // Called inside the try, so a std::exception thrown by the callback ends the import as
            // ErroImportar, like a failing insert.
            if (pAntesDoProduto)
                pAntesDoProduto(n);
            cmd.executa(QStringLiteral("insert into T552_INVENTARIODETALHE (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, "
                                       "T552_IND_POSSE, T552_IND_ITEM, T552_COD_ITEM, T552_VL_UNIT, T552_QTD, T552_VL_ITEM) "
                                       "values (:MOVIMENTO, :SEQUENCIAL, :INCREMENTO, 0, 0, :ITEM, 0, 0, 0)"),
                        {{"MOVIMENTO", FbValue(pMovimento)},
                         {"SEQUENCIAL", FbValue(pSequencial)},
                         {"INCREMENTO", FbValue(n)},
                         {"ITEM", FbValue(codigo)}});
        }
        // The new items carry zero values, so the old totals no longer hold and are cleared in the
        // same transaction.
        cmd.executa(QStringLiteral("update T551_INVENTARIO set T551_VL_ESTQ = 0, T551_VL_ICMS_REC = 0, T551_VL_IPI_REC = 0, "
                                   "T551_VL_PIS_REC = 0, T551_VL_COFINS_REC = 0, T551_VL_TRIB_NC = 0, T551_VL_ESTQ_NC = 0 "
                                   "where T000_MOVIMENTO = :MOVIMENTO and T001_SEQUENCIAL = :SEQUENCIAL"),
                    chave);
        tr.confirma();
    } catch (const std::exception &e) {
        r.Fim = TFimImportacao::ErroImportar;
        r.Mensagem = kMsgErroImportarProduto + QString::fromUtf8(e.what());
        return r;
    }
    // Fim keeps its initial value, Importado, on this path.
    r.Produtos = int(codigos.size());
    r.Mensagem = kMsgImportacaoConcluida;
    return r;
}

QString descricaoProduto(TSQLConnection &pConexao, int pMovimento, const QString &pCodigo)
{
    // Blank codes are answered without a query; other codes are searched as given, untrimmed.
    if (pCodigo.trimmed().isEmpty())
        return {};
    trabalho::TComando cmd(pConexao);
    const FbValue v = cmd.valor(QStringLiteral("select T112_DESCR_ITEM from T112_PRODUTO where T000_MOVIMENTO = :MOVIMENTO and "
                                               "T112_COD_ITEM = :ITEM"),
                                {{"MOVIMENTO", FbValue(pMovimento)}, {"ITEM", FbValue(pCodigo)}});
    return v.isNull() ? QString() : v.toText();
}

QString ncmOitoDigitos(const QString &pCodigo)
{
    bool ok = false;
    const qint64 n = pCodigo.trimmed().toLongLong(&ok);
    // Eight is a minimum width: "1012100" becomes "01012100", while a longer number is not cut.
    // Negative numbers become zeros too.
    return QStringLiteral("%1").arg(ok && n >= 0 ? n : 0, 8, 10, QLatin1Char('0'));
}

} // namespace quadros
