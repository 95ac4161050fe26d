// The datasets of the layout's tables in the main data module and in the maintenance and query
// modules, and the record checksums of a period, over real database files.

#include "database/datamodules/datasets_leiaute.h"
#include "database/datamodules/dm_consulta.h"
#include "database/datamodules/dm_manutencao.h"
#include "database/datamodules/tests/inicio_teste.h"
#include "database/datamodules/uv_datasets.h"
#include "platform/dataset/client_data_set.h"
#include "platform/dataset/sql_connection.h"

using namespace tavir;
using namespace tavir::test;

namespace {

class DataSetsLeiaute : public Inicio
{
protected:
    void SetUp() override
    {
        Inicio::SetUp();
        ASSERT_TRUE(inicia());
        dm->ContextoAplicacao()->DadosMovimento().Movimento = 12;
    }

    void executa(const QStringList &comandos)
    {
        FbConnectParams p;
        p.database = banco();
        p.userName = QStringLiteral("SYSDBA");
        FbAttachment a;
        a.attach(p);
        for (const QString &c : comandos)
            a.executeImmediate(c);
    }

    TClientDataSet &cds(const char *nome)
    {
        TClientDataSet *ds = dm->FindClientDataSet(QLatin1String(nome));
        EXPECT_NE(ds, nullptr) << nome;
        return *ds;
    }

    int contagem(const char *tabela) { return coluna(QStringLiteral("select count(*) from %1").arg(QLatin1String(tabela))).front().toInt(); }

    static int inteiro(const TDataSet &ds, const char *campo) { return ds.FieldByName(QLatin1String(campo)).AsInteger(); }

    // A document with one invoice (T302) holding two instalments (T303) and one item (T309).
    void documentoComFilhos(TClientDataSet &doc, TClientDataSet &fatura, TClientDataSet &parcela, TClientDataSet &item,
                            int numParc2)
    {
        doc.Append();
        doc.FieldByName(QStringLiteral("T301_IND_OPER")).setAsString(QStringLiteral("0"));
        fatura.Append();
        fatura.FieldByName(QStringLiteral("T302_NUM_TIT")).setAsString(QStringLiteral("T1"));
        fatura.Post();
        for (const int n : {1, numParc2}) {
            parcela.Append();
            parcela.FieldByName(QStringLiteral("T303_NUM_PARC")).setAsString(QString::number(n));
            parcela.Post();
        }
        item.Append();
        item.FieldByName(QStringLiteral("T309_NUM_ITEM")).setAsString(QStringLiteral("1"));
        item.Post();
    }
};

} // namespace

TEST_F(DataSetsLeiaute, NewRowsTakeThePeriodCounterAndChildrenTheirParentsKeys)
{
    TClientDataSet &doc = cds("cdsDOCNF");
    TClientDataSet &fatura = cds("cdsDOCNFFATURA");
    TClientDataSet &parcela = cds("cdsDOCNFFATURAPARCELA");
    doc.Open();
    // A key draw stands on its own: the caller's transaction stays open and its rollback keeps it.
    dm->sqlCon.StartTransaction();
    doc.Append();
    EXPECT_TRUE(dm->sqlCon.InTransaction());
    dm->sqlCon.Rollback();
    EXPECT_EQ(inteiro(doc, "T000_MOVIMENTO"), 12);
    EXPECT_EQ(inteiro(doc, "T001_SEQUENCIAL"), 1);
    EXPECT_EQ(coluna(QStringLiteral("select Valor from ControleAutoIncremento where Tabela = '0000012T301_DOCNF' "
                                    "and Campo = 'T001_SEQUENCIAL'")),
              QStringList{QStringLiteral("1")});
    fatura.Append();
    EXPECT_EQ(inteiro(fatura, "T000_MOVIMENTO"), 12);
    EXPECT_EQ(inteiro(fatura, "T001_SEQUENCIAL"), 1);
    EXPECT_EQ(inteiro(fatura, "T002_1_INCREMENTO"), 1);
    fatura.Post();
    parcela.Append();
    parcela.Post();
    parcela.Append();
    EXPECT_EQ(inteiro(parcela, "T001_SEQUENCIAL"), 1);
    EXPECT_EQ(inteiro(parcela, "T002_1_INCREMENTO"), 1);
    EXPECT_EQ(inteiro(parcela, "T002_2_INCREMENTO"), 2);
    parcela.Cancel();
    EXPECT_EQ(coluna(QStringLiteral("select Valor from ControleAutoIncremento where Tabela = '0000012T303_DOCNFFATURAPARCELA' "
                                    "and Campo = 'T002_2_INCREMENTO'")),
              QStringList{QStringLiteral("2")});
    doc.Post();
    EXPECT_EQ(contagem("T301_DOCNF"), 1);
    EXPECT_EQ(contagem("T302_DOCNFFATURA"), 1);
    EXPECT_EQ(contagem("T303_DOCNFFATURAPARCELA"), 1);

    // The next document of the period goes on from the counter.
    doc.Append();
    EXPECT_EQ(inteiro(doc, "T001_SEQUENCIAL"), 2);
    doc.Cancel();
}

