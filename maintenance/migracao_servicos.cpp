// The telecommunication documents, tickets and consumer invoices of the older period: the first
// are only logged, the tickets become T381_LANCBILHETE rows, and the consumer invoices become
// T372_LANCNFVC rows with their items as partial values, rows of one document merged into one.

#include "maintenance/migracao_zet.h"
#include "maintenance/migracao_comum.h"

#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"
#include "platform/format/money.h"
#include "util/text_routines.h"

#include <QDate>

#include <algorithm>
#include <vector>

namespace tavir {

using migracao::codigoObservacao;
using migracao::cortaCentavos;
using migracao::dataOuNula;
using migracao::doSequencial;
using migracao::inteiro;
using migracao::positivoOuNulo;
using migracao::s;

namespace {

//! The series of a ticket or consumer invoice: the series with the letters of the subseries,
//! cleaned, its first two characters without blanks.
QString serieBilhete(const QString &pSerie, const QString &pSubserie)
{
    // The cut to two characters comes before the blanks are removed, so a blank still standing in
    // the first two positions shortens the result instead of pulling in the third character.
    // Series "A" with subseries "B1" gives "AB": the digit goes to subserieBilhete, not here.
    return tiraEspacosNovo(LimpaSerie(pSerie + SemDigitos(pSubserie)).left(2));
}

//! The subseries of a ticket or consumer invoice: the number of its digits; -1 (stored as null
//! by the closing update) when it is empty or "N".
int subserieBilhete(const QString &pSubserie)
{
    // The trimmed copy serves only this test; the digits below are taken from the subseries as it
    // was stored.
    const QString v = pSubserie.trimmed();
    if (v.isEmpty() || v == QLatin1String("N"))
        return -1;
    // An empty or non-numeric text makes toInt report failure, so a subseries with no digits at
    // all ends as -1 like an empty one, not as 0, which stays a subseries of its own.
    bool ok = false;
    const int n = LimpaSerie(SomenteDigitos(pSubserie)).toInt(&ok);
    return ok ? n : -1;
}

//! One item of ItemBilhete.cds.
struct ItemBilhete
{
    // The number of the Bilhete.cds row that owns the item; it is matched against that row's
    // "Sequencial" field, not against the T001_SEQUENCIAL given to the inserted row.
    int sequencial = 0;
    double produto = 0, base = 0, aliquota = 0, icms = 0;
};

//! The items of ItemBilhete.cds by the row they belong to, in stored order.
class ItensPorBilhete
{
public:
    // Copies the item table into memory once, so that finding a row's items does not need a pass
    // over the dataset for each invoice. A second call replaces the earlier contents.
    void carrega(TClientDataSet &pItens)
    {
        if (!pItens.Active())
            pItens.Open();
        // The fields are looked up by name once, before the loop; each reference then reads the
        // record the dataset stands on.
        TField &seq = pItens.FieldByName(QStringLiteral("Sequencial"));
        TField &produto = pItens.FieldByName(QStringLiteral("VALOR_PRODUTO"));
        TField &base = pItens.FieldByName(QStringLiteral("BASE_CALCULO_ICMS"));
        TField &aliq = pItens.FieldByName(QStringLiteral("ALIQUOTA_ICMS_PRODUTO"));
        TField &icms = pItens.FieldByName(QStringLiteral("VALOR_ICMS"));
        m_itens.clear();
        m_itens.reserve(size_t(pItens.RecordCount()));
        for (pItens.First(); !pItens.Eof(); pItens.Next())
            m_itens.push_back({seq.AsInteger(), produto.AsFloat(), base.AsFloat(), aliq.AsFloat(), icms.AsFloat()});
        // Sorting brings the items of one row next to each other, which is what lets doBilhete
        // describe them as a pair of pointers. The sort has to be stable because the last item of
        // a row takes the rounding remainder in MigraNFVC, so the stored order decides which item
        // that is.
        std::stable_sort(m_itens.begin(), m_itens.end(),
                         [](const ItemBilhete &a, const ItemBilhete &b) { return a.sequencial < b.sequencial; });
        // A flag of its own, not a test for an empty vector: an item table without records counts
        // as loaded and is not read again for every row.
        m_carregado = true;
    }
    bool carregado() const noexcept { return m_carregado; }

