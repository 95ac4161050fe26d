// The entry and exit documents of the older period: notas fiscais, supply documents and transport
// documents, with the partial values of each document built from its items, one per CFOP and
// ICMS rate, and the ISS, ICMS and substitution amounts apportioned over them.

#include "maintenance/migracao_zet.h"
#include "maintenance/transacao_participantes.h"
#include "maintenance/migracao_comum.h"

#include "platform/errors/errors.h"
#include "platform/firebird/fb_error.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"
#include "platform/format/money.h"
#include "platform/format/numbers.h"
#include "util/text_routines.h"

#include <QDate>
#include <QDateTime>
#include <QHash>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

namespace tavir {

using migracao::cortaCentavos;
using migracao::dataOuNula;
using migracao::doSequencial;
using migracao::inteiro;
using migracao::kDataZero;
using migracao::positivoOuNulo;
using migracao::s;

namespace {

//! One item of the older item table, as the grouping reads it.
struct ItemDocumento
{
    // Ties the item to its document. It is the first sort key, and doSequencial searches by this
    // member name, so the name must stay as it is.
    int sequencial = 0;
    // The last sort key. Within one CFOP and rate it decides which item comes last, and the CFOP
    // of a document's last item is passed on when the participant is looked up.
    int numeroItem = 0;
    // Kept exactly as stored, untrimmed. A missing or zero CFOP is replaced later, in the group
    // and not here.
    QString cfop;
    double aliquota = 0;
    // Indexed by ValorItem; carrega fills the positions in that same order.
    double valores[8] = {};
};

// The positions inside valores, somas, totais and docs8. The order must match the column names
// listed in carrega and the amounts listed in docs8; moving one name without the others would put
// amounts into the wrong columns with no error.
enum ValorItem { vContabil, vBaseICMS, vIsenta, vOutras, vBaseIPI, vIPI, vIsentaIPI, vOutrasIPI };

//! A (CFOP, rate) group of a document: its CFOP text, its rate and the sums of its items.
struct GrupoDocumento
{
    // Starts as the text of the group's first item and may then be replaced by the default CFOP.
    // Since that happens after the grouping, two groups of one document can end with the same CFOP
    // and rate, and each still gets its own row.
    QString cfop;
    // Compared for exact equality while grouping. A rate that is not positive is written as null.
    double aliquota = 0;
    double somas[8] = {};
};

//! The items of a table, ordered by document, CFOP, rate and item, found by document.
class ItensPorDocumento
{
public:
    // Reads the whole table once into memory and sorts it, so that each document's items are then
    // found by binary search instead of a pass over the dataset. Earlier contents are dropped
    // first, which also ends the life of any pointers doDocumento handed out before. The dataset's
    // cursor is left at the end.
    void carrega(TClientDataSet &pItens)
    {
        m_itens.clear();
        if (!pItens.Active())
            pItens.Open();
        // In the order of ValorItem: nomes[i] feeds valores[i].
        const char *nomes[8] = {"VALOR_CONTABIL", "BASE_CALCULO_ICMS", "ISENTA_NAOTRIBUTADA", "OUTRAS",
                                "BASE_CALCULO_IPI", "VALOR_IPI", "ISENTA_NTRIBUTADA_IPI", "OUTRAS_IPI"};
        // The fields are looked up by name once, before the loop, and then read on each row the
        // cursor reaches.
        TField &seq = pItens.FieldByName(QStringLiteral("SEQUENCIAL"));
        TField &num = pItens.FieldByName(QStringLiteral("NUMERO_ITEM"));
        TField &cfop = pItens.FieldByName(QStringLiteral("CFOP"));
        TField &aliq = pItens.FieldByName(QStringLiteral("ALIQUOTA_ICMS"));
        TField *campos[8];
        for (int i = 0; i < 8; ++i)
            campos[i] = &pItens.FieldByName(QString::fromLatin1(nomes[i]));
        m_itens.reserve(size_t(pItens.RecordCount()));
        for (pItens.First(); !pItens.Eof(); pItens.Next()) {
            ItemDocumento it;
            it.sequencial = seq.AsInteger();
            it.numeroItem = num.AsInteger();
            it.cfop = cfop.AsString();
            it.aliquota = aliq.AsFloat();
            for (int i = 0; i < 8; ++i)
                it.valores[i] = campos[i]->AsFloat();
            m_itens.push_back(std::move(it));
        }
        // The search needs the order by document, and the grouping needs equal CFOP and rate to
        // lie next to each other. Being stable, the sort leaves items that are equal in all four
        // keys in table order, so repeated runs give the same groups and the same last item.
        std::stable_sort(m_itens.begin(), m_itens.end(), [](const ItemDocumento &a, const ItemDocumento &b) {
            if (a.sequencial != b.sequencial)
                return a.sequencial < b.sequencial;
            // CFOPs are compared as text, so an empty one comes before the rest and "1101" comes
            // before "5101".
            if (const int c = a.cfop.compare(b.cfop); c != 0)
                return c < 0;
            if (a.aliquota != b.aliquota)
                return a.aliquota < b.aliquota;
            return a.numeroItem < b.numeroItem;
        });
    }

