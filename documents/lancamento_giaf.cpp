/*
 * Turns a document's buffered items into its partial values and into a stored entry.
 * ConsolidarValoresParciais sums the TA01 items by CFOP and rate and makes the T371 rows match
 * those groups, working on the datasets alone. TGravacaoLancamentoQAF keeps the same items in the
 * database: an entry in T812_QAFLANC with its lines in T814_QAFLANCITEM, both under the sequential
 * that T811_QAF holds for the movement. Saving, deleting and loading find the entry by the
 * document's own fields, through one shared condition. Their statements go through a cache in
 * Dados, keyed by the statement's text.
 */
#include "documents/lancamento_giaf.h"

#include "database/datamodules/datasets_leiaute.h"
#include "database/tabela_auto_incremento.h"
#include "platform/dataset/data_set.h"
#include "platform/dataset/field.h"
#include "platform/dataset/sql_data_set.h"
#include "platform/errors/errors.h"
#include "platform/firebird/fb_error.h"
#include "platform/format/decimal_exato.h"

#include <QSet>

#include <unordered_map>
#include <utility>
#include <vector>

namespace tavir::documents {

namespace {

using Parametros = std::vector<std::pair<QString, FbValue>>;

//! A number field in hundredths (values and rates carry two decimals); none for null.
std::optional<qint64> centesimos(const TField &f)
{
    if (f.IsNull())
        return {};
    const FbNumeric n = f.AsBCD();
    return format::naEscala(n.unscaled, n.decimals, 2);
}

// The inverse of centesimos: 1800 becomes the numeric 18.00.
FbValue deCentesimos(qint64 v) { return FbValue(FbNumeric{v, 2}); }

//! The grouping rate: an empty rate and a rate of 0 are the same group (-1).
qint64 aliquotaDoGrupo(const TField &f)
{
    const std::optional<qint64> a = centesimos(f);
    return a && *a != 0 ? *a : -1;
}

// Running totals of one CFOP and rate. Money is summed as whole hundredths, so adding many items
// brings in no binary rounding.
struct GrupoGiaf
{
    int cfop = 0;
    qint64 aliquota = -1;
    qint64 bcIcms = 0, icms = 0, bcSt = 0, icmsSt = 0, bcIpi = 0, ipi = 0, contabil = 0;
    // Tells a book value that adds up to 0 from one that no item had: the first is written as 0,
    // the second as null.
    bool temContabil = false;
    FbValue indPetr;
    // Set once an existing partial row has taken the sums; the groups still false at the end get a
    // new row.
    bool usado = false;
};

// The CFOP sits above bit 40 and the rate plus one below it. The plus one turns the "no rate" -1
// into 0; left negative, its sign bits would flip the CFOP's part. CFOP 5102 at 18.00 gives 5102
// << 40 with 1801 in the low bits, and without a rate the low bits are 0.
qint64 chaveGrupo(int cfop, qint64 aliquota) { return (qint64(cfop) << 40) ^ (aliquota + 1); }

//! Restores a dataset's row when the work is done, when it is still there.
struct VoltaLinha
{
    TDataSet &ds;
    TBookmark marca;
    // The bookmark is taken at construction, so the object must be declared before the first
    // cursor move it is to undo.
    explicit VoltaLinha(TDataSet &d) : ds(d), marca(d.Active() ? d.GetBookmark() : TBookmark()) {}
    ~VoltaLinha()
    {
        if (ds.Active() && ds.BookmarkValid(marca)) {
            // A destructor that let the error out would end the program, so a failed return is
            // swallowed here.
            try {
                ds.GotoBookmark(marca);
            } catch (const TavirError &) {
                // The row went with the work: the cursor stays where it is.
            }
        }
    }
};

// A sum of 0 is written as null, so a partial row does not tell "no values" from "values that
// cancel out". The book value does not come through here because it keeps that difference.
void poeValor(TDataSet &ds, const char *campo, qint64 v)
{
    TField &f = ds.FieldByName(QLatin1String(campo));
    if (v == 0)
        f.Clear();
    else
        f.setValue(deCentesimos(v));
}

} // namespace

// Reads the key from the document's current row. To reach an entry saved under earlier values, the
// key must be taken before those fields change.
TChaveLancamentoQAF TChaveLancamentoQAF::doDocumento(const TDataSet &pDocumento)
{
    const auto v = [&](const char *c) { return pDocumento.FieldByName(QStringLiteral("T370_") + QLatin1String(c)).Value(); };
    TChaveLancamentoQAF k;
    k.Movimento = pDocumento.FieldByName(QStringLiteral("T000_MOVIMENTO")).AsInteger();
    k.IndOper = v("IND_OPER");
    k.IndEmit = v("IND_EMIT");
    // Participant, model and number are brought to a fixed type, text or integer, while a null
    // stays null instead of turning into an empty text or 0.
    const TField &part = pDocumento.FieldByName(QStringLiteral("T370_COD_PART"));
    k.CodPart = part.IsNull() ? FbValue() : FbValue(part.AsString());
    const TField &mod = pDocumento.FieldByName(QStringLiteral("T370_COD_MOD"));
    k.CodMod = mod.IsNull() ? FbValue() : FbValue(mod.AsString());
    const TField &num = pDocumento.FieldByName(QStringLiteral("T370_NUM_DOC"));
    k.NumDoc = num.IsNull() ? FbValue() : FbValue(num.AsInteger());
    k.DtDoc = v("DT_DOC");
    // Trimmed because the search condition compares it with the trimmed column; the series that
    // gets stored keeps its spaces.
    k.Ser = pDocumento.FieldByName(QStringLiteral("T370_SER")).AsString().trimmed();
    return k;
}

TResultadoConsolidacao ConsolidarValoresParciais(TDataSet &pParciais, TDataSet &pItens, bool pSaida)
{
    TResultadoConsolidacao r;
    if (!pItens.Active() || pItens.IsEmpty() || !pParciais.Active())
        return r;
    pItens.CheckBrowseMode();
    pParciais.CheckBrowseMode();
    // The items' groups, in the order of their first item.
    std::vector<GrupoGiaf> grupos;
    // Holds positions in grupos and not pointers, since push_back may move the groups to new
    // memory.
    std::unordered_map<qint64, size_t> porChave;
    {
        VoltaLinha volta(pItens);
        pItens.DisableControls();
        // Turns the controls back on even when reading a field raises. Being declared after volta
        // it is destroyed first, so the controls are already on when the cursor returns to its
        // row.
        struct Religa
        {
            TDataSet &d;
            ~Religa() { d.EnableControls(); }
        } religa{pItens};
        for (pItens.First(); !pItens.Eof(); pItens.Next()) {
            const int cfop = pItens.FieldByName(QStringLiteral("TA01_CFOP")).AsInteger();
            const qint64 aliq = aliquotaDoGrupo(pItens.FieldByName(QStringLiteral("TA01_ALIQ_ICMS")));
            const qint64 k = chaveGrupo(cfop, aliq);
            auto it = porChave.find(k);
            if (it == porChave.end()) {
                it = porChave.emplace(k, grupos.size()).first;
                GrupoGiaf g;
                g.cfop = cfop;
                g.aliquota = aliq;
                grupos.push_back(g);
            }
            // Looked up again for each item: the reference is good only until the next push_back.
            GrupoGiaf &g = grupos[it->second];
            const auto soma = [&](const char *campo) {
                // A null amount counts as 0 in the sum.
                return centesimos(pItens.FieldByName(QLatin1String(campo))).value_or(0);
            };
            g.bcIcms += soma("TA01_VL_BC_ICMS_I");
            g.icms += soma("TA01_VL_ICMS_I");
            g.bcSt += soma("TA01_VL_BC_ST_I");
            g.icmsSt += soma("TA01_VL_ICMS_ST_I");
            g.bcIpi += soma("TA01_VL_BC_IPI");
            g.ipi += soma("TA01_VL_IPI_I");
            const std::optional<qint64> cont = centesimos(pItens.FieldByName(QStringLiteral("TA01_VL_CONT_I")));
            if (cont) {
                g.contabil += *cont;
                g.temContabil = true;
            }
            // Each item overwrites the group's indicator, so the group's last item in dataset
            // order decides it. Null and 0 are treated alike: both give null when pSaida is set
            // and 0 otherwise.
            const TField &petr = pItens.FieldByName(QStringLiteral("TA01_IND_PETR_I"));
            g.indPetr = !petr.IsNull() && petr.AsInteger() != 0 ? FbValue(petr.AsInteger())
                                                                : (pSaida ? FbValue() : FbValue(0));
        }
    }
    // Writes into the current row, which the caller must already have put in edit or insert state
    // and must post afterwards. CFOP and rate are left out: an existing row has them and a new one
    // gets them before this call.
    const auto preenche = [&](const GrupoGiaf &g) {
        poeValor(pParciais, "T371_VL_BC_ICMS_P", g.bcIcms);
        poeValor(pParciais, "T371_VL_ICMS_P", g.icms);
        poeValor(pParciais, "T371_VL_BC_ST_P", g.bcSt);
        poeValor(pParciais, "T371_VL_ICMS_ST_P", g.icmsSt);
        poeValor(pParciais, "T371_VL_BC_IPI_P", g.bcIpi);
        poeValor(pParciais, "T371_VL_IPI_P", g.ipi);
        TField &cont = pParciais.FieldByName(QStringLiteral("T371_VL_CONT_P"));
        if (g.temContabil)
            cont.setValue(deCentesimos(g.contabil));
        else
            cont.Clear();
        pParciais.FieldByName(QStringLiteral("T371_IND_PETR")).setValue(g.indPetr);
    };
    // Every partial value takes its group's sums; one without items goes.
    pParciais.First();
    // Not a counting loop, because Delete leaves the cursor on the following row; a Next after it
    // would skip that row.
    while (!pParciais.Eof()) {
        const int cfop = pParciais.FieldByName(QStringLiteral("T371_CFOP")).AsInteger();
        const qint64 aliq = aliquotaDoGrupo(pParciais.FieldByName(QStringLiteral("T371_ALIQ_ICMS")));
        const auto it = porChave.find(chaveGrupo(cfop, aliq));
        if (it == porChave.end()) {
            pParciais.Delete();
            ++r.Removidos;
            continue;
        }
        GrupoGiaf &g = grupos[it->second];
        g.usado = true;
        pParciais.Edit();
        preenche(g);
        pParciais.Post();
        pParciais.Next();
    }
    // The groups no partial value had.
    for (const GrupoGiaf &g : grupos) {
        if (g.usado)
            continue;
        pParciais.Append();
        pParciais.FieldByName(QStringLiteral("T371_CFOP")).setAsInteger(g.cfop);
        TField &aliq = pParciais.FieldByName(QStringLiteral("T371_ALIQ_ICMS"));
        // A group of rate 0 and one without rate are both -1 by now, so either way the new row
        // gets a null rate.
        if (g.aliquota < 0)
            aliq.Clear();
        else
            aliq.setValue(deCentesimos(g.aliquota));
        preenche(g);
        pParciais.Post();
        ++r.Criados;
    }
    // The partial rows end on the first one, while the items return to the row they were on.
    pParciais.First();
    return r;
}

// One more than the highest number in use, so gaps are not filled: 1, 2 and 5 give 6. A closed or
// empty dataset gives 1, and rows without a number are passed over.
int ProximoNumeroItem(TDataSet &pItens)
{
    if (!pItens.Active())
        return 1;
    // Read without moving: the new row may be the current one.
    const TField &num = pItens.FieldByName(QStringLiteral("TA01_NUM_ITEM"));
    int maior = 0;
    for (int i = 0; i < pItens.viewRowCount(); ++i) {
        const FbValue v = pItens.valueAt(i, num);
        if (!v.isNull())
            maior = std::max(maior, v.toInt());
    }
    return maior + 1;
}

// State behind TGravacaoLancamentoQAF. The connection, the key counters and the table list are
// borrowed, so they must outlive the object.
struct TGravacaoLancamentoQAF::Dados
{
    TSQLConnection &conexao;
    TTabelaAutoIncremento &chaves;
    const TTabelas *tabelas;
    // One dataset for each statement text, kept for the life of the object and run again with new
    // values.
    std::unordered_map<QString, std::unique_ptr<TSQLDataSet>> comandos;

