/*
 * Exercises TDMCombos, the holder of the drop-down lists, in three states: as constructed, after
 * CarregarTabelasReferencia has filled it from the reference tables of a TContextoZET, and with
 * filters set on a filled list. Lists are fetched by name through Lista() and read through the
 * helpers linhas() and codigos(), which walk the visible rows, so an expectation checks content,
 * order and active filter at once. The tables must be complete before the load, since the lists
 * take their rows during that call. Failing loads use contexts of their own.
 */
#include "database/datamodules/dm_combos.h"
#include "layout/contexto_zet.h"
#include "layout/layout_error.h"
#include "layout/tabela_referencia.h"
#include "platform/errors/errors.h"

#include <gtest/gtest.h>

namespace tavir {
namespace {

// The rows of a list as "code=description", in list order (as the drop-down shows them).
QStringList linhas(TDataSet &l, const QString &chave, const QString &desc = QStringLiteral("DESCRICAO"))
{
    QStringList out;
    for (l.First(); !l.Eof(); l.Next())
        out << l.FieldByName(chave).AsString() + QLatin1Char('=') + l.FieldByName(desc).AsString();
    // Goes back to the first row, because the walk ends at Eof and a caller may read fields next.
    l.First();
    return out;
}

// Like linhas() but with the key alone, and the cursor is left at Eof: a caller that wants field
// values afterwards has to call Locate or First.
QStringList codigos(TDataSet &l, const QString &chave)
{
    QStringList out;
    for (l.First(); !l.Eof(); l.Next())
        out << l.FieldByName(chave).AsString();
    return out;
}

// A CFOP complement: the 27 model flags, then the operation code and two further columns.
QString complemento(std::initializer_list<int> posicoes, const QString &cop)
{
    // Positions count from 1 and must stay within 1 to 27, as p[i - 1] indexes a list of exactly
    // 27 empty entries. With {1, 2} and "0000" the text starts "X;X;;" and ends ";0000;A;B":
    // thirty fields, the operation code being the 28th and thus third from the end.
    QStringList p(27);
    for (int i : posicoes)
        p[i - 1] = QStringLiteral("X");
    return p.join(QLatin1Char(';')) + QLatin1Char(';') + cop + QStringLiteral(";A;B");
}

TEST(DMCombos, RotaDasTabelasDeReferencia)
{
    struct Caso
    {
        const char *tabela;
        QStringList listas;
    };
    // The comparison is between string lists, so the order of the names within a case counts as
    // well. An empty list is the expected answer for a table that feeds none.
    const Caso casos[] = {
        {"DV_UF", {"mdtUF", "mdtUF1"}},
        {"DV_CFOP", {"mdtCFOP", "mdtCODIGOS_CFOP", "mdtCFOP_BP", "mdtCFOP_Prepoderante", "mdtCFOP_Prepoderante_ReducaoZdeECF"}},
        {"DV_MUNICIPIOS", {"mdtMunicipio", "mdtMunicipio1"}},
        {"DV_NCM", {"mdtNCM_TIPO", "mdtNCM"}},                  // both the typed list and its own
        {"DV_NCM_EX_TIPI", {"mdtNCM_TIPO"}},                    // any name containing DV_NCM
        {"DV_TIPO_CONSUMIDOR_SERVICO_COMUNICACAO", {"mdtTipoConsumidorPorTipoConsumo", "mdtTipoConsumidor"}},
        {"DV_TIPO_CONSUMIDOR_ENERGIA", {"mdtTipoConsumidorPorTipoConsumo"}},
        {"DV_CLASSE_OPERACAO_PRESTACAO_ICMS", {"mdtNOPICMSCFOPEntradas", "mdtNOPICMSCFOPSaidas", "mdtNOPICMSCFOPall"}},
        {"DV_CODIGO_RECEITA", {"mdtDVCodigoReceita"}},
        {"DV_CODIGOS_RECEITA_IPI", {"mdtReceitaIPI"}},
        {"dv_uf", {}},                                          // names compare exactly
        {"DV_DESCONHECIDA", {}},
    };
    // ListasDaTabela is called on the class and needs no object; this instance serves the second
    // check, that each routed name belongs to a list that exists. A misspelt name present in both
    // the routing and the case would pass the first check alone.
    TDMCombos combos;
    for (const Caso &k : casos) {
        SCOPED_TRACE(k.tabela);
        EXPECT_EQ(TDMCombos::ListasDaTabela(QLatin1String(k.tabela)), k.listas);
        for (const QString &l : k.listas)
            EXPECT_NE(combos.Lista(l), nullptr) << l.toStdString();
    }
}

// No reference table is loaded here, so these rows are the ones a new TDMCombos brings along.
TEST(DMCombos, ListasArmazenadasNaOrdemDaLista)
{
    TDMCombos combos;
    // The order is neither numeric nor alphabetic: 2 to 9 come before 1, then 10 to 20. Sorting
    // the list by CODIGO would change what the user sees and fail here.
    EXPECT_EQ(codigos(*combos.Lista(QStringLiteral("mdtInd_ApuracaoParcial")), QStringLiteral("CODIGO")),
              QStringList({"2", "3", "4", "5", "6", "7", "8", "9", "1", "10", "11", "12", "13", "14", "15", "16", "17",
                           "18", "19", "20"}));
    EXPECT_EQ(codigos(*combos.Lista(QStringLiteral("mdtDescricaoPerfil")), QStringLiteral("CODIGO")),
              QStringList({"f", "g", "h", "i", "e", "a", "b", "c", "d"}));
    // Codes cannot be derived from the version text or the position: the fourth row jumps from 3
    // to 1004.
    EXPECT_EQ(linhas(*combos.Lista(QStringLiteral("mdtVersao_Leiaute")), QStringLiteral("CODIGO")),
              QStringList({"1=1.0.0.1", "2=1.0.0.2", "3=1.0.0.3", "1004=1.0.0.4", "1005=1.0.0.5", "2000=2.0.0.0"}));
    EXPECT_EQ(linhas(*combos.Lista(QStringLiteral("mdtIndTitCred")), QStringLiteral("CODIGONUMERICO")),
              QStringList({"0=Duplicata", "1=Cheque", "2=Nota promissória", "3=Recibo", "4=Letra de câmbio", "99=Outros: Descrever"}));
    const QStringList tensao = linhas(*combos.Lista(QStringLiteral("mdtIndGrupoTensao")), QStringLiteral("CODIGONUMERICO"));
    // Stops the test if the size differs, since at(11) below needs at least twelve rows.
    ASSERT_EQ(tensao.size(), 14);
    EXPECT_EQ(tensao.at(11), QStringLiteral("12= B3: Demais classes")); // the leading blank stays
    EXPECT_EQ(linhas(*combos.Lista(QStringLiteral("mdtInd_Especial")), QStringLiteral("CODIGO")).last(),
              QStringLiteral("2=Item com incentivo ")); // and so does the trailing one
    // Both names must give the same codes and descriptions in the same order, so a change to one
    // list has to be made in the other too.
    EXPECT_EQ(linhas(*combos.Lista(QStringLiteral("mdtNaturezaOperacao")), QStringLiteral("CODIGO")),
              linhas(*combos.Lista(QStringLiteral("mdtNaturezaOperacaoSaida")), QStringLiteral("CODIGO")));
    // The code is text: read as a number, "000007" would lose its zeros.
    EXPECT_EQ(codigos(*combos.Lista(QStringLiteral("mdtNaturezaOperacao")), QStringLiteral("CODIGO")).first(),
              QStringLiteral("000007"));
    // idCodigo: the code's value for the CST list, the row position for the incentive indicators.
    TDataSet &cst = *combos.Lista(QStringLiteral("mdtCST"));
    // Locate places the cursor on the row that the next line reads; without the assertion a miss
    // would compare the idCodigo of some other row.
    ASSERT_TRUE(cst.Locate(QStringLiteral("CODIGO"), FbValue(QStringLiteral("010"))));
    EXPECT_EQ(cst.FieldByName(QStringLiteral("idCodigo")).AsString(), QStringLiteral("10"));
    EXPECT_EQ(cst.RecordCount(), 33);
    // idCodigo is passed as the description column here, so "1=0" means code 1 at position 0,
    // counted from zero.
    EXPECT_EQ(linhas(*combos.Lista(QStringLiteral("mdtIndicadorEspecialIncentivo")), QStringLiteral("CODIGO"),
                     QStringLiteral("idCodigo")),
              QStringList({"1=0", "2=1"}));
    // The editor definitions reach their lists.
    const TDefinicaoLookup *d = combos.LookUp(QStringLiteral("LookUpComboboxLookupIndImuni"));
    // Guards the dereference that follows, as the result is a pointer.
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->Lista, QStringLiteral("mdtInd_Imun"));
    EXPECT_EQ(combos.LookUp(QStringLiteral("LookUpCFOP_Cod"))->CampoExibido, QStringLiteral("CFOP"));
    EXPECT_NE(combos.FindDataSource(QStringLiteral("dtsCFOP")), nullptr);
}

// Googletest builds a new fixture object for each test, so every test starts from freshly loaded
// lists and a filter left on by one does not reach the next.
class DMCombosReferencias : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TTabelasReferencia &t = ctx.TabelasReferencia();
        TTabelaReferencia *cfop = t.add(QStringLiteral("DV_CFOP"));
        // The flags decide the document models of a code. Comparing these rows with the
        // COMPLEMENTO values expected below gives position 1 as 01, 2 as 55, 3 as 04, and both 4
        // and 5 as 02.
        cfop->addItem(QString(), QStringLiteral("0"), QStringLiteral("Sem CFOP"), complemento({1, 2}, QStringLiteral("0000")));
        cfop->addItem(QString(), QStringLiteral("1102"), QStringLiteral("Compra para comercialização"),
                      complemento({1, 2, 3}, QStringLiteral("E102")));
        // With position 1 alone this code lacks model 55, which is why the filters on "55" drop it
        // although it is an entry code like 1102.
        cfop->addItem(QString(), QStringLiteral("1556"), QStringLiteral("Compra de material de uso"),
                      complemento({1}, QStringLiteral("E556")));
        cfop->addItem(QString(), QStringLiteral("5102"), QStringLiteral("Venda de mercadoria"),
                      complemento({2, 4, 5}, QStringLiteral("S102")));
        cfop->addItem(QString(), QStringLiteral("5357"), QStringLiteral("Prestação de serviço de transporte"),
                      complemento({2}, QStringLiteral("S357")));
        cfop->addItem(QString(), QStringLiteral("5933"), QStringLiteral("Prestação de serviço tributado pelo ISSQN"),
                      complemento({2}, QStringLiteral("S933")));
        TTabelaReferencia *nop = t.add(QStringLiteral("DV_CLASSE_OPERACAO_PRESTACAO_ICMS"));
        // The initial of the code decides the list, E for Entradas and S for Saidas, and the
        // second field of the complement becomes CLASSE.
        nop->addItem(QString(), QStringLiteral("E01"), QStringLiteral("Compras"), QStringLiteral("x;Classe E"));
        nop->addItem(QString(), QStringLiteral("S01"), QStringLiteral("Vendas"), QStringLiteral("x;Classe S"));
        TTabelaReferencia *mun = t.add(QStringLiteral("DV_MUNICIPIOS"));
        mun->addItem(QString(), QStringLiteral("1721000"), QStringLiteral("Palmas"), QStringLiteral("TO"));
        TTabelaReferencia *ncm = t.add(QStringLiteral("DV_NCM"));
        // The dotted code reaches two lists in different forms: mdtNCM keeps it as it is, while
        // mdtNCM_TIPO holds it as a number, so dots and leading zero vanish and 0101.21.00 becomes
        // 1012100.
        ncm->addItem(QString(), QStringLiteral("0101.21.00"), QStringLiteral("Cavalos reprodutores"), QString());
        TTabelaReferencia *rec = t.add(QStringLiteral("DV_CODIGO_RECEITA"));
        rec->addItem(QString(), QStringLiteral("1234"), QStringLiteral("ICMS normal"), QString());
        TTabelaReferencia *doc = t.add(QStringLiteral("DV_DOCUMENTOS_FISCAIS_ICMS"));
        // The part in parentheses is what the list later returns as COMPLEMENTO, without the
        // parentheses.
        doc->addItem(QString(), QStringLiteral("01"), QStringLiteral("Nota Fiscal (modelo 1 ou 1A)"), QString());
        doc->addItem(QString(), QStringLiteral("55"), QStringLiteral("Nota Fiscal Eletrônica"), QString());
        // Added after 55, so table order and code order differ; the last expectation of
        // FiltroPorCodigosAlfa relies on that.
        doc->addItem(QString(), QStringLiteral("04"), QStringLiteral("Nota Fiscal de Produtor"), QString());
        // Has to come last: rows added to the tables after this call would not be in the lists the
        // tests read.
        combos.CarregarTabelasReferencia(ctx);
    }

    TContextoZET ctx;
    TDMCombos combos;
};

