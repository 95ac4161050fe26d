// The ICMS apuração of the older period: the values per CFOP of the entries and the exits with
// their subtotals and totals, the apuração values, the adjustments and the obligations to pay;
// and the stock inventory of an inventory-only run, with its items and products.

#include "maintenance/migracao_zet.h"
#include "maintenance/transacao_participantes.h"
#include "maintenance/migracao_comum.h"

#include "database/datamodules/dm_combos.h"
#include "platform/errors/errors.h"
#include "platform/firebird/fb_error.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"

#include <QDate>
#include <QSet>

#include <algorithm>
#include <optional>

namespace tavir {

using migracao::codigoObservacao;
using migracao::dataOuNula;
using migracao::inteiro;
using migracao::s;

namespace {

//! A "dd/mm/yyyy" text as its day; null when it is not a date.
FbValue dataDoTexto(const QString &t)
{
    // The format is matched strictly after trimming: "05/03/2015" gives 5 March 2015, while
    // "5/3/2015", "31/02/2015" or an empty text gives null. The period row therefore gets an empty
    // date instead of a conversion error.
    const QDate d = QDate::fromString(t.trimmed(), QStringLiteral("dd/MM/yyyy"));
    return d.isValid() ? FbValue(d) : FbValue();
}

//! a + b exactly, at the greater count of decimals of the two; raises when it does not fit.
FbNumeric somaExata(const FbNumeric &a, const FbNumeric &b)
{
    // Both values are brought to the finer scale before they are added, so no digit is rounded
    // away: 1.5 (15 at one decimal) and 2.25 (225 at two) become 150 + 225 = 375 at two decimals,
    // which is 3.75.
    const int d = std::max(a.decimals, b.decimals);
    qint64 x = 0, y = 0, soma = 0;
    // Three things can fail here, and each one leads to the same error: scaling a, scaling b, or
    // the 64-bit addition itself. The builtin returns true on overflow, which is why it stands
    // without a negation beside the two rescale calls, where false means failure.
    if (!a.rescale(d, x) || !b.rescale(d, y) || __builtin_add_overflow(x, y, &soma))
        throw ERangeError(s("A soma de %1 e %2 excede o limite de um valor.").arg(a.toText(), b.toText()));
    // The result keeps the finer scale, so the sums of a key can gain decimals as lines are added
    // but do not lose any.
    return FbNumeric{soma, d};
}

//! A value for the inconsistency log: at least two decimals ("150.00").
QString textoValor(const FbNumeric &v)
{
    qint64 x = 0;
    // Values with two or more decimals keep their own text, so 1.234 is not shortened. A value too
    // large to be scaled up to two decimals falls back to its own text as well, because the log
    // line must not raise an error of its own.
    return v.decimals < 2 && v.rescale(2, x) ? FbNumeric{x, 2}.toText() : v.toText();
}

//! A positive value, or null.
FbValue positivoOuNulo(const FbNumeric &v)
{
    // Zero and negative values both become null. gravaLinhaApuracao uses this for the VL_ICMS_ST
    // column, while its other value columns are stored as they are, zero included.
    return v.unscaled > 0 ? FbValue(v) : FbValue();
}

} // namespace

//! The statements of a step of the apuração, prepared once for all its rows: the insertion of a
//! row by CFOP (T384) and by indicator (T385), and the update that stores the sums of a further
//! line of the same key into the row.
struct TComandosApuracao
{
    TComandosApuracao(FbTransaction &tr, const QString &pInsere384, const QString &pInsere385, const QString &pSoma384,
                      const QString &pSoma385)
        : insere384(tr, pInsere384), insere385(tr, pInsere385), soma384(tr, pSoma384), soma385(tr, pSoma385)
    {
    }
    FbStatement insere384, insere385, soma384, soma385;
};

//! The value fields of a per-CFOP, subtotal or totals row.
struct TCamposValoresApuracao
{
    // The members are references to the table's fields, not copies of their values, so one object
    // made after the table is open reads whatever row the cursor stands on. That is what lets
    // passesPorCFOP build it once and use it through both filters.
    explicit TCamposValoresApuracao(TClientDataSet &t)
        : contabil(t.FieldByName(QStringLiteral("VALOR_CONTABIL"))), base(t.FieldByName(QStringLiteral("BASE_CALCULO"))),
          icms(t.FieldByName(QStringLiteral("ICMS_NORMAL"))), fonte(t.FieldByName(QStringLiteral("CS_FONTE"))),
          entrada(t.FieldByName(QStringLiteral("CS_ENTRADA"))), estado(t.FieldByName(QStringLiteral("CS_ESTADO"))),
          outrosEstados(t.FieldByName(QStringLiteral("CS_OUTROS_ESTADOS"))),
          isentas(t.FieldByName(QStringLiteral("ISENTAS_NAO_TRIBUTADAS"))), outras(t.FieldByName(QStringLiteral("OUTRAS")))
    {
    }
    //! Entries: the substitution at source and at entry; exits: in the state and in others.
    FbNumeric st(bool pSaida) const
    {
        // Only two of the four parts enter the sum for each direction, although gravaLinhaApuracao
        // stores all four in a T385 row. For an entry with 10.00 at source and 5.50 at entry the
        // result is 15.50, whatever the two state columns hold.
        return pSaida ? somaExata(estado.AsBCD(), outrosEstados.AsBCD()) : somaExata(fonte.AsBCD(), entrada.AsBCD());
    }
    TField &contabil, &base, &icms, &fonte, &entrada, &estado, &outrosEstados, &isentas, &outras;
};

// --- conversions ---------------------------------------------------------------------------------

int TMigracaoZET::ConverteCodigoAjuste(const QString &pCodigo)
{
    // Codes are compared exactly, case included, so the caller trims them first. The numbers
    // matter later: "07C" gives 210, for which MigraApuracaoICMS leaves the state empty, and "13D"
    // gives 580, which changes how an obligation of revenue code 0990 is coded.
    static const std::pair<const char *, int> tabela[] = {
        {"06A", 100}, {"06B", 102}, {"06C", 103}, {"06D", 104}, {"06E", 106}, {"06L", 107}, {"06K", 108}, {"06F", 109},
        {"06G", 110}, {"06H", 112}, {"06I", 113}, {"06J", 114}, {"06Z", 199}, {"06N", 600}, {"06M", 602}, {"06O", 603},
        {"07B", 201}, {"07C", 210}, {"07Z", 299}, {"07A", 605}, {"02E", 300}, {"02F", 303}, {"02C", 304}, {"02D", 305},
        {"02B", 306}, {"02Z", 399}, {"02A", 606}, {"03A", 434}, {"03C", 436}, {"03B", 439}, {"03Z", 499}, {"03D", 601},
        {"03E", 604}, {"13A", 500}, {"13B", 501}, {"13C", 550}, {"13D", 580}, {"13Z", 599},
    };
    for (const auto &[codigo, cod] : tabela)
        if (pCodigo == QLatin1String(codigo))
            return cod;
    // 999 marks a code that is not in the table. The adjustment is still written with it, and the
    // caller adds an entry to the problem list.
    return 999;
}

// Chooses the obligation's code from the revenue code and from whether the obligation refers to
// the period being migrated. The revenue code must already have exactly four digits with its
// leading zeros: "0051" matches and "51" would end as 999. With "0051" the result is 800 for the
// same period and 810 for another.
int TMigracaoZET::ObtemCodigoObrigacao(const QString &pReferencia, const QString &pPeriodo, bool pHouve580,
                                       const QString &pReceita)
{
    // This compares texts, not dates, so both sides must come in the same form. The caller trims
    // both; "012015" and "12015" would still count as different periods.
    const bool mesmo = pReferencia == pPeriodo;
    struct PorPeriodo
    {
        const char *receita;
        int mesmo, outro;
    };
    // Revenue codes whose obligation depends on the period alone: the first number is for the
    // period being migrated, the second for any other. Several codes share a pair, as 0094 and
    // 0728 both give 801 or 811.
    static const PorPeriodo tabela[] = {
        {"0051", 800, 810}, {"0094", 801, 811}, {"0728", 801, 811}, {"0086", 802, 879}, {"0906", 802, 879},
        {"1006", 802, 879}, {"0574", 802, 879}, {"0582", 802, 879}, {"0116", 803, 813}, {"0175", 804, 879},
    };
    for (const PorPeriodo &p : tabela)
        if (pReceita == QLatin1String(p.receita))
            return mesmo ? p.mesmo : p.outro;
    // The one revenue code that also depends on the adjustments: 851 when an adjustment converted
    // to 580 was written in this run, else 850, and 879 for another period. This is why the
    // adjustments have to be migrated before the obligations.
    if (pReceita == QLatin1String("0990"))
        return mesmo ? (pHouve580 ? 851 : 850) : 879;
    // For this list and the next the reference period plays no part: these two give 820 and the
    // eight below give 879 in either case.
    for (const char *r : {"0612", "1073"})
        if (pReceita == QLatin1String(r))
            return 820;
    for (const char *r : {"0434", "0426", "0469", "0639", "0701", "0710", "0973", "1081"})
        if (pReceita == QLatin1String(r))
            return 879;
    return 999;
}

// A text that fits is returned untouched, outer spaces included. A longer one is trimmed first
// and, if still too long, keeps its end rather than its beginning: with a limit of 5, "  12345"
// gives "12345" and "1234567" gives "34567".
QString TMigracaoZET::LimitaTamanho(const QString &pTexto, int pTamanho)
{
    if (pTexto.size() <= pTamanho)
        return pTexto;
    const QString t = pTexto.trimmed();
    return t.size() > pTamanho ? t.right(pTamanho) : t;
}

// Several older possession codes fall on one new code: 2, 4 and 5 all become 1. The conversion
// cannot be undone, so MigraInventario decides whose goods they are from the older code, before
// converting it. An unknown code passes through unchanged.
int TMigracaoZET::CorrigePosse(int pPosse)
{
    switch (pPosse) {
    case 1: return 0;
    case 2:
    case 4:
    case 5: return 1;
    case 3: return 2;
    default: return pPosse;
    }
}

// The order of 4, 5 and 6 changes as well as the base: 4 becomes 5, 5 becomes 4 and 6 becomes 3. A
// 7 would pass through unchanged, but MigraInventario refuses that type before it calls this
// method.
int TMigracaoZET::CorrigeIndice(int pTipo)
{
    switch (pTipo) {
    case 1: return 0;
    case 2: return 1;
    case 3: return 2;
    case 4: return 5;
    case 5: return 4;
    case 6: return 3;
    default: return pTipo; // 8 and 9 stay
    }
}

// True when the code is found in the NCM list; an empty code or an absent list counts as not
// valid. The search moves the list's cursor, so a caller must not rely on its position afterwards.
bool TMigracaoZET::NCMValido(const QString &pNCM)
{
    if (pNCM.trimmed().isEmpty() || !mdtNCM)
        return false;
    // A filter still set on the list would hide rows from Locate and make a listed code look
    // unknown. The cast is needed because the list is held under a more general type, and another
    // kind of dataset is searched as it stands.
    if (auto *lista = dynamic_cast<TMemData *>(mdtNCM))
        lista->LimparFiltroProgramado();
    return mdtNCM->Locate(QStringLiteral("CODIGOALFA"), FbValue(pNCM), loCaseInsensitive);
}

// --- the apuração --------------------------------------------------------------------------------

void TMigracaoZET::fechaTabelasApuracao()
{
    // Covers the tables of the entries step, those of the exits step and the inventory totals
    // together. The two apuração steps close their own tables only when they run to the end, so
    // after a cancelled run this is what closes the ones left open.
    for (TClientDataSet *t : {&cdsEntradasInternas, &cdsEntradasInterestaduais, &cdsEntradasExterior, &cdsEntradasTotais,
                              &cdsSaidasInternas, &cdsSaidasInterestaduais, &cdsSaidasExterior, &cdsSaidasTotais,
                              &cdsApuracaoDebitoImposto, &cdsApuracaoCreditoImposto, &cdsApuracaoDosSaldos,
                              &cdsApuracaoObrigacoesRecolher, &cdsAjustesApuracao, &cdsObrigacoesRecolher, &cdsInventarioTotal})
        t->Close();
}

namespace {

//! Opens a table whose load may have failed: the failure shows here, at its first use.
void abre(TClientDataSet &t)
{
    // A table that is already open is left alone, cursor included, so the callers that walk a
    // table from its start call First() themselves.
    if (!t.Active())
        t.Open();
}

//! Loads the tables of a step in one guarded block: the first failure skips the others and is
//! shown with the step's message.
template <typename Mensagem>
void carrega(const QString &pPasta, std::initializer_list<std::pair<TClientDataSet *, const char *>> pTabelas,
             const QString &pErro, Mensagem &&pMensagem)
{
    // A failure does not leave this function: the step goes on, and each table that was not loaded
    // is opened by abre when its turn comes. If the third of ten files fails, the first two stay
    // loaded and the last seven are not tried.
    try {
        for (const auto &[tabela, arquivo] : pTabelas) {
            // Closing first keeps rows loaded for an earlier period from being taken for this
            // one's when the load fails.
            tabela->Close();
            tabela->LoadFromDataPacketFile(pPasta + QLatin1Char('/') + QString::fromLatin1(arquivo));
        }
    } catch (const std::exception &e) {
        pMensagem(pErro + QStringLiteral("\r\n") + mensagemDe(e));
    }
}

} // namespace

// Runs pLinha on each row from the cursor to the end and moves the bar with it. The caller sets
// order and filter and goes to the first row beforehand. It returns false when the run was
// cancelled, even if that happened on the last row; an empty table gives true.
bool TMigracaoZET::percorre(TClientDataSet &pTabela, const QString &pTexto, const std::function<void()> &pLinha)
{
    // Counted once, after the caller's filter is in place, so the bar's range is the rows of this
    // pass.
    const int total = pTabela.RecordCount();
    int posicao = 0;
    progresso(pTexto, 0, total);
    // The cancel flag is looked at between rows, so a row that has been started is finished, and
    // what the caller then commits contains no half-handled line.
    for (; !pTabela.Eof() && !CancelarMigracao; pTabela.Next()) {
        pLinha();
        progresso(pTexto, ++posicao, total);
    }
    return !CancelarMigracao;
}

// Takes the three tables of one direction in turn, each in two passes over the same data: rows
// with Qualifica = 0 go to T384 under their CFOP, then rows with Qualifica = 1 go to T385 under
// the table's indicator. False means cancelled, and the caller then commits what is already
// written.
bool TMigracaoZET::passesPorCFOP(bool pSaida, FbTransaction &pTransacao, TComandosApuracao &pComandos, int pSequencial)
{
    struct Passe
    {
        TClientDataSet *tabela;
        const char *nome;
        int indicador;
    };
    // The last number of each line is the T385 indicator of that table's subtotal. The gaps in the
    // series belong to the general totals, which the callers write themselves: 4 for the entries
    // and 8 for the exits.
    const Passe entradas[] = {{&cdsEntradasInternas, "cdsEntradasInternas", 1},
                              {&cdsEntradasInterestaduais, "cdsEntradasInterestaduais", 2},
                              {&cdsEntradasExterior, "cdsEntradasExterior", 3}};
    const Passe saidas[] = {{&cdsSaidasInternas, "cdsSaidasInternas", 5},
                            {&cdsSaidasInterestaduais, "cdsSaidasInterestaduais", 6},
                            {&cdsSaidasExterior, "cdsSaidasExterior", 7}};
    // Both arrays must keep the same length. With equal types the conditional yields an array the
    // loop can walk; with different lengths it would decay to a pointer and no longer compile.
    for (const Passe &passe : pSaida ? saidas : entradas) {
        TClientDataSet &t = *passe.tabela;
        abre(t);
        // The order matters beyond display: T002_1_INCREMENTO is handed out as rows are first
        // written, so the stored numbering follows ORDEM and then CFOP.
        t.setIndexFieldNames(QStringLiteral("ORDEM;CFOP"));
        t.setFilter(QStringLiteral("Qualifica = 0"));
        t.setFiltered(true);
        t.First();
        const TCamposValoresApuracao v(t);
        TField &fCFOP = t.FieldByName(QStringLiteral("CFOP"));
        const QString texto = s("Inserindo em T384_ICMSVALORCFOP (%1)...").arg(QLatin1String(passe.nome));
        const bool seguiu = percorre(t, texto, [&] {
            // A CFOP that does not convert to a number is written under key 0, and further rows of
            // that kind are added into the same stored row.
            gravaLinhaApuracao(false, pComandos, pTransacao, v, pSaida, inteiro(fCFOP.AsString()).value_or(0), pSequencial);
        });
        if (!seguiu)
            return false;
        // The filter is still switched on, so changing its text is enough to swap the detail rows
        // for the subtotal rows. First() is needed again because the pass before left the cursor
        // at the end.
        t.setFilter(QStringLiteral("Qualifica = 1"));
        t.First();
        if (!percorre(t, texto, [&] { gravaLinhaApuracao(true, pComandos, pTransacao, v, pSaida, passe.indicador, pSequencial); }))
            return false;
    }
    return true;
}

void TMigracaoZET::gravaLinhaApuracao(bool pTotal, TComandosApuracao &pComandos, FbTransaction &pTransacao,
                                      const TCamposValoresApuracao &v, bool pSaida, int pChave, int pSequencial)
{
    // The positions are a contract with poeValores below, which binds by index, and with the sums
    // further down, which go by index too. Position 3 is derived from two of positions 4 to 7; the
    // others are fields as read.
    const std::array<FbNumeric, 10> linha = {v.contabil.AsBCD(), v.base.AsBCD(),          v.icms.AsBCD(),
                                             v.st(pSaida),         v.fonte.AsBCD(),         v.entrada.AsBCD(),
                                             v.estado.AsBCD(),     v.outrosEstados.AsBCD(), v.isentas.AsBCD(),
                                             v.outras.AsBCD()};
    const QString prefixo = pTotal ? QStringLiteral("T385_") : QStringLiteral("T384_");
    // Shared by the insertion and the update, so both store a row by the same rules. It relies on
    // the statements naming their parameters after the columns, with T384_ or T385_ in front.
    const auto poeValores = [&](FbStatement &st, const std::array<FbNumeric, 10> &x) {
        st.setParameter(prefixo + QStringLiteral("VL_CONT"), x[0]);
        st.setParameter(prefixo + QStringLiteral("VL_BC_ICMS"), x[1]);
        st.setParameter(prefixo + QStringLiteral("VL_ICMS"), x[2]);
        // Null is applied only while binding; the remembered values keep the real figure. A first
        // line of -5.00 and a second of 8.00 therefore store null at first and then 3.00, not
        // 8.00.
        st.setParameter(prefixo + QStringLiteral("VL_ICMS_ST"), positivoOuNulo(x[3]));
        // T384 has no columns for the parts of the substitution and keeps just their sum.
        if (pTotal) {
            st.setParameter(QStringLiteral("T385_VL_ST_FNT"), x[4]);
            st.setParameter(QStringLiteral("T385_VL_ST_ENT"), x[5]);
            st.setParameter(QStringLiteral("T385_VL_ST_UF"), x[6]);
            st.setParameter(QStringLiteral("T385_VL_ST_OE"), x[7]);
        }
        st.setParameter(prefixo + QStringLiteral("VL_ISNT_ICMS"), x[8]);
        st.setParameter(prefixo + QStringLiteral("VL_OUT_ICMS"), x[9]);
    };
    std::map<int, TLinhaApuracaoGravada> &gravadas = pTotal ? m_gravadas385 : m_gravadas384;
    const auto ja = gravadas.find(pChave);
    if (ja == gravadas.end()) {
        FbStatement &insere = pTotal ? pComandos.insere385 : pComandos.insere384;
        // Numbers start at 1 and are used up by new keys only, so a line added into an existing
        // row leaves no gap in T002_1_INCREMENTO.
        const int incremento = pTotal ? ++Incremento385 : ++Incremento384;
        insere.setParameter(QStringLiteral("T000_MOVIMENTO"), Movimento);
        insere.setParameter(QStringLiteral("T001_SEQUENCIAL"), pSequencial);
        insere.setParameter(QStringLiteral("T002_1_INCREMENTO"), incremento);
        insere.setParameter(pTotal ? QStringLiteral("T385_IND_TOT") : QStringLiteral("T384_CFOP"), pChave);
        poeValores(insere, linha);
        insere.execute(pTransacao);
        // Remembered after the insertion has succeeded, so the map does not name a row that the
        // database refused.
        gravadas.emplace(pChave, TLinhaApuracaoGravada{incremento, linha});
        return;
    }
    // The record file keeps one row per CFOP and per indicator: a further older line of the same
    // key is added into it, exactly, instead of ending the run on the row's key.
    TLinhaApuracaoGravada &g = ja->second;
    // The sums are built in a copy: if one of them overflows or the update fails, the remembered
    // values still equal what the row holds.
    std::array<FbNumeric, 10> somados = g.valores;
    for (std::size_t i = 0; i < linha.size(); ++i)
        somados[i] = somaExata(somados[i], linha[i]);
    FbStatement &soma = pTotal ? pComandos.soma385 : pComandos.soma384;
    // The update receives the complete new values rather than the amount to add, because the sum
    // was already made exactly above.
    poeValores(soma, somados);
    soma.setParameter(QStringLiteral("T000_MOVIMENTO"), Movimento);
    soma.setParameter(QStringLiteral("T001_SEQUENCIAL"), pSequencial);
    // The number kept from the first insertion, with the period and the sequence, identifies the
    // row to update; the key itself is not part of the condition.
    soma.setParameter(QStringLiteral("T002_1_INCREMENTO"), g.incremento);
    soma.execute(pTransacao);
    const QString chave = pTotal ? s("Indicador de totalização : %1").arg(pChave) : s("CFOP : %1").arg(pChave);
    // The row the first line wrote must be there to take the sum: else the line would be lost.
    if (soma.rowsAffected() < 1)
        throw EDatabaseError(s("A linha da apuração do ICMS a somar não foi encontrada (%1).").arg(chave),
                             pTotal ? QStringLiteral("T385_ICMSVALORENTRADASAIDA") : QStringLiteral("T384_ICMSVALORCFOP"));
    // Taken over once the update is known to have reached its row, so a third line of the key
    // starts from the stored sums.
    g.valores = somados;
    strProblemas << (pTotal ? s("Inconsistência na apuração do ICMS - Linhas do mesmo indicador somadas")
                            : s("Inconsistência na apuração do ICMS - Linhas do mesmo CFOP somadas"))
                 << (pTotal ? s("Motivo : O arquivo gerado tem uma só linha por indicador de totalização; os valores da linha foram somados aos da anterior.")
                            : s("Motivo : O arquivo gerado tem uma só linha por CFOP; os valores da linha foram somados aos da anterior."))
                 << (pSaida ? s("Saídas") : s("Entradas")) << chave << s("Valor contábil da linha : ") + textoValor(linha[0])
                 << s("Valor contábil somado : ") + textoValor(somados[0]) << QString();
}

namespace {

// Each parameter carries its column's name, which gravaLinhaApuracao depends on when it builds the
// names from a prefix. A column added here has to be bound there, and added to the matching update
// below.
const QString kInsere384 = QStringLiteral(
    "Insert into T384_ICMSVALORCFOP (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T384_VL_CONT, T384_CFOP, "
    "T384_VL_BC_ICMS, T384_VL_ICMS, T384_VL_ICMS_ST, T384_VL_ISNT_ICMS, T384_VL_OUT_ICMS) Values (:T000_MOVIMENTO, "
    ":T001_SEQUENCIAL, :T002_1_INCREMENTO, :T384_VL_CONT, :T384_CFOP, :T384_VL_BC_ICMS, :T384_VL_ICMS, :T384_VL_ICMS_ST, "
    ":T384_VL_ISNT_ICMS, :T384_VL_OUT_ICMS)");
const QString kInsere385 = QStringLiteral(
    "Insert into T385_ICMSVALORENTRADASAIDA (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T385_IND_TOT, T385_VL_CONT, "
    "T385_VL_BC_ICMS, T385_VL_ICMS, T385_VL_ICMS_ST, T385_VL_ST_FNT, T385_VL_ST_ENT, T385_VL_ST_UF, T385_VL_ST_OE, "
    "T385_VL_ISNT_ICMS, T385_VL_OUT_ICMS) Values (:T000_MOVIMENTO, :T001_SEQUENCIAL, :T002_1_INCREMENTO, :T385_IND_TOT, "
    ":T385_VL_CONT, :T385_VL_BC_ICMS, :T385_VL_ICMS, :T385_VL_ICMS_ST, :T385_VL_ST_FNT, :T385_VL_ST_ENT, :T385_VL_ST_UF, "
    ":T385_VL_ST_OE, :T385_VL_ISNT_ICMS, :T385_VL_OUT_ICMS)");

// The CFOP is left out of the assignments because a sum does not change a row's key. The same
// holds for the indicator in the T385 update.
const QString kSoma384 = QStringLiteral(
    "update T384_ICMSVALORCFOP set T384_VL_CONT = :T384_VL_CONT, T384_VL_BC_ICMS = :T384_VL_BC_ICMS, "
    "T384_VL_ICMS = :T384_VL_ICMS, T384_VL_ICMS_ST = :T384_VL_ICMS_ST, T384_VL_ISNT_ICMS = :T384_VL_ISNT_ICMS, "
    "T384_VL_OUT_ICMS = :T384_VL_OUT_ICMS where T000_MOVIMENTO = :T000_MOVIMENTO and T001_SEQUENCIAL = :T001_SEQUENCIAL "
    "and T002_1_INCREMENTO = :T002_1_INCREMENTO");
const QString kSoma385 = QStringLiteral(
    "update T385_ICMSVALORENTRADASAIDA set T385_VL_CONT = :T385_VL_CONT, T385_VL_BC_ICMS = :T385_VL_BC_ICMS, "
    "T385_VL_ICMS = :T385_VL_ICMS, T385_VL_ICMS_ST = :T385_VL_ICMS_ST, T385_VL_ST_FNT = :T385_VL_ST_FNT, "
    "T385_VL_ST_ENT = :T385_VL_ST_ENT, T385_VL_ST_UF = :T385_VL_ST_UF, T385_VL_ST_OE = :T385_VL_ST_OE, "
    "T385_VL_ISNT_ICMS = :T385_VL_ISNT_ICMS, T385_VL_OUT_ICMS = :T385_VL_OUT_ICMS where T000_MOVIMENTO = :T000_MOVIMENTO "
    "and T001_SEQUENCIAL = :T001_SEQUENCIAL and T002_1_INCREMENTO = :T002_1_INCREMENTO");

} // namespace

// Creates the period's apuração and fills it in order: the T382 row, the values by CFOP with their
// subtotals, the general totals, the T388 values, the adjustments and the obligations. Later parts
// use results of earlier ones: the totals feed T388 and the adjustments affect an obligation's
// code. It must run before MigraApuracaoICMSSaidas, which continues its numbering.
void TMigracaoZET::MigraApuracaoICMS()
{
    carrega(PastaDoPeriodo(),
            {{&cdsEntradasInternas, "EntradasInternas.cds"},
             {&cdsEntradasInterestaduais, "EntradasInterestaduais.cds"},
             {&cdsEntradasExterior, "EntradasExterior.cds"},
             {&cdsEntradasTotais, "EntradasTotais.cds"},
             {&cdsApuracaoDebitoImposto, "ApuracaoDebitoImposto.cds"},
             {&cdsApuracaoCreditoImposto, "ApuracaoCreditoImposto.cds"},
             {&cdsApuracaoDosSaldos, "ApuracaoDosSaldos.cds"},
             {&cdsApuracaoObrigacoesRecolher, "ApuracaoObrigacoesRecolher.cds"},
             {&cdsAjustesApuracao, "AjustesApuracao.cds"},
             {&cdsObrigacoesRecolher, "ObrigacoesRecolher.cds"}},
            s("Erro ao carregar tabela de Entradas!"), [this](const QString &m) { mensagem(m); });

    // The next number after the greatest one of the period: with 2 stored, this apuração becomes
    // 3. Every row the step writes carries it.
    const int seq = ultimo(QStringLiteral(" Select Max(T001_SEQUENCIAL) Ultimo from T382_ICMSPERIODOAPURACAO Where T000_MOVIMENTO = :Movimento "),
                           {{QStringLiteral("Movimento"), Movimento}})
                    + 1;
    progresso(s("Inserindo em T382_ICMSPERIODOAPURACAO (Entradas)..."), 0, 1);
    // All rows of the step go into this one transaction, and each way out commits it: the normal
    // end, a cancel in any of the passes, and a failure.
    FbTransaction tr(SQLConnection.attachment(), FbTransaction::Scope::Autonomous);
    try {
        {
            FbStatement st(tr, QStringLiteral("Insert into T382_ICMSPERIODOAPURACAO (T000_MOVIMENTO, T001_SEQUENCIAL, T382_DT_INI, "
                                              "T382_DT_FIN) Values (:T000_MOVIMENTO, :T001_SEQUENCIAL, :T382_DT_INI, :T382_DT_FIN)"));
            st.setParameter(QStringLiteral("T000_MOVIMENTO"), Movimento);
            st.setParameter(QStringLiteral("T001_SEQUENCIAL"), seq);
            st.setParameter(QStringLiteral("T382_DT_INI"), dataDoTexto(DataInicial));
            st.setParameter(QStringLiteral("T382_DT_FIN"), dataDoTexto(DataFinal));
            st.execute(tr);
        }
        progresso(s("Inserindo em T382_ICMSPERIODOAPURACAO (Entradas)..."), 1, 1);
        // Counters and remembered rows start afresh for a new apuração. The exits step does not
        // reset them, because its rows hang under the same T382 row and must not reuse a number.
        Incremento384 = 0;
        Incremento385 = 0;
        m_gravadas384.clear();
        m_gravadas385.clear();
        TComandosApuracao comandos(tr, kInsere384, kInsere385, kSoma384, kSoma385);
        if (!passesPorCFOP(false, tr, comandos, seq)) {
            tr.commit();
            return;
        }

        // The totals, summing the substitution at entry and at source for the apuração values.
        double ste = 0, stf = 0;
        {
            TClientDataSet &t = cdsEntradasTotais;
            abre(t);
            t.First();
            const TCamposValoresApuracao v(t);
            const bool seguiu = percorre(t, s("Inserindo em T385_ICMSVALORENTRADASAIDA (Totais Gerais)..."), [&] {
                // Indicator 4 is the entries' general total. The table's rows share that key, so
                // more than one row would be summed into a single T385 row.
                gravaLinhaApuracao(true, comandos, tr, v, false, 4, seq);
                ste += v.entrada.AsFloat();
                stf += v.fonte.AsFloat();
            });
            if (!seguiu) {
                tr.commit();
                return;
            }
        }

        // The apuração values, from the first row of each of the four tables.
        for (TClientDataSet *t : {&cdsApuracaoCreditoImposto, &cdsApuracaoDebitoImposto, &cdsApuracaoDosSaldos,
                                  &cdsApuracaoObrigacoesRecolher}) {
            // The T388 values are read straight from the current row, so each table has to be open
            // and on its first row before the list below is built.
            abre(*t);
            t->First();
        }
        progresso(s("Inserindo em T388_ICMSAPURACAO..."), 0, 1);
        {
            const auto valor = [](TClientDataSet &t, const char *campo) { return t.FieldByName(QString::fromLatin1(campo)).AsFloat(); };
            TClientDataSet &cred = cdsApuracaoCreditoImposto, &deb = cdsApuracaoDebitoImposto, &sal = cdsApuracaoDosSaldos,
                           &obr = cdsApuracaoObrigacoesRecolher;
            // The first value is the credit from entries without its substitution share, which
            // goes into the next two columns. With credits of 1000.00, 80.00 at entry and 20.00 at
            // source, the columns 01, 02 and 03 receive 900.00, 20.00 and 80.00. There is no entry
            // for a column 04, and 99 is stored as zero.
            const std::pair<const char *, double> colunas[] = {
                {"T388_VL_01", valor(cred, "ENTRADAS_AQUIS_CREDITOIMPOSTO") - ste - stf},
                {"T388_VL_02", stf},
                {"T388_VL_03", ste},
                {"T388_VL_05", valor(cred, "OUTROS_CREDITOS")},
                {"T388_VL_06", valor(cred, "ESTORNO_DEBITOS")},
                {"T388_VL_07", valor(cred, "SALDO_CREDOR_PF_ANTERIOR")},
                {"T388_VL_08", valor(cred, "TOTAL_CREDITOS")},
                {"T388_VL_09", valor(deb, "SAIDAS_PREST_DEBITOIMPOSTO")},
                {"T388_VL_10", valor(deb, "OUTROS_DEBITOS")},
                {"T388_VL_11", valor(deb, "ESTORNO_CREDITOS")},
                {"T388_VL_12", valor(deb, "TOTAL_DEBITOS")},
                {"T388_VL_13", valor(sal, "SALDO_CRED_TRANSP_PER_SEG")},
                {"T388_VL_14", valor(sal, "SALDO_DEVEDOR")},
                {"T388_VL_15", valor(sal, "DEDUCOES")},
                {"T388_VL_16", valor(obr, "ICMS_RECOLHER")},
                {"T388_VL_17", valor(obr, "ICMS_SUBST_ENTRADAS")},
                {"T388_VL_18", valor(obr, "ICMS_DIFERENCA_ALIQUOTAS")},
                {"T388_VL_19", valor(obr, "ICMS_SUBST_SAIDAS_ESTADO")},
                {"T388_VL_20", valor(obr, "ICMS_IMPORTACAO")},
                {"T388_VL_21", valor(obr, "OUTRAS_OBRIGACOES")},
                {"T388_VL_22", valor(obr, "TOTAL_OBRIG_RECOLHER")},
                {"T388_VL_99", 0.0},
            };
            // Column list, parameter list and bindings all come from colunas, so a value is added
            // or removed in that one place and the three cannot drift apart.
            QStringList nomes{QStringLiteral("T000_MOVIMENTO"), QStringLiteral("T001_SEQUENCIAL")};
            for (const auto &c : colunas)
                nomes.append(QString::fromLatin1(c.first));
            QStringList marcas;
            for (const QString &n : nomes)
                marcas.append(QLatin1Char(':') + n);
            FbStatement st(tr, QStringLiteral("Insert into T388_ICMSAPURACAO (%1) Values (%2)")
                                   .arg(nomes.join(QStringLiteral(", ")), marcas.join(QStringLiteral(", "))));
            st.setParameter(QStringLiteral("T000_MOVIMENTO"), Movimento);
            st.setParameter(QStringLiteral("T001_SEQUENCIAL"), seq);
            for (const auto &c : colunas)
                st.setParameter(QString::fromLatin1(c.first), c.second);
            st.execute(tr);
        }
        progresso(s("Inserindo em T388_ICMSAPURACAO..."), 1, 1);

        // The adjustments.
        bool houve580 = false;
        TClientDataSet &aj = cdsAjustesApuracao;
        abre(aj);
        aj.First();
        if (!aj.IsEmpty()) {
            FbStatement st(tr, QStringLiteral("Insert into T386_ICMSAJUSTEAPURACAO (T000_MOVIMENTO, T001_SEQUENCIAL, T002_2_INCREMENTO, "
                                              "T386_UF_AJ, T386_COD_AJ, T386_VL_AJ, T386_NUM_DA, T386_NUM_PROC, T386_IND_PROC, "
                                              "T386_DESCR_PROC, T386_COD_INF_OBS, T386_IND_AP) Values (:T000_MOVIMENTO, "
                                              ":T001_SEQUENCIAL, :T002_2_INCREMENTO, :T386_UF_AJ, :T386_COD_AJ, :T386_VL_AJ, "
                                              ":T386_NUM_DA, :T386_NUM_PROC, :T386_IND_PROC, :T386_DESCR_PROC, "
                                              ":T386_COD_INF_OBS, :T386_IND_AP)"));
            TField &fDescricao = aj.FieldByName(QStringLiteral("DESCRICAO")), &fValor = aj.FieldByName(QStringLiteral("VALOR")),
                   &fProcesso = aj.FieldByName(QStringLiteral("NUMERO_PROCESSO")),
                   &fOrigem = aj.FieldByName(QStringLiteral("ORIGEM_PROCESSO")), &fObs = aj.FieldByName(QStringLiteral("OBSERVACAO")),
                   &fApuracao = aj.FieldByName(QStringLiteral("CODIGO_APURACAO"));
            // Decides whether T386_IND_AP is filled: for a taxpayer marked "S" it takes the
            // adjustment's CODIGO_APURACAO, for others it stays null.
            const bool caldrim = cdsContribuintes.FieldByName(QStringLiteral("Caldrim")).AsString() == QLatin1String("S");
            // Counts the adjustments written, not those read, so a skipped "13B" leaves no gap in
            // the numbering.
            int k = 0;
            const bool seguiu = percorre(aj, s("Inserindo em T386_ICMSAJUSTEAPURACAO..."), [&] {
                const QString codigo = fDescricao.AsString().trimmed();
                // An adjustment "13B" writes no row and no log entry, so its entry in the
                // conversion table is not reached from here.
                if (codigo != QLatin1String("13B")) {
                    const int cod = ConverteCodigoAjuste(codigo);
                    if (cod == 999)
                        strProblemas << s("Inconsistência no ajuste da apuração do ICMS - O código do ajuste será gravado como 999!")
                                     << s("Motivo : Código de ajuste não encontrado na tabela de conversão.")
                                     << s("Código do ajuste : ") + codigo << s("Valor : ") + QString::number(fValor.AsFloat(), 'f', 2)
                                     << QString();
                    // Starts as null and is renumbered from the older origin: 1 becomes 0, 2 stays
                    // 2, 3 becomes 1 and 9 stays 9.
                    FbValue indProc;
                    switch (fOrigem.AsInteger()) {
                    case 1: indProc = 0; break;
                    case 2: indProc = 2; break;
                    case 3: indProc = 1; break;
                    case 9: indProc = 9; break;
                    default: break; // 0 and any other origin: none
                    }
                    st.setParameter(QStringLiteral("T000_MOVIMENTO"), Movimento);
                    st.setParameter(QStringLiteral("T001_SEQUENCIAL"), seq);
                    st.setParameter(QStringLiteral("T002_2_INCREMENTO"), ++k);
                    st.setParameter(QStringLiteral("T386_UF_AJ"), cod == 210 ? FbValue() : FbValue(QStringLiteral("DV")));
                    st.setParameter(QStringLiteral("T386_COD_AJ"), cod);
                    st.setParameter(QStringLiteral("T386_VL_AJ"), fValor.AsFloat());
                    st.setParameter(QStringLiteral("T386_NUM_DA"), QString());
                    // A process number longer than 30 characters keeps its last 30, the end that
                    // LimitaTamanho preserves.
                    st.setParameter(QStringLiteral("T386_NUM_PROC"), LimitaTamanho(fProcesso.AsString(), 30));
                    st.setParameter(QStringLiteral("T386_IND_PROC"), indProc);
                    st.setParameter(QStringLiteral("T386_DESCR_PROC"), QString());
                    st.setParameter(QStringLiteral("T386_COD_INF_OBS"), codigoObservacao(fObs.AsInteger()));
                    st.setParameter(QStringLiteral("T386_IND_AP"), caldrim ? FbValue(fApuracao.AsInteger()) : FbValue());
                    st.execute(tr);
                    // Once set it stays set for the rest of the run. It is read when the
                    // obligations are coded, after all the adjustments have passed.
                    houve580 = houve580 || cod == 580;
                }
            });
            if (!seguiu) {
                tr.commit();
                return;
            }
        }

        // The obligations to pay.
        TClientDataSet &ob = cdsObrigacoesRecolher;
        abre(ob);
        ob.First();
        if (!ob.IsEmpty()) {
            FbStatement st(tr, QStringLiteral("Insert into T387_ICMSOBRIGACAORECOLHER (T000_MOVIMENTO, T001_SEQUENCIAL, "
                                              "T002_2_INCREMENTO, T387_UF_OR, T387_COD_OR, T387_PER_REF, T387_COD_REC, "
                                              "T387_VL_ICMS_REC, T387_DT_VCTO, T387_COD_INF_OBS) Values (:T000_MOVIMENTO, "
                                              ":T001_SEQUENCIAL, :T002_2_INCREMENTO, :T387_UF_OR, :T387_COD_OR, :T387_PER_REF, "
                                              ":T387_COD_REC, :T387_VL_ICMS_REC, :T387_DT_VCTO, :T387_COD_INF_OBS)"));
            TField &fReceita = ob.FieldByName(QStringLiteral("CODIGO_RECEITA_DAE")),
                   &fReferencia = ob.FieldByName(QStringLiteral("PERIODO_FISCAL_REFERENCIA")),
                   &fValor = ob.FieldByName(QStringLiteral("VALOR_DAE")), &fVencimento = ob.FieldByName(QStringLiteral("VENCIMENTO_OBRIGACAO")),
                   &fObs = ob.FieldByName(QStringLiteral("OBSERVACAO"));
            const QString periodo = cdsMovimentos.FieldByName(QStringLiteral("Periodo_Fiscal")).AsString().trimmed();
            int m = 0;
            percorre(ob, s("Inserindo em T387_ICMSOBRIGACAORECOLHER..."), [&] {
                const QString receitaOriginal = QString::number(fReceita.AsInteger());
                // Reading the code as an integer loses its leading zeros, so they are put back
                // before the lookup: 51 becomes "0051", the form ObtemCodigoObrigacao compares.
                QString receita = receitaOriginal.rightJustified(4, QLatin1Char('0'));
                if (receita.size() > 4) {
                    // The lookup and the stored value both use the shortened code: 120051 is
                    // handled as "0051", and the problem list shows it beside the original.
                    receita = receita.right(4);
                    strProblemas << s("Inconsistência na obrigação a recolher - O código de receita será gravado truncado!")
                                 << s("Motivo : Código de receita com mais de quatro dígitos; ficam os quatro últimos.")
                                 << s("Código de receita : ") + receitaOriginal << s("Código gravado : ") + receita << QString();
                }
                const QString referencia = fReferencia.AsString().trimmed();
                const int cod = ObtemCodigoObrigacao(referencia, periodo, houve580, receita);
                if (cod == 999)
                    strProblemas << s("Inconsistência na obrigação a recolher - O código da obrigação será gravado como 999!")
                                 << s("Motivo : Código de receita não encontrado na tabela de conversão.")
                                 << s("Código de receita : ") + receita << s("Período de referência : ") + referencia << QString();
                st.setParameter(QStringLiteral("T000_MOVIMENTO"), Movimento);
                st.setParameter(QStringLiteral("T001_SEQUENCIAL"), seq);
                st.setParameter(QStringLiteral("T002_2_INCREMENTO"), ++m);
                st.setParameter(QStringLiteral("T387_UF_OR"), QStringLiteral("DV"));
                st.setParameter(QStringLiteral("T387_COD_OR"), cod);
                // A reference that is not a number leaves the column empty instead of ending the run.
                bool numerica = false;
                // The period is stored as a number, so "012015" becomes 12015, while "01/2015"
                // does not convert and gives null. The comparison with the current period was made
                // on the text and is not affected.
                const int perRef = referencia.toInt(&numerica);
                st.setParameter(QStringLiteral("T387_PER_REF"), numerica ? FbValue(perRef) : FbValue());
                st.setParameter(QStringLiteral("T387_COD_REC"), receita);
                st.setParameter(QStringLiteral("T387_VL_ICMS_REC"), fValor.AsFloat());
                st.setParameter(QStringLiteral("T387_DT_VCTO"), dataOuNula(fVencimento));
                st.setParameter(QStringLiteral("T387_COD_INF_OBS"), codigoObservacao(fObs.AsInteger()));
                st.execute(tr);
            });
        }
    } catch (...) {
        // The rows inserted before a failure stay.
        tr.commit();
        throw;
    }
    tr.commit();
    // After a cancel the tables stay open; fechaTabelasApuracao covers all of them.
    if (!CancelarMigracao)
        for (TClientDataSet *t : {&cdsEntradasInternas, &cdsEntradasInterestaduais, &cdsEntradasExterior, &cdsEntradasTotais,
                                  &cdsApuracaoDebitoImposto, &cdsApuracaoCreditoImposto, &cdsApuracaoDosSaldos,
                                  &cdsApuracaoObrigacoesRecolher, &cdsAjustesApuracao, &cdsObrigacoesRecolher})
            t->Close();
}

// Adds the exits to the apuração that MigraApuracaoICMS created, in a transaction of its own. It
// reads the greatest sequence without adding one and goes on with the counters and remembered rows
// of that step: if the entries used numbers 1 to 12 in T384, the first exit is 13.
void TMigracaoZET::MigraApuracaoICMSSaidas()
{
    carrega(PastaDoPeriodo(),
            {{&cdsSaidasInternas, "SaidasInternas.cds"},
             {&cdsSaidasInterestaduais, "SaidasInterestaduais.cds"},
             {&cdsSaidasExterior, "SaidasExterior.cds"},
             {&cdsSaidasTotais, "SaidasTotais.cds"}},
            s("Erro ao carregar tabela de Saídas!"), [this](const QString &m) { mensagem(m); });
    // The exits hang under the apuração the entries step created.
    const int seq = ultimo(QStringLiteral(" Select Max(T001_SEQUENCIAL) Ultimo from T382_ICMSPERIODOAPURACAO Where T000_MOVIMENTO = :Movimento "),
                           {{QStringLiteral("Movimento"), Movimento}});
    FbTransaction tr(SQLConnection.attachment(), FbTransaction::Scope::Autonomous);
    try {
        TComandosApuracao comandos(tr, kInsere384, kInsere385, kSoma384, kSoma385);
        if (!passesPorCFOP(true, tr, comandos, seq)) {
            tr.commit();
            return;
        }
        TClientDataSet &t = cdsSaidasTotais;
        abre(t);
        t.First();
        const TCamposValoresApuracao v(t);
        // Indicator 8 is the exits' general total. The result is not tested, because a cancel and
        // a normal end both go on to the commit below, and the flag is checked after it.
        percorre(t, s("Inserindo em T385_ICMSVALORENTRADASAIDA (Totais Gerais)..."),
                 [&] { gravaLinhaApuracao(true, comandos, tr, v, true, 8, seq); });
    } catch (...) {
        tr.commit();
        throw;
    }
    tr.commit();
    if (!CancelarMigracao)
        for (TClientDataSet *t : {&cdsSaidasInternas, &cdsSaidasInterestaduais, &cdsSaidasExterior, &cdsSaidasTotais})
            t->Close();
}

// --- the inventory -------------------------------------------------------------------------------

void TMigracaoZET::MigraInventario()
{
    // The inventory goes in as one header row in T551, written first with a zero value, then one
    // T552 row an item, with each product written to T112 the first time it appears. The header
    // gets its value after the loop, when the sum of the items is known.
    carrega(PastaDoPeriodo(),
            {{&cdsInventario, "Inventario.cds"},
             {&cdsInventarioTotal, "InventarioTotal.cds"},
             {&cdsObservacao, "Observacao.cds"},
             {&cdsProduto, "Produto.cds"}},
            s("Erro ao carregar tabela de Inventário!"), [this](const QString &m) { mensagem(m); });

    // The taxpayer is known as a company for the participants of its own goods, for this run only.
    const TClientDataSet &ident = cdsIdentificacao;
    const QString cnpjProprio = ident.FieldByName(QStringLiteral("CNPJ_MF")).AsString();
    const QString ieProprio = ident.FieldByName(QStringLiteral("INSC_ESTADUAL")).AsString();
    const QString ufProprio = ident.FieldByName(QStringLiteral("UF")).AsString();
    abre(cdsEmpresa);
    // Holds the key of the company row only if this run added it. At the end that key finds the
    // row to delete, so a company that was already in the table is not removed.
    std::optional<std::pair<QString, QString>> empresaIncluida;
    if (!cdsEmpresa.Locate(QStringLiteral("CNPJ;INSC_ESTADUAL"), TVariantArray{FbValue(cnpjProprio), FbValue(ieProprio)})) {
        const QString cnpj = cdsContribuintes.FieldByName(QStringLiteral("CNPJ_MF")).AsString();
        const QString ie = cdsContribuintes.FieldByName(QStringLiteral("Insc_Estadual")).AsString();
        cdsEmpresa.Append();
        cdsEmpresa.FieldByName(QStringLiteral("CNPJ")).setAsString(cnpj);
        cdsEmpresa.FieldByName(QStringLiteral("INSC_ESTADUAL")).setAsString(ie);
        cdsEmpresa.FieldByName(QStringLiteral("UF")).setAsString(cdsContribuintes.FieldByName(QStringLiteral("UF")).AsString());
        cdsEmpresa.Post();
        empresaIncluida.emplace(cnpj, ie);
    }

    const int maximo = ultimo(QStringLiteral(" Select Max(T001_SEQUENCIAL) Ultimo from T551_INVENTARIO Where T000_MOVIMENTO = :Movimento "),
                              {{QStringLiteral("Movimento"), Movimento}});
    TClientDataSet &inv = cdsInventario;
    abre(inv);
    inv.First();
    const int total = inv.RecordCount();
    int posicao = 0;
    progresso(s("Inserindo em T551_INVENTARIO..."), 0, total);

    double soma = 0;
    FbTransaction tr(SQLConnection.attachment(), FbTransaction::Scope::Autonomous);
    // The totals of the rows written so far, also after a stop.
    const auto totais = [&] {
        // The same sum goes to both value columns. It runs inside the step's transaction, after
        // the loop, so a stopped run shows the sum of the items it did write.
        FbStatement st(tr, QStringLiteral("Update T551_INVENTARIO set T551_VL_ESTQ = :Valor, T551_VL_ESTQ_NC = :Valor "
                                          "where T000_MOVIMENTO = :Movimento"));
        st.setParameter(QStringLiteral("Valor"), soma);
        st.setParameter(QStringLiteral("Movimento"), Movimento);
        st.execute(tr);
    };
    try {
        TField &fData = inv.FieldByName(QStringLiteral("DATA_INVENTARIO"));
        const int seq = maximo + 1;
        // Without items no header is written, and the loop below has nothing to do either.
        if (!inv.IsEmpty()) {
            // The header's date is that of the first item; the items' own dates are used later,
            // for their participants.
            const QDate d = fData.IsNull() ? QDate() : fData.Value().toDate();
            const TField &fExercicio = ident.FieldByName(QStringLiteral("Dt_Exercicio_Financeiro"));
            const QDate f = fExercicio.IsNull() ? QDate() : fExercicio.Value().toDate();
            const auto fimDeAno = [](const QDate &x) { return x.isValid() && x.day() == 31 && x.month() == 12; };
            // Compares the inventory's date d with the financial year's date f. If d is 31
            // December, the result is 0 when f is also a 31 December and 1 when it is not.
            // Otherwise it is 2 when the dates are equal and 3 when they differ: 30/06/2016 for
            // both gives 2, 15/03/2016 against 30/06/2016 gives 3. Two missing dates compare equal
            // and give 2.
            const int indicador = fimDeAno(d) ? (fimDeAno(f) ? 0 : 1) : (f == d ? 2 : 3);
            FbStatement st(tr, QStringLiteral("Insert into T551_INVENTARIO (T000_MOVIMENTO, T001_SEQUENCIAL, T551_IND_DT, T551_DT_INV, "
                                              "T551_VL_ESTQ) Values (:T000_MOVIMENTO, :T001_SEQUENCIAL, :T551_IND_DT, :T551_DT_INV, "
                                              ":T551_VL_ESTQ)"));
            st.setParameter(QStringLiteral("T000_MOVIMENTO"), Movimento);
            st.setParameter(QStringLiteral("T001_SEQUENCIAL"), seq);
            st.setParameter(QStringLiteral("T551_IND_DT"), indicador);
            st.setParameter(QStringLiteral("T551_DT_INV"), d.isValid() ? FbValue(d) : FbValue());
            st.setParameter(QStringLiteral("T551_VL_ESTQ"), 0.0);
            st.execute(tr);
        }

        const QString texto = s("Inserindo em T552_INVENTARIODETALHE...");
        progresso(texto, 0, total);
        // Prepared once: an item without an NCM or an observation leaves those columns null.
        FbStatement detalhe(tr, QStringLiteral("Insert into T552_INVENTARIODETALHE (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, "
                                               "T552_IND_POSSE, T552_COD_PART, T552_IND_ITEM, T552_COD_NCM, T552_COD_ITEM, "
                                               "T552_VL_UNIT, T552_QTD, T552_VL_ITEM, T552_VL_TRIB_NC_I, T552_COD_INF_OBS) Values "
                                               "(:T000_MOVIMENTO, :T001_SEQUENCIAL, :T002_1_INCREMENTO, :T552_IND_POSSE, "
                                               ":T552_COD_PART, :T552_IND_ITEM, :T552_COD_NCM, :T552_COD_ITEM, :T552_VL_UNIT, "
                                               ":T552_QTD, :T552_VL_ITEM, :T552_VL_TRIB_NC_I, :T552_COD_INF_OBS)"));
        FbStatement produto(tr, QStringLiteral("Insert into T112_PRODUTO (T000_MOVIMENTO, T001_SEQUENCIAL, T112_COD_ITEM, "
                                               "T112_DESCR_ITEM, T112_COD_ITEM_ANP, T112_DT_INI, T112_DT_FIN) Values "
                                               "(:T000_MOVIMENTO, :T001_SEQUENCIAL, :T112_COD_ITEM, :T112_DESCR_ITEM, "
                                               ":T112_COD_ITEM_ANP, :T112_DT_INI, :T112_DT_FIN)"));
        const auto campo = [&inv](const char *nome) -> TField & { return inv.FieldByName(QString::fromLatin1(nome)); };
        TField &fPosse = campo("COD_POSSE_MERCADORIAS"), &fUF = campo("UF_POSSUIDOR_PROP"), &fCNPJ = campo("CNPJ_POSSUIDOR_PROP"),
               &fIE = campo("INSC_ESTADUAL_POSSUIDOR_PROP"), &fCodigo = campo("CODIGOPRODSERVICO"),
               &fTipo = campo("COD_IDENTIFICA_TIPO_ITENS"), &fUnitario = campo("VALOR_UNITARIO"), &fQtd = campo("QUANTIDADE"),
               &fValor = campo("VALOR_PRODUTO"), &fObs = campo("OBSERVACAO");
        abre(cdsProduto);
        TField &pCodigo = cdsProduto.FieldByName(QStringLiteral("CodigoProdServico")),
               &pNCM = cdsProduto.FieldByName(QStringLiteral("CodigoNCM")), &pDescricao = cdsProduto.FieldByName(QStringLiteral("DESCRICAO")),
               &pIni = cdsProduto.FieldByName(QStringLiteral("DATA_INICIAL")), &pFin = cdsProduto.FieldByName(QStringLiteral("DATA_FINAL"));
        // The participants are looked up and written in the step's transaction, each code once.
        TransacaoDosParticipantes participantes(*this, tr);
        // Trimmed codes of the products already written, so a product that appears in many items
        // gets one T112 row.
        QSet<QString> escritos;
        int produtos = 0;
        int detalhes = 0;
        for (; !inv.Eof() && !CancelarMigracao; inv.Next()) {
            const int posse = fPosse.AsInteger();
            // For possession codes 1, 4 and 5 the participant is the taxpayer itself, with the
            // identification's registration numbers and state; for other codes it is the holder or
            // owner named in the item.
            const bool proprio = posse == 1 || posse == 4 || posse == 5;
            const QDate dia = fData.IsNull() ? QDate() : fData.Value().toDate();
            const QString participante =
                ObtemCodigoParticipante(proprio ? ieProprio : fIE.AsString(), proprio ? cnpjProprio : fCNPJ.AsString(),
                                        QStringLiteral("1111"), QStringLiteral("#"), s("Inventário"),
                                        dia.toString(QStringLiteral("dd/MM/yyyy")), QStringLiteral("#"), QStringLiteral("N"),
                                        proprio ? ufProprio : fUF.AsString());

            const QString codigo = fCodigo.AsString();
            // Stays null unless the product is found and its NCM is in the list. It is stored as a
            // number, so a leading zero is dropped.
            FbValue ncm;
            if (cdsProduto.Locate(QStringLiteral("CodigoProdServico"), FbValue(codigo))) {
                const QString n = pNCM.AsString();
                if (!n.isEmpty() && NCMValido(n))
                    ncm = inteiro(n).value_or(0);
            }

            const int tipo = fTipo.AsInteger();
            // Accepts 1 to 6, 8 and 9. An item without a usable type cannot be converted, so it
            // ends the whole migration rather than being skipped.
            if (!(tipo >= 1 && tipo <= 9 && tipo != 7)) {
                mensagem(s("Foram encontradas inconsistências na processo de migração dos dados. O arquivo não foi gerado!\r\n"
                           "O campo Tipo do Produto no item do inventário deve ser informado.\r\n"
                           "Será necessário ajustar estes dados antes de prosseguir com a migração."));
                // The flag stops the steps that check it as well as this loop. The break still
                // leads to the totals and the commit, so the items before this one stay, with
                // their sum in the header.
                CancelarMigracao = true;
                break;
            }

            const int obs = fObs.AsInteger();
            const double valor = fValor.AsFloat();
            detalhe.setParameter(QStringLiteral("T000_MOVIMENTO"), Movimento);
            detalhe.setParameter(QStringLiteral("T001_SEQUENCIAL"), seq);
            detalhe.setParameter(QStringLiteral("T002_1_INCREMENTO"), ++detalhes);
            detalhe.setParameter(QStringLiteral("T552_IND_POSSE"), CorrigePosse(posse));
            detalhe.setParameter(QStringLiteral("T552_COD_PART"), participante);
            detalhe.setParameter(QStringLiteral("T552_IND_ITEM"), CorrigeIndice(tipo));
            detalhe.setParameter(QStringLiteral("T552_COD_NCM"), ncm);
            detalhe.setParameter(QStringLiteral("T552_COD_ITEM"), codigo);
            detalhe.setParameter(QStringLiteral("T552_VL_UNIT"), fUnitario.AsFloat());
            detalhe.setParameter(QStringLiteral("T552_QTD"), fQtd.AsFloat());
            detalhe.setParameter(QStringLiteral("T552_VL_ITEM"), valor);
            detalhe.setParameter(QStringLiteral("T552_VL_TRIB_NC_I"), valor);
            detalhe.setParameter(QStringLiteral("T552_COD_INF_OBS"), obs > 0 ? FbValue(QString::number(obs)) : FbValue());
            detalhe.execute(tr);
            // Added after the row is stored, so the header's value covers exactly the items
            // written.
            soma += valor;

            if (obs > 0)
                MigraObservacaoInventario(obs);

            const QString aparado = codigo.trimmed();
            // The search is repeated with the trimmed code because it also places the cursor on
            // the product whose fields are read below. A code that is not found is not remembered,
            // and a later item with it is searched for again.
            if (!escritos.contains(aparado) && cdsProduto.Locate(QStringLiteral("CodigoProdServico"), FbValue(aparado))) {
                escritos.insert(aparado);
                produto.setParameter(QStringLiteral("T000_MOVIMENTO"), Movimento);
                // In T112 the sequence numbers the products, starting at 1 in each run; it is
                // unrelated to the inventory's own sequence in seq.
                produto.setParameter(QStringLiteral("T001_SEQUENCIAL"), ++produtos);
                produto.setParameter(QStringLiteral("T112_COD_ITEM"), pCodigo.AsString());
                produto.setParameter(QStringLiteral("T112_DESCR_ITEM"), pDescricao.AsString());
                produto.setParameter(QStringLiteral("T112_COD_ITEM_ANP"), QStringLiteral("0"));
                produto.setParameter(QStringLiteral("T112_DT_INI"), dataOuNula(pIni));
                produto.setParameter(QStringLiteral("T112_DT_FIN"), dataOuNula(pFin));
                produto.execute(tr);
            }
            progresso(texto, ++posicao, total);
        }
        totais();
    } catch (...) {
        // The rows written before a failure stay.
        tr.commit();
        throw;
    }
    tr.commit();

    // The added company is searched for again before it is deleted, since the cursor may have
    // moved during the items and Delete acts on the current row.
    if (!CancelarMigracao) {
        inv.Close();
        cdsInventarioTotal.Close();
        if (empresaIncluida
            && cdsEmpresa.Locate(QStringLiteral("CNPJ;INSC_ESTADUAL"),
                                 TVariantArray{FbValue(empresaIncluida->first), FbValue(empresaIncluida->second)}))
            cdsEmpresa.Delete();
    }
}

} // namespace tavir
