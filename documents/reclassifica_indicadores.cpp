/*
 * Rewrites the IND_AP and IND_ESP columns of one period's document items (T309) and incentive
 * entry items (T814). The benefit registry and the participants' CNPJs are loaded into hashes,
 * then both sets of items into vectors, and after that the items are updated one by one through a
 * prepared statement per table. Two global choices decide which columns the SET list holds, so the
 * statement's text and the parameters bound to it must follow the same pair of local copies. Reads
 * and updates share one transaction, and the period's flag is lowered after its commit.
 */
#include "documents/reclassifica_indicadores.h"

#include "database/datamodules/contexto_aplicacao.h"
#include "database/datamodules/dm.h"
#include "database/datamodules/trabalho_sql.h"
#include "import/importa_bloco_c.h"
#include "platform/dataset/field.h"
#include "platform/dataset/sql_data_set.h"
#include "platform/errors/errors.h"

#include <QHash>

#include <vector>

namespace tavir::documents {

namespace {

// What the registry gives for one item code. A NULL column is stored as 0, while -1 stands for a
// code outside the registry, so the two cases stay apart.
struct Registro
{
    int indAp = -1;
    int indBf = 0;
};

// One row to update with the inputs of its classification. T309 rows fill three keys and indConv;
// T814 rows fill four keys and leave indConv null. indEsp stays an FbValue so that a NULL can be
// written back as NULL.
struct Item
{
    FbValue chave[4];
    QString indOper, codPart, codItem, cfop, indConv;
    FbValue indEsp;
};

// A NULL field gives a null QString, which Qt compares and hashes like an empty one, so a NULL
// code and an empty code meet in the same hash entry.
QString texto(const TDataSet &ds, const char *pCampo)
{
    const TField &f = ds.FieldByName(QString::fromLatin1(pCampo));
    return f.IsNull() ? QString() : f.AsString();
}

} // namespace

bool ReclassificaIndicadores(TDM &pDM, QString &pErro, const TProgressoReclassificacao &pProgresso)
{
    TDadosMovimento &movimento = pDM.ContextoAplicacao()->DadosMovimento();
    // The choices are copied and cleared before the first possible return, so neither a skipped
    // run nor a failed one leaves them set for the next. From here on the code must use the local
    // copies.
    const bool indAp = ReclassificaIndAp;
    const bool indEsp = ReclassificaIndEsp;
    ReclassificaIndAp = false;
    ReclassificaIndEsp = false;
    // Returning here when both choices are off also guarantees that the SET list built further
    // down is never empty.
    if (movimento.ExecutaReclassificacao() != u'S' || (!indAp && !indEsp))
        return true;
    const int m = pDM.MovimentoAberto();
    const FbValue fm(m);
    try {
        trabalho::TTransacao transacao(pDM.sqlCon);
        trabalho::TComando cmd(pDM.sqlCon);

        // The registry, read once: each item code's first row in the registries' key order.
        QHash<QString, Registro> registro;
        cmd.linhas(QStringLiteral(
                       "select T829_.T829_COD_ITEM, T832_.T832_IND_AP, T831_.T831_IND_BF from T829_QAFITEMINCENTIVADO T829_ "
                       "join T832_QAFSUBAPURACAOBENEFICIO T832_ on T832_.T000_MOVIMENTO = T829_.T000_MOVIMENTO "
                       "and T832_.T001_SEQUENCIAL = T829_.T001_SEQUENCIAL and T832_.T002_1_INCREMENTO = T829_.T002_1_INCREMENTO "
                       "and T832_.T002_2_INCREMENTO = T829_.T002_2_INCREMENTO "
                       "join T831_QAFBENEFICIOFISCAL T831_ on T831_.T000_MOVIMENTO = T832_.T000_MOVIMENTO "
                       "and T831_.T001_SEQUENCIAL = T832_.T001_SEQUENCIAL and T831_.T002_1_INCREMENTO = T832_.T002_1_INCREMENTO "
                       "where T829_.T000_MOVIMENTO = :M "
                       "order by T831_.T001_SEQUENCIAL, T831_.T002_1_INCREMENTO, T832_.T002_2_INCREMENTO, T829_.T002_3_INCREMENTO"),
                   {{"M", fm}}, [&](const TDataSet &ds) {
                       const QString codigo = texto(ds, "T829_COD_ITEM");
                       // Later rows of a code are ignored, so the ORDER BY of the query decides
                       // which benefit wins when an item is in several.
                       if (registro.contains(codigo))
                           return;
                       const TField &ap = ds.FieldByName(QStringLiteral("T832_IND_AP"));
                       const TField &bf = ds.FieldByName(QStringLiteral("T831_IND_BF"));
                       registro.insert(codigo, Registro{ap.IsNull() ? 0 : ap.AsInteger(), bf.IsNull() ? 0 : bf.AsInteger()});
                   });
        // Participants' CNPJs by code; a Prumo participant's comes from the loaded-participant table.
        QHash<QString, QString> cnpjs;
        const auto participantes = [&](const QString &pSql) {
            // Codes are folded to upper case here and again at the lookup in classifica; changing
            // one side alone would lose the match. Item codes, by contrast, are compared as they
            // are written.
            cmd.linhas(pSql, {{"M", fm}}, [&](const TDataSet &ds) {
                const QString codigo = texto(ds, "COD").toUpper();
                if (!cnpjs.contains(codigo))
                    cnpjs.insert(codigo, texto(ds, "CNPJ"));
            });
        };
        // T110 is read first and the first CNPJ of a code stands, even an empty one, so the second
        // table adds just the codes that T110 lacks.
        participantes(QStringLiteral("select T110_COD_PART as COD, T110_CNPJ as CNPJ from T110_PARTICIPANTE where T000_MOVIMENTO = :M"));
        if (!trabalho::nomeConferido(cmd, QStringLiteral("TA02_PARTICIPANTE_PRUMO")).isEmpty())
            participantes(QStringLiteral(
                "select TA02_COD_PART as COD, TA02_CNPJ as CNPJ from TA02_PARTICIPANTE_PRUMO where T000_MOVIMENTO = :M"));

        const QString cnpjMF = movimento.CNPJ_MF;
        // IND_AP and IND_ESP of one item; a benefit kind without a rule keeps the item's own IND_ESP.
        const auto classifica = [&](const Item &pItem, int &pIndAp, FbValue &pIndEsp, bool &pRegistrado) {
            // An item outside the registry gets IND_AP -1 and is classified as benefit kind 0. The
            // caller decides what to store for the -1.
            const auto r = registro.constFind(pItem.codItem);
            pRegistrado = r != registro.constEnd();
            pIndAp = pRegistrado ? r->indAp : -1;
            const int bf = pRegistrado ? r->indBf : 0;
            const int atual = pItem.indEsp.isNull() ? 0 : pItem.indEsp.toInt();
            // A participant code found in neither table passes an empty CNPJ, and a NULL IND_ESP
            // goes in as 0.
            const int esp = TImportaBlocoC::IndicadorEspecial(bf, cnpjs.value(pItem.codPart.toUpper()), cnpjMF, pItem.cfop,
                                                              pItem.indOper, atual);
            // Kinds 0, 1, 3 and 4 store the computed value. Kind 2 and those outside 0 to 4 write
            // the item's own value back: with kind 5 and a NULL indicator the column stays NULL,
            // not the 0 used in the call.
            pIndEsp = (bf == 2 || (bf > 4 || bf < 0)) ? pItem.indEsp : FbValue(esp);
        };

        // Both lists are complete before the first UPDATE, so no row is changed while a query is
        // still walking the same table.
        std::vector<Item> documentos, lancamentos;
        cmd.linhas(QStringLiteral("select d.T301_IND_OPER, i.T309_COD_ITEM, i.T000_MOVIMENTO, i.T001_SEQUENCIAL, i.T002_1_INCREMENTO, "
                                  "i.T309_CFOP, d.T301_COD_PART, i.T309_IND_CONV, i.T309_IND_ESP from T309_DOCNFITEM i "
                                  "join T301_DOCNF d on d.T000_MOVIMENTO = i.T000_MOVIMENTO and d.T001_SEQUENCIAL = i.T001_SEQUENCIAL "
                                  "where i.T000_MOVIMENTO = :M order by d.T001_SEQUENCIAL, i.T002_1_INCREMENTO"),
                   {{"M", fm}}, [&](const TDataSet &ds) {
                       Item it;
                       it.chave[0] = ds.FieldByName(QStringLiteral("T000_MOVIMENTO")).Value();
                       it.chave[1] = ds.FieldByName(QStringLiteral("T001_SEQUENCIAL")).Value();
                       it.chave[2] = ds.FieldByName(QStringLiteral("T002_1_INCREMENTO")).Value();
                       it.indOper = texto(ds, "T301_IND_OPER");
                       it.codPart = texto(ds, "T301_COD_PART");
                       it.codItem = texto(ds, "T309_COD_ITEM");
                       it.cfop = texto(ds, "T309_CFOP");
                       it.indConv = texto(ds, "T309_IND_CONV");
                       it.indEsp = ds.FieldByName(QStringLiteral("T309_IND_ESP")).Value();
                       documentos.push_back(std::move(it));
                   });
        cmd.linhas(QStringLiteral("select e.T812_IND_OPER, e.T812_COD_PART, i.T814_COD_ITEM, i.T814_CFOP, i.T814_IND_ESP, "
                                  "i.T000_MOVIMENTO, i.T001_SEQUENCIAL, i.T002_1_INCREMENTO, i.T002_2_INCREMENTO "
                                  "from T814_QAFLANCITEM i join T812_QAFLANC e on e.T000_MOVIMENTO = i.T000_MOVIMENTO "
                                  "and e.T001_SEQUENCIAL = i.T001_SEQUENCIAL and e.T002_1_INCREMENTO = i.T002_1_INCREMENTO "
                                  "where i.T000_MOVIMENTO = :M order by e.T001_SEQUENCIAL, i.T002_1_INCREMENTO, i.T002_2_INCREMENTO"),
                   {{"M", fm}}, [&](const TDataSet &ds) {
                       Item it;
                       it.chave[0] = ds.FieldByName(QStringLiteral("T000_MOVIMENTO")).Value();
                       it.chave[1] = ds.FieldByName(QStringLiteral("T001_SEQUENCIAL")).Value();
                       it.chave[2] = ds.FieldByName(QStringLiteral("T002_1_INCREMENTO")).Value();
                       it.chave[3] = ds.FieldByName(QStringLiteral("T002_2_INCREMENTO")).Value();
                       it.indOper = texto(ds, "T812_IND_OPER");
                       it.codPart = texto(ds, "T812_COD_PART");
                       it.codItem = texto(ds, "T814_COD_ITEM");
                       it.cfop = texto(ds, "T814_CFOP");
                       it.indEsp = ds.FieldByName(QStringLiteral("T814_IND_ESP")).Value();
                       lancamentos.push_back(std::move(it));
                   });

        const int maximo = static_cast<int>(2 * documentos.size() + lancamentos.size());
        int posicao = 0;
        const auto avanca = [&] {
            if (pProgresso)
                pProgresso(++posicao, maximo);
        };
        // One prepared statement per kind of item, run once per item.
        const auto comando = [&](const char *pTabela, const char *pPrefixo, bool pQuatroChaves) {
            // The columns are chosen by the same indAp and indEsp that executa tests when binding.
            // With both on the list reads "T309_IND_AP = :IND_AP, T309_IND_ESP = :IND_ESP".
            QStringList sets;
            if (indAp)
                sets << QStringLiteral("%1_IND_AP = :IND_AP").arg(QString::fromLatin1(pPrefixo));
            if (indEsp)
                sets << QStringLiteral("%1_IND_ESP = :IND_ESP").arg(QString::fromLatin1(pPrefixo));
            QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE T000_MOVIMENTO = :K0 AND T001_SEQUENCIAL = :K1 AND "
                                         "T002_1_INCREMENTO = :K2")
                              .arg(QString::fromLatin1(pTabela), sets.join(QStringLiteral(", ")));
            // T814 rows are identified by one more increment than T309 rows; without it the update
            // would hit every item of the same entry.
            if (pQuatroChaves)
                sql += QStringLiteral(" AND T002_2_INCREMENTO = :K3");
            auto ds = std::make_unique<TSQLDataSet>();
            ds->setSQLConnection(&pDM.sqlCon);
            ds->setCommandText(sql);
            return ds;
        };
        // pChaves must agree with the statement: 3 for one built without :K3, 4 for one built with
        // it. An indicator is bound only when its column is in the SET list, because otherwise the
        // statement has no such parameter.
        const auto executa = [&](TSQLDataSet &pDs, const Item &pItem, int pChaves, const FbValue &pIndAp, const FbValue &pIndEsp) {
            if (indAp)
                pDs.ParamByName(QStringLiteral("IND_AP")).setValue(pIndAp);
            if (indEsp)
                pDs.ParamByName(QStringLiteral("IND_ESP")).setValue(pIndEsp);
            for (int k = 0; k < pChaves; ++k)
                pDs.ParamByName(QStringLiteral("K%1").arg(k)).setValue(pItem.chave[k]);
            pDs.ExecSQL();
        };

        if (!documentos.empty()) {
            auto ds = comando("T309_DOCNFITEM", "T309", false);
            for (const Item &it : documentos) {
                int ap = 0;
                FbValue esp;
                bool registrado = false;
                classifica(it, ap, esp, registrado);
                // An item adjusted by hand keeps its special indicator.
                executa(*ds, it, 3, FbValue(ap), it.indConv == u"A" ? it.indEsp : esp);
                avanca();
            }
            // The document's mark depends on T309_IND_AP alone, so it is recomputed only when that
            // column was rewritten, and after the loop so that it sees the new values. Items with
            // -1, 0 or 1 leave the document at 'N'; one item with 2 is enough for 'S'.
            if (indAp) {
                cmd.executa(QStringLiteral("UPDATE T301_DOCNF d SET d.T301_TEM_INCENTIVO = CASE WHEN EXISTS (SELECT 1 FROM "
                                           "T309_DOCNFITEM i WHERE i.T000_MOVIMENTO = d.T000_MOVIMENTO AND i.T001_SEQUENCIAL = "
                                           "d.T001_SEQUENCIAL AND i.T309_IND_AP > 1) THEN 'S' ELSE 'N' END "
                                           "WHERE d.T000_MOVIMENTO = :M"),
                            {{"M", fm}});
            }
            posicao += static_cast<int>(documentos.size());
            avanca();
        }
        if (!lancamentos.empty()) {
            auto ds = comando("T814_QAFLANCITEM", "T814", true);
            for (const Item &it : lancamentos) {
                // classifica may return -1 here too. Document items store it as it is, whereas
                // these entry items store 1 in its place; a registered 0 is kept as 0.
                int ap = 0;
                FbValue esp;
                bool registrado = false;
                classifica(it, ap, esp, registrado);
                // An incentive item outside the registry belongs to the non-incentivised sub-apuração.
                executa(*ds, it, 4, FbValue(ap >= 0 ? ap : 1), esp);
                avanca();
            }
        }
        // Leaving the block before this point, by an exception, drops the updates of both tables
        // and the document marks together.
        transacao.confirma();
    } catch (const TavirError &e) {
        // The transaction object is already destroyed when the handler runs, so the updates are
        // undone by the time the caller gets the text.
        pErro = e.message();
        return false;
    }
    // Lowered after the commit, so a failed run keeps 'S' and can be repeated once the caller sets
    // the choices again.
    movimento.setExecutaReclassificacao(QChar(u'N'));
    // A closing report of 1 out of 1 reaches the listener even when the period had no items at
    // all.
    if (pProgresso)
        pProgresso(1, 1);
    return true;
}

} // namespace tavir::documents
