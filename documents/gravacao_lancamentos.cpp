/*
 * Turns posted documents into rows of the entry, partial value and incentive tables, and settles
 * what happens when the books already hold an entry for the same document. Each statement passes
 * through Dados, which keeps prepared data sets on the one connection: plain inserts are cached by
 * table, all other commands by their SQL text. Dados::condicao builds the document key that the
 * counting, overwriting, searching and incentive deletion share, so a change there alters all of
 * them. GravaSobrescrevendo replaces a conflicting entry, while GravaMantendo searches first and
 * leaves the existing entry as it is. Nothing here commits or rolls back; the caller's transaction
 * decides whether the rows stay.
 */
#include "documents/gravacao_lancamentos.h"

#include "platform/dataset/field.h"
#include "platform/dataset/sql_data_set.h"
#include "platform/firebird/fb_error.h"
#include "platform/firebird/fb_value.h"
#include "platform/format/decimal_exato.h"
#include "util/text_routines.h"

#include <initializer_list>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tavir::documents {

namespace {

// Engine codes of a value refused by a unique index or a primary key.
constexpr long kIscChaveUnicaLanc = 335544665;
constexpr long kIscDuplicataLanc = 335544349;

// Both tests are needed: the codes tell that some unique key refused the row, and the message
// tells which one. A duplicate on another key of the table gives false here and is raised to the
// caller instead of leading to an overwrite.
bool conflitoAK_T370(const EDatabaseError &e)
{
    return (e.hasGdsCode(kIscChaveUnicaLanc) || e.hasGdsCode(kIscDuplicataLanc)) && e.message().contains(QLatin1String("AK_T370"));
}

// An absent amount is written as null, not as zero. The integer is already scaled to kCasasValor
// decimals and goes to the database with that scale, so no floating point takes part; at a scale
// of 2, 1234 would stand for 12.34.
FbValue val(const TValorOpc &v) { return v ? FbValue(FbNumeric{*v, kCasasValor}) : FbValue(); }
FbValue val(const std::optional<int> &v) { return v ? FbValue(*v) : FbValue(); }
FbValue val(const std::optional<QDate> &v) { return v ? FbValue(*v) : FbValue(); }
FbValue val(const std::optional<QString> &v) { return v ? FbValue(*v) : FbValue(); }
// Tells a null QString from an empty one: the first is written as null, the second as an empty
// text.
FbValue txt(const QString &v) { return v.isNull() ? FbValue() : FbValue(v); }

using Colunas = std::vector<std::pair<QString, FbValue>>;

using ColunasInsercao = std::initializer_list<std::pair<QString, FbValue>>;

// For a table T with columns A and B this gives "INSERT INTO T (A, B) VALUES (:A, :B)". The
// markers follow the order of the columns, which insere depends on when it binds by position.
QString insertDasColunas(const QString &tabela, ColunasInsercao c)
{
    QStringList nomes, marcas;
    for (const auto &[nome, valor] : c) {
        nomes << nome;
        marcas << QLatin1Char(':') + nome;
    }
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(tabela, nomes.join(u", "), marcas.join(u", "));
}

// Null stays absent instead of becoming 0. Other amounts are brought to kCasasValor decimals, the
// scale that val assumes when such a value is written back.
TValorOpc valorDoCampo(const TField &f)
{
    if (f.IsNull())
        return {};
    const FbNumeric n = f.AsBCD();
    return format::naEscala(n.unscaled, n.decimals, kCasasValor);
}

// The series as the database's TRIM sees it: spaces off both ends, any other character kept.
std::optional<QString> serieAparada(const std::optional<QString> &pSer)
{
    // An absent series stays absent and one made of spaces becomes empty; the callers treat both
    // as blank.
    return pSer ? std::optional<QString>(tiraEspacos(*pSer)) : std::nullopt;
}

// Keeps a null column apart from a stored 0, which is a meaningful code in columns such as
// T370_IND_OPER.
std::optional<int> inteiroDoCampo(const TField &f)
{
    return f.IsNull() ? std::optional<int>() : std::optional<int>(f.AsInteger());
}

std::optional<QString> textoDoCampo(const TField &f)
{
    return f.IsNull() ? std::optional<QString>() : std::optional<QString>(f.AsString());
}

} // namespace