    // Gives the statement ready to open or execute. The dataset returned is the cached one, so
    // asking for the same text again closes a result still being read.
    TSQLDataSet &com(const QString &sql, const Parametros &p)
    {
        std::unique_ptr<TSQLDataSet> &ds = comandos[sql];
        if (!ds) {
            ds = std::make_unique<TSQLDataSet>();
            ds->setSQLConnection(&conexao);
            ds->setCommandText(sql);
        }
        ds->Close();
        // Parameters not in the list keep the value of the previous run, so callers pass the full
        // list each time.
        for (const auto &[nome, valor] : p)
            ds->ParamByName(nome).setValue(valor);
        return *ds;
    }
    qint64 executa(const QString &sql, const Parametros &p) { return com(sql, p).ExecSQL(); }
    // First column of the first row. No row and a null column both come back as null; callers
    // select columns where the two mean the same.
    FbValue valor(const QString &sql, const Parametros &p)
    {
        TSQLDataSet &ds = com(sql, p);
        ds.Open();
        const FbValue v = ds.Eof() ? FbValue() : ds.Fields(0).Value();
        ds.Close();
        return v;
    }

    //! The entry's condition over T812 with the series and the participant compared without
    //! regard to null.
    static QString condicao(const TChaveLancamentoQAF &k, int seq, Parametros &p)
    {
        // Assigns the whole list, dropping what p held, so further parameters must be added after
        // this call. The short names belong to the condition's text below and have to change
        // together with it.
        p = {{QStringLiteral("M"), FbValue(k.Movimento)}, {QStringLiteral("SQ"), FbValue(seq)},
             {QStringLiteral("IO"), k.IndOper},          {QStringLiteral("IE"), k.IndEmit},
             {QStringLiteral("CP"), k.CodPart.isNull() ? FbValue(QString()) : k.CodPart},
             {QStringLiteral("CM"), k.CodMod},           {QStringLiteral("N"), k.NumDoc},
             {QStringLiteral("D"), k.DtDoc},             {QStringLiteral("S"), FbValue(k.Ser)}};
        return QStringLiteral("T000_MOVIMENTO = :M AND T001_SEQUENCIAL = :SQ AND T812_IND_OPER = :IO AND T812_IND_EMIT = :IE "
                              "AND COALESCE(T812_COD_PART, '') = :CP AND T812_COD_MOD = :CM AND T812_NUM_DOC = :N "
                              "AND T812_DT_DOC = :D AND COALESCE(TRIM(T812_SER), '') = :S");
    }
    QString contador(int movimento, const char *tabela) const
    {
        return leiaute::contadorPeriodo(movimento, QLatin1String(tabela), tabelas);
    }
};

TGravacaoLancamentoQAF::TGravacaoLancamentoQAF(TSQLConnection &pConexao, TTabelaAutoIncremento &pChaves, const TTabelas *pTabelas)
    : m(new Dados{pConexao, pChaves, pTabelas, {}})
{
}

TGravacaoLancamentoQAF::~TGravacaoLancamentoQAF() = default;

// Answers 0 when the movement has no T811_QAF row, and the other methods take 0 as "there is
// none".
int TGravacaoLancamentoQAF::SequencialQAF(int pMovimento)
{
    const FbValue v = m->valor(QStringLiteral("SELECT T001_SEQUENCIAL FROM T811_QAF WHERE T000_MOVIMENTO = :M"),
                               {{QStringLiteral("M"), FbValue(pMovimento)}});
    return v.isNull() ? 0 : v.toInt();
}

// If several entries match the key, the one with the lowest T002_1_INCREMENTO is taken, so
// repeated calls settle on the same entry. Nothing is returned when the movement has no T811_QAF
// row.
std::optional<int> TGravacaoLancamentoQAF::BuscaLancamento(const TChaveLancamentoQAF &pChave)
{
    const int seq = SequencialQAF(pChave.Movimento);
    if (seq == 0)
        return {};
    Parametros p;
    const QString w = Dados::condicao(pChave, seq, p);
    const FbValue v = m->valor(QStringLiteral("SELECT FIRST 1 T002_1_INCREMENTO FROM T812_QAFLANC WHERE ") + w +
                                   QStringLiteral(" ORDER BY T002_1_INCREMENTO"),
                               p);
    return v.isNull() ? std::optional<int>() : std::optional<int>(v.toInt());
}

// Updates the entry found by the document's key or inserts a new one, then does the same for each
// item by its number, and returns the entry's increment. With no items it returns 0 and leaves a
// stored entry alone. An entry saved under a different key is not touched; it has to be deleted
// with that key. No transaction is opened here, so a caller that needs all or nothing must hold
// one around the call.
int TGravacaoLancamentoQAF::GravarLancamentoQAF(const TDataSet &pDocumento, TDataSet &pItens)
{
    if (!pItens.Active() || pItens.IsEmpty())
        return 0;
    pItens.CheckBrowseMode();
    const TChaveLancamentoQAF k = TChaveLancamentoQAF::doDocumento(pDocumento);
    const int seq = SequencialQAF(k.Movimento);
    // The sequential is part of the key of both tables, so nothing can be written without it.
    if (seq == 0)
        throw EDatabaseError(QStringLiteral("O quadro de apuração do incentivo (QAF) do movimento não foi encontrado."),
                             QStringLiteral("GravarLancamentoQAF"));
    const auto doc = [&](const char *c) { return pDocumento.FieldByName(QStringLiteral("T370_") + QLatin1String(c)).Value(); };
    const TField &ser = pDocumento.FieldByName(QStringLiteral("T370_SER"));
    // Each name is both the column and its parameter, so this one list builds the text and the
    // values of the UPDATE and the INSERT; a column added here reaches both.
    Parametros valores = {{QStringLiteral("T812_IND_OPER"), k.IndOper},  {QStringLiteral("T812_IND_EMIT"), k.IndEmit},
                          {QStringLiteral("T812_COD_PART"), k.CodPart},  {QStringLiteral("T812_COD_MOD"), k.CodMod},
                          {QStringLiteral("T812_SER"), ser.IsNull() ? FbValue() : FbValue(ser.AsString())},
                          {QStringLiteral("T812_NUM_DOC"), k.NumDoc},    {QStringLiteral("T812_DT_DOC"), k.DtDoc},
                          {QStringLiteral("T812_VL_CONT"), doc("VL_CONT")}, {QStringLiteral("T812_VL_BC_ICMS"), doc("VL_BC_ICMS")},
                          {QStringLiteral("T812_VL_ICMS"), doc("VL_ICMS")}};
    const Parametros chave = {{QStringLiteral("T000_MOVIMENTO"), FbValue(k.Movimento)}, {QStringLiteral("T001_SEQUENCIAL"), FbValue(seq)}};
    int incremento = 0;
    if (const std::optional<int> achado = BuscaLancamento(k)) {
        // The increment found is kept, so the items already stored under it stay attached to their
        // entry.
        incremento = *achado;
        QStringList sets;
        for (const auto &[nome, v] : valores)
            sets << nome + QStringLiteral(" = :") + nome;
        Parametros p = valores;
        p.insert(p.end(), chave.begin(), chave.end());
        p.emplace_back(QStringLiteral("T002_1_INCREMENTO"), FbValue(incremento));
        m->executa(QStringLiteral("UPDATE T812_QAFLANC SET ") + sets.join(QStringLiteral(", ")) +
                       QStringLiteral(" WHERE T000_MOVIMENTO = :T000_MOVIMENTO AND T001_SEQUENCIAL = :T001_SEQUENCIAL AND "
                                      "T002_1_INCREMENTO = :T002_1_INCREMENTO"),
                   p);
    } else {
        incremento = m->chaves.NextID(m->contador(k.Movimento, "T812_QAFLanc"), QStringLiteral("T002_1_INCREMENTO"));
        Parametros p = chave;
        p.emplace_back(QStringLiteral("T002_1_INCREMENTO"), FbValue(incremento));
        p.insert(p.end(), valores.begin(), valores.end());
        QStringList nomes, marcas;
        for (const auto &[nome, v] : p) {
            nomes << nome;
            marcas << QLatin1Char(':') + nome;
        }
        m->executa(QStringLiteral("INSERT INTO T812_QAFLANC (%1) VALUES (%2)").arg(nomes.join(u", "), marcas.join(u", ")), p);
    }

    // The items, by their number.
    static const char *const kColunas[] = {"NUM_ITEM", "COD_ITEM", "CFOP",   "VL_BC_ICMS_I", "ALIQ_ICMS",
                                           "VL_ICMS_I", "IND_AP",  "IND_ESP", "VL_CONT_I"};
    const Parametros entrada = {{QStringLiteral("T000_MOVIMENTO"), FbValue(k.Movimento)},
                                {QStringLiteral("T001_SEQUENCIAL"), FbValue(seq)},
                                {QStringLiteral("T002_1_INCREMENTO"), FbValue(incremento)}};
    const QString ondeEntrada = QStringLiteral("T000_MOVIMENTO = :T000_MOVIMENTO AND T001_SEQUENCIAL = :T001_SEQUENCIAL AND "
                                               "T002_1_INCREMENTO = :T002_1_INCREMENTO");
    // The numbers seen in the buffer, which decide at the end which stored items go. With 1, 2 and
    // 3 stored and 1, 3 and 4 buffered, 1 and 3 are updated, 4 is inserted and 2 is deleted.
    QList<int> numeros;
    VoltaLinha volta(pItens);
    for (pItens.First(); !pItens.Eof(); pItens.Next()) {
        Parametros v;
        for (const char *c : kColunas)
            v.emplace_back(QStringLiteral("T814_") + QLatin1String(c), pItens.FieldByName(QStringLiteral("TA01_") + QLatin1String(c)).Value());
        const FbValue num = pItens.FieldByName(QStringLiteral("TA01_NUM_ITEM")).Value();
        numeros << num.toInt();
        Parametros busca = entrada;
        busca.emplace_back(QStringLiteral("T814_NUM_ITEM"), num);
        // The number identifies the item, so a match keeps its T002_2_INCREMENTO. Numbers must be
        // distinct in the buffer: a second item with the same number would find the row just
        // written and overwrite it.
        const FbValue inc2 = m->valor(QStringLiteral("SELECT FIRST 1 T002_2_INCREMENTO FROM T814_QAFLANCITEM WHERE ") + ondeEntrada +
                                          QStringLiteral(" AND T814_NUM_ITEM = :T814_NUM_ITEM ORDER BY T002_2_INCREMENTO"),
                                      busca);
        Parametros p = entrada;
        if (!inc2.isNull()) {
            QStringList sets;
            for (const auto &[nome, x] : v)
                sets << nome + QStringLiteral(" = :") + nome;
            p.insert(p.end(), v.begin(), v.end());
            p.emplace_back(QStringLiteral("T002_2_INCREMENTO"), inc2);
            m->executa(QStringLiteral("UPDATE T814_QAFLANCITEM SET ") + sets.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ") +
                           ondeEntrada + QStringLiteral(" AND T002_2_INCREMENTO = :T002_2_INCREMENTO"),
                       p);
        } else {
            const int novo = m->chaves.NextID(m->contador(k.Movimento, "T814_QAFLancItem"), QStringLiteral("T002_2_INCREMENTO"));
            p.emplace_back(QStringLiteral("T002_2_INCREMENTO"), FbValue(novo));
            p.insert(p.end(), v.begin(), v.end());
            QStringList nomes, marcas;
            for (const auto &[nome, x] : p) {
                nomes << nome;
                marcas << QLatin1Char(':') + nome;
            }
            m->executa(QStringLiteral("INSERT INTO T814_QAFLANCITEM (%1) VALUES (%2)").arg(nomes.join(u", "), marcas.join(u", ")), p);
        }
        // The buffered item keeps the link to its entry.
        TField &s8 = pItens.FieldByName(QStringLiteral("TA01_SEQUENCIAL8_I"));
        TField &i8 = pItens.FieldByName(QStringLiteral("TA01_INCREMENTO8_I"));
        // Edits only when the link differs, so saving again without changes posts nothing to the
        // buffer.
        if (s8.IsNull() || s8.AsInteger() != seq || i8.IsNull() || i8.AsInteger() != incremento) {
            pItens.Edit();
            s8.setAsInteger(seq);
            i8.setAsInteger(incremento);
            pItens.Post();
        }
    }
    // The entry holds the buffered items only.
    QStringList marcas;
    Parametros p = entrada;
    // One parameter for each number: three items give NOT IN (:N0, :N1, :N2). The list has at
    // least one, as the method has already returned for an empty dataset; an empty NOT IN () would
    // not be valid SQL.
    for (int i = 0; i < numeros.size(); ++i) {
        marcas << QStringLiteral(":N%1").arg(i);
        p.emplace_back(QStringLiteral("N%1").arg(i), FbValue(numeros[i]));
    }
    // The text changes with the number of items, so each count seen gets its own statement in the
    // cache.
    m->executa(QStringLiteral("DELETE FROM T814_QAFLANCITEM WHERE ") + ondeEntrada + QStringLiteral(" AND T814_NUM_ITEM NOT IN (") +
                   marcas.join(u", ") + QLatin1Char(')'),
               p);
    return incremento;
}

// Removes every entry that matches the key, not just the one BuscaLancamento would pick, and
// answers whether there was one.
bool TGravacaoLancamentoQAF::ExcluirLancamentoQAF(const TChaveLancamentoQAF &pChave)
{
    const int seq = SequencialQAF(pChave.Movimento);
    if (seq == 0)
        return false;
    Parametros p;
    const QString w = Dados::condicao(pChave, seq, p);
    // The items go first because they are found through their T812 row, which the next statement
    // deletes. The alias i marks the outer table's columns; the unqualified ones in the condition
    // belong to T812_QAFLANC.
    m->executa(QStringLiteral("DELETE FROM T814_QAFLANCITEM i WHERE i.T000_MOVIMENTO = :M AND i.T001_SEQUENCIAL = :SQ AND "
                              "i.T002_1_INCREMENTO IN (SELECT T002_1_INCREMENTO FROM T812_QAFLANC WHERE ") +
                   w + QLatin1Char(')'),
               p);
    return m->executa(QStringLiteral("DELETE FROM T812_QAFLANC WHERE ") + w, p) > 0;
}

// The database comes first: if the deletion raises, the buffered items are still there. Otherwise
// the buffer is emptied even when no entry was stored, and the result tells only about the stored
// one.
bool TGravacaoLancamentoQAF::ExcluirLancamentoQAFItens(const TChaveLancamentoQAF &pChave, TDataSet &pItens)
{
    const bool havia = ExcluirLancamentoQAF(pChave);
    if (pItens.Active()) {
        pItens.CheckBrowseMode();
        pItens.First();
        while (!pItens.IsEmpty())
            pItens.Delete();
    }
    return havia;
}

// Fills the buffer from the stored entry and returns the number of items added. It works only on
// an open and empty dataset, so items already buffered are neither doubled nor replaced.
int TGravacaoLancamentoQAF::CarregarItensQAF(const TChaveLancamentoQAF &pChave, TDataSet &pItens)
{
    if (!pItens.Active() || !pItens.IsEmpty())
        return 0;
    const std::optional<int> inc = BuscaLancamento(pChave);
    if (!inc)
        return 0;
    const int seq = SequencialQAF(pChave.Movimento);
    // Stays open during the loop below, which is fine as nothing in it runs this same text. The
    // order by number and then increment decides which row of a repeated number comes first.
    TSQLDataSet &ds = m->com(QStringLiteral("SELECT * FROM T814_QAFLANCITEM WHERE T000_MOVIMENTO = :M AND T001_SEQUENCIAL = :SQ AND "
                                            "T002_1_INCREMENTO = :I ORDER BY T814_NUM_ITEM, T002_2_INCREMENTO"),
                             {{QStringLiteral("M"), FbValue(pChave.Movimento)},
                              {QStringLiteral("SQ"), FbValue(seq)},
                              {QStringLiteral("I"), FbValue(*inc)}});
    ds.Open();
    // Must list the same columns as the one in GravarLancamentoQAF: a column present in only one
    // of them would be lost between saving and loading.
    static const char *const kColunas[] = {"NUM_ITEM", "COD_ITEM", "CFOP",   "VL_BC_ICMS_I", "ALIQ_ICMS",
                                           "VL_ICMS_I", "IND_AP",  "IND_ESP", "VL_CONT_I"};
    int n = 0;
    QSet<int> numeros;
    for (; !ds.Eof(); ds.Next()) {
        // A number that repeats keeps its first row: the entry is found again by number.
        const int num = ds.FieldByName(QStringLiteral("T814_NUM_ITEM")).AsInteger();
        if (numeros.contains(num))
            continue;
        // The row kept has the lowest T002_2_INCREMENTO of its number, the same one a later save
        // searches for and updates.
        numeros.insert(num);
        pItens.Append();
        for (const char *c : kColunas)
            pItens.FieldByName(QStringLiteral("TA01_") + QLatin1String(c)).setValue(ds.FieldByName(QStringLiteral("T814_") + QLatin1String(c)).Value());
        // With the link filled in here, a save right after loading finds it equal and leaves the
        // item unedited.
        pItens.FieldByName(QStringLiteral("TA01_SEQUENCIAL8_I")).setAsInteger(seq);
        pItens.FieldByName(QStringLiteral("TA01_INCREMENTO8_I")).setAsInteger(*inc);
        pItens.Post();
        ++n;
    }
    ds.Close();
    pItens.First();
    return n;
}

} // namespace tavir::documents