    // The half-open range of the items of one row; both pointers are equal when it has none. They
    // point into m_itens, so they hold only until the next carrega or the end of this object.
    std::pair<const ItemBilhete *, const ItemBilhete *> doBilhete(int pSequencial) const
    {
        return doSequencial(m_itens, pSequencial);
    }

private:
    std::vector<ItemBilhete> m_itens;
    bool m_carregado = false;
};

} // namespace

// Goes through TelCom.cds and writes nothing to the database: each record becomes a block of lines
// in strProblemas that says why it is ignored. A cancel keeps the blocks already added.
void TMigracaoZET::MigraTelecomunicacao()
{
    try {
        cdsTelCom.LoadFromDataPacketFile(PastaDoPeriodo() + QStringLiteral("/TelCom.cds"));
    } catch (const std::exception &) {
        mensagem(s("Erro ao carregar tabela de Saída!"));
    }
    if (!cdsTelCom.Active())
        cdsTelCom.Open();
    cdsTelCom.First();
    const QString texto = s("Inserindo em T378_LANCNFFORNECIMENTO...");
    const int total = cdsTelCom.RecordCount();
    progresso(texto, 0, total);
    const auto campo = [this](const char *nome) -> TField & {
        return cdsTelCom.FieldByName(QString::fromLatin1(nome));
    };
    TField &fModelo = campo("MODELO"), &fNumero = campo("NUMERO"), &fData = campo("DATA"),
           &fCNPJ = campo("CNPJ_CPF_TOMADOR"), &fIE = campo("INSC_ESTADUAL_TOMADOR");
    for (; !cdsTelCom.Eof(); cdsTelCom.Next()) {
        if (CancelarMigracao)
            return;
        // One block is nine entries, the last an empty string that separates it from the next
        // block.
        strProblemas
            << s("Inconsistência na nota fiscal - O registro será ignorado!")
            << s("Motivo : Incompatibilidade no Código da Consolidação por Classe de Consumo entre ZET1 e ZET2.")
            << s("Documento de Telecomunicação") << s("Modelo : ") + fModelo.AsString()
            << s("Nota Fiscal nº ") + QString::number(fNumero.AsInteger()) << s("Data - ") + fData.AsString()
            << s("CNPJ - ") + fCNPJ.AsString() << s("Inscrição Estadual - ") + fIE.AsString() << QString();
        // The bar stays where it is (nothing is inserted), but the window is kept alive and a
        // cancel is seen.
        progresso(texto, 0, total);
    }
    cdsTelCom.Close();
}

// Turns each ticket of Bilhete.cds that is not a consumer invoice into one T381_LANCBILHETE row,
// without merging. Rows written before a cancel or a failure are kept, unlike in MigraNFVC, where
// the whole step is undone.
void TMigracaoZET::MigraBilhete()
{
    // Numbering goes on from the highest number the movement already has: if that is 40, the first
    // ticket inserted here gets 41.
    int contador = ultimo(
        QStringLiteral(" Select Max(T001_SEQUENCIAL) Ultimo from T381_LANCBILHETE Where T000_MOVIMENTO = :Movimento "),
        {{QStringLiteral("Movimento"), Movimento}});
    try {
        cdsBilhete.LoadFromDataPacketFile(PastaDoPeriodo() + QStringLiteral("/Bilhete.cds"));
    } catch (const std::exception &) {
        mensagem(s("Erro ao carregar tabela de Saída!"));
    }
    if (!cdsBilhete.Active())
        cdsBilhete.Open();
    // The exact counterpart of the filter in MigraNFVC. Both methods read the same cdsBilhete, and
    // the two conditions together keep a record with a filled MODELO from being handled twice.
    cdsBilhete.setFilter(QStringLiteral("MODELO <> 'NFVC'"));
    cdsBilhete.setFiltered(true);
    cdsBilhete.First();
    const QString texto = s("Inserindo em T381_LANCBILHETE...");
    const int total = cdsBilhete.RecordCount();
    int posicao = 0;
    progresso(texto, posicao, total);

    FbTransaction tr(SQLConnection.attachment(), FbTransaction::Scope::Autonomous);
    // One statement serves all rows. The parameters are all set again for each ticket, so no value
    // of the previous one can remain; a column added here needs its own setParameter in the loop.
    FbStatement ins(tr,
                    QStringLiteral("Insert into T381_LANCBILHETE (T000_MOVIMENTO, T001_SEQUENCIAL, T381_COD_MUN_SERV, "
                                   "T381_COD_MOD, T381_SER, T381_SUB, T381_NUM_DOC_INI, T381_NUM_DOC_FIN, T381_DT_DOC, "
                                   "T381_COP, T381_NUM_LCTO, T381_VL_CONT, T381_CFOP, T381_VL_BC_ICMS, T381_ALIQ_ICMS, "
                                   "T381_VL_ICMS, T381_VL_ISNT_ICMS, T381_VL_OUT_ICMS, T381_COD_INF_OBS) Values "
                                   "(:T000_MOVIMENTO, :T001_SEQUENCIAL, :T381_COD_MUN_SERV, :T381_COD_MOD, :T381_SER, "
                                   ":T381_SUB, :T381_NUM_DOC_INI, :T381_NUM_DOC_FIN, :T381_DT_DOC, :T381_COP, "
                                   ":T381_NUM_LCTO, :T381_VL_CONT, :T381_CFOP, :T381_VL_BC_ICMS, :T381_ALIQ_ICMS, "
                                   ":T381_VL_ICMS, :T381_VL_ISNT_ICMS, :T381_VL_OUT_ICMS, :T381_COD_INF_OBS)"));
    const auto campo = [this](const char *nome) -> TField & {
        return cdsBilhete.FieldByName(QString::fromLatin1(nome));
    };
    TField &fModelo = campo("MODELO"), &fSerie = campo("SERIE"), &fSub = campo("SUBSERIE"), &fCFOP = campo("CFOP"),
           &fLanc = campo("NUM_LANC_CONTABIL"), &fIni = campo("NUM_INICIAL_ORDEM"), &fFin = campo("NUM_FINAL_ORDEM"),
           &fObs = campo("OBSERVACAO"), &fData = campo("DATA_EMISSAO"), &fTotal = campo("VALOR_TOTAL"),
           &fBase = campo("BASE_CALCULO_ICMS"), &fAliq = campo("ALIQUOTA_ICMS"), &fICMS = campo("VALOR_ICMS"),
           &fIsenta = campo("ISENTA_NAOTRIBUTADA"), &fOutras = campo("OUTRAS");
    try {
        for (; !cdsBilhete.Eof(); cdsBilhete.Next()) {
            if (CancelarMigracao) {
                tr.commit();
                return;
            }
            const QString modelo = ConverteModelo(fModelo.AsString());
            // A model 18 record is reported and skipped. It does not advance contador, so the
            // numbers in the table stay without gaps, but it does advance posicao, so the bar
            // still reaches its total.
            if (modelo == QLatin1String("18")) {
                strProblemas
                    << s("Inconsistência no Lançamento (Resumo de Movimento Diário) - O registro será ignorado!")
                    << s("Motivo: O Resumo de Movimento Diário modelo 18 está indevidamente representado no ZET "
                         "v.1, a migração deste modelo de documento não será possível.")
                    << s("Documento de Bilhete") << s("Modelo : RMD")
                    << s("Número inicial: ") + QString::number(fIni.AsInteger())
                    << s("Número final: ") + QString::number(fFin.AsInteger()) << s("Data - ") + fData.AsString()
                    << QString();
            } else {
                // The CFOP is used in two forms: as text to find the COP, and as an integer for
                // T381_CFOP.
                const QString cfop = fCFOP.AsString();
                ins.setParameter(QStringLiteral("T000_MOVIMENTO"), Movimento);
                ins.setParameter(QStringLiteral("T001_SEQUENCIAL"), ++contador);
                ins.setParameter(QStringLiteral("T381_COD_MUN_SERV"), 0);
                ins.setParameter(QStringLiteral("T381_COD_MOD"), modelo);
                ins.setParameter(QStringLiteral("T381_SER"), serieBilhete(fSerie.AsString(), fSub.AsString()));
                // Holds -1 for a missing subseries until the update after the loop turns it into
                // null.
                ins.setParameter(QStringLiteral("T381_SUB"), subserieBilhete(fSub.AsString()));
                ins.setParameter(QStringLiteral("T381_NUM_DOC_INI"), fIni.AsInteger());
                ins.setParameter(QStringLiteral("T381_NUM_DOC_FIN"), fFin.AsInteger());
                ins.setParameter(QStringLiteral("T381_DT_DOC"), dataOuNula(fData));
                // Without a CFOP table to consult, every ticket gets "OP00".
                ins.setParameter(QStringLiteral("T381_COP"),
                                 mdtCFOP ? ObtemCOP(cfop, 0, *mdtCFOP) : QStringLiteral("OP00"));
                ins.setParameter(QStringLiteral("T381_NUM_LCTO"), fLanc.AsString());
                ins.setParameter(QStringLiteral("T381_VL_CONT"), fTotal.AsFloat());
                ins.setParameter(QStringLiteral("T381_CFOP"), fCFOP.AsInteger());
                ins.setParameter(QStringLiteral("T381_VL_BC_ICMS"), fBase.AsFloat());
                ins.setParameter(QStringLiteral("T381_ALIQ_ICMS"), positivoOuNulo(fAliq.AsFloat()));
                ins.setParameter(QStringLiteral("T381_VL_ICMS"), fICMS.AsFloat());
                ins.setParameter(QStringLiteral("T381_VL_ISNT_ICMS"), fIsenta.AsFloat());
                ins.setParameter(QStringLiteral("T381_VL_OUT_ICMS"), fOutras.AsFloat());
                ins.setParameter(QStringLiteral("T381_COD_INF_OBS"), codigoObservacao(fObs.AsInteger()));
                ins.execute(tr);
            }
            progresso(texto, ++posicao, total);
        }
    } catch (...) {
        // The tickets inserted before a failure stay.
        tr.commit();
        // The exception goes on to the caller after the commit, so the step still counts as failed
        // although its rows remain.
        throw;
    }
    tr.commit();
    // Runs after the commit because executa is not handed tr. It covers the whole movement, not
    // just the tickets of this run; a real subseries is not negative, so only the -1 marks are
    // touched.
    executa(QStringLiteral(
                "update T381_LANCBILHETE set T381_SUB = null where T000_MOVIMENTO = :Movimento and T381_SUB < 0"),
            {{QStringLiteral("Movimento"), Movimento}});
    // The dataset is shared with MigraNFVC, so the filter is taken off before it is closed.
    cdsBilhete.setFiltered(false);
    cdsBilhete.setFilter(QString());
    cdsBilhete.Close();
}

// Merges the NFVC records of Bilhete.cds into T372_LANCNFVC and splits each into partial values.
// For each record it looks for a row of the same document, adds to it or inserts a new one, then
// writes one partial value per item, or a single one when there are no items. All of it uses one
// transaction, so the search also finds rows inserted earlier in the same run.
void TMigracaoZET::MigraNFVC()
{
    int contador = ultimo(
        QStringLiteral(" Select Max(T001_SEQUENCIAL) Ultimo from T372_LANCNFVC Where T000_MOVIMENTO = :Movimento "),
        {{QStringLiteral("Movimento"), Movimento}});
    const QString pasta = PastaDoPeriodo() + QLatin1Char('/');
    try {
        cdsBilhete.LoadFromDataPacketFile(pasta + QStringLiteral("Bilhete.cds"));
        // The filter goes on at once: the tickets are never read as consumer invoices, whatever
        // fails to load after it.
        cdsBilhete.setFilter(QStringLiteral("MODELO = 'NFVC'"));
        cdsBilhete.setFiltered(true);
        cdsCFOPDiario.LoadFromDataPacketFile(pasta + QStringLiteral("CFOPDiario.cds"));
        cdsItemBilhete.LoadFromDataPacketFile(pasta + QStringLiteral("ItemBilhete.cds"));
    } catch (const std::exception &) {
        mensagem(s("Erro ao carregar tabela de Saída!"));
    }
    if (!cdsBilhete.Active())
        cdsBilhete.Open();
    cdsBilhete.First();
    const QString texto = s("Inserindo em T372_LANCNFVC...");
    const int total = cdsBilhete.RecordCount();
    int posicao = 0;
    progresso(texto, posicao, total);

    // Everything the step writes stands or falls together: a failure or a cancel leaves nothing.
    FbTransaction tr(SQLConnection.attachment(), FbTransaction::Scope::Autonomous);
    // Finds the row of a document by model, series, subseries, first and last number and date,
    // together with the highest increment of its partial values. The comparisons use "=", which
    // does not hold for null: that is why a missing subseries is kept as -1 during the loop, and
    // why a record with a null date gets a row of its own.
    FbStatement procura(
        tr,
        QStringLiteral("Select r.T001_SEQUENCIAL, (Select Max(p.T002_1_INCREMENTO) from T373_LANCNFVCVALORPARCIAL p "
                       "Where p.T000_MOVIMENTO = r.T000_MOVIMENTO and p.T001_SEQUENCIAL = r.T001_SEQUENCIAL) "
                       "from T372_LANCNFVC r Where r.T000_MOVIMENTO = :Movimento and r.T372_COD_MOD = :Modelo "
                       "and r.T372_SER = :Serie and r.T372_SUB = :Subserie and r.T372_NUM_DOC_INI = :Inicial "
                       "and r.T372_NUM_DOC_FIN = :Final and r.T372_DT_DOC = :Data"));
    // Only the five amounts are added. The COP, accounting number, observation and cancelled
    // quantity stay those of the first record of the document.
    FbStatement soma(
        tr, QStringLiteral("Update T372_LANCNFVC set T372_VL_CONT = T372_VL_CONT + :VL_CONT, "
                           "T372_VL_BC_ICMS = T372_VL_BC_ICMS + :VL_BC_ICMS, T372_VL_ICMS = T372_VL_ICMS + :VL_ICMS, "
                           "T372_VL_ISNT_ICMS = T372_VL_ISNT_ICMS + :VL_ISNT_ICMS, "
                           "T372_VL_OUT_ICMS = T372_VL_OUT_ICMS + :VL_OUT_ICMS "
                           "Where T000_MOVIMENTO = :Movimento and T001_SEQUENCIAL = :Sequencial"));
    FbStatement ins(
        tr, QStringLiteral("Insert into T372_LANCNFVC (T000_MOVIMENTO, T001_SEQUENCIAL, T372_COD_MOD, T372_QTD_CANC, "
                           "T372_SER, T372_SUB, T372_NUM_DOC_INI, T372_NUM_DOC_FIN, T372_DT_DOC, T372_COP, "
                           "T372_NUM_LCTO, T372_VL_CONT, T372_VL_BC_ICMS, T372_VL_ICMS, T372_VL_ISNT_ICMS, "
                           "T372_VL_OUT_ICMS, T372_COD_INF_OBS) Values (:T000_MOVIMENTO, :T001_SEQUENCIAL, "
                           ":T372_COD_MOD, :T372_QTD_CANC, :T372_SER, :T372_SUB, :T372_NUM_DOC_INI, "
                           ":T372_NUM_DOC_FIN, :T372_DT_DOC, :T372_COP, :T372_NUM_LCTO, :T372_VL_CONT, "
                           ":T372_VL_BC_ICMS, :T372_VL_ICMS, :T372_VL_ISNT_ICMS, :T372_VL_OUT_ICMS, "
                           ":T372_COD_INF_OBS)"));
    // A row's partial values are one per CFOP and rate (the table's key): an item of a CFOP and
    // rate the row already has adds to that partial value.
    FbStatement somaParc(
        tr, QStringLiteral("Update T373_LANCNFVCVALORPARCIAL set T373_VL_CONT_P = T373_VL_CONT_P + :VL_CONT_P, "
                           "T373_VL_BC_ICMS_P = T373_VL_BC_ICMS_P + :VL_BC_ICMS_P, "
                           "T373_VL_ICMS_P = T373_VL_ICMS_P + :VL_ICMS_P, "
                           "T373_VL_ISNT_ICMS_P = T373_VL_ISNT_ICMS_P + :VL_ISNT_ICMS_P, "
                           "T373_VL_OUT_ICMS_P = T373_VL_OUT_ICMS_P + :VL_OUT_ICMS_P "
                           "Where T000_MOVIMENTO = :Movimento and T001_SEQUENCIAL = :Sequencial and "
                           "T373_CFOP = :CFOP and T373_ALIQ_ICMS is not distinct from :Aliquota"));
    FbStatement insParc(
        tr, QStringLiteral("Insert into T373_LANCNFVCVALORPARCIAL (T000_MOVIMENTO, T001_SEQUENCIAL, "
                           "T002_1_INCREMENTO, T373_VL_CONT_P, T373_CFOP, T373_VL_BC_ICMS_P, T373_ALIQ_ICMS, "
                           "T373_VL_ICMS_P, T373_VL_ISNT_ICMS_P, T373_VL_OUT_ICMS_P) Values (:T000_MOVIMENTO, "
                           ":T001_SEQUENCIAL, :T002_1_INCREMENTO, :T373_VL_CONT_P, :T373_CFOP, "
                           ":T373_VL_BC_ICMS_P, :T373_ALIQ_ICMS, :T373_VL_ICMS_P, :T373_VL_ISNT_ICMS_P, "
                           ":T373_VL_OUT_ICMS_P)"));

    const auto campo = [this](const char *nome) -> TField & {
        return cdsBilhete.FieldByName(QString::fromLatin1(nome));
    };
    TField &fSeq = campo("Sequencial"), &fModelo = campo("MODELO"), &fSerie = campo("SERIE"), &fSub = campo("SUBSERIE"),
           &fCFOP = campo("CFOP"), &fLanc = campo("NUM_LANC_CONTABIL"), &fIni = campo("NUM_INICIAL_ORDEM"),
           &fFin = campo("NUM_FINAL_ORDEM"), &fObs = campo("OBSERVACAO"), &fData = campo("DATA_EMISSAO"),
           &fTotal = campo("VALOR_TOTAL"), &fBase = campo("BASE_CALCULO_ICMS"), &fICMS = campo("VALOR_ICMS"),
           &fIsenta = campo("ISENTA_NAOTRIBUTADA"), &fOutras = campo("OUTRAS");
    // Filled at the first record that passes the checks below, and then kept for the rest of the
    // loop.
    ItensPorBilhete itens;

    // The step to the next record and the bar are both in the loop header, so the continue
    // statements below cannot skip them.
    for (; !cdsBilhete.Eof(); cdsBilhete.Next(), progresso(texto, ++posicao, total)) {
        const QString cfop = fCFOP.AsString();
        const QString cop = mdtCFOP ? ObtemCOP(cfop, 0, *mdtCFOP) : QStringLiteral("OP00");
        // Only "OP00" and "SP10" fit a consumer invoice. Any other operation is reported, raises
        // possueOperacaoInvalida and leaves no trace in the tables, neither as a row nor in the
        // amounts of one.
        if (cop != QLatin1String("OP00") && cop != QLatin1String("SP10")) {
            possueOperacaoInvalida = true;
            strProblemas
                << s("Inconsistência no Lançamento (Nota Fiscal de Venda a Consumidor) - O registro será ignorado!")
                << s("Motivo : A operação informada não é compatível com o documento.")
                << s("Documento de Nota Fiscal de Venda a Consumidor") << s("Modelo : ") + fModelo.AsString()
                << s("CFOP : ") + cfop << s("Número inicial: ") + QString::number(fIni.AsInteger())
                << s("Número final: ") + QString::number(fFin.AsInteger()) << s("Data - ") + fData.AsString()
                << QString();
            continue;
        }
        // A break and not a return, so that control reaches the rollback after the loop.
        if (CancelarMigracao)
            break;
        const QString modelo = ConverteModelo(fModelo.AsString());
        const QString serie = serieBilhete(fSerie.AsString(), fSub.AsString());
        const int subserie = subserieBilhete(fSub.AsString());
        const FbValue dia = dataOuNula(fData);
        const double valorTotal = fTotal.AsFloat(), base = fBase.AsFloat(), icms = fICMS.AsFloat(),
                     isenta = fIsenta.AsFloat(), outras = fOutras.AsFloat();

        procura.setParameter(QStringLiteral("Movimento"), Movimento);
        procura.setParameter(QStringLiteral("Modelo"), modelo);
        procura.setParameter(QStringLiteral("Serie"), serie);
        procura.setParameter(QStringLiteral("Subserie"), subserie);
        procura.setParameter(QStringLiteral("Inicial"), fIni.AsInteger());
        procura.setParameter(QStringLiteral("Final"), fFin.AsInteger());
        procura.setParameter(QStringLiteral("Data"), dia);
        // Zero means that no row was found, which works because new rows are numbered from
        // contador after it has been raised.
        int sequencial = 0;
        int incremento = 0;
        {
            FbResultSet rs = procura.openCursor(tr);
            if (rs.next()) {
                sequencial = rs.asInteger(0);
                // The maximum is null when the row has no partial values yet; counting then starts
                // from 0 and the first one gets 1. If the highest is 3, the next new one gets 4.
                incremento = rs.isNull(1) ? 0 : rs.asInteger(1);
            }
            rs.close();
        }
        if (sequencial != 0) {
            // The same document again: its amounts join the row's, its partial values follow the
            // row's last one.
            soma.setParameter(QStringLiteral("VL_CONT"), valorTotal);
            soma.setParameter(QStringLiteral("VL_BC_ICMS"), base);
            soma.setParameter(QStringLiteral("VL_ICMS"), icms);
            soma.setParameter(QStringLiteral("VL_ISNT_ICMS"), isenta);
            soma.setParameter(QStringLiteral("VL_OUT_ICMS"), outras);
            soma.setParameter(QStringLiteral("Movimento"), Movimento);
            soma.setParameter(QStringLiteral("Sequencial"), sequencial);
            soma.execute(tr);
        } else {
            // The counter moves only for a new document; a merged record uses the number of the
            // row it joins.
            sequencial = ++contador;
            ins.setParameter(QStringLiteral("T000_MOVIMENTO"), Movimento);
            ins.setParameter(QStringLiteral("T001_SEQUENCIAL"), sequencial);
            ins.setParameter(QStringLiteral("T372_COD_MOD"), modelo);
            // A total of zero or less marks the document as one cancelled; otherwise the column is
            // null. This is decided once, from the first record, and later merges do not change
            // it.
            ins.setParameter(QStringLiteral("T372_QTD_CANC"), valorTotal <= 0 ? FbValue(1) : FbValue());
            ins.setParameter(QStringLiteral("T372_SER"), serie);
            ins.setParameter(QStringLiteral("T372_SUB"), subserie);
            ins.setParameter(QStringLiteral("T372_NUM_DOC_INI"), fIni.AsInteger());
            ins.setParameter(QStringLiteral("T372_NUM_DOC_FIN"), fFin.AsInteger());
            ins.setParameter(QStringLiteral("T372_DT_DOC"), dia);
            ins.setParameter(QStringLiteral("T372_COP"), cop);
            ins.setParameter(QStringLiteral("T372_NUM_LCTO"), fLanc.AsString());
            ins.setParameter(QStringLiteral("T372_VL_CONT"), valorTotal);
            ins.setParameter(QStringLiteral("T372_VL_BC_ICMS"), base);
            ins.setParameter(QStringLiteral("T372_VL_ICMS"), icms);
            ins.setParameter(QStringLiteral("T372_VL_ISNT_ICMS"), isenta);
            ins.setParameter(QStringLiteral("T372_VL_OUT_ICMS"), outras);
            ins.setParameter(QStringLiteral("T372_COD_INF_OBS"), codigoObservacao(fObs.AsInteger()));
            ins.execute(tr);
        }

        // Adds to the partial value of this CFOP and rate, or inserts it when there is none. Items
        // of 10.00 and 20.00 at 18 under one CFOP end as one partial value of 30.00, while a third
        // at 12 opens a new one. It captures sequencial and incremento by reference, so the
        // numbering carries on between calls for the same record.
        const auto parcial = [&](double pContabil, const FbValue &pAliquota, double pBase, double pICMS, double pIsenta,
                                 double pOutras) {
            somaParc.setParameter(QStringLiteral("VL_CONT_P"), pContabil);
            somaParc.setParameter(QStringLiteral("VL_BC_ICMS_P"), pBase);
            somaParc.setParameter(QStringLiteral("VL_ICMS_P"), pICMS);
            somaParc.setParameter(QStringLiteral("VL_ISNT_ICMS_P"), pIsenta);
            somaParc.setParameter(QStringLiteral("VL_OUT_ICMS_P"), pOutras);
            somaParc.setParameter(QStringLiteral("Movimento"), Movimento);
            somaParc.setParameter(QStringLiteral("Sequencial"), sequencial);
            // A CFOP that is not a number counts as 0. The insert below must use the same
            // conversion, or the next item would not find the partial value just written.
            somaParc.setParameter(QStringLiteral("CFOP"), inteiro(cfop).value_or(0));
            somaParc.setParameter(QStringLiteral("Aliquota"), pAliquota);
            somaParc.execute(tr);
            // The affected rows tell whether the key existed, which saves a separate query. The
            // increment is raised only past this point, so an addition uses up no number.
            if (somaParc.rowsAffected() > 0)
                return;
            insParc.setParameter(QStringLiteral("T000_MOVIMENTO"), Movimento);
            insParc.setParameter(QStringLiteral("T001_SEQUENCIAL"), sequencial);
            insParc.setParameter(QStringLiteral("T002_1_INCREMENTO"), ++incremento);
            insParc.setParameter(QStringLiteral("T373_VL_CONT_P"), pContabil);
            insParc.setParameter(QStringLiteral("T373_CFOP"), inteiro(cfop).value_or(0));
            insParc.setParameter(QStringLiteral("T373_VL_BC_ICMS_P"), pBase);
            insParc.setParameter(QStringLiteral("T373_ALIQ_ICMS"), pAliquota);
            insParc.setParameter(QStringLiteral("T373_VL_ICMS_P"), pICMS);
            insParc.setParameter(QStringLiteral("T373_VL_ISNT_ICMS_P"), pIsenta);
            insParc.setParameter(QStringLiteral("T373_VL_OUT_ICMS_P"), pOutras);
            insParc.execute(tr);
        };
        if (!itens.carregado())
            itens.carrega(cdsItemBilhete);
        const auto [ini, fim] = itens.doBilhete(fSeq.AsInteger());
        // A record without items becomes one partial value with its full amounts and a null rate.
        // The update compares rates with "is not distinct from", so a second such record with the
        // same CFOP is added to it.
        if (ini == fim) {
            // Also for a merged row: its amounts are in the document's, so they join its partial
            // values.
            parcial(valorTotal, FbValue(), base, icms, isenta, outras);
            continue;
        }
        // The row's exempt and other amounts shared by the items' values: each share cut to
        // cents, the remainder on the last item.
        double produtos = 0;
        // The sum is needed before the first share can be worked out, hence two passes over the
        // items.
        for (const ItemBilhete *it = ini; it != fim; ++it)
            produtos += it->produto;
        double restoIsenta = isenta, restoOutras = outras;
        for (const ItemBilhete *it = ini; it != fim; ++it) {
            double parteIsenta = restoIsenta, parteOutras = restoOutras;
            // Exempt 10.00 over three items of 30.00 each: the first two get 3.33, cut from 3.333,
            // and the last takes the remaining 3.34, so the parts add up to the record's amount. A
            // single item is also the last and takes everything.
            if (it != fim - 1) {
                // Guards the division when the items sum to zero; the earlier items then get
                // nothing and the last one receives the full amounts.
                const bool temParte = produtos != 0 && it->produto != 0;
                // Each share is worked out from the full amount, not from what is left, so the
                // cents cut from one item do not change the share of the next.
                parteIsenta = temParte ? cortaCentavos(isenta * (it->produto / produtos)) : 0.0;
                parteOutras = temParte ? cortaCentavos(outras * (it->produto / produtos)) : 0.0;
                restoIsenta -= parteIsenta;
                restoOutras -= parteOutras;
            }
            // Value, base, rate and ICMS come from the item itself; only the exempt and other
            // amounts are known per record and have to be shared out.
            parcial(it->produto, positivoOuNulo(it->aliquota), it->base, it->icms, parteIsenta, parteOutras);
        }
    }
    // Tested again after the loop, so a cancel that arrives during the last record also undoes the
    // step.
    if (CancelarMigracao) {
        tr.rollback();
        return;
    }
    // Runs inside tr, before the commit, so the -1 marks and the rows that carry them become final
    // together. It must stay after the loop, since the search by subseries depends on the marks.
    tr.execute(
        QStringLiteral("update T372_LANCNFVC set T372_SUB = null where T000_MOVIMENTO = :Movimento and T372_SUB < 0"),
        {{QStringLiteral("Movimento"), Movimento}});
    cdsBilhete.setFiltered(false);
    cdsBilhete.setFilter(QString());
    cdsBilhete.Close();
    tr.commit();
}

} // namespace tavir