    // The half-open range of the document's items, with both pointers equal when it has none. The
    // pointers lead into m_itens and hold until the next carrega.
    std::pair<const ItemDocumento *, const ItemDocumento *> doDocumento(int pSequencial) const
    {
        return doSequencial(m_itens, pSequencial);
    }

private:
    // Sorted by sequencial, cfop, aliquota and numeroItem once carrega has ended; doDocumento
    // relies on it.
    std::vector<ItemDocumento> m_itens;
};

//! The subseries of a supply or exit transport document: -1 when empty or "N"; an error for any
//! other text that is not an integer.
int subserie(const QString &t)
{
    // The -1 is a marker, not a subseries: updates after the inserts turn negative values into
    // null. For example " 2 " gives 2, "N" gives -1 and "A1" throws.
    const QString v = t.trimmed();
    if (v.isEmpty() || v == QLatin1String("N"))
        return -1;
    const auto n = inteiro(v);
    if (!n)
        throw EConvertError(s("A subsérie \"%1\" não é um número inteiro válido.").arg(t));
    return *n;
}

// Gives 0 when the converted situation is not an integer, so an unknown situation is stored as 0
// and does not stop the step.
int codigoSituacao(const QString &pSituacao) { return inteiro(ConverteSituacao(pSituacao)).value_or(0); }

//! A duplicate of an earlier row: the engine's unique-violation code naming that key.
bool duplicado(const EDatabaseError &e, const char *pChave)
{
    // The name is searched for with its double quotes, so a key whose name merely begins the same
    // way, such as "AK_T3701" for AK_T370, does not match.
    return e.isUniqueViolation() && e.message().contains(QLatin1Char('"') + QLatin1String(pChave) + QLatin1Char('"'));
}

// A null field gives an invalid QDate. Callers test isValid before storing it, or turn it into
// text, which is then empty.
QDate data(const TField &f) { return f.IsNull() ? QDate() : f.Value().toDate(); }


} // namespace

// Run this before MigraSaidas: it sets auxSequencialT370 from the highest number stored for the
// movement, and the exits go on counting from the value they find there.
void TMigracaoZET::MigraEntradas() { migraDocumentos(false); }

// Numbers its notas fiscais on from auxSequencialT370 without reading the table. Its closing
// updates also clear marker dates from the rows the entries wrote.
void TMigracaoZET::MigraSaidas() { migraDocumentos(true); }

// Takes each document through the same path: check it, group its items by CFOP and rate, choose
// its COP, find its participant, insert the head row and then one partial row per group. A
// document that fails a check is written to strProblemas and left out before its head is inserted.
// Transport documents follow once the loop is done, and markers such as -1 are turned into null at
// the very end.
void TMigracaoZET::migraDocumentos(bool pSaida)
{
    TClientDataSet &docs = pSaida ? cdsSaida : cdsEntrada;
    TClientDataSet &itens = pSaida ? cdsItemSaida : cdsItemEntrada;
    TClientDataSet &transp = pSaida ? cdsServicoTransporteSaida : cdsServicoTransporte;
    const QString pasta = PastaDoPeriodo() + QLatin1Char('/');
    // A failure in any of the three loads is reported once and does not end the step by itself;
    // the tables that are not active are then opened further on.
    try {
        // Loaded already by the identification step in a whole run.
        if (!docs.Active())
            docs.LoadFromDataPacketFile(pasta + (pSaida ? s("Saida.cds") : s("Entrada.cds")));
        itens.LoadFromDataPacketFile(pasta + (pSaida ? s("ItemSaida.cds") : s("ItemEntrada.cds")));
        transp.LoadFromDataPacketFile(pasta + (pSaida ? s("ServicoTransporteSai.cds") : s("ServicoTransporte.cds")));
    } catch (const std::exception &) {
        mensagem(pSaida ? s("Erro ao carregar tabela de Saída!") : s("Erro ao carregar tabela de Entrada!"));
    }
    if (!docs.Active())
        docs.Open();
    // Filled before the loop, since each document below looks up its items here.
    ItensPorDocumento porDocumento;
    porDocumento.carrega(itens);
    docs.First();
    const QString texto = pSaida ? s("Inserindo em T370_LANCNF(Saída)...") : s("Inserindo em T370_LANCNF(Entrada)...");
    const int total = docs.RecordCount();
    int posicao = 0;
    progresso(texto, posicao, total);

    const QString tipo = pSaida ? s("Saída") : s("Entrada");
    // Replaces a group's CFOP that is zero or not an integer.
    const QString cfopPadrao = pSaida ? QStringLiteral("5101") : QStringLiteral("1101");
    const std::vector<std::pair<QString, FbValue>> doMovimento = {{QStringLiteral("Movimento"), Movimento}};
    // Only the entries read the last number from the table; the exits continue with the member's
    // current value.
    if (!pSaida)
        auxSequencialT370 = ultimo(QStringLiteral(" Select Max(T001_SEQUENCIAL) Ultimo from T370_LANCNF Where T000_MOVIMENTO = :Movimento "),
                                   doMovimento);
    // The entries number supply documents from 1; the exits go on after the highest number stored
    // for the movement, so the two do not share a number.
    int contadorFornecimento =
        pSaida ? ultimo(QStringLiteral(" Select Max(T001_SEQUENCIAL) Ultimo from T378_LANCNFFORNECIMENTO Where T000_MOVIMENTO = :Movimento "),
                        doMovimento)
               : 0;

    FbTransaction tr(SQLConnection.attachment(), FbTransaction::Scope::Autonomous);
    // Declared after tr, so it is destroyed first and does not outlive the transaction it was
    // given.
    TransacaoDosParticipantes participantes(*this, tr);
    // Used both as the column name and, after a colon, as the parameter name, so the same variable
    // also serves in setParameter below.
    const QString st = pSaida ? QStringLiteral("T370_VL_ST_S") : QStringLiteral("T370_VL_ST_E");
    // The exits leave this column out. The comma belongs to the fragment, so an empty one still
    // leaves a valid column list. Column and parameter fragments must be present or absent
    // together, and the parameter may be set only when they are present.
    const QString dtEmis370 = pSaida ? QString() : QStringLiteral("T370_DT_EMIS, ");
    const QString pDtEmis370 = pSaida ? QString() : QStringLiteral(":T370_DT_EMIS, ");
    FbStatement insNF(tr, QStringLiteral("Insert into T370_LANCNF (T000_MOVIMENTO, T001_SEQUENCIAL, T370_IND_OPER, T370_IND_EMIT, "
                                         "T370_COD_PART, T370_COD_MOD, T370_COD_SIT, T370_SER, T370_NUM_DOC, %1T370_DT_DOC, "
                                         "T370_COD_NAT, T370_COP, T370_NUM_LCTO, T370_VL_CONT, T370_VL_OP_ISS, T370_VL_BC_ICMS, "
                                         "T370_VL_ICMS, T370_VL_ICMS_ST, %3, T370_VL_ISNT_ICMS, T370_VL_OUT_ICMS, T370_VL_BC_IPI, "
                                         "T370_VL_IPI, T370_VL_ISNT_IPI, T370_VL_OUT_IPI) Values (:T000_MOVIMENTO, "
                                         ":T001_SEQUENCIAL, :T370_IND_OPER, :T370_IND_EMIT, :T370_COD_PART, :T370_COD_MOD, "
                                         ":T370_COD_SIT, :T370_SER, :T370_NUM_DOC, %2:T370_DT_DOC, :T370_COD_NAT, :T370_COP, "
                                         ":T370_NUM_LCTO, :T370_VL_CONT, :T370_VL_OP_ISS, :T370_VL_BC_ICMS, :T370_VL_ICMS, "
                                         ":T370_VL_ICMS_ST, :%3, :T370_VL_ISNT_ICMS, :T370_VL_OUT_ICMS, :T370_VL_BC_IPI, "
                                         ":T370_VL_IPI, :T370_VL_ISNT_IPI, :T370_VL_OUT_IPI)")
                                .arg(dtEmis370, pDtEmis370, st));
    // The columns share their endings with those of T379: the loop below builds a parameter name
    // from a table prefix plus a common ending. A column renamed in one statement alone breaks
    // that.
    FbStatement insNFParc(tr, QStringLiteral("Insert into T371_LANCNFVALORPARCIAL (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, "
                                             "T371_VL_CONT_P, T371_VL_OP_ISS_P, T371_CFOP, T371_VL_BC_ICMS_P, T371_ALIQ_ICMS, "
                                             "T371_VL_ICMS_P, T371_VL_ICMS_ST_P, T371_VL_ISNT_ICMS_P, T371_VL_OUT_ICMS_P, "
                                             "T371_VL_BC_IPI_P, T371_VL_IPI_P, T371_VL_ISNT_IPI_P, T371_VL_OUT_IPI_P) Values "
                                             "(:T000_MOVIMENTO, :T001_SEQUENCIAL, :T002_1_INCREMENTO, :T371_VL_CONT_P, "
                                             ":T371_VL_OP_ISS_P, :T371_CFOP, :T371_VL_BC_ICMS_P, :T371_ALIQ_ICMS, :T371_VL_ICMS_P, "
                                             ":T371_VL_ICMS_ST_P, :T371_VL_ISNT_ICMS_P, :T371_VL_OUT_ICMS_P, :T371_VL_BC_IPI_P, "
                                             ":T371_VL_IPI_P, :T371_VL_ISNT_IPI_P, :T371_VL_OUT_IPI_P)"));
    // The consumption class exists for exits only, in the column list and in the values alike.
    const QString cons = pSaida ? QStringLiteral("T378_COD_CONS, ") : QString();
    const QString pCons = pSaida ? QStringLiteral(":T378_COD_CONS, ") : QString();
    FbStatement insForn(tr, QStringLiteral("Insert into T378_LANCNFFORNECIMENTO (T000_MOVIMENTO, T001_SEQUENCIAL, T378_IND_OPER, "
                                           "T378_IND_EMIT, T378_COD_PART, T378_COD_MOD, T378_COD_SIT, T378_SER, T378_SUB, %1"
                                           "T378_NUM_DOC, T378_QTD_DOC, T378_DT_DOC, T378_DT_EMIS, T378_COP, T378_NUM_LCTO, "
                                           "T378_VL_CONT, T378_VL_BC_ICMS, T378_VL_ICMS, T378_VL_ISNT_ICMS, T378_VL_OUT_ICMS, "
                                           "T378_COD_INF_OBS) Values (:T000_MOVIMENTO, :T001_SEQUENCIAL, :T378_IND_OPER, "
                                           ":T378_IND_EMIT, :T378_COD_PART, :T378_COD_MOD, :T378_COD_SIT, :T378_SER, :T378_SUB, "
                                           "%2:T378_NUM_DOC, :T378_QTD_DOC, :T378_DT_DOC, :T378_DT_EMIS, :T378_COP, "
                                           ":T378_NUM_LCTO, :T378_VL_CONT, :T378_VL_BC_ICMS, :T378_VL_ICMS, :T378_VL_ISNT_ICMS, "
                                           ":T378_VL_OUT_ICMS, :T378_COD_INF_OBS)")
                                  .arg(cons, pCons));
    // Has no IPI columns, which is why the IPI parameters are set only for notas fiscais.
    FbStatement insFornParc(tr, QStringLiteral("Insert into T379_LANCNFFORNECIMENTOVLPARC (T000_MOVIMENTO, T001_SEQUENCIAL, "
                                               "T002_1_INCREMENTO, T379_VL_CONT_P, T379_VL_OP_ISS_P, T379_CFOP, T379_VL_BC_ICMS_P, "
                                               "T379_ALIQ_ICMS, T379_VL_ICMS_P, T379_VL_ICMS_ST_P, T379_VL_ISNT_ICMS_P, "
                                               "T379_VL_OUT_ICMS_P) Values (:T000_MOVIMENTO, :T001_SEQUENCIAL, :T002_1_INCREMENTO, "
                                               ":T379_VL_CONT_P, :T379_VL_OP_ISS_P, :T379_CFOP, :T379_VL_BC_ICMS_P, "
                                               ":T379_ALIQ_ICMS, :T379_VL_ICMS_P, :T379_VL_ICMS_ST_P, :T379_VL_ISNT_ICMS_P, "
                                               ":T379_VL_OUT_ICMS_P)"));

    const auto campo = [&docs](const char *nome) -> TField & { return docs.FieldByName(QString::fromLatin1(nome)); };
    TField &fSeq = campo("Sequencial"), &fEmitente = campo("EMITENTE"), &fSituacao = campo("SITUACAO"),
           &fModelo = campo("MODELO"), &fSerie = campo("SERIE"), &fSubserie = campo("SUBSERIE"), &fUF = campo("UF"),
           &fCNPJ = campo("CNPJ"), &fIE = campo("INSC_ESTADUAL"), &fLanc = campo("NUMERO_LANC_CONTAB"),
           &fDtEmis = campo("DATA_EMISSAO_ENTRADA"), &fNumero = campo("NUMERO"), &fObs = campo("OBSERVACAO"),
           &fData = campo("DATA"), &fTotal = campo("VALOR_TOTAL_NOTA"), &fISS = campo("SERV_NAO_TRIBUTADOS"),
           &fBase = campo("BASE_CALCULO_ICMS_NOTA"), &fICMS = campo("VALOR_ICMS_NOTA"), &fRetido = campo("ICMS_RETIDO"),
           &fIsenta = campo("ISENTA_NAOTRIBUTADA_NOTA"), &fOutras = campo("OUTRAS_NOTA"), &fBaseIPI = campo("BASE_CALCULO_IPI"),
           &fIPI = campo("VALOR_IPI"), &fIsentaIPI = campo("ISENTA_NTRIBUTADA_IPI"), &fOutrasIPI = campo("OUTRAS_IPI");
    // Null for entries. Each use must be behind pSaida or a test of the pointer.
    TField *fClasse = pSaida ? &campo("COD_CLASSE_CONS_ENERGIAELETRICA") : nullptr;
    TField *fConsumidores = pSaida ? &campo("NUM_CONSUMIDORES") : nullptr;
    // The taxpayer's own registrations, read once. An entry whose IE and CNPJ both equal these
    // counts as issued by the taxpayer.
    const QString ieContribuinte = cdsContribuintes.FieldByName(QStringLiteral("Insc_Estadual")).AsString();
    const QString cnpjContribuinte = cdsContribuintes.FieldByName(QStringLiteral("CNPJ_MF")).AsString();

    // Adds one block of nine strings, the last one empty to set it apart from the next block. It
    // reads the document's fields at the moment of the call, so it must run before docs.Next().
    const auto bloco = [&](const QString &pMotivo) {
        strProblemas << s("Inconsistência na nota fiscal - O registro será ignorado!") << pMotivo
                     << (pSaida ? s("Documento de Saída") : s("Documento de Entrada")) << s("Modelo : ") + fModelo.AsString()
                     << s("Nota Fiscal nº ") + QString::number(fNumero.AsInteger())
                     << s("Data - ") + fDtEmis.AsString() << s("CNPJ - ") + fCNPJ.AsString()
                     << s("Inscrição Estadual - ") + fIE.AsString() << QString();
    };
    // The lookup list does not change during a run: each CFOP and situation is searched once.
    QHash<QString, QString> copsDoPasso;
    const auto cop = [this, &copsDoPasso](const QString &pCFOP, int pSituacao) {
        if (!mdtCFOP)
            return QStringLiteral("OP00");
        // The separator keeps two pairs from giving one key: without it, situation 1 with CFOP
        // "15101" and situation 11 with "5101" would both be "115101".
        const QString chave = QString::number(pSituacao) + QChar(0x1f) + pCFOP;
        auto it = copsDoPasso.find(chave);
        if (it == copsDoPasso.end())
            it = copsDoPasso.insert(chave, ObtemCOP(pCFOP, pSituacao, *mdtCFOP));
        return *it;
    };

    // Kept outside the loop so that its memory is reused; it is cleared for each document that
    // reaches the grouping.
    std::vector<GrupoDocumento> grupos;
    // There is no step in the header: docs.Next() runs at the bottom, after the lambda, whichever
    // way the document ended.
    for (; !docs.Eof(); ) {
        // Cancelling keeps the documents written so far. It also skips the transport documents and
        // the closing updates, so markers such as -1 stay in the rows, and the datasets stay open.
        if (CancelarMigracao) {
            tr.commit();
            return;
        }
        // false: left out with a block (the bar does not move).
        const bool avanca = [&]() -> bool {
            // A return in this lambda ends the current document, not the method. It gives false
            // for a document left out with a block and true for one written or passed over
            // silently.
            const QString situacao = fSituacao.AsString();
            const QString sitAparada = situacao.trimmed();
            // A document without an issuer is accepted only in situations "S" and "X".
            if (fEmitente.AsString().trimmed().isEmpty() && sitAparada != QLatin1String("S") && sitAparada != QLatin1String("X")) {
                bloco(s("Motivo : Não foi possível determinar se a Nota Fiscal é própria ou de terceiro."));
                return false;
            }
            const auto [ini, fim] = porDocumento.doDocumento(fSeq.AsInteger());
            if (ini == fim) {
                bloco(s("Motivo : Nota não possui item."));
                return false;
            }
            grupos.clear();
            double baseItens = 0;
            for (const ItemDocumento *it = ini; it != fim; ++it) {
                // A new group starts where CFOP or rate differs from the previous item. One pass
                // is enough because the items are sorted: (1101, 18), (1101, 18), (1102, 12) gives
                // two groups, the first holding the sums of two items.
                if (grupos.empty() || grupos.back().cfop != it->cfop || grupos.back().aliquota != it->aliquota)
                    grupos.push_back(GrupoDocumento{it->cfop, it->aliquota, {}});
                for (int i = 0; i < 8; ++i)
                    grupos.back().somas[i] += it->valores[i];
                baseItens += it->valores[vBaseICMS];
            }
            // The comparison is between texts, so that binary noise does not reject a correct
            // document: 0.1 + 0.2 is not exactly 0.3 as a double, but at 15 significant digits it
            // reads 0.3. There is no tolerance beyond that, so a difference of one cent leaves the
            // document out.
            if (format::formatGeneral(baseItens, 15) != fBase.AsString()) {
                bloco(s("Motivo : Soma da Base de Cálculo do ICMS dos itens diferente do valor da Base de Cálculo da Nota."));
                return false;
            }
            // Taken from the item and not from the group, so the participant lookup gets the
            // stored CFOP even when the group's is replaced just below. The range is known not to
            // be empty here.
            const QString cfopUltimoItem = (fim - 1)->cfop;
            // Must come after the grouping and before the COP is looked up. In an entry, a group
            // with CFOP "0000" or an empty one becomes "1101"; in an exit, "5101".
            for (GrupoDocumento &g : grupos) {
                const auto n = inteiro(g.cfop);
                if (!n || *n == 0)
                    g.cfop = cfopPadrao;
            }
            const int sit = codigoSituacao(situacao);
            QString copDocumento;
            bool escolhido = false;
            // The document takes the COP of its first group whose code does not contain "99". If
            // the first group's code contains it and the second gives "OP00", the document gets
            // "OP00". The search stops at that group even when its code is blank; then, as when
            // every code contains "99", the last group's COP is used.
            for (const GrupoDocumento &g : grupos) {
                const QString c = cop(g.cfop, sit);
                if (!c.contains(QLatin1String("99"))) {
                    copDocumento = c.trimmed();
                    escolhido = !copDocumento.isEmpty();
                    break;
                }
            }
            if (!escolhido)
                copDocumento = cop(grupos.back().cfop, sit);
            const QString dtEmisTexto = fDtEmis.AsString().trimmed();
            // An entry is dated by its issue date unless that is empty or the older tables' empty
            // date, in which case DATA is used; an exit is dated by DATA. The date may still be
            // invalid when the chosen field is null.
            const QDate dataDocumento =
                !pSaida && !dtEmisTexto.isEmpty() && dtEmisTexto != QLatin1String("30/12/1899") ? data(fDtEmis) : data(fData);
            const QString modelo = fModelo.AsString();
            // Called before the species is examined, so documents that are passed over or refused
            // further down have been through this call too.
            const QString participante =
                ObtemCodigoParticipante(fIE.AsString(), fCNPJ.AsString(), cfopUltimoItem, modelo, tipo,
                                        dataDocumento.toString(QStringLiteral("dd/MM/yyyy")), QString::number(fNumero.AsInteger()),
                                        situacao, fUF.AsString());

            // The species decides the pair of tables: notas fiscais go to T370 and T371, supply
            // documents to T378 and T379. NFPR counts as a nota fiscal only among the entries.
            const bool notaFiscal = modelo == QLatin1String("NF") || modelo == QLatin1String("NFE")
                                    || (!pSaida && modelo == QLatin1String("NFPR"));
            const bool fornecimento =
                pSaida ? (modelo == QLatin1String("NFSC") || modelo == QLatin1String("NFST") || modelo == QLatin1String("NFTL"))
                       : (modelo == QLatin1String("NFEE") || modelo == QLatin1String("NFSC") || modelo == QLatin1String("NFST")
                          || modelo == QLatin1String("NFCEE") || modelo == QLatin1String("NFSTL"));
            if (pSaida && (modelo == QLatin1String("NFCEE") || modelo == QLatin1String("NFEE"))) {
                bloco(s("Motivo : Na migração do modelo 06 para o E100 só são migrados os documentos de entrada."));
                return false;
            }
            // Species that belong to neither pair of tables are passed over without a block, and
            // the bar still moves.
            if (!notaFiscal && !fornecimento)
                return true;
            const QString codModelo = ConverteModelo(modelo);
            if (codModelo.isEmpty()) {
                // A species without a model code of the current layout cannot be written.
                bloco(s("Motivo : A espécie de documento \"%1\" não tem modelo correspondente.").arg(modelo));
                return false;
            }

            // The denominator of each group's share; a zero here is handled by temParte.
            const double totalNota = fTotal.AsFloat();
            int sequencial = 0;
            // The statement and the prefix must be chosen together, as every common parameter name
            // below is built from pre.
            FbStatement &parc = notaFiscal ? insNFParc : insFornParc;
            const QString pre = notaFiscal ? QStringLiteral("T371_") : QStringLiteral("T379_");
            if (notaFiscal) {
                // The number is taken before the insert because the partial rows carry it too.
                // After an exit follows an entry, the count simply goes on.
                sequencial = ++auxSequencialT370;
                const int codSit = sit;
                int indEmit = 0;
                // Exits and situation 90 give 0. An entry gives 0 when both IE and CNPJ are the
                // taxpayer's and 1 when they are not, except that with UF "EX" the issuer field
                // decides: "P" gives 0, anything else 1.
                if (!pSaida && codSit != 90) {
                    if (fIE.AsString() == ieContribuinte && fCNPJ.AsString() == cnpjContribuinte)
                        indEmit = 0;
                    else if (fUF.AsString() != QLatin1String("EX"))
                        indEmit = 1;
                    else
                        indEmit = fEmitente.AsString() == QLatin1String("P") ? 0 : 1;
                }
                const double retido = fRetido.AsFloat();
                insNF.setParameter(QStringLiteral("T000_MOVIMENTO"), Movimento);
                insNF.setParameter(QStringLiteral("T001_SEQUENCIAL"), sequencial);
                insNF.setParameter(QStringLiteral("T370_IND_OPER"), pSaida ? 1 : 0);
                insNF.setParameter(QStringLiteral("T370_IND_EMIT"), indEmit);
                insNF.setParameter(QStringLiteral("T370_COD_PART"), participante);
                insNF.setParameter(QStringLiteral("T370_COD_MOD"), codModelo);
                insNF.setParameter(QStringLiteral("T370_COD_SIT"), codSit);
                // Cut to three characters first and trimmed afterwards, so "UNICA" becomes "UNI"
                // and "1    " becomes "1".
                insNF.setParameter(QStringLiteral("T370_SER"), fSerie.AsString().left(3).trimmed());
                insNF.setParameter(QStringLiteral("T370_NUM_DOC"), fNumero.AsInteger());
                // The parameter exists only in the entry form of the statement.
                if (!pSaida)
                    insNF.setParameter(QStringLiteral("T370_DT_EMIS"), dataDocumento.isValid() ? FbValue(dataDocumento) : FbValue());
                insNF.setParameter(QStringLiteral("T370_DT_DOC"), dataOuNula(fData));
                insNF.setParameter(QStringLiteral("T370_COD_NAT"), QString());
                insNF.setParameter(QStringLiteral("T370_COP"), copDocumento.trimmed());
                insNF.setParameter(QStringLiteral("T370_NUM_LCTO"), fLanc.AsString());
                insNF.setParameter(QStringLiteral("T370_VL_CONT"), totalNota);
                insNF.setParameter(QStringLiteral("T370_VL_OP_ISS"), fISS.AsFloat());
                insNF.setParameter(QStringLiteral("T370_VL_BC_ICMS"), fBase.AsFloat());
                insNF.setParameter(QStringLiteral("T370_VL_ICMS"), fICMS.AsFloat());
                // The withheld amount goes into two columns, this general one and the one for
                // entries or exits named by st. Both are null when it is not positive.
                insNF.setParameter(QStringLiteral("T370_VL_ICMS_ST"), positivoOuNulo(retido));
                insNF.setParameter(st, positivoOuNulo(retido));
                insNF.setParameter(QStringLiteral("T370_VL_ISNT_ICMS"), fIsenta.AsFloat());
                insNF.setParameter(QStringLiteral("T370_VL_OUT_ICMS"), fOutras.AsFloat());
                // For the IPI base and the exempt amount an exit stores zero as zero, while an
                // entry stores null. The IPI itself and the "others" amount are null for both when
                // not positive.
                insNF.setParameter(QStringLiteral("T370_VL_BC_IPI"), pSaida ? FbValue(fBaseIPI.AsFloat()) : positivoOuNulo(fBaseIPI.AsFloat()));
                insNF.setParameter(QStringLiteral("T370_VL_IPI"), positivoOuNulo(fIPI.AsFloat()));
                insNF.setParameter(QStringLiteral("T370_VL_ISNT_IPI"),
                                   pSaida ? FbValue(fIsentaIPI.AsFloat()) : positivoOuNulo(fIsentaIPI.AsFloat()));
                insNF.setParameter(QStringLiteral("T370_VL_OUT_IPI"), positivoOuNulo(fOutrasIPI.AsFloat()));
                // Any database error leaves this document out and the step goes on, unlike the
                // supply documents below, where only a duplicate is forgiven. No partial row has
                // been inserted yet, so none is left without its head.
                try {
                    insNF.execute(tr);
                } catch (const EDatabaseError &e) {
                    // The number stays taken: the sequence shows the gap.
                    bloco(duplicado(e, "AK_T370") ? s("Motivo : Nota Fiscal duplicada.")
                                                  : s("Motivo : A Nota Fiscal não pôde ser gravada: ") + e.message());
                    return false;
                }
            } else {
                sequencial = ++contadorFornecimento;
                // Stays 0 for entries, which have no class field.
                const int classe = fClasse ? fClasse->AsInteger() : 0;
                insForn.setParameter(QStringLiteral("T000_MOVIMENTO"), Movimento);
                insForn.setParameter(QStringLiteral("T001_SEQUENCIAL"), sequencial);
                insForn.setParameter(QStringLiteral("T378_IND_OPER"), pSaida ? 1 : 0);
                insForn.setParameter(QStringLiteral("T378_IND_EMIT"), pSaida ? 0 : 1);
                // A marker for exits that carry a consumption class; the last update of the exit
                // step turns it into null.
                insForn.setParameter(QStringLiteral("T378_COD_PART"), pSaida && classe != 0 ? QStringLiteral("-1") : participante);
                insForn.setParameter(QStringLiteral("T378_COD_MOD"), codModelo);
                insForn.setParameter(QStringLiteral("T378_COD_SIT"), sit);
                insForn.setParameter(QStringLiteral("T378_SER"), fSerie.AsString().left(3).trimmed());
                // Throws for a text that is neither empty, "N" nor an integer. Nothing in this
                // method catches that, so such a subseries ends the step and does not just leave
                // the document out.
                insForn.setParameter(QStringLiteral("T378_SUB"), subserie(fSubserie.AsString()));
                if (pSaida)
                    insForn.setParameter(QStringLiteral("T378_COD_CONS"), ConverteClasseConsumoEnergia(classe));
                // An exit with a consumption class is identified by the converted class in place
                // of its own number.
                insForn.setParameter(QStringLiteral("T378_NUM_DOC"),
                                     pSaida && classe != 0 ? ConverteClasseConsumoEnergia(classe) : fNumero.AsInteger());
                // An exit stands for as many documents as it has consumers, 0 when the text is not
                // an integer; an entry stands for one.
                insForn.setParameter(QStringLiteral("T378_QTD_DOC"),
                                     pSaida ? inteiro(fConsumidores->AsString()).value_or(0) : 1);
                insForn.setParameter(QStringLiteral("T378_DT_DOC"), dataOuNula(fData));
                insForn.setParameter(QStringLiteral("T378_DT_EMIS"), dataOuNula(fDtEmis));
                insForn.setParameter(QStringLiteral("T378_COP"), copDocumento.trimmed());
                insForn.setParameter(QStringLiteral("T378_NUM_LCTO"), fLanc.AsString());
                insForn.setParameter(QStringLiteral("T378_VL_CONT"), totalNota);
                insForn.setParameter(QStringLiteral("T378_VL_BC_ICMS"), fBase.AsFloat());
                insForn.setParameter(QStringLiteral("T378_VL_ICMS"), fICMS.AsFloat());
                insForn.setParameter(QStringLiteral("T378_VL_ISNT_ICMS"), fIsenta.AsFloat());
                insForn.setParameter(QStringLiteral("T378_VL_OUT_ICMS"), fOutras.AsFloat());
                const int obs = fObs.AsInteger();
                insForn.setParameter(QStringLiteral("T378_COD_INF_OBS"), obs != 0 ? QString::number(obs) : QString());
                try {
                    insForn.execute(tr);
                } catch (const EDatabaseError &e) {
                    // Document numbers are never altered: a duplicate is logged and left out,
                    // any other failure ends the step.
                    if (!duplicado(e, "AK_T378"))
                        throw;
                    bloco(s("Motivo : Nota Fiscal duplicada."));
                    return false;
                }
            }

            // The partial values: one per group, the document's ISS, ICMS and substitution
            // amounts apportioned by each group's share of the document's value.
            double rISS = fISS.AsFloat(), rICMS = fICMS.AsFloat(), rST = fRetido.AsFloat();
            const double retido = fRetido.AsFloat();
            // The items' sums over the whole document, to be compared with the document's own
            // amounts in excesso.
            double totais[8] = {};
            for (const GrupoDocumento &g : grupos)
                for (int i = 0; i < 8; ++i)
                    totais[i] += g.somas[i];
            // Same positions as ValorItem. The first two are placeholders: excesso is not called
            // for the contábil value or the ICMS base, which are written as the items' sums.
            const double docs8[8] = {0, 0, fIsenta.AsFloat(), fOutras.AsFloat(), fBaseIPI.AsFloat(), fIPI.AsFloat(),
                                     fIsentaIPI.AsFloat(), fOutrasIPI.AsFloat()};
            const int n = int(grupos.size());
            for (int gi = 0; gi < n; ++gi) {
                const GrupoDocumento &g = grupos[size_t(gi)];
                const bool ultimoGrupo = gi == n - 1;
                const double v = g.somas[vContabil];
                // Keeps the division below from a zero total. A group without a share gets zero,
                // and the whole amount stays in the remainder for the last group.
                const bool temParte = v != 0 && totalNota != 0;
                // The share is cut, not rounded. For a note of 300.00 with ICMS of 10.00 and three
                // groups of 100.00, each share is 3.333..., cut to 3.33.
                const auto parte = [&](double a) { return temParte ? cortaCentavos(a * (v / totalNota)) : 0.0; };
                double iss = parte(fISS.AsFloat());
                rISS -= iss;
                double icms = parte(fICMS.AsFloat());
                rICMS -= icms;
                // Stays empty, and so is written as null, for a group other than the last that has
                // no share or whose document has nothing withheld.
                std::optional<double> icmsST;
                if (temParte && retido > 0)
                    icmsST = parte(retido);
                if (temParte) {
                    rST -= icmsST.value_or(0);
                    // Keeps the remainder from falling below zero, so the last group's amount is
                    // not reduced by it.
                    if (rST < 0)
                        rST = 0;
                }
                // Following the example of 10.00 over three groups: after three shares of 3.33 the
                // remainder is 0.01, and the last group gets 3.34. With a single group, share plus
                // remainder give back the whole amount. The substitution amount is a number here
                // even when nothing was withheld, so the last row holds 0 where earlier ones hold
                // null.
                if (ultimoGrupo) {
                    iss += rISS;
                    icms += rICMS;
                    icmsST = icmsST.value_or(0) + rST;
                }
                // When the document states more than its items add up to, the last group takes the
                // difference. With a document amount of 50 and groups of 20 and 25, the last row
                // gets 50 - 45 + 25 = 30. When the items add up to as much or more, their sums are
                // written unchanged.
                const auto excesso = [&](int i) {
                    double x = g.somas[i];
                    if (ultimoGrupo && docs8[i] > totais[i])
                        x = docs8[i] - totais[i] + g.somas[i];
                    return x;
                };
                parc.setParameter(QStringLiteral("T000_MOVIMENTO"), Movimento);
                parc.setParameter(QStringLiteral("T001_SEQUENCIAL"), sequencial);
                // Numbers the partial rows from 1 within their document, in the order of the
                // groups.
                parc.setParameter(QStringLiteral("T002_1_INCREMENTO"), gi + 1);
                parc.setParameter(pre + QStringLiteral("VL_CONT_P"), v);
                parc.setParameter(pre + QStringLiteral("VL_OP_ISS_P"), iss);
                parc.setParameter(pre + QStringLiteral("CFOP"), inteiro(g.cfop).value_or(0));
                parc.setParameter(pre + QStringLiteral("VL_BC_ICMS_P"), g.somas[vBaseICMS]);
                parc.setParameter(pre + QStringLiteral("ALIQ_ICMS"), positivoOuNulo(g.aliquota));
                parc.setParameter(pre + QStringLiteral("VL_ICMS_P"), icms);
                parc.setParameter(pre + QStringLiteral("VL_ICMS_ST_P"), icmsST ? FbValue(*icmsST) : FbValue());
                parc.setParameter(pre + QStringLiteral("VL_ISNT_ICMS_P"), excesso(vIsenta));
                parc.setParameter(pre + QStringLiteral("VL_OUT_ICMS_P"), excesso(vOutras));
                if (notaFiscal) {
                    // With nuloSemSoma set, a group whose sum is not positive is written as null.
                    // Entries ask for that in all four columns, exits only for the IPI itself, in
                    // line with the base and exempt columns of the head row.
                    const auto ipi = [&](int i, bool nuloSemSoma) {
                        return nuloSemSoma && g.somas[i] <= 0 ? FbValue() : FbValue(excesso(i));
                    };
                    parc.setParameter(QStringLiteral("T371_VL_BC_IPI_P"), ipi(vBaseIPI, !pSaida));
                    parc.setParameter(QStringLiteral("T371_VL_IPI_P"), ipi(vIPI, true));
                    parc.setParameter(QStringLiteral("T371_VL_ISNT_IPI_P"), ipi(vIsentaIPI, !pSaida));
                    parc.setParameter(QStringLiteral("T371_VL_OUT_IPI_P"), ipi(vOutrasIPI, !pSaida));
                }
                parc.execute(tr);
            }
            return true;
        }();
        // Comes after the lambda because bloco and the field references read the current row.
        docs.Next();
        if (avanca)
            progresso(texto, ++posicao, total);
    }

    // The exits are committed first because executa is not given tr: an update outside this
    // transaction would not see rows that are still uncommitted.
    if (pSaida) {
        tr.commit();
        // Turns the -1 that subserie gives for "no subseries" into null.
        executa(QStringLiteral("update T378_LANCNFFORNECIMENTO set T378_SUB = null where T000_MOVIMENTO = :Movimento "
                               "and T378_SUB < 0"),
                {{QStringLiteral("Movimento"), Movimento}});
        // Exit transports go on after the highest number stored for the movement, while the
        // entries start at 1.
        int contadorTransporte =
            ultimo(QStringLiteral(" Select Max(T001_SEQUENCIAL) Ultimo from T380_LANCSERVTRANSP Where T000_MOVIMENTO = :Movimento "),
                   doMovimento);
        // The documents' transaction has ended, so the exit transports get one of their own.
        FbTransaction trTransp(SQLConnection.attachment(), FbTransaction::Scope::Autonomous);
        TransacaoDosParticipantes participantesTransporte(*this, trTransp);
        migraTransportes(true, trTransp, contadorTransporte);
        trTransp.commit();
        // migraTransportes returns without a sign when it is cancelled, so the flag is looked at
        // again. The transports written up to then have just been committed.
        if (CancelarMigracao)
            return;
        executa(
            QStringLiteral(
                "update T380_LANCSERVTRANSP set T380_SUB = null where T000_MOVIMENTO = :Movimento and T380_SUB < 0"),
            {{QStringLiteral("Movimento"), Movimento}});
        // The older tables' empty date is a valid date to dataOuNula, which lets it through; it is
        // removed here. These updates have no movement condition and so cover the whole tables,
        // rows written by the entries included.
        const std::vector<std::pair<QString, FbValue>> zero = {{QStringLiteral("Data"), FbValue(kDataZero)}};
        executa(QStringLiteral(" Update T370_LANCNF set T370_DT_EMIS = null where T370_DT_EMIS = :Data "), zero);
        executa(QStringLiteral(" Update T370_LANCNF set T370_DT_DOC = null where T370_DT_DOC = :Data "), zero);
        executa(QStringLiteral(" Update T380_LANCSERVTRANSP set T380_DT_EMIS = null where T380_DT_EMIS = :Data "), zero);
        executa(QStringLiteral(" Update T380_LANCSERVTRANSP set T380_DT_DOC = null where T380_DT_DOC = :Data "), zero);
        executa(QStringLiteral(" Update T378_LANCNFFORNECIMENTO set T378_COD_PART = null where T378_COD_PART = :T378_COD_PART "),
                {{QStringLiteral("T378_COD_PART"), QStringLiteral("-1")}});
    } else {
        // The entry transports share the documents' transaction, so both are committed together.
        // The counter starts at 0, which makes the first number 1.
        int contadorTransporte = 0;
        migraTransportes(false, tr, contadorTransporte);
        tr.commit();
        if (CancelarMigracao)
            return;
        executa(
            QStringLiteral(
                "update T380_LANCSERVTRANSP set T380_SUB = null where T000_MOVIMENTO = :Movimento and T380_SUB < 0"),
            {{QStringLiteral("Movimento"), Movimento}});
    }
    // Reached when the step runs to its end; a cancelled step returns earlier and leaves the
    // datasets open.
    docs.Close();
    itens.Close();
    transp.Close();
}

// Writes each transport document as a single row, with its one CFOP and rate, so there is no
// grouping or apportioning here. It works in the caller's transaction and does not commit; the
// caller does that, after a cancellation too. pContador holds the last number used and is moved on
// for the caller.
void TMigracaoZET::migraTransportes(bool pSaida, FbTransaction &pTransacao, int &pContador)
{
    TClientDataSet &t = pSaida ? cdsServicoTransporteSaida : cdsServicoTransporte;
    if (!t.Active())
        t.Open();
    t.First();
    const QString texto = pSaida ? s("Inserindo em T380_LANCSERVTRANSP...")
                                 : s("Inserindo em T370_LANCNF(Entrada)...");
    const int total = t.RecordCount();
    int posicao = 0;
    progresso(texto, posicao, total);
    FbStatement ins(pTransacao,
                    QStringLiteral("Insert into T380_LANCSERVTRANSP (T000_MOVIMENTO, T001_SEQUENCIAL, T380_IND_OPER, T380_IND_EMIT, "
                                   "T380_COD_PART, T380_COD_MOD, T380_COD_SIT, T380_SER, T380_SUB, T380_NUM_DOC, %1T380_DT_DOC, "
                                   "T380_COP, T380_NUM_LCTO, T380_VL_CONT, T380_CFOP, T380_VL_BC_ICMS, T380_ALIQ_ICMS, "
                                   "T380_VL_ICMS, T380_VL_ISNT_ICMS, T380_VL_OUT_ICMS, T380_COD_INF_OBS) Values "
                                   "(:T000_MOVIMENTO, :T001_SEQUENCIAL, :T380_IND_OPER, :T380_IND_EMIT, :T380_COD_PART, "
                                   ":T380_COD_MOD, :T380_COD_SIT, :T380_SER, :T380_SUB, :T380_NUM_DOC, %2:T380_DT_DOC, "
                                   ":T380_COP, :T380_NUM_LCTO, :T380_VL_CONT, :T380_CFOP, :T380_VL_BC_ICMS, :T380_ALIQ_ICMS, "
                                   ":T380_VL_ICMS, :T380_VL_ISNT_ICMS, :T380_VL_OUT_ICMS, :T380_COD_INF_OBS)")
                        .arg(pSaida ? QString() : QStringLiteral("T380_DT_EMIS, "),
                             pSaida ? QString() : QStringLiteral(":T380_DT_EMIS, ")));
    const auto campo = [&t](const char *nome) -> TField & { return t.FieldByName(QString::fromLatin1(nome)); };
    TField &fSit = campo("SITUACAO"), &fModelo = campo("MODELO"), &fSerie = campo("SERIE"), &fSub = campo("SUBSERIE"),
           &fCFOP = campo("CFOP"), &fUF = campo("UF"), &fCNPJ = campo("CNPJ"), &fIE = campo("INSC_ESTADUAL"),
           &fNumero = campo("NUMERO"), &fLanc = campo("NUMERO_LANC_CONTAB"), &fObs = campo("OBSERVACAO"), &fData = campo("DATA"),
           &fTotal = campo("VALOR_TOTAL"), &fBase = campo("BASE_CALCULO_ICMS"), &fAliq = campo("ALIQUOTA_ICMS"),
           &fICMS = campo("VALOR_ICMS"), &fIsenta = campo("ISENTA_NAOTRIBUTADA"), &fOutras = campo("OUTRAS");
    // Null for exits, which have no issue date column in the insert; the loop uses the pointer
    // itself as the test.
    TField *fDtEmis = pSaida ? nullptr : &campo("DATA_EMISSAO_ENTRADA");
    const QString ieContribuinte = cdsContribuintes.FieldByName(QStringLiteral("Insc_Estadual")).AsString();
    const QString cnpjContribuinte = cdsContribuintes.FieldByName(QStringLiteral("CNPJ_MF")).AsString();
    for (; !t.Eof(); t.Next()) {
        if (CancelarMigracao)
            return;
        // Starts from DATA and is replaced by the issue date when an entry has a real one, the
        // same rule as for the other documents.
        QDate dia = data(fData);
        if (fDtEmis) {
            const QString dt = fDtEmis->AsString().trimmed();
            if (!dt.isEmpty() && dt != QLatin1String("30/12/1899"))
                dia = data(*fDtEmis);
        }
        const QString situacao = fSit.AsString();
        const QString cfop = fCFOP.AsString();
        const QString participante =
            ObtemCodigoParticipante(fIE.AsString(), fCNPJ.AsString(), cfop, fModelo.AsString(), pSaida ? s("Saída") : s("Entrada"),
                                    dia.toString(QStringLiteral("dd/MM/yyyy")), fNumero.AsString(), situacao, fUF.AsString());
        const int sit = codigoSituacao(situacao);
        // An entry counts as issued by a third party as soon as IE or CNPJ differs from the
        // taxpayer's. The rule for UF "EX" that applies to notas fiscais has no part here.
        const int indEmit = !pSaida && (fIE.AsString() != ieContribuinte || fCNPJ.AsString() != cnpjContribuinte) ? 1 : 0;
        // The two sides differ on a text that is not an integer: in an exit "A" throws and ends
        // the step, in an entry it becomes -1. Either way -1 is turned into null after the commit.
        const int sub = pSaida ? subserie(fSub.AsString()) : inteiro(fSub.AsString()).value_or(-1);
        const QString obs = fObs.AsString();
        ins.setParameter(QStringLiteral("T000_MOVIMENTO"), Movimento);
        // Moved on before the insert, so a duplicate that is left out leaves a gap in the numbers.
        ins.setParameter(QStringLiteral("T001_SEQUENCIAL"), ++pContador);
        ins.setParameter(QStringLiteral("T380_IND_OPER"), pSaida ? 1 : 0);
        ins.setParameter(QStringLiteral("T380_IND_EMIT"), indEmit);
        ins.setParameter(QStringLiteral("T380_COD_PART"), participante);
        ins.setParameter(QStringLiteral("T380_COD_MOD"), ConverteModelo(fModelo.AsString()));
        ins.setParameter(QStringLiteral("T380_COD_SIT"), sit);
        ins.setParameter(QStringLiteral("T380_SER"), fSerie.AsString().left(3).trimmed());
        ins.setParameter(QStringLiteral("T380_SUB"), sub);
        ins.setParameter(QStringLiteral("T380_NUM_DOC"), fNumero.AsString().trimmed());
        if (!pSaida)
            ins.setParameter(QStringLiteral("T380_DT_EMIS"), dia.isValid() ? FbValue(dia) : FbValue());
        ins.setParameter(QStringLiteral("T380_DT_DOC"), dataOuNula(fData));
        ins.setParameter(QStringLiteral("T380_COP"), mdtCFOP ? ObtemCOP(cfop, sit, *mdtCFOP) : QStringLiteral("OP00"));
        ins.setParameter(QStringLiteral("T380_NUM_LCTO"), fLanc.AsString());
        ins.setParameter(QStringLiteral("T380_VL_CONT"), fTotal.AsFloat());
        ins.setParameter(QStringLiteral("T380_CFOP"), inteiro(cfop).value_or(0));
        ins.setParameter(QStringLiteral("T380_VL_BC_ICMS"), fBase.AsFloat());
        ins.setParameter(QStringLiteral("T380_ALIQ_ICMS"), positivoOuNulo(fAliq.AsFloat()));
        ins.setParameter(QStringLiteral("T380_VL_ICMS"), fICMS.AsFloat());
        ins.setParameter(QStringLiteral("T380_VL_ISNT_ICMS"), fIsenta.AsFloat());
        ins.setParameter(QStringLiteral("T380_VL_OUT_ICMS"), fOutras.AsFloat());
        // The field is taken as text here, so "0" is the form that means no observation.
        ins.setParameter(QStringLiteral("T380_COD_INF_OBS"), obs == QLatin1String("0") ? QString() : obs);
        try {
            ins.execute(pTransacao);
        } catch (const EDatabaseError &e) {
            // Numbers are never altered: an exit duplicate is logged and left out, any other
            // failure (and every failure of an entry) ends the step.
            if (!pSaida || !duplicado(e, "AK_T380"))
                throw;
            strProblemas << s("Inconsistência na nota fiscal - O registro será ignorado!") << s("Motivo : Nota Fiscal duplicada.")
                         << s("Documento de Saída") << s("Modelo : ") + fModelo.AsString()
                         << s("Nota Fiscal nº ") + fNumero.AsString().trimmed() << s("Data - ") + fData.AsString()
                         << s("CNPJ - ") + fCNPJ.AsString() << s("Inscrição Estadual - ") + fIE.AsString() << QString();
        }
        // The bar also moves for a duplicate, unlike the loop over the other documents.
        progresso(texto, ++posicao, total);
    }
}

} // namespace tavir