TEST_F(DataSetsLeiaute, ARefusedRowInTheTreeWritesNothingAndLeavesTheDocumentInEdit)
{
    TClientDataSet &doc = cds("cdsDOCNF");
    TClientDataSet &fatura = cds("cdsDOCNFFATURA");
    TClientDataSet &parcela = cds("cdsDOCNFFATURAPARCELA");
    TClientDataSet &item = cds("cdsDOCNFITEM");
    doc.Open();
    // Two instalments of one invoice under the same number break the table's alternate key.
    documentoComFilhos(doc, fatura, parcela, item, 1);
    for (const bool juntoDoChamador : {false, true}) {
        if (juntoDoChamador)
            dm->sqlCon.StartTransaction();
        try {
            doc.Post();
            ADD_FAILURE() << "saved";
        } catch (const EDatabaseError &e) {
            EXPECT_TRUE(e.message().contains(QLatin1String("unique index"))) << e.message().toStdString();
        }
        EXPECT_EQ(doc.State(), TDataSetState::dsEdit);
        EXPECT_EQ(fatura.ChangeCount(), 1);
        EXPECT_EQ(parcela.ChangeCount(), 2);
        EXPECT_EQ(item.ChangeCount(), 1);
        if (juntoDoChamador) {
            // The caller's transaction goes on, without this save's writes.
            EXPECT_TRUE(dm->sqlCon.InTransaction());
            dm->sqlCon.Commit();
        }
        for (const char *t : {"T301_DOCNF", "T302_DOCNFFATURA", "T303_DOCNFFATURAPARCELA", "T309_DOCNFITEM"})
            EXPECT_EQ(contagem(t), 0) << t;
    }
    // Corrected, the same tree saves whole.
    parcela.Last();
    parcela.Edit();
    parcela.FieldByName(QStringLiteral("T303_NUM_PARC")).setAsString(QStringLiteral("2"));
    parcela.Post();
    doc.Post();
    EXPECT_EQ(contagem("T301_DOCNF"), 1);
    EXPECT_EQ(contagem("T303_DOCNFFATURAPARCELA"), 2);
    EXPECT_EQ(contagem("T309_DOCNFITEM"), 1);
    EXPECT_EQ(parcela.ChangeCount(), 0);
}

