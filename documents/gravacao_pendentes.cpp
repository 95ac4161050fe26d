/*
 * Posts the open period's pending documents to the books and removes those it has dealt with.
 * GravaLancamentosPendentes creates one Execucao, whose executa repairs keys, sets each document's
 * status, selects the documents that have items, builds their rows and hands them to
 * TGravacaoLancamentos. The status in T301_IND_CONV steers the run: it decides what is selected,
 * what is removed and what BlocoPendentes reports. These steps share one database transaction,
 * while keys and counters are drawn outside it. An error during the run comes back as text in the
 * result, with the counts and report cleared.
 */
#include "documents/gravacao_pendentes.h"

#include "database/datamodules/datasets_leiaute.h"
#include "database/datamodules/contexto_aplicacao.h"
#include "database/datamodules/dm.h"
#include "database/datamodules/trabalho_sql.h"
#include "database/reserva_chaves.h"
#include "database/tabela_auto_incremento.h"
#include "documents/gravacao_lancamentos.h"
#include "documents/lancamentos_nfe.h"
#include "layout/contexto_zet.h"
#include "layout/tabela.h"
#include "platform/dataset/data_set.h"
#include "platform/dataset/field.h"
#include "platform/errors/errors.h"
#include "platform/format/decimal_exato.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <exception>
#include <map>
#include <vector>

namespace tavir::documents {

namespace {

// Situations whose documents keep the status they had and are never classified.
const QString kSituacoesFora = QStringLiteral("80, 81, 90, 91, 99");

// A null pointer, meaning that the table lacks the column, reads the same as a null value. This
// lets one reading serve databases whose tables have fewer columns.
TValorOpc valorDe(const TField *f)
{
    if (!f || f->IsNull())
        return {};
    const FbNumeric n = f->AsBCD();
    return format::naEscala(n.unscaled, n.decimals, kCasasValor);
}

std::optional<int> inteiroDe(const TField *f)
{
    if (!f || f->IsNull())
        return {};
    return f->AsInteger();
}

// Gives a null QString, not an empty one, for a missing value, so that it can still be told from a
// stored empty text.
QString textoDe(const TField *f) { return !f || f->IsNull() ? QString() : f->AsString(); }

std::optional<QDate> dataDe(const TField *f)
{
    if (!f || f->IsNull())
        return {};
    return f->Value().toDate();
}

// Finds the column by name on each call. The long readings go through TColunasLidas instead, which
// looks the names up once.
const TField *campo(const TDataSet &ds, const char *pCampo) { return ds.FindField(QString::fromLatin1(pCampo)); }
QString textoDe(const TDataSet &ds, const char *pCampo) { return textoDe(campo(ds, pCampo)); }
std::optional<QDate> dataDe(const TDataSet &ds, const char *pCampo) { return dataDe(campo(ds, pCampo)); }

// The columns a reading takes from each of its rows, found by name once per reading (a column
// the table lacks reads as null), so that no row looks a name up.
template <size_t N>
class TColunasLidas
{
public:
    // Keeps a reference to the array of names and not a copy, so the array must outlive the
    // object; the ones used here are static.
    explicit TColunasLidas(const char *const (&pNomes)[N]) : m_nomes(pNomes) {}
    // Called for every row, but only the first call on a data set does any work. The data set is
    // recognised by its address alone, which is why a second opening of the same one needs esquece
    // first.
    void acha(const TDataSet &ds)
    {
        if (m_ds == &ds)
            return;
        m_ds = &ds;
        for (size_t k = 0; k < N; ++k)
            m_campos[k] = campo(ds, m_nomes[k]);
    }
    const TField *operator[](size_t k) const { return m_campos[k]; }
    //! Before another reading on the same data set (its fields are made anew when it opens).
    void esquece() { m_ds = nullptr; }
    //! The select list of the columns the table has (pColunas), under the table's alias pAlias:
    //! the reading holds only what it takes.
    QString lista(const QSet<QString> &pColunas, const char *pAlias) const
    {
        // The names are compared as written, so they must be in upper case like the set from
        // colunasDaTabela. With alias "d" and a table holding only the first two names of
        // kDocumento, the result is "d.T001_SEQUENCIAL, d.T301_IND_OPER".
        QStringList out;
        for (const char *n : m_nomes)
            if (pColunas.contains(QLatin1String(n)))
                out << QLatin1String(pAlias) + QLatin1Char('.') + QLatin1String(n);
        return out.join(u", ");
    }

private:
    const char *const (&m_nomes)[N];
    const TDataSet *m_ds = nullptr;
    // Runs parallel to m_nomes; a null pointer marks a column that the data set lacks.
    const TField *m_campos[N] = {};
};

// An absent part counts as zero, so two absent values give 0 and not an absent sum.
TValor soma(TValorOpc a, TValorOpc b) { return a.value_or(0) + b.value_or(0); }

// The columns of the participants' registry the loaded participants are written into, with their
// lengths (0: a number).
const struct
{
    // The part of the name shared by both tables: TA02_ goes before it for the loaded column and
    // T110_ for the registry's.
    const char *sufixo;
    int tamanho;
} kColunasParticipante[] = {{"COD_PART", 28}, {"NOME", 60},   {"COD_PAIS", 0}, {"CNPJ", 14}, {"CPF", 11},
                            {"VAZIO", 256},   {"UF", 2},      {"IE", 14},      {"IE_ST", 14}, {"COD_MUN", 0},
                            {"IM", 14},       {"SUFRAMA", 9}, {"CEP", 0},      {"END", 60},   {"NUM", 6},
                            {"COMPL", 50},    {"BAIRRO", 20}, {"CEP_CP", 0},   {"CP", 0},     {"FONE", 12},
                            {"FAX", 12}};

// Gives an empty set when the database has no such table, which transfereRegistros uses as its
// test of existence. The name must be in upper case, as the system tables store it; they also pad
// names with spaces, hence the trimming.
QSet<QString> colunasDaTabela(trabalho::TComando &cmd, const char *pTabela)
{
    QSet<QString> out;
    cmd.linhas(QStringLiteral("SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = :T"),
               {{"T", FbValue(QString::fromLatin1(pTabela))}},
               [&](const TDataSet &ds) { out.insert(ds.Fields(0).AsString().trimmed().toUpper()); });
    return out;
}

// One document on its way to posting. The totals cover only the items kept in itens, which may be
// fewer than the document has in the table.
struct DocumentoSelecionado
{
    TDocumentoPendente doc;
    TTotaisSelecao totais;
    std::vector<TItemPendente> itens;
};

// The state of one run. The period is taken at construction and stays the same throughout, and
// pProgresso is held by reference, so it must outlive the object.
class Execucao
{
public:
    Execucao(TDM &pDM, bool pMantem, const TProgressoGravacao &pProgresso)
        : dm(pDM), mantem(pMantem), progresso(pProgresso), cmd(pDM.sqlCon), mov(pDM.MovimentoAberto()), fm(mov)
    {
    }