TEST_F(DMCombosReferencias, CarregaListasDeCFOP)
{
    TMemData &cfop = *combos.Lista(QStringLiteral("mdtCFOP"));
    EXPECT_EQ(codigos(cfop, QStringLiteral("CFOP")), QStringList({"0", "1102", "1556", "5102", "5357", "5933"}));
    // The key is searched as an integer, while codigos() reads the same field as text.
    ASSERT_TRUE(cfop.Locate(QStringLiteral("CFOP"), FbValue(1102)));
    EXPECT_EQ(cfop.FieldByName(QStringLiteral("COP")).AsString(), QStringLiteral("E102"));
    EXPECT_EQ(cfop.FieldByName(QStringLiteral("COMPLEMENTO")).AsString(), QStringLiteral("01;55;04"));
    EXPECT_EQ(cfop.FieldByName(QStringLiteral("CODDESCRICAO")).AsString(), QStringLiteral("1102 - Compra para comercialização"));
    ASSERT_TRUE(cfop.Locate(QStringLiteral("CFOP"), FbValue(5102)));
    // An unset flag leaves an empty place: 5102 has positions 2, 4 and 5, so the text begins with
    // a separator, and 02 appears twice because two flags lead to it.
    EXPECT_EQ(cfop.FieldByName(QStringLiteral("COMPLEMENTO")).AsString(), QStringLiteral(";55;02;02"));
    // 5933 is left out of the predominant lists; CFOP 0 reads "Não emitente" there and in BP only.
    for (const char *n : {"mdtCFOP_Prepoderante", "mdtCFOP_Prepoderante_ReducaoZdeECF"})
        EXPECT_EQ(linhas(*combos.Lista(QLatin1String(n)), QStringLiteral("CFOP")).first(),
                  QStringLiteral("0=Não emitente deste documento"));
    EXPECT_EQ(codigos(*combos.Lista(QStringLiteral("mdtCFOP_Prepoderante")), QStringLiteral("CFOP")),
              QStringList({"0", "1102", "1556", "5102", "5357"}));
    // Of the six codes loaded, only 0 and 5357 belong to this list; the other service code, 5933,
    // stays out.
    EXPECT_EQ(linhas(*combos.Lista(QStringLiteral("mdtCFOP_BP")), QStringLiteral("CFOP")),
              QStringList({"0=Não emitente deste documento", "5357=Prestação de serviço de transporte"}));
    EXPECT_EQ(linhas(cfop, QStringLiteral("CFOP")).first(), QStringLiteral("0=Sem CFOP"));
    // This list shows the code itself as its description; index 1 is the second row, after CFOP 0.
    EXPECT_EQ(linhas(*combos.Lista(QStringLiteral("mdtCODIGOS_CFOP")), QStringLiteral("CFOP")).at(1), QStringLiteral("1102=1102"));
}