namespace tavir {

// Builds the text from the current row of cdsObservacao, so the caller must have placed the
// cursor. The pieces are joined with semicolons: free text, IE, normative act, model and date,
// with the document number added for the inventory.
QString TMigracaoZET::textoObservacao(bool pInventario)
{
    const TClientDataSet &o = cdsObservacao;
    const auto texto = [&o](const char *nome) { return o.FieldByName(QString::fromLatin1(nome)).AsString(); };
    const auto inteiroDe = [&o](const char *nome) { return o.FieldByName(QString::fromLatin1(nome)).AsInteger(); };
    QString t = texto("TEXTO_LIVRE").trimmed();
    const QString ie = texto("INSCR_ESTADUAL_REFERENCIA");
    // Left out only for "ISENTO" in any case and with any spaces around it; an empty IE still adds
    // its label.
    if (ie.toUpper().trimmed() != QLatin1String("ISENTO"))
        t += QStringLiteral(";IE: ") + ie;
    const QString ato = texto("ATO_NORMATIVO");
    // Number, year and capitulação depend on the act: without one, the whole piece is left out.
    if (!ato.isEmpty())
        t += QStringLiteral(";Ato Normativo : ") + ato + s(";Número : ") + QString::number(inteiroDe("NUMERO_ATO_NORMATIVO"))
             + QStringLiteral(";Ano : ") + QString::number(inteiroDe("ANO_ATO_NORMATIVO")) + s(";Capitulação : ")
             + texto("CAPITULACAO");
    // A model without a converted code is shown as "00", so the label always has a value after it.
    const QString modelo = ConverteModelo(texto("MODELO_DOC_FISCAL").trimmed());
    t += QStringLiteral(";Modelo doc: ") + (modelo.isEmpty() ? QStringLiteral("00") : modelo);
    if (pInventario)
        t += QStringLiteral(";Numero doc: ") + texto("NUMERO_DOC_FISCAL");
    const TField &fData = o.FieldByName(QStringLiteral("DATA_DOC_FISCAL"));
    // A missing date is either null or the older tables' empty date; both are replaced by
    // DataInicial.
    const bool ausente = fData.IsNull() || fData.Value().toDate() == kDataZero;
    // The labels differ in their spacing between the forms, and the inventory text is not trimmed
    // at its end. Keep them apart if the stored texts must stay the same.
    if (pInventario)
        t += QStringLiteral(";Data doc:") + (ausente ? DataInicial : fData.AsString());
    else
        t += ausente ? QStringLiteral(";Data doc: ") + DataInicial : QStringLiteral(";Data doc :") + fData.AsString();
    // The record file's field separator never reaches a text.
    return RetiraCaractere(pInventario ? t : t.trimmed(), QLatin1Char('|'));
}

// Stores each observation of the period under its own SEQUENCIAL, which serves both as row number
// and, as text, as code. The documents write their observation code in that same text form, and
// this is what links the two.
void TMigracaoZET::MigraObservacao()
{
    try {
        // A failed load is reported and the step goes on to open the table.
        cdsObservacao.LoadFromDataPacketFile(PastaDoPeriodo() + QStringLiteral("/Observacao.cds"));
    } catch (const std::exception &e) {
        mensagem(s("Erro ao carregar tabela de Saída!\r\n") + mensagemDe(e));
    }
    if (!cdsObservacao.Active())
        cdsObservacao.Open();
    cdsObservacao.First();
    const QString texto = s("Inserindo em T116_OBSERVACAO...");
    const int total = cdsObservacao.RecordCount();
    int posicao = 0;
    progresso(texto, posicao, total);
    FbTransaction tr(SQLConnection.attachment(), FbTransaction::Scope::Autonomous);
    FbStatement ins(tr, QStringLiteral("Insert into T116_OBSERVACAO (T000_MOVIMENTO, T001_SEQUENCIAL, T116_COD_INF_OBS, T116_TXT) "
                                       "Values (:T000_MOVIMENTO, :T001_SEQUENCIAL, :T116_COD_INF_OBS, :T116_TXT)"));
    const TField &fSeq = cdsObservacao.FieldByName(QStringLiteral("SEQUENCIAL"));
    for (; !cdsObservacao.Eof(); cdsObservacao.Next()) {
        // The observations inserted before a cancellation stay, and the datasets are left open.
        if (CancelarMigracao) {
            tr.commit();
            return;
        }
        const int seq = fSeq.AsInteger();
        ins.setParameter(QStringLiteral("T000_MOVIMENTO"), Movimento);
        ins.setParameter(QStringLiteral("T001_SEQUENCIAL"), seq);
        ins.setParameter(QStringLiteral("T116_COD_INF_OBS"), QString::number(seq));
        ins.setParameter(QStringLiteral("T116_TXT"), textoObservacao(false));
        ins.execute(tr);
        progresso(texto, ++posicao, total);
    }
    tr.commit();
    // While this dataset is closed, MigraObservacaoInventario returns without doing anything.
    cdsObservacao.Close();
    cdsProduto.Close();
}

// Stores one observation on demand, by code. It does nothing when the dataset is not open, the
// code is not in it, or the movement already has that number.
void TMigracaoZET::MigraObservacaoInventario(int pCodigo)
{
    // Besides testing that the code exists, Locate moves the cursor to its row, which
    // textoObservacao(true) reads below.
    if (!cdsObservacao.Active()
        || !cdsObservacao.Locate(QStringLiteral("SEQUENCIAL"), TVariantArray{FbValue(pCodigo)}))
        return;
    // An observation shared by several items is stored once.
    if (ultimo(QStringLiteral("Select count(*) from T116_OBSERVACAO Where T000_MOVIMENTO = :Movimento and T001_SEQUENCIAL = :Sequencial"),
               {{QStringLiteral("Movimento"), Movimento}, {QStringLiteral("Sequencial"), pCodigo}})
        > 0)
        return;
    executa(QStringLiteral("Insert into T116_OBSERVACAO (T000_MOVIMENTO, T001_SEQUENCIAL, T116_COD_INF_OBS, T116_TXT) "
                           "Values (:T000_MOVIMENTO, :T001_SEQUENCIAL, :T116_COD_INF_OBS, :T116_TXT)"),
            {{QStringLiteral("T000_MOVIMENTO"), Movimento},
             {QStringLiteral("T001_SEQUENCIAL"), pCodigo},
             {QStringLiteral("T116_COD_INF_OBS"), QString::number(pCodigo)},
             {QStringLiteral("T116_TXT"), textoObservacao(true)}});
}

} // namespace tavir