TEST_F(DataSetsLeiaute, ASecondRowOfAOneRowTableIsRefusedWithTheLimitMessage)
{
    TClientDataSet &ident = cds("cdsIDENTIFICACAO");
    ident.Open();
    ident.Append();
    ident.Post();
    ASSERT_EQ(contagem("T101_IDENTIFICACAO"), 1);
    mensagens.clear();
    EXPECT_THROW(ident.Append(), EAbort);
    EXPECT_EQ(ident.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(ident.RecordCount(), 1);
    EXPECT_EQ(textos(TTipoMensagem::Informacao), QStringList{leiaute::kTextoLimite});
    // A table of many rows takes a second one.
    TClientDataSet &participante = cds("cdsPARTICIPANTE");
    participante.Open();
    participante.Append();
    participante.Post();
    EXPECT_NO_THROW(participante.Append());
    participante.Cancel();
}

TEST_F(DataSetsLeiaute, TheChecksumsOfAPeriodAreVerified)
{
    dm->cdsContribuinte.Append();
    dm->cdsContribuinte.FieldByName(QStringLiteral("NOME_EMPR")).setAsString(QStringLiteral("Atacado Sol"));
    dm->cdsContribuinte.FieldByName(QStringLiteral("UF")).setAsString(QStringLiteral("DF"));
    dm->cdsContribuinte.Post();
    const int contribuinte = inteiro(dm->cdsContribuinte, "CONTRIBUINTE");
    dm->cdsMovimento.Append();
    const int m = inteiro(dm->cdsMovimento, "MOVIMENTO");
    EXPECT_EQ(dm->cdsMovimento.FieldByName(QStringLiteral("STATUS")).AsString(), QStringLiteral("N"));
    EXPECT_EQ(inteiro(dm->cdsMovimento, "CODIGO_CONVENIO"), 2);
    dm->cdsMovimento.FieldByName(QStringLiteral("CONTRIBUINTE")).setAsInteger(contribuinte);
    dm->cdsMovimento.FieldByName(QStringLiteral("DATA_INICIAL")).setValue(FbValue(QDate(2015, 3, 1)));
    dm->cdsMovimento.FieldByName(QStringLiteral("DATA_FINAL")).setValue(FbValue(QDate(2015, 3, 31)));
    dm->cdsMovimento.Post();
    dm->ContextoAplicacao()->DadosMovimento().Movimento = m;
    dm->cdsGerM.Close();
    dm->cdsGerM.ParamByName(QStringLiteral("movimento")).setAsInteger(m);
    dm->cdsGerM.ParamByName(QStringLiteral("UF")).setAsString(QStringLiteral("DF"));
    dm->cdsGerM.Open();
    dm->cdsGerM.Append();
    EXPECT_EQ(inteiro(dm->cdsGerM, "MOVIMENTO"), m);
    dm->cdsGerM.Post();
    const QString periodo = QString::number(m);

    EXPECT_TRUE(dm->VerificaCheckReg(true));
    // The joined inventory columns are outside the checksum.
    executa({QStringLiteral("insert into T551_INVENTARIO (T000_MOVIMENTO, T001_SEQUENCIAL, T551_NUM_LCTO) values (%1, 1, 'X9')")
                 .arg(periodo)});
    EXPECT_TRUE(dm->VerificaCheckReg(true));
    // A generation changed behind the program's back is found only when generations are examined.
    executa({QStringLiteral("update GERACAO set UF = 'DF', MOVIMENTO = %1, CHECKREG = 'ZZZZZZZZ'").arg(periodo)});
    EXPECT_FALSE(dm->VerificaCheckReg(true));
    EXPECT_TRUE(dm->VerificaCheckReg(false));
    // Any covered column of the period changed behind the program's back fails it.
    executa({QStringLiteral("update MOVIMENTO set PERIODO_FISCAL = '032015' where MOVIMENTO = %1").arg(periodo)});
    EXPECT_FALSE(dm->VerificaCheckReg(false));
}

TEST_F(DataSetsLeiaute, TheQueryAndMaintenanceChildrenFollowEveryParentRow)
{
    TClientDataSet &doc = cds("cdsDOCNF");
    TClientDataSet &fatura = cds("cdsDOCNFFATURA");
    TClientDataSet &parcela = cds("cdsDOCNFFATURAPARCELA");
    TClientDataSet &item = cds("cdsDOCNFITEM");
    doc.Open();
    for (int d = 0; d < 3; ++d) {
        doc.Append();
        doc.FieldByName(QStringLiteral("T301_NUM_DOC")).setAsString(QString::number(d + 1));
        for (int f = 0; f <= d; ++f) {
            fatura.Append();
            fatura.FieldByName(QStringLiteral("T302_NUM_TIT")).setAsString(QStringLiteral("T%1").arg(f));
            fatura.Post();
            for (int p = 0; p < f + 1; ++p) {
                parcela.Append();
                parcela.FieldByName(QStringLiteral("T303_NUM_PARC")).setAsString(QString::number(p));
                parcela.Post();
            }
        }
        doc.Post();
    }
    ASSERT_EQ(contagem("T303_DOCNFFATURAPARCELA"), 1 + 3 + 6);
    (void)item;

    const auto linhas = [](TDataSet &ds, const char *campo) {
        QStringList out;
        for (ds.First(); !ds.Eof(); ds.Next())
            out.append(ds.FieldByName(QLatin1String(campo)).AsString());
        return out;
    };
    const auto direto = [&](const QString &sql) { return coluna(sql); };

    TDMConsulta consulta(*dm);
    TSQLDataSet *qDoc = consulta.FindDataSet(QStringLiteral("cdsDOCNF"));
    TSQLDataSet *qFatura = consulta.FindDataSet(QStringLiteral("cdsDOCNFFATURA"));
    TSQLDataSet *qParcela = consulta.FindDataSet(QStringLiteral("cdsDOCNFFATURAPARCELA"));
    ASSERT_TRUE(qDoc && qFatura && qParcela);
    qDoc->Open();
    int documentos = 0;
    for (qDoc->First(); !qDoc->Eof(); qDoc->Next()) {
        ++documentos;
        const QString seq = qDoc->FieldByName(QStringLiteral("T001_SEQUENCIAL")).AsString();
        const QStringList faturas = direto(QStringLiteral("select T002_1_INCREMENTO from T302_DOCNFFATURA where T000_MOVIMENTO = 12 "
                                                          "and T001_SEQUENCIAL = %1 order by T302_IND_TIT, T302_NUM_TIT")
                                               .arg(seq));
        EXPECT_EQ(linhas(*qFatura, "T002_1_INCREMENTO"), faturas) << seq.toStdString();
        for (qFatura->First(); !qFatura->Eof(); qFatura->Next()) {
            const QString inc = qFatura->FieldByName(QStringLiteral("T002_1_INCREMENTO")).AsString();
            const QStringList parcelas = direto(QStringLiteral("select T002_2_INCREMENTO from T303_DOCNFFATURAPARCELA where "
                                                               "T000_MOVIMENTO = 12 and T001_SEQUENCIAL = %1 and T002_1_INCREMENTO = %2 "
                                                               "order by T303_NUM_PARC")
                                                    .arg(seq, inc));
            QStringList vistas;
            for (qParcela->First(); !qParcela->Eof(); qParcela->Next())
                vistas.append(qParcela->FieldByName(QStringLiteral("T002_2_INCREMENTO")).AsString());
            EXPECT_EQ(vistas, parcelas);
            EXPECT_FALSE(parcelas.isEmpty());
        }
    }
    EXPECT_EQ(documentos, 3);

    // The maintenance module holds one document; its grandchildren narrow to the current child.
    TDMManutencao manutencao(*dm);
    TClientDataSet *mDoc = manutencao.FindClientDataSet(QStringLiteral("cdsDOCNF"));
    TClientDataSet *mFatura = manutencao.FindClientDataSet(QStringLiteral("cdsDOCNFFATURA"));
    TClientDataSet *mParcela = manutencao.FindClientDataSet(QStringLiteral("cdsDOCNFFATURAPARCELA"));
    ASSERT_TRUE(mDoc && mFatura && mParcela);
    mDoc->Open();
    EXPECT_EQ(mDoc->RecordCount(), 0); // no sequence given: the empty document
    mDoc->Close();
    mDoc->ParamByName(QStringLiteral("T001_SEQUENCIAL")).setAsInteger(3);
    mDoc->Open();
    EXPECT_EQ(mDoc->RecordCount(), 1);
    EXPECT_EQ(mFatura->RecordCount(), 3);
    for (mFatura->First(); !mFatura->Eof(); mFatura->Next()) {
        const QString inc = mFatura->FieldByName(QStringLiteral("T002_1_INCREMENTO")).AsString();
        QStringList vistas;
        for (mParcela->First(); !mParcela->Eof(); mParcela->Next())
            vistas.append(mParcela->FieldByName(QStringLiteral("T002_2_INCREMENTO")).AsString());
        EXPECT_EQ(vistas, direto(QStringLiteral("select T002_2_INCREMENTO from T303_DOCNFFATURAPARCELA where T000_MOVIMENTO = 12 "
                                                "and T001_SEQUENCIAL = 3 and T002_1_INCREMENTO = %1 order by T303_NUM_PARC")
                                     .arg(inc)));
    }
    // A new child row of the maintenance document draws its own increment and its parent's keys.
    mFatura->Append();
    EXPECT_EQ(inteiro(*mFatura, "T001_SEQUENCIAL"), 3);
    EXPECT_EQ(inteiro(*mFatura, "T002_1_INCREMENTO"), 7);
    mFatura->Cancel();
}

TEST_F(DataSetsLeiaute, SharedDatasetsKeyTheirNewRowsFromTheirCounters)
{
    // A generation while no period is open gets only its code.
    dm->ContextoAplicacao()->DadosMovimento().Movimento = -1;
    dm->cdsGerM.Append();
    EXPECT_GT(inteiro(dm->cdsGerM, "CODIGO_GERACAO"), 0);
    EXPECT_TRUE(dm->cdsGerM.FieldByName(QStringLiteral("MOVIMENTO")).IsNull());
    dm->cdsGerM.Cancel();

    // GNRE batches and guides of period 7 count per period; the guide belongs to the current batch.
    dm->ContextoAplicacao()->DadosMovimento().Movimento = 7;
    dm->Lote.sqlds.ParamByName(QStringLiteral("movimento")).setAsInteger(7);
    dm->Guia.sqlds.ParamByName(QStringLiteral("movimento")).setAsInteger(7);
    dm->cdsLote.Open();
    dm->cdsGuia.Open();
    dm->cdsLote.Append();
    EXPECT_EQ(inteiro(dm->cdsLote, "MOVIMENTO"), 7);
    EXPECT_EQ(inteiro(dm->cdsLote, "CODIGO_LOTE"), 1);
    EXPECT_EQ(dm->cdsLote.FieldByName(QStringLiteral("CHECKREG")).AsString(), TDM::calcCheck(dm->cdsLote));
    dm->cdsLote.Post();
    dm->cdsGuia.Append();
    EXPECT_EQ(inteiro(dm->cdsGuia, "CODIGO_LOTE"), 1);
    EXPECT_EQ(inteiro(dm->cdsGuia, "CODIGO_GUIA"), 1);
    dm->cdsGuia.Cancel();
    EXPECT_EQ(coluna(QStringLiteral("select Tabela from ControleAutoIncremento where Tabela starting with '0000007' order by 1")),
              (QStringList{QStringLiteral("0000007GUIA"), QStringLiteral("0000007LOTE")}));
    // A batch is written by the code that handles it, not by its post.
    EXPECT_EQ(contagem("LOTE"), 0);
}

TEST_F(DataSetsLeiaute, TheRegistryNamesTheModulesRecordDatasets)
{
    ASSERT_EQ(TuvDataSets::nomes().size(), 212u);
    TDMConsulta consulta(*dm);
    TDMManutencao manutencao(*dm);
    const TuvDataSets doDM = TuvDataSets::create(*dm);
    const TuvDataSets daConsulta = TuvDataSets::create(consulta);
    const TuvDataSets daManutencao = TuvDataSets::create(manutencao);
    EXPECT_EQ(doDM.DataSet(QStringLiteral("DocNF")), dm->FindClientDataSet(QStringLiteral("cdsDOCNF")));
    EXPECT_EQ(daConsulta.DataSet(QStringLiteral("DocNFItem")), consulta.FindDataSet(QStringLiteral("cdsDOCNFITEM")));
    EXPECT_EQ(daManutencao.DataSet(QStringLiteral("DocNFFaturaParcela")),
              manutencao.FindClientDataSet(QStringLiteral("cdsDOCNFFATURAPARCELA")));
    // The test layout has a table for every record dataset of the registry; a name outside the
    // registry is an empty reference.
    for (const QString &n : TuvDataSets::nomes())
        EXPECT_NE(doDM.DataSet(n.mid(3)), nullptr) << n.toStdString();
    EXPECT_EQ(doDM.DataSet(QStringLiteral("QVX")), nullptr);
}

// Two periods whose rows have the same keys but the period's (an invoice of document 1, increment
// 1, in periods 12 and 13), period 12 open. In the main and the maintenance modules alike, a child
// opened with another period's parameters holds the open period's rows only; its change and its
// delete reach the open period's row and never its twin; a row of another period is refused; and
// the period's change closes every module's datasets.
TEST_F(DataSetsLeiaute, OsDataSetsDoPeriodoNuncaMostramNemGravamLinhasDeOutro)
{
    TDMManutencao manutencao(*dm);
    struct Caso
    {
        const char *modulo;
        TClientDataSet *fatura;
    };
    const Caso casos[] = {{"principal", &cds("cdsDOCNFFATURA")}, {"manutencao", manutencao.FindClientDataSet(QStringLiteral("cdsDOCNFFATURA"))}};
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.modulo);
        ASSERT_NE(c.fatura, nullptr);
        executa({QStringLiteral("delete from T302_DOCNFFATURA"), QStringLiteral("delete from T301_DOCNF")});
        QStringList sql;
        for (int m : {12, 13})
            sql << QStringLiteral("insert into T301_DOCNF (T000_MOVIMENTO, T001_SEQUENCIAL, T301_IND_OPER) values (%1, 1, '0')").arg(m)
                << QStringLiteral("insert into T302_DOCNFFATURA (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T302_NUM_TIT) "
                                  "values (%1, 1, 1, 'A%1')")
                       .arg(m);
        executa(sql);
        const auto titulos = [&] { return coluna(QStringLiteral("select T000_MOVIMENTO || ':' || T302_NUM_TIT from T302_DOCNFFATURA order by 1")); };
        TClientDataSet &f = *c.fatura;
        f.Close();
        f.Params().Items(0).setValue(FbValue(13));
        f.Params().Items(1).setValue(FbValue(1));
        f.Open();
        ASSERT_EQ(f.RecordCount(), 1);
        EXPECT_EQ(inteiro(f, "T000_MOVIMENTO"), 12);
        f.setFiltered(false);
        EXPECT_EQ(f.RecordCount(), 1);
        // Changed and written: the open period's row only.
        f.Edit();
        f.FieldByName(QStringLiteral("T302_NUM_TIT")).setAsString(QStringLiteral("B12"));
        f.Post();
        f.ApplyUpdates(0);
        EXPECT_EQ(titulos(), (QStringList{QStringLiteral("12:B12"), QStringLiteral("13:A13")}));
        // A row of another period is not taken.
        f.Append();
        f.FieldByName(QStringLiteral("T000_MOVIMENTO")).setAsInteger(13);
        f.FieldByName(QStringLiteral("T302_NUM_TIT")).setAsString(QStringLiteral("C13"));
        try {
            f.Post();
            ADD_FAILURE() << "a row of period 13 was taken while period 12 is open";
        } catch (const EDatabaseError &e) {
            EXPECT_EQ(e.message(), leiaute::kTextoOutroPeriodo);
        }
        f.Cancel();
        // Deleted and written: the twin stays.
        f.First();
        f.Delete();
        f.ApplyUpdates(0);
        EXPECT_EQ(titulos(), QStringList{QStringLiteral("13:A13")});
        // The open period changes: nothing stays open for the one before.
        f.Close();
        f.Open();
        ASSERT_TRUE(f.Active());
        dm->fechaDataSetsDoPeriodo();
        EXPECT_FALSE(f.Active());
    }
}