// The calls run one after another on the same list, and each filter replaces the one before. Were
// they combined, the second call could not show 5102, which the first had hidden.
TEST_F(DMCombosReferencias, FiltrosProgramadosDeCFOP)
{
    TMemData &cfop = *combos.Lista(QStringLiteral("mdtCFOP"));
    // The number picks the direction: 0 keeps the 1xxx codes and 1 the 5xxx codes, in both cases
    // only those with the given model in COMPLEMENTO. CFOP 0 has model 55 and passes either way.
    combos.FiltrarCFOPMDataSet(cfop, 0, QStringLiteral("55"));
    EXPECT_EQ(codigos(cfop, QStringLiteral("CFOP")), QStringList({"0", "1102"}));
    combos.FiltrarCFOPMDataSet(cfop, 1, QStringLiteral("55"));
    EXPECT_EQ(codigos(cfop, QStringLiteral("CFOP")), QStringList({"0", "5102", "5357", "5933"}));
    // This overload also takes codes to leave out, so 5933 goes although its direction and model
    // match.
    combos.FiltrarCFOPMDataSet(cfop, 1, QStringList{QStringLiteral("5933")}, QStringLiteral("55"));
    EXPECT_EQ(codigos(cfop, QStringLiteral("CFOP")), QStringList({"0", "5102", "5357"}));
    // A call without a model hides everything, CFOP 0 included; it does not mean "any model".
    combos.FiltrarCFOPMDataSet(cfop, 0, QString());
    EXPECT_TRUE(cfop.IsEmpty());
    combos.RetirarFiltroMDataSet(cfop);
    EXPECT_EQ(cfop.RecordCount(), 6);
    EXPECT_FALSE(cfop.Filtered());
    combos.FiltrarCodigoMDataSet(cfop, QStringLiteral("COP"), QStringLiteral("S357"));
    EXPECT_EQ(codigos(cfop, QStringLiteral("CFOP")), QStringList({"5357"}));
    // The opposite of FiltrarCodigoMDataSet: the matching row is hidden and the rest stay, 6 - 1 =
    // 5. RecordCount therefore counts only the rows the filter lets through.
    combos.RetirarCodigoMDataSet(cfop, QStringLiteral("COP"), QStringLiteral("S357"));
    EXPECT_EQ(cfop.RecordCount(), 5);
    // A filter on a field the list lacks fails and leaves every row.
    EXPECT_THROW(combos.FiltrarCodigoMDataSet(cfop, QStringLiteral("NAO_EXISTE"), QStringLiteral("1")), TavirError);
    // Six and not five: the exclusion of S357 set before the failing call is gone too, so a caller
    // that catches the error must set its earlier filter again.
    EXPECT_EQ(cfop.RecordCount(), 6);
    combos.RestaurarFiltroMDataSet(cfop, QStringLiteral("CFOP > 5000"));
    EXPECT_EQ(codigos(cfop, QStringLiteral("CFOP")), QStringList({"5102", "5357", "5933"}));
    // An empty expression removes the filter, unlike the empty model above, which hides all rows.
    combos.RestaurarFiltroMDataSet(cfop, QString());
    EXPECT_EQ(cfop.RecordCount(), 6);
}