// Holds the connection by reference, so the connection must outlive the object. Both caches live
// as long as the object does, which spares preparing the same statement for each document.
struct TGravacaoLancamentos::Dados
{
    TSQLConnection &conexao;
    // Keyed by the whole SQL text. Values travel as parameters, so the text varies only with the
    // shape of the condition (alias, series present or blank) and the map stays small.
    std::unordered_map<QString, std::unique_ptr<TSQLDataSet>> comandos;

    // The data set sits behind a unique_ptr, so the returned reference stays valid when the map
    // grows. Two uses of the same text share one data set: a second reading with it ends the
    // first.
    TSQLDataSet &comando(const QString &sql)
    {
        std::unique_ptr<TSQLDataSet> &ds = comandos[sql];
        // The lookup above has already created an empty slot for a new text; it is filled here
        // once and found ready afterwards.
        if (!ds) {
            ds = std::make_unique<TSQLDataSet>();
            ds->setSQLConnection(&conexao);
            ds->setCommandText(sql);
        }
        return *ds;
    }
    TSQLDataSet &com(const QString &sql, const Colunas &c)
    {
        TSQLDataSet &ds = comando(sql);
        // A cached data set may still be open, for instance when an earlier reading raised before
        // its own Close. It is closed before the new values are bound, so that the next Open runs
        // with them.
        ds.Close();
        for (const auto &[nome, valor] : c)
            ds.ParamByName(nome).setValue(valor);
        return ds;
    }
    qint64 executa(const QString &sql, const Colunas &c) { return com(sql, c).ExecSQL(); }
    // Rows of a table go through its one prepared insert, the values bound by position (the
    // statement's parameters are its columns in order): nothing is built or looked up by name
    // per row.
    std::unordered_map<QString, std::unique_ptr<TSQLDataSet>> insercoes;
    // The SQL is made from the column list of the first call for a table. Every later call for
    // that table must pass the same columns in the same order, because only the values are bound
    // then; another order would put them into the wrong columns without any error.
    void insere(const QString &tabela, ColunasInsercao c)
    {
        std::unique_ptr<TSQLDataSet> &ds = insercoes[tabela];
        if (!ds) {
            ds = std::make_unique<TSQLDataSet>();
            ds->setSQLConnection(&conexao);
            ds->setCommandText(insertDasColunas(tabela, c));
        }
        TParams &p = ds->Params();
        int k = 0;
        for (const auto &col : c)
            p.Items(k++).setValue(col.second);
        ds->ExecSQL();
    }