    void executa(TResultadoGravacao &r);

private:
    void avanca()
    {
        ++posicao;
        if (progresso)
            progresso(posicao, maximo);
    }
    QString contador(const QString &pTabela) const;
    void acertaContadorParticipantes();
    void trataIDParticipante();
    void classifica();
    std::vector<DocumentoSelecionado> seleciona();
    TContextoLancamentos contexto();
    void transfereRegistros();
    void transfereParticipantes(const QSet<QString> &destino, const QSet<QString> &origem);
    void transfereNaturezas();

    TDM &dm;
    const bool mantem;
    const TProgressoGravacao &progresso;
    trabalho::TComando cmd;
    const int mov;
    // Built from mov. Members are initialised in the order they are declared, so this one must
    // stay below it.
    const FbValue fm;
    // Provisional values; executa sets both again once it knows how many documents were selected.
    int posicao = 0, maximo = 4;
};

// A period's counter under the name the layout gives its table (its letter case), so that the
// run draws from the counter the import and the forms draw from.
QString Execucao::contador(const QString &pTabela) const
{
    // The name comes with the period in seven digits.
    return leiaute::contadorPeriodo(pTabela.left(7).toInt(), pTabela.mid(7), dm.Contexto() ? &dm.Contexto()->Tabelas() : nullptr);
}

void Execucao::acertaContadorParticipantes()
{
    // Keys are drawn outside the run's transaction, so the counter is brought up to the registry
    // outside it too; it is only ever raised: a lower value would hand out keys already in use.
    TTabelaAutoIncremento &gerador = dm.GeradorChaves();
    const QString tabela = contador(tabelaDaChave(mov, QStringLiteral("T110_Participante")));
    const QString campo = QStringLiteral("T001_SEQUENCIAL");
    // MAX is null when the period has no participants, and the counter is then left alone. With a
    // highest sequence of 57, a counter at 40 is raised to 57 and one at 60 stays.
    const FbValue maior = cmd.valor(QStringLiteral("SELECT MAX(T001_SEQUENCIAL) FROM T110_PARTICIPANTE WHERE T000_MOVIMENTO = :M"),
                                    {{"M", fm}});
    if (!maior.isNull() && maior.toInt() > gerador.getID(tabela, campo))
        gerador.AtualizaID(tabela, campo, maior.toInt());
}

// Gives a new sequence to each loaded participant whose sequence is already taken in the registry,
// because the transfer later writes the loaded sequences there. With 5 and 8 loaded and 5
// registered, only 5 is renumbered. The counter must have been raised by
// acertaContadorParticipantes before this runs.
void Execucao::trataIDParticipante()
{
    // A database made before adding documents kept loaded participants has no such rows to renumber.
    if (trabalho::nomeConferido(cmd, QStringLiteral("TA02_PARTICIPANTE_PRUMO")).isEmpty())
        return;
    // The collisions are gathered first and changed afterwards, so that no update touches the rows
    // of a reading still in progress.
    std::vector<int> colisoes;
    cmd.linhas(QStringLiteral("SELECT a.T001_SEQUENCIAL FROM TA02_PARTICIPANTE_PRUMO a WHERE a.T000_MOVIMENTO = :M AND EXISTS "
                              "(SELECT 1 FROM T110_PARTICIPANTE p WHERE p.T000_MOVIMENTO = a.T000_MOVIMENTO AND "
                              "p.T001_SEQUENCIAL = a.T001_SEQUENCIAL) ORDER BY a.T001_SEQUENCIAL"),
               {{"M", fm}}, [&](const TDataSet &ds) { colisoes.push_back(ds.Fields(0).AsInteger()); });
    if (colisoes.empty())
        return;
    TTabelaAutoIncremento &gerador = dm.GeradorChaves();
    const QString tabela = contador(tabelaDaChave(mov, QStringLiteral("T110_Participante")));
    const QString campo = QStringLiteral("T001_SEQUENCIAL");
    for (const int seq : colisoes) {
        // The draw is not part of the transaction: if the run rolls back, the number stays used
        // and merely leaves a gap.
        const int novo = gerador.NextID(tabela, campo);
        cmd.executa(QStringLiteral("UPDATE TA02_PARTICIPANTE_PRUMO SET T001_SEQUENCIAL = :N WHERE T000_MOVIMENTO = :M AND "
                                   "T001_SEQUENCIAL = :S"),
                    {{"N", FbValue(novo)}, {"M", fm}, {"S", FbValue(seq)}});
    }
}

// Sets the status afresh in two passes, and the second relies on the first. A document marked "I"
// by an earlier run returns to "S" or "G" and so gets another chance. One with a null situation is
// touched by neither pass, since NOT IN is not true for null.
void Execucao::classifica()
{
    cmd.executa(QStringLiteral("UPDATE T301_DOCNF SET T301_IND_CONV = CASE WHEN T301_VL_DOC IS NULL THEN 'G' ELSE 'S' END "
                               "WHERE T000_MOVIMENTO = :M AND T301_COD_SIT NOT IN (%1)")
                    .arg(kSituacoesFora),
                {{"M", fm}});
    // Marks "R" where the items do not add up to the merchandise value. Items of 60 and 35 with
    // T309_VL_DESC_I of 5 in all make 100: a T301_VL_MERC of 100 keeps "S", while 99 becomes "R".
    // Documents without items or without a merchandise value are left alone.
    cmd.executa(QStringLiteral("UPDATE T301_DOCNF d SET d.T301_IND_CONV = 'R' WHERE d.T000_MOVIMENTO = :M AND "
                               "d.T301_IND_CONV NOT IN ('I', 'R', 'G') AND d.T301_COD_SIT NOT IN (%1) AND "
                               "d.T301_VL_MERC IS NOT NULL AND EXISTS (SELECT 1 FROM T309_DOCNFITEM i WHERE "
                               "i.T000_MOVIMENTO = d.T000_MOVIMENTO AND i.T001_SEQUENCIAL = d.T001_SEQUENCIAL) AND "
                               "(SELECT COALESCE(SUM(i.T309_VL_ITEM), 0) + COALESCE(SUM(i.T309_VL_DESC_I), 0) FROM "
                               "T309_DOCNFITEM i WHERE i.T000_MOVIMENTO = d.T000_MOVIMENTO AND "
                               "i.T001_SEQUENCIAL = d.T001_SEQUENCIAL) <> d.T301_VL_MERC")
                    .arg(kSituacoesFora),
                {{"M", fm}});
}

// Reads the admissible documents first, then their items in batches, and finally keeps just the
// documents that received an item. It depends on the statuses left by classifica.
std::vector<DocumentoSelecionado> Execucao::seleciona()
{
    // The marker is a single character. Only a digit above 0 limits the reading to items of an
    // apuração; "0", a letter or a null character lets all items in.
    const QChar indQaf = dm.ContextoAplicacao()->DadosIdentificacao().IND_QAF;
    const bool soApurados = indQaf.isDigit() && indQaf.digitValue() > 0;
    // Status "F" holds a document back in keep mode only. The list must stay equal to the one in
    // executa that picks the documents without items.
    const QString excluidos = mantem ? QStringLiteral("'I', 'G', 'R', 'F'") : QStringLiteral("'I', 'G', 'R'");
    std::vector<DocumentoSelecionado> out;
    // Maps a document's sequence to its position in out, so that each item row reaches its
    // document without a search through the list.
    std::map<int, size_t> indice;
    // The position of each name here is its index in kDocumento: dSer is 6 and "T301_SER" stands
    // at index 6. A column added to one must go to the same place in the other, or values land in
    // the wrong fields.
    enum
    {
        dSeq, dIndOper, dIndEmit, dCodPart, dCodMod, dCodSit, dSer, dNumDoc, dChvNfe, dDtEmis, dDtDoc, dIndPgto, dVlDoc, dVlMerc,
        dVlOpIss, dVlIcmsSt, dVlAt, dVlIpi, dVlBcIcms, dVlIcms, dCodInfObs
    };
    static const char *const kDocumento[] = {
        "T001_SEQUENCIAL", "T301_IND_OPER", "T301_IND_EMIT",   "T301_COD_PART", "T301_COD_MOD",    "T301_COD_SIT",
        "T301_SER",        "T301_NUM_DOC",  "T301_CHV_NFE",    "T301_DT_EMIS",  "T301_DT_DOC",     "T301_IND_PGTO",
        "T301_VL_DOC",     "T301_VL_MERC",  "T301_VL_OP_ISS",  "T301_VL_ICMS_ST", "T301_VL_AT",    "T301_VL_IPI",
        "T301_VL_BC_ICMS", "T301_VL_ICMS",  "T301_COD_INF_OBS"};
    TColunasLidas cd(kDocumento);
    // Has to keep the same order as kItem, for the same reason.
    enum
    {
        iSeq, iNumItem, iCodItem, iCFOP, iVlItem, iVlDescI, iVlBcIcmsI, iAliqIcms, iVlIcmsI, iVlBcStI, iVlIcmsStI, iVlBcIpi, iVlIpiI,
        iIndAp, iIndEsp
    };
    static const char *const kItem[] = {"T001_SEQUENCIAL",   "T309_NUM_ITEM",  "T309_COD_ITEM",     "T309_CFOP",
                                        "T309_VL_ITEM",      "T309_VL_DESC_I", "T309_VL_BC_ICMS_I", "T309_ALIQ_ICMS",
                                        "T309_VL_ICMS_I",    "T309_VL_BC_ST_I", "T309_VL_ICMS_ST_I", "T309_VL_BC_IPI",
                                        "T309_VL_IPI_I",     "T309_IND_AP",    "T309_IND_ESP"};
    TColunasLidas ci(kItem);
    // A null status is admitted explicitly, since NOT IN alone would leave such a document out.
    // The ordering by sequence is what lets the items be read by ranges below.
    cmd.linhas(QStringLiteral("SELECT %1 FROM T301_DOCNF d WHERE d.T000_MOVIMENTO = :M AND "
                              "(d.T301_IND_CONV IS NULL OR d.T301_IND_CONV NOT IN (%2)) ORDER BY d.T001_SEQUENCIAL")
                   .arg(cd.lista(colunasDaTabela(cmd, "T301_DOCNF"), "d"), excluidos),
               {{"M", fm}}, [&](const TDataSet &ds) {
                   cd.acha(ds);
                   DocumentoSelecionado s;
                   TDocumentoPendente &d = s.doc;
                   d.Sequencial = inteiroDe(cd[dSeq]).value_or(0);
                   d.IndOper = inteiroDe(cd[dIndOper]);
                   d.IndEmit = inteiroDe(cd[dIndEmit]);
                   d.CodPart = textoDe(cd[dCodPart]);
                   d.CodMod = textoDe(cd[dCodMod]);
                   d.CodSit = inteiroDe(cd[dCodSit]);
                   // Assigned only when present, so that a document without a series differs from
                   // one with an empty series.
                   if (cd[dSer] && !cd[dSer]->IsNull())
                       d.Ser = cd[dSer]->AsString();
                   d.NumDoc = inteiroDe(cd[dNumDoc]);
                   d.ChvNfe = textoDe(cd[dChvNfe]);
                   d.DtEmis = dataDe(cd[dDtEmis]);
                   d.DtDoc = dataDe(cd[dDtDoc]);
                   d.IndPgto = inteiroDe(cd[dIndPgto]);
                   d.VlDoc = valorDe(cd[dVlDoc]);
                   d.VlMerc = valorDe(cd[dVlMerc]);
                   d.VlOpIss = valorDe(cd[dVlOpIss]);
                   d.VlIcmsSt = valorDe(cd[dVlIcmsSt]);
                   d.VlAt = valorDe(cd[dVlAt]);
                   d.VlIpi = valorDe(cd[dVlIpi]);
                   d.VlBcIcms = valorDe(cd[dVlBcIcms]);
                   d.VlIcms = valorDe(cd[dVlIcms]);
                   d.CodInfObs = textoDe(cd[dCodInfObs]);
                   // Taken before the push_back, when the size still equals the position the
                   // document is about to get.
                   indice[d.Sequencial] = out.size();
                   out.push_back(std::move(s));
               });
    // With the incentive quadro only the items of an apuração take part. The items are read for
    // a run of documents at a time (the documents come by sequence), so that the reading holds
    // one run's rows and not the period's.
    const QString sqlItens = QStringLiteral("SELECT %1 FROM T309_DOCNFITEM i WHERE i.T000_MOVIMENTO = :M AND "
                                            "i.T001_SEQUENCIAL BETWEEN :DE AND :ATE%2 ORDER BY i.T001_SEQUENCIAL, i.T002_1_INCREMENTO")
                                 .arg(ci.lista(colunasDaTabela(cmd, "T309_DOCNFITEM"), "i"),
                                      soApurados ? QStringLiteral(" AND i.T309_IND_AP IS NOT NULL AND i.T309_IND_AP <> -1") : QString());
    constexpr size_t kDocumentosPorLeitura = 1000;
    // With 2500 documents the runs cover positions 0 to 999, 1000 to 1999 and 2000 to 2499. The
    // last position is computed only inside the loop, where out is not empty, so the subtraction
    // cannot go below zero.
    for (size_t ini = 0; ini < out.size(); ini += kDocumentosPorLeitura) {
        const size_t fim = std::min(out.size(), ini + kDocumentosPorLeitura) - 1;
        // From the second run on, acha would otherwise keep the field pointers of the previous
        // opening.
        ci.esquece();
        cmd.linhas(sqlItens, {{"M", fm}, {"DE", FbValue(out[ini].doc.Sequencial)}, {"ATE", FbValue(out[fim].doc.Sequencial)}},
                   [&](const TDataSet &ds) {
                       ci.acha(ds);
                       // The range of sequences may also cover documents that were not admitted;
                       // their items are found here without an owner and skipped.
                       const auto it = indice.find(inteiroDe(ci[iSeq]).value_or(0));
                       if (it == indice.end())
                           return;
                       TItemPendente i;
                       i.NumItem = inteiroDe(ci[iNumItem]);
                       i.CodItem = textoDe(ci[iCodItem]);
                       i.CFOP = inteiroDe(ci[iCFOP]);
                       i.VlItem = valorDe(ci[iVlItem]);
                       i.VlDescI = valorDe(ci[iVlDescI]);
                       i.VlBcIcmsI = valorDe(ci[iVlBcIcmsI]);
                       i.AliqIcms = valorDe(ci[iAliqIcms]);
                       i.VlIcmsI = valorDe(ci[iVlIcmsI]);
                       i.VlBcStI = valorDe(ci[iVlBcStI]);
                       i.VlIcmsStI = valorDe(ci[iVlIcmsStI]);
                       i.VlBcIpi = valorDe(ci[iVlBcIpi]);
                       i.VlIpiI = valorDe(ci[iVlIpiI]);
                       i.IndAp = inteiroDe(ci[iIndAp]);
                       i.IndEsp = inteiroDe(ci[iIndEsp]);
                       out[it->second].itens.push_back(std::move(i));
                   });
    }
    std::vector<DocumentoSelecionado> selecionados;
    for (DocumentoSelecionado &s : out) {
        // A document may come here without items because it has none or because the apuração
        // filter dropped them all. The removal in executa takes away the first kind only; the
        // second stays pending.
        if (s.itens.empty())
            continue;
        // Items of 80 and 15 with VlDescI absent on the first and 5 on the second give 100, the
        // same sum that classifica compares. An absent base or tax counts as zero.
        TValor item = 0, bc = 0, icms = 0;
        for (const TItemPendente &i : s.itens) {
            item += soma(i.VlItem, i.VlDescI);
            bc += i.VlBcIcmsI.value_or(0);
            icms += i.VlIcmsI.value_or(0);
        }
        s.doc.VlItem = item;
        s.totais = {item, bc, icms};
        // Moving empties s, so the totals have to be stored in it before this point.
        selecionados.push_back(std::move(s));
    }
    return selecionados;
}

// Gathers what holds for the whole run, so that it is read once and not for each document.
TContextoLancamentos Execucao::contexto()
{
    TContextoLancamentos c;
    c.Movimento = mov;
    const FbValue qaf = cmd.valor(QStringLiteral("SELECT T001_SEQUENCIAL FROM T811_QAF WHERE T000_MOVIMENTO = :M"), {{"M", fm}});
    // Zero stands for a period without a row in T811_QAF.
    c.SequencialQAF = qaf.isNull() ? 0 : qaf.toInt();
    // Any row for the period is enough; its contents are not looked at.
    c.Beneficio = cmd.existe(QStringLiteral("SELECT 1 FROM T107_BENEFICIOFISCAL WHERE T000_MOVIMENTO = :M"), {{"M", fm}});
    c.MantemEscrita = mantem;
    c.MovimentoBloqueado = dm.ContextoAplicacao()->DadosMovimento().MovimentoBloqueado;
    const TDadosIdentificacao &id = dm.ContextoAplicacao()->DadosIdentificacao();
    // A null character has to become a null text: converted directly it would give a string of
    // length one.
    const auto ch = [](QChar q) { return q.isNull() ? QString() : QString(q); };
    c.PRF_ICMS = ch(id.PRF_ICMS);
    c.IND_IPI = ch(id.IND_IPI);
    c.IND_QAF = ch(id.IND_QAF);
    c.IND_PETR = ch(id.IND_PETR);
    return c;
}

void Execucao::transfereRegistros()
{
    const QSet<QString> destino = colunasDaTabela(cmd, "T110_PARTICIPANTE");
    const QSet<QString> origem = colunasDaTabela(cmd, "TA02_PARTICIPANTE_PRUMO");
    // Without the tables of the loaded documents (a database made before them) nothing was loaded.
    if (!origem.isEmpty())
        transfereParticipantes(destino, origem);
    if (!colunasDaTabela(cmd, "TA03_NATUREZAOPERACAO_PRUMO").isEmpty())
        transfereNaturezas();
}

// Builds a single MERGE from the columns that both tables have, matching on the period and
// participant code. Known participants are updated and the others inserted. The sequences must
// already be free of collisions, which trataIDParticipante sees to.
void Execucao::transfereParticipantes(const QSet<QString> &destino, const QSet<QString> &origem)
{
    // These lists grow together: fonte holds the expressions read from the loaded table, colunas
    // the target names in the same order, and atualiza the assignments for a participant already
    // registered.
    QStringList fonte{QStringLiteral("a.T000_MOVIMENTO"), QStringLiteral("a.T001_SEQUENCIAL")};
    QStringList colunas{QStringLiteral("T000_MOVIMENTO"), QStringLiteral("T001_SEQUENCIAL")};
    // A registered participant takes the sequence of the loaded row as well, not just its data.
    QStringList atualiza{QStringLiteral("T001_SEQUENCIAL = s.T001_SEQUENCIAL")};
    for (const auto &c : kColunasParticipante) {
        const QString de = QStringLiteral("TA02_") + QLatin1String(c.sufixo);
        const QString para = QStringLiteral("T110_") + QLatin1String(c.sufixo);
        // A column missing on either side is left out of the statement, so the registry keeps what
        // it has there.
        if (!destino.contains(para) || !origem.contains(de))
            continue;
        // The text is cut before the cast because Firebird raises an error when a cast would lose
        // characters. NOME becomes "CAST(SUBSTRING(a.TA02_NOME FROM 1 FOR 60) AS VARCHAR(60)) AS
        // T110_NOME".
        fonte << (c.tamanho > 0 ? QStringLiteral("CAST(SUBSTRING(a.%1 FROM 1 FOR %2) AS VARCHAR(%2)) AS %3").arg(de).arg(c.tamanho).arg(para)
                                : QStringLiteral("CAST(a.%1 AS INTEGER) AS %2").arg(de, para));
        colunas << para;
        // The code is what the rows were matched on, so it takes no part in the update.
        if (para != QLatin1String("T110_COD_PART"))
            atualiza << QStringLiteral("%1 = s.%1").arg(para);
    }
    QStringList valores;
    for (const QString &c : colunas)
        valores << QStringLiteral("s.") + c;
    fonte[0] += QStringLiteral(" AS T000_MOVIMENTO");
    fonte[1] += QStringLiteral(" AS T001_SEQUENCIAL");
    cmd.executa(QStringLiteral("MERGE INTO T110_PARTICIPANTE p USING (SELECT %1 FROM TA02_PARTICIPANTE_PRUMO a WHERE "
                               "a.T000_MOVIMENTO = :M) s ON p.T000_MOVIMENTO = s.T000_MOVIMENTO AND p.T110_COD_PART = s.T110_COD_PART "
                               "WHEN MATCHED THEN UPDATE SET %2 WHEN NOT MATCHED THEN INSERT (%3) VALUES (%4)")
                    .arg(fonte.join(u", "), atualiza.join(u", "), colunas.join(u", "), valores.join(u", ")),
                {{"M", fm}});
    // The loaded rows have served their purpose; left in place, they would be applied again by the
    // next run.
    cmd.executa(QStringLiteral("DELETE FROM TA02_PARTICIPANTE_PRUMO WHERE T000_MOVIMENTO = :M"), {{"M", fm}});
}

void Execucao::transfereNaturezas()
{
    // Natures: only those already in the registry take the loaded description and operation.
    const QSet<QString> naturezas = colunasDaTabela(cmd, "T115_NATUREZAOPERACAO");
    const QSet<QString> carregadas = colunasDaTabela(cmd, "TA03_NATUREZAOPERACAO_PRUMO");
    // Used twice, to fetch the value and to test that a loaded row exists, so both always agree on
    // which rows match. Codes are compared without their surrounding spaces.
    const QString mesma = QStringLiteral("FROM TA03_NATUREZAOPERACAO_PRUMO a WHERE a.T000_MOVIMENTO = n.T000_MOVIMENTO AND "
                                         "TRIM(a.TA03_COD_NAT) = TRIM(n.T115_COD_NAT)");
    QStringList definicoes;
    for (const auto &[sufixo, tamanho] : {std::pair<const char *, int>{"DESCR_NAT", 60}, {"COP", 4}}) {
        const QString de = QStringLiteral("TA03_") + QLatin1String(sufixo);
        const QString para = QStringLiteral("T115_") + QLatin1String(sufixo);
        // FIRST 1 with the ordering takes the loaded row of the lowest sequence when several share
        // a code; without it Firebird would refuse a subselect that returns more than one row.
        if (naturezas.contains(para) && carregadas.contains(de))
            definicoes << QStringLiteral("n.%1 = (SELECT FIRST 1 CAST(SUBSTRING(a.%2 FROM 1 FOR %3) AS VARCHAR(%3)) %4 "
                                         "ORDER BY a.T001_SEQUENCIAL)")
                              .arg(para, de)
                              .arg(tamanho)
                              .arg(mesma);
    }
    // Without any common column there would be nothing to set and the statement would be invalid.
    // The EXISTS keeps natures that have no loaded row from being set to null.
    if (!definicoes.isEmpty())
        cmd.executa(QStringLiteral("UPDATE T115_NATUREZAOPERACAO n SET %1 WHERE n.T000_MOVIMENTO = :M AND EXISTS (SELECT 1 %2)")
                        .arg(definicoes.join(u", "), mesma),
                    {{"M", fm}});
    // Removes every loaded nature of the period, including those whose code the registry does not
    // have; these are dropped without being inserted.
    cmd.executa(QStringLiteral("DELETE FROM TA03_NATUREZAOPERACAO_PRUMO WHERE T000_MOVIMENTO = :M"), {{"M", fm}});
}

// Carries out the whole run in a fixed order: keys, statuses, selection, building, writing,
// transfer, removal and report. Errors are left to rise to GravaLancamentosPendentes, and
// r.Sucesso is set only at the very end.
void Execucao::executa(TResultadoGravacao &r)
{
    // A failure here becomes a warning in the result and the posting goes on. It runs before the
    // transaction opens.
    try {
        dm.AjustarParticipanteEX(mov);
    } catch (const std::exception &e) {
        r.AvisoParticipantes = QStringLiteral("Erro ao ajustar participantes do exterior") + mensagemDe(e);
    }
    acertaContadorParticipantes();
    // From here to confirma, the changes to documents, books and registries stand or fall
    // together.
    trabalho::TTransacao transacao(dm.sqlCon);
    trataIDParticipante();
    // Only the open period's items: other periods are not this run's. Keep mode marks every item
    // of the period "P" in the same pass (nothing in between reads either column): one update of
    // each row instead of two.
    if (mantem)
        cmd.executa(QStringLiteral("UPDATE T309_DOCNFITEM SET T309_UNID = CASE WHEN T309_UNID IS NULL OR TRIM(T309_UNID) = '' "
                                   "THEN '0' ELSE T309_UNID END, T309_IND_CONV = 'P' WHERE T000_MOVIMENTO = :M"),
                    {{"M", fm}});
    else
        cmd.executa(QStringLiteral("UPDATE T309_DOCNFITEM SET T309_UNID = 0 WHERE T000_MOVIMENTO = :M AND "
                                   "(T309_UNID IS NULL OR TRIM(T309_UNID) = '')"),
                    {{"M", fm}});
    // Must come before seleciona, which filters by the statuses set here.
    classifica();
    std::vector<DocumentoSelecionado> selecionados = seleciona();
    const TContextoLancamentos ctx = contexto();
    maximo = int(selecionados.size()) + 4;
    posicao = 0;
    if (progresso)
        progresso(posicao, maximo);

    // The table is read once into memory, since every item may ask for its CFOP. When a CFOP
    // appears more than once the first row wins. Without the table the map stays empty and each
    // lookup finds nothing.
    QHash<int, QString> cops;
    if (dm.mdtCFOP) {
        TDataSet &l = *dm.mdtCFOP;
        for (l.First(); !l.Eof(); l.Next()) {
            const TField *cfop = l.FindField(QStringLiteral("CFOP"));
            const TField *cop = l.FindField(QStringLiteral("COP"));
            if (cfop && cop && !cfop->IsNull() && !cops.contains(cfop->AsInteger()))
                cops.insert(cfop->AsInteger(), cop->AsString());
        }
    }
    // The text is trimmed and turned into a number, so " 5102 " finds the row of 5102. A text that
    // is not a number gives none, like a CFOP that is not in the table.
    const TCOPDoCFOP copDoCFOP = [&](const QString &pCFOP) -> std::optional<QString> {
        bool ok = false;
        const int n = pCFOP.trimmed().toInt(&ok);
        const auto it = ok ? cops.constFind(n) : cops.constEnd();
        return it == cops.constEnd() ? std::nullopt : std::optional<QString>(*it);
    };
    // Keys are reserved in blocks, the unused ones given back at the end.
    TReservaChaves reserva(dm.GeradorChaves());
    // Remembers the range of each table and column pair, so the counter's name is worked out once
    // per pair and not for every key.
    QHash<std::pair<QString, QString>, TReservaChaves::TFaixa *> faixas;
    const TProximaChave chave = [&](const QString &pTabela, const QString &pCampo) {
        TReservaChaves::TFaixa *&f = faixas[std::pair(pTabela, pCampo)];
        if (!f)
            f = &reserva.Faixa(contador(pTabela), pCampo);
        return reserva.Proxima(*f);
    };

    std::vector<int> lancados;
    // With nothing to post, the loaded participants and natures are not transferred and wait for a
    // later run. Removal and report still follow.
    if (selecionados.empty()) {
        r.NadaLancado = true;
        dm.ContextoAplicacao()->DadosMovimento().setExecutaCalculoAutomatico(u'N');
    } else {
        // All rows are built before the first is written, so an error in building comes before any
        // change to the books. novos[k] belongs to selecionados[k], which the loop of keep mode
        // relies on.
        std::vector<TLancamentosDocumento> novos;
        novos.reserve(selecionados.size());
        for (const DocumentoSelecionado &s : selecionados) {
            novos.push_back(MontaLancamentos(s.doc, s.itens, ctx, chave, copDoCFOP));
            avanca();
        }
        avanca();
        TGravacaoLancamentos g(dm.sqlCon);
        if (mantem) {
            for (size_t k = 0; k < novos.size(); ++k) {
                const DocumentoSelecionado &s = selecionados[k];
                // An entry that agrees counts as posted just like an inserted one, so its document
                // is removed. A divergent one stays out of lancados and therefore remains pending.
                if (g.GravaMantendo(novos[k], s.doc, s.totais, s.itens, ctx, chave, r.Relatorio) !=
                    TGravacaoLancamentos::TResultadoMantendo::Divergente)
                    lancados.push_back(s.doc.Sequencial);
                else
                    r.Inconsistente = true;
            }
        } else {
            // Every entry first: an overwrite removes the incentive rows of its document key.
            for (TLancamentosDocumento &n : novos)
                g.GravaSobrescrevendo(n.Lancamento, ctx.SequencialQAF);
            for (const TLancamentosDocumento &n : novos)
                for (const TValorParcialE025 &p : n.Parciais)
                    g.InsereParcial(p);
            for (const TLancamentosDocumento &n : novos)
                if (n.LancamentoQAF)
                    g.InsereLancamentoQAF(*n.LancamentoQAF);
            for (const TLancamentosDocumento &n : novos)
                for (const TItemQAF &i : n.ItensQAF)
                    g.InsereItemQAF(i);
            for (const DocumentoSelecionado &s : selecionados)
                lancados.push_back(s.doc.Sequencial);
        }
        avanca();
        transfereRegistros();
    }
    r.Lancados = int(lancados.size());

    // Removal: the documents the run posted (or found in the books) and those without items.
    const QString excluidos = mantem ? QStringLiteral("'I', 'G', 'R', 'F'") : QStringLiteral("'I', 'G', 'R'");
    // Starts from the posted documents, which all have items, and the reading below adds only
    // documents without any, so no sequence appears twice.
    std::vector<int> remover = lancados;
    // Unlike the selection, this filter does not admit a null status, so a document without items
    // and without status stays.
    cmd.linhas(QStringLiteral("SELECT d.T001_SEQUENCIAL FROM T301_DOCNF d WHERE d.T000_MOVIMENTO = :M AND "
                              "d.T301_IND_CONV NOT IN (%1) AND NOT EXISTS (SELECT 1 FROM T309_DOCNFITEM i WHERE "
                              "i.T000_MOVIMENTO = d.T000_MOVIMENTO AND i.T001_SEQUENCIAL = d.T001_SEQUENCIAL)")
                   .arg(excluidos),
               {{"M", fm}}, [&](const TDataSet &ds) { remover.push_back(ds.Fields(0).AsInteger()); });
    // One command for each statement, each prepared once for all the documents.
    trabalho::TComando apagaItens(dm.sqlCon), apagaDocumento(dm.sqlCon);
    const QString sqlItens = QStringLiteral("DELETE FROM T309_DOCNFITEM WHERE T000_MOVIMENTO = :M AND T001_SEQUENCIAL = :S");
    const QString sqlDocumento = QStringLiteral("DELETE FROM T301_DOCNF WHERE T000_MOVIMENTO = :M AND T001_SEQUENCIAL = :S");
    // The items of each document go before the document itself. Removidos adds up the document
    // rows deleted, not the items.
    for (const int seq : remover) {
        apagaItens.executa(sqlItens, {{"M", fm}, {"S", FbValue(seq)}});
        r.Removidos += int(apagaDocumento.executa(sqlDocumento, {{"M", fm}, {"S", FbValue(seq)}}));
    }

    // Read after the removal and inside the same transaction, so the blocks list what is really
    // left pending. The order of the letters is the order of the blocks in the report.
    QStringList blocos;
    for (const char *st : {"G", "F", "R"}) {
        if (!mantem && QLatin1String(st) == QLatin1String("F"))
            continue;
        blocos << BlocoPendentes(dm, QString::fromLatin1(st));
    }
    // Any document left with one of these statuses marks the run as inconsistent, even when others
    // were posted.
    if (!blocos.isEmpty())
        r.Inconsistente = true;
    r.Relatorio << blocos;
    avanca();
    // The unused keys are given back only after the commit. If the commit raises, the lines below
    // do not run and the caller sees a failure.
    transacao.confirma();
    reserva.Encerra();
    r.Sucesso = true;
}

} // namespace

// The body is put together first, because the heading is wanted only when some document has the
// status; with none, the list comes back empty. It uses the same connection as the run, so it sees
// changes not yet committed.
QStringList BlocoPendentes(TDM &pDM, const QString &pStatus)
{
    trabalho::TComando cmd(pDM.sqlCon);
    QStringList corpo;
    cmd.linhas(QStringLiteral("SELECT T301_NUM_DOC, T301_DT_DOC, T301_IND_OPER, T301_COD_MOD FROM T301_DOCNF WHERE "
                              "T000_MOVIMENTO = :M AND T301_IND_CONV = :S ORDER BY T001_SEQUENCIAL"),
               {{"M", FbValue(pDM.MovimentoAberto())}, {"S", FbValue(pStatus)}}, [&](const TDataSet &ds) {
                   // For "G" the notice and its reason are repeated above each document, besides
                   // the heading of the whole block.
                   if (pStatus == QLatin1String("G"))
                       corpo << QStringLiteral("Inconsistência na nota fiscal. O registro será ignorado!")
                             << QStringLiteral("Motivo: O Valor do documento fiscal é necessário e não foi informado conforme "
                                               "descrito abaixo.");
                   const std::optional<QDate> data = dataDe(ds, "T301_DT_DOC");
                   // Only "0" is shown as an entry; any other value, including a missing one, is
                   // shown as an exit. A missing date leaves its label with nothing after it.
                   corpo << QStringLiteral("Documento nº: ") + textoDe(ds, "T301_NUM_DOC")
                         << QStringLiteral("Data: ") + (data ? data->toString(QStringLiteral("dd/MM/yyyy")) : QString())
                         << QStringLiteral("Operação: ") +
                                (textoDe(ds, "T301_IND_OPER").trimmed() == QLatin1String("0") ? QStringLiteral("Entrada")
                                                                                                : QStringLiteral("Saída"))
                         << QStringLiteral("Modelo: ") + textoDe(ds, "T301_COD_MOD") << QString();
               });
    if (corpo.isEmpty())
        return {};
    // Any status other than "G" and "F" gets the text about the merchandise value, so a new status
    // needs a branch of its own.
    QString motivo;
    if (pStatus == QLatin1String("G"))
        motivo = QStringLiteral("Motivo: A(s) nota(s) abaixo possui(em) valor do documento não definido.");
    else if (pStatus == QLatin1String("F"))
        motivo = QStringLiteral("Motivo: A(s) nota(s) abaixo possui(em) items que a unidade não foi definida.");
    else
        motivo = QStringLiteral("Motivo: A(s) nota(s) abaixo possui(em) valor de mercadoria divergente do somatório dos itens.");
    QStringList out{QStringLiteral("Inconsistência na nota fiscal. Consulte documentos pendentes!"), motivo, QString()};
    out << corpo << QStringLiteral("---") << QString();
    return out;
}

// Errors raised by the run do not reach the caller but come back in Erro, with Sucesso telling the
// two outcomes apart. The adjustment of tables after a successful run is outside the try, so an
// exception there does reach the caller, with the postings already committed.
TResultadoGravacao GravaLancamentosPendentes(TDM &pDM, bool pMantemEscrita, const TProgressoGravacao &pProgresso)
{
    TResultadoGravacao r;
    Execucao e(pDM, pMantemEscrita, pProgresso);
    // TErroLancamento is caught first so that its own message is used as it stands.
    try {
        e.executa(r);
    } catch (const TErroLancamento &x) {
        r.Erro = x.Mensagem;
    } catch (const std::exception &x) {
        r.Erro = mensagemDe(x);
    }
    // The counts, flags and report describe work that was undone, so they are cleared.
    // AvisoParticipantes is kept, as it concerns a step made before the transaction.
    if (!r.Sucesso) {
        if (pMantemEscrita)
            r.Erro = QStringLiteral("Erro ao gravar lançamentos: ") + r.Erro;
        r.Relatorio.clear();
        r.Inconsistente = false;
        r.NadaLancado = false;
        r.Lancados = r.Removidos = 0;
        // The flag of a period with nothing to post was set in memory before the rollback.
        pDM.ContextoAplicacao()->DadosMovimento().atualizaDados(pDM.MovimentoAberto());
        return r;
    }
    // Only after the run committed.
    pDM.AjustaTabelasCaldrimCA(0);
    return r;
}

} // namespace tavir::documents