TEST_F(DMCombosReferencias, FiltroPorCodigosAlfa)
{
    TMemData &doc = *combos.Lista(QStringLiteral("mdtEspeciesDocumentosFiscaisIcms"));
    EXPECT_EQ(linhas(doc, QStringLiteral("CODIGOALFA"), QStringLiteral("COMPLEMENTO")).first(), QStringLiteral("01=modelo 1 ou 1A"));
    combos.FiltrarCodigoAlfaMDataSet(doc, QStringLiteral("01;55"));
    EXPECT_EQ(codigos(doc, QStringLiteral("CODIGOALFA")), QStringList({"01", "55"}));
    // Codes are compared whole: "0" does not match 01 or 04 although both contain it.
    combos.FiltrarCodigoAlfaMDataSet(doc, QStringLiteral("0"));
    EXPECT_TRUE(doc.IsEmpty());
    // Here the codes are cut by length, not split at ";": with size 2 the text yields 04, 99 and
    // 55. Code 99 has no row and is passed over without an error.
    combos.FiltrarCodigoAlfaSizeMDataSet(doc, QStringLiteral("04-99-55"), 2);
    EXPECT_EQ(codigos(doc, QStringLiteral("CODIGOALFA")), QStringList({"55", "04"})); // shown in list order
}