TEST(UtilitariosDataSets, DayDifferencesAndDecimalSeparators)
{
    EXPECT_EQ(DiferencaDias(QDate(2024, 3, 1), QDate(2024, 2, 28)), 2);
    EXPECT_EQ(DiferencaDias(QDate(2023, 3, 1), QDate(2023, 2, 28)), 1);
    EXPECT_EQ(DiferencaDias(QDate(2025, 1, 1), QDate(2024, 12, 31)), 1);
    EXPECT_EQ(NormalizaSeparadorDecimal(QStringLiteral("1.234,56")), QStringLiteral("1234.56"));
    EXPECT_EQ(NormalizaSeparadorDecimal(QStringLiteral(" 12,5 ")), QStringLiteral("12.5"));
    EXPECT_TRUE(obtemDiretorioExecutavel().endsWith(QLatin1Char('/')));
}

TEST_F(DataSetsLeiaute, ATaxpayerIsSavedWithItsProfilesAndAccountantsInOneTransaction)
{
    dm->cdsContribuinte.Append();
    dm->cdsContribuinte.FieldByName(QStringLiteral("NOME_EMPR")).setAsString(QStringLiteral("Atacado Sol"));
    dm->cdsContribuinte.FieldByName(QStringLiteral("UF")).setAsString(QStringLiteral("DF"));
    const int contribuinte = inteiro(dm->cdsContribuinte, "CONTRIBUINTE");
    dm->cdsPerfil.Close();
    dm->cdsPerfil.ParamByName(QStringLiteral("CONTRIBUINTE")).setAsInteger(contribuinte);
    dm->cdsPerfil.Open();
    dm->cdsPerfil.Append();
    EXPECT_EQ(inteiro(dm->cdsPerfil, "CONTRIBUINTE"), contribuinte);
    EXPECT_GT(inteiro(dm->cdsPerfil, "CODIGO_PERFIL"), 0);
    dm->cdsPerfil.FieldByName(QStringLiteral("DATA_INICIAL")).setValue(FbValue(QDate(2015, 3, 1)));
    dm->cdsPerfil.FieldByName(QStringLiteral("DATA_FINAL")).setValue(FbValue(QDate(2015, 3, 31)));
    dm->cdsPerfil.Post();
    // The profile waits for its taxpayer.
    EXPECT_EQ(contagem("PERFIL"), 0);
    dm->cdsContribuinte.Post();
    EXPECT_EQ(contagem("CONTRIBUINTE"), 1);
    EXPECT_EQ(contagem("PERFIL"), 1);
    EXPECT_EQ(dm->cdsPerfil.ChangeCount(), 0);
}