namespace tavir {

namespace {

//! A partial totaliser of a Z reduction.
struct TotalizadorReducao
{
    // Kept beside the number because runs of one rate are recognised by equal text, without
    // comparing doubles.
    QString aliquotaTexto;
    double aliquota = 0;
    double valor = 0;
    // Set for the situation "T". Other totalisers add nothing to base or ICMS, but still belong to
    // their run.
    bool tributado = false;
};

//! The key that ties the partial totalisers to their reduction.
QString chaveReducao(const TField &pData, const TField &pSerie, const TField &pCaixa, const TField &pModelo, const TField &pCRZ)
{
    // The time of day, down to the milliseconds, is part of the key, so both tables must hold the
    // same moment and not just the same day. A null date gives an empty first part. The separator
    // keeps neighbouring parts from running together.
    const QDateTime dt = pData.IsNull() ? QDateTime() : pData.Value().toDateTime();
    return dt.toString(Qt::ISODateWithMs) + QChar(0x1f) + pSerie.AsString() + QChar(0x1f) + QString::number(pCaixa.AsInteger())
           + QChar(0x1f) + pModelo.AsString() + QChar(0x1f) + QString::number(pCRZ.AsInteger());
}

} // namespace

// Loads the partial totalisers and the CFOP of each day into maps, then goes through the
// reductions once, writing a head row to T374 and its partial rows to T375. Substitution sales get
// a row of their own, and the totalisers are summed by runs of one rate. The whole step uses one
// transaction, committed at the end, on cancellation and on failure.
void TMigracaoZET::MigraReducaoZ()
{
    const QString pasta = PastaDoPeriodo() + QLatin1Char('/');
    TClientDataSet &cupons = cdsCupomFiscal;
    // A failure in any of the loads is reported once; the tables still inactive are opened below.
    try {
        if (!cupons.Active())
            cupons.LoadFromDataPacketFile(pasta + QStringLiteral("CupomFiscal.cds"));
        cdsAliquota.LoadFromDataPacketFile(pasta + QStringLiteral("Aliquota.cds"));
        cdsCFOPDiario.LoadFromDataPacketFile(pasta + QStringLiteral("CFOPDiario.cds"));
    } catch (const std::exception &) {
        mensagem(s("Erro ao carregar tabela de Saída!"));
    }
    if (!cupons.Active())
        cupons.Open();
    if (!cdsAliquota.Active())
        cdsAliquota.Open();
    if (!cdsCFOPDiario.Active())
        cdsCFOPDiario.Open();

    // The partial totalisers by reduction, in stored order.
    std::map<QString, std::vector<TotalizadorReducao>> totalizadores;
    {
        const auto campo = [this](const char *nome) -> TField & { return cdsAliquota.FieldByName(QString::fromLatin1(nome)); };
        TField &fData = campo("DATA_EMISSAO"), &fSerie = campo("SERIE_FABRICACAO"), &fCaixa = campo("NUM_SEQ_EQUIPAMENTO"),
               &fModelo = campo("MODELO_DOC_FISCAL"), &fCRZ = campo("NUM_CONT_REDUCAO_Z"), &fAliq = campo("ALIQUOTA"),
               &fValor = campo("VALOR_ACUM_TOTAL_PARCIAL"), &fSit = campo("SIT_TRIB_ALIQUOTA");
        for (cdsAliquota.First(); !cdsAliquota.Eof(); cdsAliquota.Next())
            totalizadores[chaveReducao(fData, fSerie, fCaixa, fModelo, fCRZ)].push_back(
                {fAliq.AsString(), fAliq.AsFloat(), fValor.AsFloat(), fSit.AsString() == QLatin1String("T")});
    }
    // The CFOP of each day: the first row of the day.
    std::map<QDate, QString> cfopDoDia;
    {
        TField &fDia = cdsCFOPDiario.FieldByName(QStringLiteral("Data"));
        TField &fCFOP = cdsCFOPDiario.FieldByName(QStringLiteral("CFOP_ECF"));
        // emplace does not replace an existing entry, which is how the first row of a day wins.
        // Rows without a date are skipped.
        for (cdsCFOPDiario.First(); !cdsCFOPDiario.Eof(); cdsCFOPDiario.Next())
            if (!fDia.IsNull())
                cfopDoDia.emplace(fDia.Value().toDate(), fCFOP.AsString());
    }
    const QString cfopContribuinte = cdsContribuintes.FieldByName(QStringLiteral("CFOP_PREP_ECF")).AsString();
    // The taxpayer's CFOP is used only for a day that has no row. A day whose row holds a text
    // that is not an integer gives 0.
    const auto cfopDia = [&](const QDate &pDia) {
        const auto it = cfopDoDia.find(pDia);
        return inteiro(it != cfopDoDia.end() ? it->second : cfopContribuinte).value_or(0);
    };

    cupons.First();
    const QString texto = s("Inserindo em T374_LANCCFREDUCAOZ...");
    const int total = cupons.RecordCount();
    int posicao = 0;
    progresso(texto, posicao, total);
    int contador =
        ultimo(QStringLiteral(" Select Max(T001_SEQUENCIAL) Ultimo from T374_LANCCFREDUCAOZ Where T000_MOVIMENTO = :Movimento "),
               {{QStringLiteral("Movimento"), Movimento}});

    FbTransaction tr(SQLConnection.attachment(), FbTransaction::Scope::Autonomous);
    // The ISS column is written only when the reduction has ISS: one statement of each form.
    const auto insercao = [&tr](bool pISS) {
        // %1 and %2 must be filled or left empty together, commas included.
        return QStringLiteral("Insert into T374_LANCCFREDUCAOZ (T000_MOVIMENTO, T001_SEQUENCIAL, T374_COD_MOD, T374_ECF_CX, "
                              "T374_ECF_FAB, T374_CRO, T374_CRZ, T374_DT_DOC, T374_NUM_DOC_INI, T374_NUM_DOC_FIN, T374_GT_INI, "
                              "T374_GT_FIN, T374_VL_BRT, T374_VL_CANC_ICMS, T374_VL_DESC_ICMS, %1T374_VL_LIQ, T374_VL_BC_ICMS, "
                              "T374_VL_ICMS, T374_VL_ISN, T374_VL_NT, T374_VL_ST, T374_COD_INF_OBS) Values (:T000_MOVIMENTO, "
                              ":T001_SEQUENCIAL, :T374_COD_MOD, :T374_ECF_CX, :T374_ECF_FAB, :T374_CRO, :T374_CRZ, :T374_DT_DOC, "
                              ":T374_NUM_DOC_INI, :T374_NUM_DOC_FIN, :T374_GT_INI, :T374_GT_FIN, :T374_VL_BRT, "
                              ":T374_VL_CANC_ICMS, :T374_VL_DESC_ICMS, %2:T374_VL_LIQ, :T374_VL_BC_ICMS, :T374_VL_ICMS, "
                              ":T374_VL_ISN, :T374_VL_NT, :T374_VL_ST, :T374_COD_INF_OBS)")
            .arg(pISS ? QStringLiteral("T374_VL_OP_ISS, ") : QString(), pISS ? QStringLiteral(":T374_VL_OP_ISS, ") : QString());
    };
    // Both forms are made before the loop, and each reduction picks one by its ISS amount.
    FbStatement insSemISS(tr, insercao(false));
    FbStatement insComISS(tr, insercao(true));
    FbStatement insParc(tr, QStringLiteral("Insert into T375_LANCCFREDUCAOZVLPARCIAL (T000_MOVIMENTO, T001_SEQUENCIAL, "
                                           "T002_1_INCREMENTO, T375_CFOP, T375_VL_BC_ICMS_P, T375_ALIQ_ICMS, T375_VL_ICMS_P) Values "
                                           "(:T000_MOVIMENTO, :T001_SEQUENCIAL, :T002_1_INCREMENTO, :T375_CFOP, :T375_VL_BC_ICMS_P, "
                                           ":T375_ALIQ_ICMS, :T375_VL_ICMS_P)"));

    const auto campo = [&cupons](const char *nome) -> TField & { return cupons.FieldByName(QString::fromLatin1(nome)); };
    TField &fModelo = campo("MODELO_DOC_FISCAL"), &fSerie = campo("SERIE_FABRICACAO"), &fCaixa = campo("NUM_SEQ_EQUIPAMENTO"),
           &fCRO = campo("NUM_CONT_REINICIO_OPERACAO"), &fCRZ = campo("NUM_CONT_REDUCAO_Z"), &fIni = campo("NUM_CONT_INICIO_DIA"),
           &fFin = campo("NUM_CONT_FINAL_DIA"), &fObs = campo("OBSERVACAO"), &fData = campo("DATA_EMISSAO"),
           &fGTIni = campo("GRANDE_TOTAL_INICIAL"), &fGTFin = campo("VALOR_TOTALIZADOR_GERAL"), &fBruta = campo("VALOR_VENDA_BRUTA"),
           &fCanc = campo("CANCELAMENTOS"), &fDesc = campo("DESCONTOS"), &fISS = campo("ISSQN"), &fLiq = campo("VENDA_LIQUIDA"),
           &fICMS = campo("ICMS_DEBITADO"), &fIsento = campo("ISENTO"), &fNT = campo("NAOINCIDENCIA"),
           &fST = campo("SUBSTTRIBUTARIA");

    try {
        for (; !cupons.Eof(); cupons.Next()) {
            // The reductions written so far are kept; the datasets stay open.
            if (CancelarMigracao) {
                tr.commit();
                return;
            }
            const QString modelo = fModelo.AsString();
            // Left out with a block of its own before a number is taken, so it leaves no gap. The
            // continue still runs cupons.Next() in the loop header, but the bar does not move.
            if (modelo == QLatin1String("CFMR")) {
                strProblemas << s("Inconsistência no Lançamento (Redução Z/ICMS) - O registro será ignorado!")
                             << s("Motivo : O Modelo foi extinto e não deveria mais constar do ZET.") << s("Modelo : ") + modelo
                             << s("Número do Caixa : ") + fCaixa.AsString()
                             << s("Posição do Contador de Reinício de Operação : ") + QString::number(fCRO.AsInteger())
                             << s("Posição do Contador de Redução Z : ") + QString::number(fCRZ.AsInteger())
                             << s("Número do último cupom fiscal emitido no dia : ") + QString::number(fFin.AsInteger())
                             << QString();
                continue;
            }
            const double iss = fISS.AsFloat(), st = fST.AsFloat(), isento = fIsento.AsFloat(), nt = fNT.AsFloat(),
                         liquida = fLiq.AsFloat();
            FbStatement &ins = iss > 0 ? insComISS : insSemISS;
            const int sequencial = ++contador;
            QString serie = fSerie.AsString();
            // A series longer than 20 characters keeps its last 20: of 22, the first two are
            // dropped.
            serie = serie.size() > 20 ? serie.right(20) : completaEsquerdaNovo(serie, QStringLiteral(" "), 20);
            const QDate dia = fData.IsNull() ? QDate() : fData.Value().toDate();
            const int obs = fObs.AsInteger();
            ins.setParameter(QStringLiteral("T000_MOVIMENTO"), Movimento);
            ins.setParameter(QStringLiteral("T001_SEQUENCIAL"), sequencial);
            ins.setParameter(QStringLiteral("T374_COD_MOD"), ConverteModelo(modelo));
            ins.setParameter(QStringLiteral("T374_ECF_CX"), fCaixa.AsInteger());
            ins.setParameter(QStringLiteral("T374_ECF_FAB"), serie);
            ins.setParameter(QStringLiteral("T374_CRO"), fCRO.AsInteger());
            ins.setParameter(QStringLiteral("T374_CRZ"), fCRZ.AsInteger());
            ins.setParameter(QStringLiteral("T374_DT_DOC"), fData.IsNull() ? FbValue() : FbValue(fData.Value().toDateTime()));
            ins.setParameter(QStringLiteral("T374_NUM_DOC_INI"), fIni.AsInteger());
            ins.setParameter(QStringLiteral("T374_NUM_DOC_FIN"), fFin.AsInteger());
            ins.setParameter(QStringLiteral("T374_GT_INI"), fGTIni.AsFloat());
            ins.setParameter(QStringLiteral("T374_GT_FIN"), fGTFin.AsFloat());
            ins.setParameter(QStringLiteral("T374_VL_BRT"), fBruta.AsFloat());
            ins.setParameter(QStringLiteral("T374_VL_CANC_ICMS"), fCanc.AsFloat());
            ins.setParameter(QStringLiteral("T374_VL_DESC_ICMS"), fDesc.AsFloat());
            // Only insComISS has this parameter; the condition must stay the same as the one that
            // chose ins.
            if (iss > 0)
                ins.setParameter(QStringLiteral("T374_VL_OP_ISS"), iss);
            ins.setParameter(QStringLiteral("T374_VL_LIQ"), liquida);
            // The base is derived, not read: gross sales less cancellations, discounts, ISS and
            // non-incidence, then less exempt and substitution amounts. Gross 1000 with
            // cancellations 50, discounts 30, ISS 20, nothing in non-incidence, exempt 100 and
            // substitution 200 gives 1000 - 100 - 300 = 600.
            ins.setParameter(QStringLiteral("T374_VL_BC_ICMS"),
                             fBruta.AsFloat() - (fCanc.AsFloat() + fDesc.AsFloat() + iss + nt) - (isento + st));
            ins.setParameter(QStringLiteral("T374_VL_ICMS"), fICMS.AsFloat());
            ins.setParameter(QStringLiteral("T374_VL_ISN"), isento);
            ins.setParameter(QStringLiteral("T374_VL_NT"), nt);
            ins.setParameter(QStringLiteral("T374_VL_ST"), st);
            ins.setParameter(QStringLiteral("T374_COD_INF_OBS"), obs != 0 ? QString::number(obs) : QString());
            ins.execute(tr);

            // Restarts for each reduction, so its partial rows are numbered from 1 in the order in
            // which they are written.
            int incremento = 0;
            const auto parcial = [&](int pCFOP, double pBase, double pAliquota, double pICMS) {
                insParc.setParameter(QStringLiteral("T000_MOVIMENTO"), Movimento);
                insParc.setParameter(QStringLiteral("T001_SEQUENCIAL"), sequencial);
                insParc.setParameter(QStringLiteral("T002_1_INCREMENTO"), ++incremento);
                insParc.setParameter(QStringLiteral("T375_CFOP"), pCFOP);
                insParc.setParameter(QStringLiteral("T375_VL_BC_ICMS_P"), pBase);
                insParc.setParameter(QStringLiteral("T375_ALIQ_ICMS"), pAliquota);
                insParc.setParameter(QStringLiteral("T375_VL_ICMS_P"), pICMS);
                insParc.execute(tr);
            };
            const auto itTot = totalizadores.find(chaveReducao(fData, fSerie, fCaixa, fModelo, fCRZ));
            // A lasting empty vector, so that the reference below can point to something when the
            // reduction has no totalisers, without copying the ones that exist.
            static const std::vector<TotalizadorReducao> nenhum;
            const std::vector<TotalizadorReducao> &tots = itTot != totalizadores.end() ? itTot->second : nenhum;
            // Substitution sales go under CFOP 5405 with their amount as base and with zero rate
            // and ICMS. This row comes first, and the totaliser rows below follow it.
            if (st > 0) {
                parcial(5405, st, 0, 0);
                // Exempt and non-incident sales add a zero row under the day's CFOP. If that is
                // 5405 too, 5102 is used, so the row just written is not repeated. A day without a
                // CFOP, or with a blank one, falls back to the taxpayer's.
                if (isento + nt > 0) {
                    const auto itDia = cfopDoDia.find(dia);
                    QString cfop;
                    if (itDia != cfopDoDia.end() && inteiro(itDia->second) == 5405)
                        cfop = QStringLiteral("5102");
                    else if (itDia != cfopDoDia.end() && !itDia->second.trimmed().isEmpty())
                        cfop = itDia->second.trimmed();
                    else
                        cfop = cfopContribuinte;
                    parcial(inteiro(cfop).value_or(0), 0, 0, 0);
                }
            } else if (tots.empty()) {
                parcial(liquida == 0 ? 0 : cfopDia(dia), 0, 0, 0);
            }
            // A run of totalisers of one rate: base and ICMS summed over its taxed totalisers,
            // each product cut to cents; a run without one is a zero row.
            for (size_t i = 0; i < tots.size();) {
                size_t j = i;
                double base = 0, icms = 0;
                bool tributado = false;
                for (; j < tots.size() && tots[j].aliquotaTexto == tots[i].aliquotaTexto; ++j)
                    if (tots[j].tributado) {
                        tributado = true;
                        base += tots[j].valor;
                        // Cutting each product matters: two totalisers of 10.99 at 18 give 1.97
                        // each, 3.94 in all, while their sum of 21.98 would give 3.95.
                        icms += cortaCentavos(tots[j].valor * (tots[j].aliquota / 100));
                    }
                // The sum is cut once more, which also removes the binary noise left by adding the
                // cents. The base keeps its sum as it is.
                parcial(cfopDia(dia), base, tributado ? tots[i].aliquota : 0, tributado ? cortaCentavos(icms) : 0);
                // j is at least i + 1, since the first totaliser equals itself, so the loop always
                // moves on.
                i = j;
            }
            progresso(texto, ++posicao, total);
        }
    } catch (...) {
        // The reductions inserted before a failure stay.
        tr.commit();
        throw;
    }
    tr.commit();
    // Done only after a full run. A closed cdsCupomFiscal is loaded afresh from its file by the
    // next run, while one left open is used as it stands.
    cupons.Close();
    cdsAliquota.Close();
    cdsCFOPDiario.Close();
}

} // namespace tavir