TEST_F(DMCombosReferencias, OutrasCargas)
{
    EXPECT_EQ(linhas(*combos.Lista(QStringLiteral("mdtNOPICMSCFOPEntradas")), QStringLiteral("CODIGOALFA"),
                     QStringLiteral("NOP_CODIGODESCRICAO")),
              QStringList({"E01=E01 - Compras"}));
    EXPECT_EQ(linhas(*combos.Lista(QStringLiteral("mdtNOPICMSCFOPSaidas")), QStringLiteral("CODIGOALFA"), QStringLiteral("CLASSE")),
              QStringList({"S01=Classe S"}));
    EXPECT_EQ(combos.Lista(QStringLiteral("mdtNOPICMSCFOPall"))->RecordCount(), 2);
    EXPECT_EQ(linhas(*combos.Lista(QStringLiteral("mdtMunicipio1")), QStringLiteral("CODMUNICIPIO"), QStringLiteral("UF")),
              QStringList({"1721000=TO"}));
    EXPECT_EQ(linhas(*combos.Lista(QStringLiteral("mdtNCM_TIPO")), QStringLiteral("CODIGONUMERICO"), QStringLiteral("TIPO")),
              QStringList({"1012100=DV_NCM"}));
    EXPECT_EQ(codigos(*combos.Lista(QStringLiteral("mdtNCM")), QStringLiteral("CODIGOALFA")), QStringList({"0101.21.00"}));
    EXPECT_EQ(codigos(*combos.Lista(QStringLiteral("mdtDVCodigoReceita")), QStringLiteral("CODIGOALFAMASK")), QStringList({"123-4"}));
    // Each partial apuração once, whatever the number of tables walked.
    EXPECT_EQ(combos.Lista(QStringLiteral("mdtInd_ApuracaoParcial_sem_filtro"))->RecordCount(), 20);
    // A second load, from a context without tables, must leave the count at 20: the rows are
    // neither appended again nor lost. The context is a temporary that is gone by the next line,
    // so the list has to be readable without it.
    combos.CarregarTabelasReferencia(TContextoZET());
    EXPECT_EQ(combos.Lista(QStringLiteral("mdtInd_ApuracaoParcial_sem_filtro"))->RecordCount(), 20);
}