    // The document key of an entry and its parameters; pPrefixo names the table's columns.
    static QString condicao(const char *prefixo, const TLancamentoE020 &l, Colunas &c, const QString &a = {})
    {
        // The alias comes with its dot: "l." and "T370" give "l.T370", and so conditions such as
        // "l.T370_IND_OPER = :IO". With no alias the columns stay unqualified, for statements on a
        // single table.
        const QString p = a + QLatin1String(prefixo);
        const std::optional<QString> ser = serieAparada(l.Ser);
        QString w = a + QStringLiteral("T000_MOVIMENTO = :M AND %1_IND_OPER = :IO AND %1_IND_EMIT = :IE AND %1_COD_PART = :CP AND "
                                   "%1_COD_MOD = :CM AND %1_NUM_DOC = :N AND %1_DT_DOC = :D")
                        .arg(p);
        // Replaces whatever c held, so a caller adds its own parameters after this call, as
        // apagaIncentivos does with Q. A null bound here never equals anything in SQL: a document
        // lacking its date, number or participant matches no row.
        c = {{QStringLiteral("M"), FbValue(l.Movimento)}, {QStringLiteral("IO"), val(l.IndOper)},
             {QStringLiteral("IE"), val(l.IndEmit)},      {QStringLiteral("CP"), txt(l.CodPart)},
             {QStringLiteral("CM"), txt(l.CodMod)},       {QStringLiteral("N"), val(l.NumDoc)},
             {QStringLiteral("D"), val(l.DtDoc)}};
        // Only entries carry the situation. The incentive table has no such column, so its rows
        // match whatever the document's situation.
        if (QLatin1String(prefixo) == QLatin1String("T370")) {
            w += QStringLiteral(" AND %1_COD_SIT = :CS").arg(p);
            c.emplace_back(QStringLiteral("CS"), val(l.CodSit));
        }
        // The series is bound trimmed, so "1 " is looked for as "1". The parameter S exists only
        // in this branch; the blank case needs none.
        if (ser && !ser->isEmpty()) {
            w += QStringLiteral(" AND %1_SER = :S").arg(p);
            c.emplace_back(QStringLiteral("S"), FbValue(*ser));
        } else {
            // apagaIncentivos and BuscaExistente take this clause out again by searching for its
            // exact text. Change the wording or spacing here and there together, or the
            // replacement finds nothing and the blank series filter silently stays.
            w += QStringLiteral(" AND (%1_SER IS NULL OR TRIM(%1_SER) = '')").arg(p);
        }
        return w;
    }
};

// The braces fill Dados in the order of its members: the connection, then the two empty caches.
TGravacaoLancamentos::TGravacaoLancamentos(TSQLConnection &pConexao) : m(new Dados{pConexao, {}, {}}) {}

// Defined here because the unique_ptr can destroy Dados only where its full definition is known.
TGravacaoLancamentos::~TGravacaoLancamentos() = default;

// The emission date is kept only when IndOper is 0; with any other value, or none, T370_DT_EMIS is
// null. An empty ChvNfe is also written as null. The series goes in as it came, so a blank one may
// be stored as null or as text, and condicao accepts both.
void TGravacaoLancamentos::InsereLancamento(const TLancamentoE020 &l)
{
    m->insere(QStringLiteral("T370_LANCNF"),
              {{QStringLiteral("T000_MOVIMENTO"), FbValue(l.Movimento)},
               {QStringLiteral("T001_SEQUENCIAL"), FbValue(l.Sequencial)},
               {QStringLiteral("T370_IND_OPER"), val(l.IndOper)},
               {QStringLiteral("T370_IND_EMIT"), val(l.IndEmit)},
               {QStringLiteral("T370_COD_PART"), txt(l.CodPart)},
               {QStringLiteral("T370_COD_MOD"), txt(l.CodMod)},
               {QStringLiteral("T370_COD_SIT"), val(l.CodSit)},
               {QStringLiteral("T370_SER"), val(l.Ser)},
               {QStringLiteral("T370_NUM_DOC"), val(l.NumDoc)},
               {QStringLiteral("T370_CHV_NFE"), l.ChvNfe.isEmpty() ? FbValue() : FbValue(l.ChvNfe)},
               {QStringLiteral("T370_DT_EMIS"), l.IndOper == 0 ? val(l.DtEmis) : FbValue()},
               {QStringLiteral("T370_DT_DOC"), val(l.DtDoc)},
               {QStringLiteral("T370_COP"), txt(l.COP)},
               {QStringLiteral("T370_NUM_LCTO"), val(l.NumLcto)},
               {QStringLiteral("T370_IND_PGTO"), val(l.IndPgto)},
               {QStringLiteral("T370_VL_CONT"), val(l.VlCont)},
               {QStringLiteral("T370_VL_OP_ISS"), val(l.VlOpIss)},
               {QStringLiteral("T370_VL_BC_ICMS"), val(l.VlBcIcms)},
               {QStringLiteral("T370_VL_ICMS"), val(l.VlIcms)},
               {QStringLiteral("T370_VL_ST_E"), val(l.VlStE)},
               {QStringLiteral("T370_VL_ST_S"), val(l.VlStS)},
               {QStringLiteral("T370_VL_ICMS_ST"), val(l.VlIcmsSt)},
               {QStringLiteral("T370_VL_AT"), val(l.VlAt)},
               {QStringLiteral("T370_VL_ISNT_ICMS"), val(l.VlIsntIcms)},
               {QStringLiteral("T370_VL_OUT_ICMS"), val(l.VlOutIcms)},
               {QStringLiteral("T370_VL_BC_IPI"), val(l.VlBcIpi)},
               {QStringLiteral("T370_VL_IPI"), val(l.VlIpi)},
               {QStringLiteral("T370_VL_ISNT_IPI"), val(l.VlIsntIpi)},
               {QStringLiteral("T370_VL_OUT_IPI"), val(l.VlOutIpi)},
               {QStringLiteral("T370_COD_INF_OBS"), txt(l.CodInfObs)}});
}