// A CFOP typed into an integer CFOP field is taken only when it is a number of at most four
// positions that the CFOP lookup list holds; each refusal says why and leaves the field as it was.
TEST_F(DataSetsLeiaute, ATypedCfopIsCheckedAgainstTheLookupList)
{
    TClientDataSet lista(QStringLiteral("mdtCFOP"));
    lista.FieldDefs().Add(QStringLiteral("CFOP"), TFieldType::ftInteger);
    lista.CreateDataSet();
    for (const int c : {1102, 5102}) {
        lista.Append();
        lista.FieldByName(QStringLiteral("CFOP")).setAsInteger(c);
        lista.Post();
    }
    TClientDataSet &item = cds("cdsDOCNFVCITEM");
    item.Open();
    item.Append();
    TField &cfop = item.FieldByName(QStringLiteral("T314_CFOP"));
    // Four digits: a smallint column.
    ASSERT_EQ(cfop.DataType(), TFieldType::ftSmallint);
    ASSERT_TRUE(cfop.OnSetText);
    cfop.setAsInteger(1102);

    struct Caso
    {
        const char *texto;
        const char *mensagem;
        int valor;
    };
    const Caso casos[] = {
        {"", "CFOP não informado", 1102},
        {"    ", "CFOP não informado", 1102},
        {" 5102", "CFOP deve ter no maximo 4 posicoes", 1102},
        {"51020", "CFOP deve ter no maximo 4 posicoes", 1102},
        {"51A2", "CFOP deve ser numérico", 1102},
        {"5 02", "CFOP deve ser numérico", 1102},
        {"5103", "CFOP inválido", 1102},
        {"5102", nullptr, 5102},
        {" 102", "CFOP inválido", 5102},
        {"1102 ", "CFOP deve ter no maximo 4 posicoes", 5102},
        {"1102", nullptr, 1102},
    };
    dm->mdtCFOP = &lista;
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.texto);
        mensagens.clear();
        cfop.setText(QString::fromUtf8(c.texto));
        EXPECT_EQ(textos(TTipoMensagem::Mensagem),
                  c.mensagem ? QStringList{QString::fromUtf8(c.mensagem)} : QStringList{});
        EXPECT_EQ(cfop.AsInteger(), c.valor);
    }
    // Without the lookup list no CFOP can be confirmed.
    dm->mdtCFOP = nullptr;
    mensagens.clear();
    cfop.setText(QStringLiteral("5102"));
    EXPECT_EQ(textos(TTipoMensagem::Mensagem), QStringList{QStringLiteral("CFOP inválido")});
    EXPECT_EQ(cfop.AsInteger(), 1102);
    item.Cancel();
}