TEST(DMCombos, FalhasDeCarga)
{
    {
        TContextoZET ctx;
        // The country code has to convert to a number; "1A" does not, and the error reaches the
        // caller of the load.
        ctx.TabelasReferencia().add(QStringLiteral("DV_PAISES"))->addItem(QString(), QStringLiteral("1A"), QStringLiteral("x"), QString());
        TDMCombos combos;
        EXPECT_THROW(combos.CarregarTabelasReferencia(ctx), EConvertError);
    }
    {
        TContextoZET ctx;
        // Two fields where complemento() builds thirty: a complement this short ends the load with
        // EListError instead of giving a row with missing flags.
        ctx.TabelasReferencia().add(QStringLiteral("DV_CFOP"))->addItem(QString(), QStringLiteral("1102"), QStringLiteral("x"),
                                                                        QStringLiteral("X;X"));
        TDMCombos combos;
        EXPECT_THROW(combos.CarregarTabelasReferencia(ctx), EListError);
    }
    // Called directly, the extraction is tolerant: two fields are too few and give an empty
    // result. In the next call E102 is third from the end, the place complemento() gives it as
    // well.
    EXPECT_EQ(TDMCombos::RecuperarCOPdaString(QStringLiteral("a;b")), QString());
    EXPECT_EQ(TDMCombos::RecuperarCOPdaString(QStringLiteral("X;;E102;a;b")), QStringLiteral("E102"));
}

} // namespace
} // namespace tavir