// The period and sequence tie the row to its entry, and Incremento tells the rows of one entry
// apart. T371_IND_IMUN is written as null in every row.
void TGravacaoLancamentos::InsereParcial(const TValorParcialE025 &p)
{
    m->insere(QStringLiteral("T371_LANCNFVALORPARCIAL"),
              {{QStringLiteral("T000_MOVIMENTO"), FbValue(p.Movimento)},
               {QStringLiteral("T001_SEQUENCIAL"), FbValue(p.Sequencial)},
               {QStringLiteral("T002_1_INCREMENTO"), FbValue(p.Incremento)},
               {QStringLiteral("T371_VL_CONT_P"), val(p.VlContP)},
               {QStringLiteral("T371_VL_OP_ISS_P"), val(p.VlOpIssP)},
               {QStringLiteral("T371_CFOP"), val(p.CFOP)},
               {QStringLiteral("T371_VL_BC_ICMS_P"), val(p.VlBcIcmsP)},
               {QStringLiteral("T371_ALIQ_ICMS"), val(p.AliqIcms)},
               {QStringLiteral("T371_VL_ICMS_P"), val(p.VlIcmsP)},
               {QStringLiteral("T371_VL_BC_ST_P"), val(p.VlBcStP)},
               {QStringLiteral("T371_VL_ICMS_ST_P"), val(p.VlIcmsStP)},
               {QStringLiteral("T371_VL_ISNT_ICMS_P"), val(p.VlIsntIcmsP)},
               {QStringLiteral("T371_VL_OUT_ICMS_P"), val(p.VlOutIcmsP)},
               {QStringLiteral("T371_VL_BC_IPI_P"), val(p.VlBcIpiP)},
               {QStringLiteral("T371_VL_IPI_P"), val(p.VlIpiP)},
               {QStringLiteral("T371_VL_ISNT_IPI_P"), val(p.VlIsntIpiP)},
               {QStringLiteral("T371_VL_OUT_IPI_P"), val(p.VlOutIpiP)},
               {QStringLiteral("T371_IND_PETR"), val(p.IndPetr)},
               {QStringLiteral("T371_IND_IMUN"), FbValue()}});
}

// T001_SEQUENCIAL must hold the sequence of the quadro and not that of the book entry, since
// apagaIncentivos finds these rows by it. VlCont is a plain amount here and so is never null,
// unlike the amounts that go through val.
void TGravacaoLancamentos::InsereLancamentoQAF(const TLancamentoQAF &q)
{
    m->insere(QStringLiteral("T812_QAFLANC"),
              {{QStringLiteral("T000_MOVIMENTO"), FbValue(q.Movimento)},
               {QStringLiteral("T001_SEQUENCIAL"), FbValue(q.Sequencial)},
               {QStringLiteral("T002_1_INCREMENTO"), FbValue(q.Incremento)},
               {QStringLiteral("T812_IND_OPER"), val(q.IndOper)},
               {QStringLiteral("T812_IND_EMIT"), val(q.IndEmit)},
               {QStringLiteral("T812_COD_PART"), txt(q.CodPart)},
               {QStringLiteral("T812_COD_MOD"), txt(q.CodMod)},
               {QStringLiteral("T812_SER"), val(q.Ser)},
               {QStringLiteral("T812_NUM_DOC"), val(q.NumDoc)},
               {QStringLiteral("T812_DT_DOC"), val(q.DtDoc)},
               {QStringLiteral("T812_VL_CONT"), FbValue(FbNumeric{q.VlCont, kCasasValor})},
               {QStringLiteral("T812_VL_BC_ICMS"), val(q.VlBcIcms)},
               {QStringLiteral("T812_VL_ICMS"), val(q.VlIcms)},
               {QStringLiteral("T812_VL_OP_ISS"), val(q.VlOpIss)},
               {QStringLiteral("T812_VL_ICMS_ST"), val(q.VlIcmsSt)}});
}

// The first three columns repeat the key of the parent row in T812_QAFLANC, which is how
// apagaIncentivos reaches the items; Incremento2 tells the items of one parent apart.
void TGravacaoLancamentos::InsereItemQAF(const TItemQAF &i)
{
    m->insere(QStringLiteral("T814_QAFLANCITEM"),
              {{QStringLiteral("T000_MOVIMENTO"), FbValue(i.Movimento)},
               {QStringLiteral("T001_SEQUENCIAL"), FbValue(i.Sequencial)},
               {QStringLiteral("T002_1_INCREMENTO"), FbValue(i.Incremento)},
               {QStringLiteral("T002_2_INCREMENTO"), FbValue(i.Incremento2)},
               {QStringLiteral("T814_NUM_ITEM"), val(i.NumItem)},
               {QStringLiteral("T814_COD_ITEM"), txt(i.CodItem)},
               {QStringLiteral("T814_CFOP"), val(i.CFOP)},
               {QStringLiteral("T814_VL_BC_ICMS_I"), val(i.VlBcIcmsI)},
               {QStringLiteral("T814_ALIQ_ICMS"), val(i.AliqIcms)},
               {QStringLiteral("T814_VL_ICMS_I"), val(i.VlIcmsI)},
               {QStringLiteral("T814_IND_AP"), val(i.IndAp)},
               {QStringLiteral("T814_IND_ESP"), val(i.IndEsp)},
               {QStringLiteral("T814_VL_CONT_I"), val(i.VlContI)}});
}

// COUNT returns one row even when nothing matches, so the first field is read without testing for
// an empty result.
int TGravacaoLancamentos::ContaCoincidentes(const TLancamentoE020 &l)
{
    Colunas c;
    const QString w = Dados::condicao("T370", l, c);
    TSQLDataSet &ds = m->com(QStringLiteral("SELECT COUNT(*) FROM T370_LANCNF WHERE ") + w, c);
    ds.Open();
    const int n = ds.Fields(0).AsInteger();
    ds.Close();
    return n;
}

// Tries the insertion first, so a document without a conflict costs a single statement. Note that
// l is changed on a conflict: the caller's entry ends up with the number and ST amounts of the one
// it replaced.
void TGravacaoLancamentos::GravaSobrescrevendo(TLancamentoE020 &l, int pSequencialQAF)
{
    try {
        InsereLancamento(l);
        return;
    } catch (const EDatabaseError &e) {
        // Firebird undoes only the statement that failed, so the transaction can go on with the
        // replacement below.
        if (!conflitoAK_T370(e))
            throw;
    }
    // These values are read before the deletions, which would take them away. None of the fields
    // changed below belongs to the document key, so w and c still fit the deletion further down.
    Colunas c;
    const QString w = Dados::condicao("T370", l, c);
    TSQLDataSet &ds = m->com(QStringLiteral("SELECT T370_NUM_LCTO, T370_VL_ST_E, T370_VL_ST_S FROM T370_LANCNF WHERE ") + w, c);
    ds.Open();
    // If the key finds no row, the new entry keeps its own values. If it finds one, nulls are
    // carried over too: an old entry without ST amounts leaves the new one without them.
    if (!ds.IsEmpty()) {
        l.NumLcto = textoDoCampo(ds.Fields(0));
        l.VlStE = valorDoCampo(ds.Fields(1));
        l.VlStS = valorDoCampo(ds.Fields(2));
    }
    ds.Close();
    // The replaced entries' partial values go with them; their keys are never reused.
    Colunas cl;
    // The same key again, with the alias that the subselect needs because the period and sequence
    // columns exist in both tables.
    const QString wl = Dados::condicao("T370", l, cl, QStringLiteral("l."));
    m->executa(QStringLiteral("DELETE FROM T371_LANCNFVALORPARCIAL p WHERE EXISTS (SELECT 1 FROM T370_LANCNF l WHERE "
                              "l.T000_MOVIMENTO = p.T000_MOVIMENTO AND l.T001_SEQUENCIAL = p.T001_SEQUENCIAL AND ")
                   + wl + QLatin1Char(')'),
               cl);
    // Comes after the partial values, which are found through their entries. In the reverse order
    // the EXISTS above would find no entry and the partial values would remain.
    m->executa(QStringLiteral("DELETE FROM T370_LANCNF WHERE ") + w, c);
    apagaIncentivos(l, pSequencialQAF, false);
    // Once: a second conflict is not ours to resolve.
    InsereLancamento(l);
}

// Deletes the incentive rows of one document key within one quadro. For a document that has a
// series pQualquerSerie changes nothing: the condition then lacks the text to replace, and the
// series is compared as usual.
void TGravacaoLancamentos::apagaIncentivos(const TLancamentoE020 &l, int pSequencialQAF, bool pQualquerSerie)
{
    Colunas q;
    QString wq = Dados::condicao("T812", l, q, QStringLiteral("q."));
    if (pQualquerSerie)
        wq.replace(QStringLiteral(" AND (q.T812_SER IS NULL OR TRIM(q.T812_SER) = '')"), QString());
    wq += QStringLiteral(" AND q.T001_SEQUENCIAL = :Q");
    q.emplace_back(QStringLiteral("Q"), FbValue(pSequencialQAF));
    // The items go before their parents, since the parent rows are what identifies them.
    m->executa(QStringLiteral("DELETE FROM T814_QAFLANCITEM i WHERE EXISTS (SELECT 1 FROM T812_QAFLANC q WHERE "
                              "q.T000_MOVIMENTO = i.T000_MOVIMENTO AND q.T001_SEQUENCIAL = i.T001_SEQUENCIAL AND "
                              "q.T002_1_INCREMENTO = i.T002_1_INCREMENTO AND ")
                   + wq + QLatin1Char(')'),
               q);
    m->executa(QStringLiteral("DELETE FROM T812_QAFLANC q WHERE ") + wq, q);
}

// Looks for an existing entry before writing and so never runs into the unique key the way the
// overwrite does. The documents should pass one at a time: an entry inserted for one is visible to
// the search made for the next with the same key.
TGravacaoLancamentos::TResultadoMantendo TGravacaoLancamentos::GravaMantendo(const TLancamentosDocumento &pNovos,
                                                                             const TDocumentoPendente &pDoc,
                                                                             const TTotaisSelecao &pTotais,
                                                                             const std::vector<TItemPendente> &pItens,
                                                                             const TContextoLancamentos &pContexto,
                                                                             const TProximaChave &pChave, QStringList &pRelatorio)
{
    const std::optional<TLancamentoExistente> e = BuscaExistente(pNovos.Lancamento);
    if (!e) {
        // Parents are written before their children, here and in the incentive rows that follow.
        InsereLancamento(pNovos.Lancamento);
        for (const TValorParcialE025 &p : pNovos.Parciais)
            InsereParcial(p);
        if (pNovos.LancamentoQAF)
            InsereLancamentoQAF(*pNovos.LancamentoQAF);
        for (const TItemQAF &i : pNovos.ItensQAF)
            InsereItemQAF(i);
        return TResultadoMantendo::Inserido;
    }
    // BuscaExistente loads just the CFOP and rate of each existing partial value, so a difference
    // in amounts alone does not make the document divergent.
    if (ParciaisCoincidem(pNovos.Parciais, e->Parciais)) {
        // The new entries carry an incentive entry exactly when the document takes part in the quadro.
        if (pNovos.LancamentoQAF && e->Lancamento.VlCont) {
            // The search may have matched an entry of any series, so the old incentive rows are
            // cleared under the same wide rule. They must go before the rebuilt ones come in, or
            // this call would delete those too.
            apagaIncentivos(pNovos.Lancamento, pContexto.SequencialQAF, true);
            const TIncentivoReconstruido r = ReconstroiIncentivo(e->Lancamento, pDoc, pTotais, pItens, pContexto, pChave);
            InsereLancamentoQAF(r.Lancamento);
            for (const TItemQAF &i : r.Itens)
                InsereItemQAF(i);
        }
        return TResultadoMantendo::Coincidente;
    }
    // Puts both breakdowns side by side for the report: the document's CFOP and rate pairs, and
    // those found in the books.
    TDivergencia d;
    d.NumDoc = e->Lancamento.NumDoc;
    d.DtDoc = e->Lancamento.DtDoc;
    d.Nome = e->Nome;
    d.CPF = e->CPF;
    d.CNPJ = e->CNPJ;
    d.IE = e->IE;
    for (const TValorParcialE025 &p : pNovos.Parciais)
        d.Documento.push_back({p.CFOP, p.AliqIcms});
    d.Lancamento = e->Parciais;
    pRelatorio << BlocoDivergencia(d);
    // SeqOrigem is the sequence of the pending document; the entry's own sequence would mark the
    // wrong row of T301_DOCNF.
    MarcaInconsistente(pNovos.Lancamento.Movimento, pNovos.Lancamento.SeqOrigem);
    return TResultadoMantendo::Divergente;
}

// Works in two readings under one condition: the first takes the header of the entry with the
// lowest sequence, the second the breakdown and participant. The breakdown covers every entry that
// matches, not just the one whose header is returned.
std::optional<TLancamentoExistente> TGravacaoLancamentos::BuscaExistente(const TLancamentoE020 &pNovo)
{
    Colunas c;
    QString w = Dados::condicao("T370", pNovo, c, QStringLiteral("a."));
    // The parameters in c need no change when the clause is dropped, as a blank series binds none.
    const std::optional<QString> ser = serieAparada(pNovo.Ser);
    if (!ser || ser->isEmpty()) {
        // Without a series of its own the document matches its entries of any series.
        w.replace(QStringLiteral(" AND (a.T370_SER IS NULL OR TRIM(a.T370_SER) = '')"), QString());
    }
    std::optional<TLancamentoExistente> r;
    TSQLDataSet &ds = m->com(QStringLiteral("SELECT a.T001_SEQUENCIAL, a.T370_IND_OPER, a.T370_IND_EMIT, a.T370_COD_PART, "
                                            "a.T370_COD_MOD, a.T370_COD_SIT, a.T370_SER, a.T370_NUM_DOC, a.T370_DT_DOC, "
                                            "a.T370_VL_CONT, a.T370_VL_BC_ICMS, a.T370_VL_ICMS, a.T370_VL_OP_ISS, "
                                            "a.T370_VL_ICMS_ST, a.T370_NUM_LCTO FROM T370_LANCNF a WHERE ")
                                 + w + QStringLiteral(" ORDER BY a.T001_SEQUENCIAL"),
                             c);
    ds.Open();
    if (!ds.IsEmpty()) {
        ds.First();
        TLancamentoExistente e;
        TLancamentoE020 &l = e.Lancamento;
        // Not among the columns read, since the condition already fixes the period.
        l.Movimento = pNovo.Movimento;
        l.Sequencial = ds.Fields(0).AsInteger();
        l.IndOper = inteiroDoCampo(ds.Fields(1));
        l.IndEmit = inteiroDoCampo(ds.Fields(2));
        l.CodPart = ds.Fields(3).AsString();
        l.CodMod = ds.Fields(4).AsString();
        l.CodSit = inteiroDoCampo(ds.Fields(5));
        // Leaves the series absent when the column is null, so that null and empty text stay
        // distinct.
        if (!ds.Fields(6).IsNull())
            l.Ser = ds.Fields(6).AsString();
        l.NumDoc = inteiroDoCampo(ds.Fields(7));
        if (!ds.Fields(8).IsNull())
            l.DtDoc = ds.Fields(8).Value().toDate();
        l.VlCont = valorDoCampo(ds.Fields(9));
        l.VlBcIcms = valorDoCampo(ds.Fields(10));
        l.VlIcms = valorDoCampo(ds.Fields(11));
        l.VlOpIss = valorDoCampo(ds.Fields(12));
        l.VlIcmsSt = valorDoCampo(ds.Fields(13));
        l.NumLcto = textoDoCampo(ds.Fields(14));
        r = std::move(e);
    }
    ds.Close();
    if (!r)
        return r;
    // The outer joins keep an entry that has no partial values or no registered participant. An
    // entry without partial values still gives one row, and so one element of Parciais with
    // neither CFOP nor rate.
    TSQLDataSet &q = m->com(QStringLiteral("SELECT b.T371_CFOP, b.T371_ALIQ_ICMS, p.T110_NOME, p.T110_CPF, p.T110_CNPJ, p.T110_IE "
                                           "FROM T370_LANCNF a LEFT JOIN T371_LANCNFVALORPARCIAL b ON b.T000_MOVIMENTO = "
                                           "a.T000_MOVIMENTO AND b.T001_SEQUENCIAL = a.T001_SEQUENCIAL LEFT JOIN T110_PARTICIPANTE p "
                                           "ON p.T000_MOVIMENTO = a.T000_MOVIMENTO AND p.T110_COD_PART = a.T370_COD_PART WHERE ")
                                + w + QStringLiteral(" ORDER BY a.T001_SEQUENCIAL, b.T002_1_INCREMENTO"),
                            c);
    q.Open();
    bool primeira = true;
    for (q.First(); !q.Eof(); q.Next()) {
        r->Parciais.push_back({inteiroDoCampo(q.Fields(0)), valorDoCampo(q.Fields(1))});
        // The participant comes from the first row only, which the ordering makes a row of the
        // entry returned. With entries 10 (two partial values) and 12 (one), Parciais gets three
        // elements and the names come from entry 10.
        if (primeira) {
            r->Nome = q.Fields(2).AsString().trimmed();
            r->CPF = q.Fields(3).AsString().trimmed();
            r->CNPJ = q.Fields(4).AsString().trimmed();
            r->IE = q.Fields(5).AsString().trimmed();
            primeira = false;
        }
    }
    q.Close();
    return r;
}

// The mark keeps the document out of the posting run's removal. It lasts until a later run
// classifies the period's documents again.
void TGravacaoLancamentos::MarcaInconsistente(int pMovimento, int pSequencialDocumento)
{
    m->executa(QStringLiteral("Update T301_DOCNF set T301_IND_CONV = 'I' WHERE T000_MOVIMENTO = :T000_MOVIMENTO AND "
                              "T001_SEQUENCIAL = :T001_SEQUENCIAL"),
               {{QStringLiteral("T000_MOVIMENTO"), FbValue(pMovimento)}, {QStringLiteral("T001_SEQUENCIAL"), FbValue(pSequencialDocumento)}});
}

} // namespace tavir::documents
