// The GIAF notes as the user goes through them over an open period: the situations of a new
// note, items typed and consolidated, the incentive entry written once and rewritten in place,
// kept by a cancelled edit, removed with situation 99 and with the note, a posted note corrected,
// and the item form's numbering and fixed fields.

#include "database/datamodules/dm_consulta.h"
#include "documents/ui/frm_lanc_nf_giaf.h"
#include "forms/entry/tests/lancamentos_teste.h"
#include "generation/contexto_validacao.h"
#include "generation/util_validacao.h"
#include "platform/ui/editores_dados.h"
#include "tools/testsupport/texto_teste.h"

#include <QPushButton>
#include <QTableView>
#include <QDir>

namespace tavir::test {
namespace {

class NotasGIAF : public Lancamentos
{
protected:
    void SetUp() override
    {
        Lancamentos::SetUp();
        if (HasFatalFailure())
            return;
        // The situations come from the installed layout's table.
        if (valores(s("select count(*) from T811_QAF where T000_MOVIMENTO = %1")).value(0) == s("0"))
            executa({s("insert into T811_QAF (T000_MOVIMENTO, T001_SEQUENCIAL, T811_IND_GIAF) values (%1, 1, 1)").arg(m)});
    }

    //! One item typed in the item form opened by the note's items button.
    void item(TfrmLancNF_GIAF &f, const char *pCFOP, const char *pContabil, const char *pBase, const char *pAliq, const char *pICMS,
              int *pNumero = nullptr)
    {
        const QString cfop = s(pCFOP), cont = s(pContabil), base = s(pBase), aliq = s(pAliq), icms = s(pICMS);
        depois<TfrmLancNFItem_GIAF>([=, this](TfrmLancNFItem_GIAF &p) {
            TDataSet &ds = *p.DataSetEditado();
            ASSERT_EQ(ds.State(), TDataSetState::dsInsert);
            if (pNumero)
                *pNumero = ds.FieldByName(s("TA01_NUM_ITEM")).AsInteger();
            EXPECT_FALSE(p.dbeNUM_ITEM->isEnabled());
            EXPECT_TRUE(p.dbeCOD_ITEM->isEnabled());
            poe(ds, "TA01_COD_ITEM", s("P1"));
            poe(ds, "TA01_CFOP", cfop);
            poe(ds, "TA01_VL_CONT_I", cont);
            poe(ds, "TA01_VL_BC_ICMS_I", base);
            poe(ds, "TA01_ALIQ_ICMS", aliq);
            poe(ds, "TA01_VL_ICMS_I", icms);
            poe(ds, "TA01_IND_ESP", s("2"));
            p.NavItemConfirmarClick();
            EXPECT_EQ(ds.State(), TDataSetState::dsBrowse) << caixas.join(QLatin1Char('\n')).toStdString();
        });
        f.BtnNovo02Click();
    }
    //! A note of 150 of the ledgers (situation 00, one partial value, no incentive entry), as
    //! typed in the ledger form; pSerie null for none.
    void notaDoLivro(int pNumero, const char *pSerie = "1")
    {
        const int seq = 600 + pNumero % 100;
        executa({s("insert into T370_LANCNF (T000_MOVIMENTO, T001_SEQUENCIAL, T370_IND_OPER, T370_IND_EMIT, T370_COD_PART, T370_COD_MOD, "
                   "T370_COD_SIT, T370_SER, T370_NUM_DOC, T370_DT_DOC, T370_DT_EMIS, T370_IND_PGTO, T370_VL_CONT, T370_VL_BC_ICMS, "
                   "T370_VL_ICMS, T370_COP) values (%1, %2, 0, 0, '1', '01', '00', %3, %4, '2015-01-10', '2015-01-10', 0, 150, 150, 27, "
                   "'EA10')")
                     .arg(m)
                     .arg(seq)
                     .arg(pSerie ? s("'%1'").arg(s(pSerie)) : s("null"))
                     .arg(pNumero),
                 s("insert into T371_LANCNFVALORPARCIAL (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T371_CFOP, T371_VL_CONT_P, "
                   "T371_VL_BC_ICMS_P, T371_ALIQ_ICMS, T371_VL_ICMS_P, T371_IND_PETR) values (%1, %2, 1, 1102, 150, 150, 18, 27, 0)")
                     .arg(m)
                     .arg(seq)});
    }
    //! The ledger note pNumero opened for editing in the GIAF form and given two items of CFOP
    //! 1102 at 18% (100 and 50), saved.
    void comItens(TfrmLancNF_GIAF &f, int pNumero)
    {
        ASSERT_TRUE(f.DataSetEditado()->Locate(s("T370_NUM_DOC"), FbValue(pNumero)));
        f.NavItemAlterarClick();
        ASSERT_EQ(f.DataSetEditado()->State(), TDataSetState::dsEdit);
        item(f, "1102", "100", "100", "18", "18");
        item(f, "1102", "50", "50", "18", "9");
        f.NavItemConfirmarClick();
        ASSERT_EQ(f.DataSetEditado()->State(), TDataSetState::dsBrowse) << caixas.join(QLatin1Char('\n')).toStdString();
    }
    //! A note as the posting of loaded documents leaves it: the note, its partial value, its entry
    //! (increment 40) and its two items (71 and 72).
    void notaLancada()
    {
        executa({s("insert into T370_LANCNF (T000_MOVIMENTO, T001_SEQUENCIAL, T370_IND_OPER, T370_IND_EMIT, T370_COD_PART, "
                   "T370_COD_MOD, T370_COD_SIT, T370_SER, T370_NUM_DOC, T370_DT_DOC, T370_DT_EMIS, T370_IND_PGTO, T370_VL_CONT, "
                   "T370_VL_BC_ICMS, T370_VL_ICMS, T370_COP) values (%1, 500, 0, 0, '1', '01', '00', '1', 900, '2015-01-10', "
                   "'2015-01-10', 0, 150, 150, 27, 'EA10')").arg(m),
                 s("insert into T371_LANCNFVALORPARCIAL (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T371_CFOP, T371_VL_CONT_P, "
                   "T371_VL_BC_ICMS_P, T371_ALIQ_ICMS, T371_VL_ICMS_P, T371_IND_PETR) values (%1, 500, 1, 1102, 150, 150, 18, 27, 0)").arg(m),
                 s("insert into T812_QAFLANC (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T812_IND_OPER, T812_IND_EMIT, "
                   "T812_COD_PART, T812_COD_MOD, T812_SER, T812_NUM_DOC, T812_DT_DOC, T812_VL_CONT, T812_VL_BC_ICMS, T812_VL_ICMS) "
                   "values (%1, 1, 40, 0, 0, '1', '01', '1', 900, '2015-01-10', 150, 150, 27)").arg(m),
                 s("insert into T814_QAFLANCITEM (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T002_2_INCREMENTO, T814_NUM_ITEM, "
                   "T814_COD_ITEM, T814_CFOP, T814_VL_BC_ICMS_I, T814_ALIQ_ICMS, T814_VL_ICMS_I, T814_IND_AP, T814_IND_ESP, "
                   "T814_VL_CONT_I) values (%1, 1, 40, 71, 1, 'P1', 1102, 100, 18, 18, 2, 2, 100)").arg(m),
                 s("insert into T814_QAFLANCITEM (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T002_2_INCREMENTO, T814_NUM_ITEM, "
                   "T814_COD_ITEM, T814_CFOP, T814_VL_BC_ICMS_I, T814_ALIQ_ICMS, T814_VL_ICMS_I, T814_IND_AP, T814_IND_ESP, "
                   "T814_VL_CONT_I) values (%1, 1, 40, 72, 2, 'P2', 1102, 50, 18, 9, 2, 2, 50)").arg(m)});
    }
    QStringList entradas() { return valores(s("select T002_1_INCREMENTO || '/' || T812_NUM_DOC || '/' || coalesce(T812_SER, '-') || '/' || "
                                              "T812_VL_CONT from T812_QAFLANC where T000_MOVIMENTO = %1 order by 1")); }
    QStringList itensQAF()
    {
        return valores(s("select T002_1_INCREMENTO || '/' || T002_2_INCREMENTO || '/' || T814_NUM_ITEM || '/' || T814_VL_CONT_I from "
                         "T814_QAFLANCITEM where T000_MOVIMENTO = %1 order by T814_NUM_ITEM"));
    }
    QStringList parciais()
    {
        return valores(s("select T371_CFOP || '/' || coalesce(T371_ALIQ_ICMS, -1) || '/' || T371_VL_CONT_P || '/' || "
                         "coalesce(T371_VL_ICMS_P, 0) from T371_LANCNFVALORPARCIAL where T000_MOVIMENTO = %1 order by 1"));
    }
};

TEST_F(NotasGIAF, NovaNotaOfereceSoAsSituacoesSemItens)
{
    abre<TfrmLancNF_GIAF>(292, [&](TfrmLancNF_GIAF &f) {
        // The form restricts its own view of the situations; the shared list stays whole.
        TMemData *compartilhada = combos->Lista(s("mdtSituacaoDocumento"));
        TMemData *l = f.Padrao.lista(s("mdtSituacaoDocumento"));
        ASSERT_NE(compartilhada, nullptr);
        ASSERT_NE(l, nullptr);
        ASSERT_NE(l, compartilhada);
        const auto contaLinhas = [](TMemData *pLista) {
            int n = 0;
            for (pLista->First(); !pLista->Eof(); pLista->Next())
                ++n;
            return n;
        };
        f.NavItemNovoClick();
        QStringList vistas;
        for (l->First(); !l->Eof(); l->Next())
            vistas << l->FieldByName(s("CODIGONUMERICO")).AsString();
        EXPECT_EQ(vistas, (QStringList{s("80"), s("81"), s("90"), s("91"), s("99")}));
        EXPECT_FALSE(compartilhada->Filtered());
        EXPECT_EQ(contaLinhas(compartilhada), 15); // 00 to 08 and the system's own 80, 81, 90, 91, 95, 99
        f.NavItemCancelarClick();
        EXPECT_EQ(contaLinhas(l), 15);
        EXPECT_EQ(contaLinhas(compartilhada), 15);
    });
}

TEST_F(NotasGIAF, ItensConsolidadosLancamentoGravadoUmaVezEReescritoNoLugar)
{
    notaDoLivro(801);
    abre<TfrmLancNF_GIAF>(292, [&](TfrmLancNF_GIAF &f) { comItens(f, 801); });
    EXPECT_EQ(parciais(), QStringList{s("1102/18.00/150.00/27.00")});
    EXPECT_EQ(valores(s("select T370_VL_BC_ICMS || '/' || T370_VL_ICMS from T370_LANCNF where T000_MOVIMENTO = %1")),
              QStringList{s("150.00/27.00")});
    const QStringList e = entradas(), i = itensQAF();
    ASSERT_EQ(e.size(), 1);
    ASSERT_EQ(i.size(), 2);
    EXPECT_EQ(e[0].section(u'/', 1), s("801/1/150.00"));

    // Opened again (the buffer was emptied at close): the items come back from the entry; one
    // value changed and saved twice, the same rows carry it.
    for (const char *contabil : {"60", "60"}) {
        abre<TfrmLancNF_GIAF>(292, [&](TfrmLancNF_GIAF &f) {
            f.NavItemAlterarClick();
            TDataSet &it = *f.itens();
            ASSERT_EQ(it.RecordCount(), 2);
            ASSERT_TRUE(it.Locate(s("TA01_NUM_ITEM"), FbValue(2)));
            depois<TfrmLancNFItem_GIAF>([&](TfrmLancNFItem_GIAF &p) {
                TDataSet &d = *p.DataSetEditado();
                EXPECT_EQ(d.State(), TDataSetState::dsEdit);
                // Code and number stay fixed.
                EXPECT_FALSE(p.dbeCOD_ITEM->isEnabled());
                EXPECT_FALSE(p.dbeNUM_ITEM->isEnabled());
                poe(d, "TA01_VL_CONT_I", s(contabil));
                p.NavItemConfirmarClick();
                EXPECT_EQ(d.State(), TDataSetState::dsBrowse);
            });
            f.BtnAlterar02Click();
            poe(*f.DataSetEditado(), "T370_VL_CONT", s("160"));
            f.NavItemConfirmarClick();
            EXPECT_EQ(f.DataSetEditado()->State(), TDataSetState::dsBrowse) << caixas.join(QLatin1Char('\n')).toStdString();
        });
        EXPECT_EQ(entradas().size(), 1);
        EXPECT_EQ(entradas()[0].section(u'/', 0, 0), e[0].section(u'/', 0, 0));
        const QStringList depois = itensQAF();
        ASSERT_EQ(depois.size(), 2);
        EXPECT_EQ(depois[0], i[0]);
        EXPECT_EQ(depois[1], i[1].section(u'/', 0, 2) + s("/60.00"));
        EXPECT_EQ(parciais(), QStringList{s("1102/18.00/160.00/27.00")});
    }

    // An edit cancelled leaves the entry as it is.
    abre<TfrmLancNF_GIAF>(292, [&](TfrmLancNF_GIAF &f) {
        f.NavItemAlterarClick();
        ASSERT_TRUE(f.itens()->Locate(s("TA01_NUM_ITEM"), FbValue(1)));
        f.itens()->Delete();
        f.NavItemCancelarClick();
    });
    EXPECT_EQ(itensQAF().size(), 2);
    EXPECT_EQ(entradas().size(), 1);
    EXPECT_EQ(valores(s("select count(*) from TA01_ITEMDOCUMENTO")), QStringList{s("0")});
}

TEST_F(NotasGIAF, NotaSemSerieSalvaDuasVezesTemUmLancamento)
{
    notaDoLivro(802, nullptr);
    abre<TfrmLancNF_GIAF>(292, [&](TfrmLancNF_GIAF &f) {
        comItens(f, 802);
        f.NavItemAlterarClick();
        f.NavItemConfirmarClick();
        EXPECT_EQ(f.DataSetEditado()->State(), TDataSetState::dsBrowse) << caixas.join(QLatin1Char('\n')).toStdString();
    });
    EXPECT_EQ(valores(s("select count(*) from T370_LANCNF where T000_MOVIMENTO = %1")), QStringList{s("1")});
    ASSERT_EQ(entradas().size(), 1);
    EXPECT_EQ(entradas()[0].section(u'/', 2, 2), s("-"));
    EXPECT_EQ(itensQAF().size(), 2);
}

TEST_F(NotasGIAF, Situacao99ApagaItensELancamentoEExcluirLevaOLancamento)
{
    notaDoLivro(803);
    notaDoLivro(804);
    abre<TfrmLancNF_GIAF>(292, [&](TfrmLancNF_GIAF &f) {
        comItens(f, 803);
        comItens(f, 804);
        ASSERT_EQ(entradas().size(), 2);
        // Note 804 becomes situation 99: its items and entry go, its partial values stay.
        f.NavItemAlterarClick();
        ASSERT_EQ(f.itens()->RecordCount(), 2);
        poe(*f.DataSetEditado(), "T370_COD_SIT", s("99"));
        f.dtsGenericoStateChange();
        EXPECT_FALSE(f.Itens.BtnNovo[1]->isEnabled());
        f.NavItemConfirmarClick();
        EXPECT_EQ(f.DataSetEditado()->State(), TDataSetState::dsBrowse) << caixas.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(f.itens()->IsEmpty());
    });
    QStringList e = entradas();
    ASSERT_EQ(e.size(), 1);
    EXPECT_EQ(e[0].section(u'/', 1, 1), s("803"));
    EXPECT_EQ(itensQAF().size(), 2);
    EXPECT_EQ(valores(s("select count(*) from T371_LANCNFVALORPARCIAL where T000_MOVIMENTO = %1")), QStringList{s("2")});

    // Deleting note 803 takes its entry and items with it.
    abre<TfrmLancNF_GIAF>(292, [&](TfrmLancNF_GIAF &f) {
        ASSERT_TRUE(f.DataSetEditado()->Locate(s("T370_NUM_DOC"), FbValue(803)));
        f.NavItemExcluirClick();
    });
    EXPECT_EQ(valores(s("select T370_NUM_DOC from T370_LANCNF where T000_MOVIMENTO = %1")), QStringList{s("804")});
    EXPECT_TRUE(entradas().isEmpty());
    EXPECT_TRUE(itensQAF().isEmpty());
}

TEST_F(NotasGIAF, NotaLancadaCorrigidaEExcluida)
{
    notaLancada();
    abre<TfrmLancNF_GIAF>(292, [&](TfrmLancNF_GIAF &f) {
        ASSERT_EQ(f.DataSetEditado()->RecordCount(), 1);
        f.NavItemAlterarClick();
        ASSERT_EQ(f.itens()->RecordCount(), 2);
        ASSERT_TRUE(f.itens()->Locate(s("TA01_NUM_ITEM"), FbValue(1)));
        EXPECT_EQ(valor(*f.itens(), "TA01_INCREMENTO8_I"), s("40"));
        depois<TfrmLancNFItem_GIAF>([&](TfrmLancNFItem_GIAF &p) {
            poe(*p.DataSetEditado(), "TA01_VL_ICMS_I", s("12"));
            p.NavItemConfirmarClick();
        });
        f.BtnAlterar02Click();
        f.NavItemConfirmarClick();
        EXPECT_EQ(f.DataSetEditado()->State(), TDataSetState::dsBrowse) << caixas.join(QLatin1Char('\n')).toStdString();
    });
    EXPECT_EQ(entradas(), QStringList{s("40/900/1/150.00")});
    EXPECT_EQ(valores(s("select T002_2_INCREMENTO || '/' || T814_VL_ICMS_I from T814_QAFLANCITEM where T000_MOVIMENTO = %1 order by 1")),
              (QStringList{s("71/12.00"), s("72/9.00")}));
    EXPECT_EQ(parciais(), QStringList{s("1102/18.00/150.00/21.00")});
    abre<TfrmLancNF_GIAF>(292, [&](TfrmLancNF_GIAF &f) { f.NavItemExcluirClick(); });
    EXPECT_EQ(valores(s("select count(*) from T370_LANCNF where T000_MOVIMENTO = %1")), QStringList{s("0")});
    EXPECT_TRUE(entradas().isEmpty());
    EXPECT_TRUE(itensQAF().isEmpty());
}

TEST_F(NotasGIAF, NumeracaoDosItensEIndicadorEspecialSemZero)
{
    notaDoLivro(805);
    abre<TfrmLancNF_GIAF>(292, [&](TfrmLancNF_GIAF &f) {
        ASSERT_TRUE(f.DataSetEditado()->Locate(s("T370_NUM_DOC"), FbValue(805)));
        f.NavItemAlterarClick();
        std::vector<int> numeros(4, 0);
        item(f, "1102", "10", "10", "18", "1,8", &numeros[0]);
        item(f, "1102", "10", "10", "18", "1,8", &numeros[1]);
        item(f, "1102", "10", "10", "18", "1,8", &numeros[2]);
        EXPECT_EQ((std::vector<int>{numeros[0], numeros[1], numeros[2]}), (std::vector<int>{1, 2, 3}));
        ASSERT_TRUE(f.itens()->Locate(s("TA01_NUM_ITEM"), FbValue(2)));
        f.BtnExcluir02Click();
        item(f, "1102", "10", "10", "18", "1,8", &numeros[3]);
        EXPECT_EQ(numeros[3], 4);
        // The special indicator never offers code 0.
        depois<TfrmLancNFItem_GIAF>([&](TfrmLancNFItem_GIAF &p) {
            // The item form reads the note form's own view; the shared list keeps code 0.
            TMemData *esp = p.Padrao.lista(s("mdtInd_Especial"));
            TMemData *compartilhada = combos->Lista(s("mdtInd_Especial"));
            ASSERT_NE(esp, nullptr);
            ASSERT_NE(esp, compartilhada);
            QStringList codigos, todos;
            for (esp->First(); !esp->Eof(); esp->Next())
                codigos << esp->FieldByName(s("CODIGO")).AsString();
            for (compartilhada->First(); !compartilhada->Eof(); compartilhada->Next())
                todos << compartilhada->FieldByName(s("CODIGO")).AsString();
            EXPECT_EQ(codigos, (QStringList{s("1"), s("2")}));
            EXPECT_EQ(todos, (QStringList{s("0"), s("1"), s("2")}));
            p.NavItemCancelarClick();
        });
        f.BtnNovo02Click();
        f.NavItemCancelarClick();
    });
}

// The exit side (298): the note's items give a partial value without fuel indicator and an
// exit entry.
TEST_F(NotasGIAF, NotaDeSaidaComItens)
{
    executa({s("insert into T370_LANCNF (T000_MOVIMENTO, T001_SEQUENCIAL, T370_IND_OPER, T370_IND_EMIT, T370_COD_PART, T370_COD_MOD, "
               "T370_COD_SIT, T370_SER, T370_NUM_DOC, T370_DT_DOC, T370_IND_PGTO, T370_VL_CONT, T370_COP) values (%1, 700, 1, 0, '1', "
               "'01', '00', '3', 990, '2015-01-12', 0, 80, 'SV10')").arg(m),
             s("insert into T371_LANCNFVALORPARCIAL (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T371_CFOP, T371_VL_CONT_P) "
               "values (%1, 700, 1, 5102, 80)").arg(m)});
    abre<TfrmLancNF_GIAF>(298, [&](TfrmLancNF_GIAF &f) {
        ASSERT_EQ(f.DataSetEditado()->RecordCount(), 1);
        f.NavItemAlterarClick();
        item(f, "5102", "80", "80", "12", "9,6");
        // The partial value typed by hand (no rate) matches no item any more and goes.
        ASSERT_EQ(f.valoresParciais()->RecordCount(), 1);
        f.NavItemConfirmarClick();
        EXPECT_EQ(f.DataSetEditado()->State(), TDataSetState::dsBrowse) << caixas.join(QLatin1Char('\n')).toStdString();
    });
    EXPECT_EQ(valores(s("select T371_CFOP || '/' || T371_ALIQ_ICMS || '/' || T371_VL_ICMS_P || '/' || coalesce(T371_IND_PETR, -1) "
                        "from T371_LANCNFVALORPARCIAL where T000_MOVIMENTO = %1")),
              QStringList{s("5102/12.00/9.60/-1")});
    EXPECT_EQ(valores(s("select T812_IND_OPER || '/' || T812_NUM_DOC || '/' || T812_VL_ICMS from T812_QAFLANC where T000_MOVIMENTO = %1")),
              QStringList{s("1/990/9.60")});
}

// The description comes from the period's incentivised items by a bound query: a code with a
// quote finds its own row, a blank code or "0" shows none.
TEST_F(NotasGIAF, DescricaoDoItemPorConsultaLigada)
{
    executa({s("insert into T831_QAFBENEFICIOFISCAL (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T831_IND_BF) values (%1, 1, 1, 1)").arg(m),
             s("insert into T832_QAFSUBAPURACAOBENEFICIO (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T002_2_INCREMENTO, "
               "T832_IND_AP) values (%1, 1, 1, 1, 2)").arg(m),
             s("insert into T829_QAFITEMINCENTIVADO (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T002_2_INCREMENTO, "
               "T002_3_INCREMENTO, T829_COD_ITEM, T829_DESCR_ITEM, T829_NBMSH) values (%1, 1, 1, 1, 1, 'PI''1', 'Peça incentivada', "
               "84139190)").arg(m),
             s("insert into T829_QAFITEMINCENTIVADO (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T002_2_INCREMENTO, "
               "T002_3_INCREMENTO, T829_COD_ITEM, T829_DESCR_ITEM, T829_NBMSH) values (%1, 1, 1, 1, 2, '0', 'Código zero', "
               "84139190)").arg(m)});
    notaDoLivro(807);
    abre<TfrmLancNF_GIAF>(292, [&](TfrmLancNF_GIAF &f) {
        ASSERT_TRUE(f.DataSetEditado()->Locate(s("T370_NUM_DOC"), FbValue(807)));
        f.NavItemAlterarClick();
        depois<TfrmLancNFItem_GIAF>([&](TfrmLancNFItem_GIAF &p) {
            TDataSet &d = *p.DataSetEditado();
            for (const auto &[codigo, descricao] : {std::pair{"PI'1", "Peça incentivada"}, {"PI' OR '1'='1", ""}, {"0", ""}, {"", ""}}) {
                SCOPED_TRACE(codigo);
                poe(d, "TA01_COD_ITEM", s(codigo));
                p.atualizarDesc();
                EXPECT_EQ(p.txtDescricao->text(), s(descricao));
            }
            poe(d, "TA01_COD_ITEM", s("PI'1"));
            p.atualizarDesc();
            EXPECT_EQ(valor(d, "TA01_DESCR_ITEM_I"), s("Peça incentivada"));
            p.NavItemCancelarClick();
        });
        f.BtnNovo02Click();
        f.NavItemCancelarClick();
    });
}

// The module makes the forms' validation context as the program does, over the test layout: the
// note's QAF entry and the edited item's QAF line are checked with the layout rules.
class NotasGIAFValidadas : public NotasGIAF
{
protected:
    void SetUp() override
    {
        TContextoValidacao::registraNoModulo();
        NotasGIAF::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_NE(dynamic_cast<TContextoValidacao *>(dm->ContextoValidacao), nullptr);
        consulta = std::make_unique<TDMConsulta>(*dm);
        TUtilValidacao::RegistrarConsulta(consulta.get());
    }
    void TearDown() override
    {
        TUtilValidacao::RegistrarConsulta(nullptr);
        consulta.reset();
        NotasGIAF::TearDown();
        TDM::setFabricaContextoValidacao({});
    }
    //! The errors tab of a form is the one shown, with at least one critique of the record.
    static void naAbaDeErros(TFrmGenFormManEdit &f, const char *pRegistro)
    {
        EXPECT_EQ(f.PgcPage->currentWidget(), f.Edicao.TshErrosValidacao);
        TClientDataSet &c = f.Edicao.dmCriticas;
        QStringList registros;
        for (c.First(); !c.Eof(); c.Next())
            registros << c.FieldByName(s("registro")).AsString() + s(": ") + c.FieldByName(s("campo")).AsString() + s(" ") +
                             c.FieldByName(s("mensagem")).AsString();
        EXPECT_FALSE(registros.filter(s(pRegistro)).isEmpty()) << registros.join(QLatin1Char('\n')).toStdString();
    }

    std::unique_ptr<TDMConsulta> consulta;
};

// An item whose QAF line breaks a layout rule (a sub-apuração of two digits where the quadro
// takes one) stays in edit on the errors tab; the note and its entry are left as they were.
TEST_F(NotasGIAFValidadas, CriticaDaLinhaQAFDoItemMantemOItemEmEdicao)
{
    notaLancada();
    abre<TfrmLancNF_GIAF>(292, [&](TfrmLancNF_GIAF &f) {
        f.NavItemAlterarClick();
        ASSERT_EQ(f.itens()->RecordCount(), 2);
        ASSERT_TRUE(f.itens()->Locate(s("TA01_NUM_ITEM"), FbValue(1)));
        depois<TfrmLancNFItem_GIAF>([&](TfrmLancNFItem_GIAF &p) {
            TDataSet &d = *p.DataSetEditado();
            poe(d, "TA01_IND_AP", s("10"));
            caixas.clear();
            p.NavItemConfirmarClick();
            EXPECT_EQ(d.State(), TDataSetState::dsEdit);
            EXPECT_TRUE(ultimaCaixa().contains(s("Verifique a guia Erros de Validação."))) << caixas.join(u'\n').toStdString();
            naAbaDeErros(p, "8535");
            // The same item within the rules goes through.
            poe(d, "TA01_IND_AP", s("2"));
            p.NavItemConfirmarClick();
            EXPECT_EQ(d.State(), TDataSetState::dsBrowse) << caixas.join(u'\n').toStdString();
        });
        f.BtnAlterar02Click();
        f.NavItemCancelarClick();
    });
    EXPECT_EQ(entradas(), QStringList{s("40/900/1/150.00")});
    EXPECT_EQ(valores(s("select T814_IND_AP from T814_QAFLANCITEM where T000_MOVIMENTO = %1 order by 1")),
              (QStringList{s("2"), s("2")}));

    // An item of a note without entry yet has no QAF line to check: the same value goes through.
    notaDoLivro(808);
    abre<TfrmLancNF_GIAF>(292, [&](TfrmLancNF_GIAF &f) {
        ASSERT_TRUE(f.DataSetEditado()->Locate(s("T370_NUM_DOC"), FbValue(808)));
        f.NavItemAlterarClick();
        ASSERT_TRUE(f.itens()->IsEmpty());
        depois<TfrmLancNFItem_GIAF>([&](TfrmLancNFItem_GIAF &p) {
            TDataSet &d = *p.DataSetEditado();
            for (const auto &[campo, valor] : {std::pair{"TA01_COD_ITEM", "P1"}, {"TA01_CFOP", "1102"}, {"TA01_VL_CONT_I", "10"},
                                               {"TA01_IND_ESP", "2"}, {"TA01_IND_AP", "10"}})
                poe(d, campo, s(valor));
            p.NavItemConfirmarClick();
            EXPECT_EQ(d.State(), TDataSetState::dsBrowse) << caixas.join(u'\n').toStdString();
        });
        f.BtnNovo02Click();
        EXPECT_EQ(f.itens()->RecordCount(), 1);
        f.NavItemCancelarClick();
    });
}

// The QAF lines a failed item validation left are not those of the next item: an item of a note
// without entry is checked by the lookup values alone.
TEST_F(NotasGIAFValidadas, ItemSemLancamentoNaoReusaAsLinhasDeOutraValidacao)
{
    notaLancada();
    abre<TfrmLancNF_GIAF>(292, [&](TfrmLancNF_GIAF &f) {
        f.NavItemAlterarClick();
        ASSERT_TRUE(f.itens()->Locate(s("TA01_NUM_ITEM"), FbValue(1)));
        depois<TfrmLancNFItem_GIAF>([&](TfrmLancNFItem_GIAF &p) {
            poe(*p.DataSetEditado(), "TA01_IND_AP", s("10"));
            p.NavItemConfirmarClick();
            naAbaDeErros(p, "8535");
            p.NavItemCancelarClick();
        });
        f.BtnAlterar02Click();
        f.NavItemCancelarClick();
    });
    notaDoLivro(808);
    abre<TfrmLancNF_GIAF>(292, [&](TfrmLancNF_GIAF &f) {
        ASSERT_TRUE(f.DataSetEditado()->Locate(s("T370_NUM_DOC"), FbValue(808)));
        f.NavItemAlterarClick();
        depois<TfrmLancNFItem_GIAF>([&](TfrmLancNFItem_GIAF &p) {
            TDataSet &d = *p.DataSetEditado();
            for (const auto &[campo, valor] : {std::pair{"TA01_COD_ITEM", "P1"}, {"TA01_CFOP", "1102"}, {"TA01_VL_CONT_I", "10"},
                                               {"TA01_IND_ESP", "2"}, {"TA01_IND_AP", "10"}})
                poe(d, campo, s(valor));
            caixas.clear();
            p.NavItemConfirmarClick();
            EXPECT_EQ(d.State(), TDataSetState::dsBrowse) << caixas.join(u'\n').toStdString();
            EXPECT_EQ(p.Edicao.dmCriticas.RecordCount(), 0);
        });
        f.BtnNovo02Click();
        EXPECT_EQ(f.itens()->RecordCount(), 1);
        f.NavItemCancelarClick();
    });
}

// The note's QAF entry is checked before the note is saved: without series (the quadro asks for
// one) the note stays in edit on the errors tab and nothing is written; with one, the note is
// saved and its entry and items written after it.
TEST_F(NotasGIAFValidadas, LancamentoQAFValidadoAntesEGravadoDepoisDaNota)
{
    notaLancada();
    abre<TfrmLancNF_GIAF>(292, [&](TfrmLancNF_GIAF &f) {
        f.NavItemAlterarClick();
        ASSERT_EQ(f.itens()->RecordCount(), 2);
        TDataSet &doc = *f.DataSetEditado();
        poe(doc, "T370_SER", QString());
        poe(doc, "T370_VL_CONT", s("170"));
        caixas.clear();
        f.NavItemConfirmarClick();
        EXPECT_EQ(doc.State(), TDataSetState::dsEdit);
        EXPECT_TRUE(ultimaCaixa().contains(s("Verifique a guia Erros de Validação."))) << caixas.join(u'\n').toStdString();
        naAbaDeErros(f, "8530");
        EXPECT_EQ(valores(s("select T370_VL_CONT || '/' || coalesce(T370_SER, '-') from T370_LANCNF where T000_MOVIMENTO = %1")),
                  QStringList{s("150.00/1")});

        poe(doc, "T370_SER", s("2"));
        ASSERT_TRUE(f.itens()->Locate(s("TA01_NUM_ITEM"), FbValue(2)));
        depois<TfrmLancNFItem_GIAF>([&](TfrmLancNFItem_GIAF &p) {
            poe(*p.DataSetEditado(), "TA01_VL_CONT_I", s("70"));
            p.NavItemConfirmarClick();
            EXPECT_EQ(p.DataSetEditado()->State(), TDataSetState::dsBrowse) << caixas.join(u'\n').toStdString();
        });
        f.BtnAlterar02Click();
        caixas.clear();
        f.NavItemConfirmarClick();
        EXPECT_EQ(doc.State(), TDataSetState::dsBrowse) << caixas.join(u'\n').toStdString();
    });
    EXPECT_EQ(valores(s("select T370_VL_CONT || '/' || T370_SER from T370_LANCNF where T000_MOVIMENTO = %1")), QStringList{s("170.00/2")});
    // The entry found under the old key goes; the note's entry is written with its new series.
    const QStringList e = entradas();
    ASSERT_EQ(e.size(), 1);
    EXPECT_EQ(e[0].section(u'/', 1), s("900/2/170.00"));
    EXPECT_EQ(valores(s("select T814_NUM_ITEM || '/' || T814_VL_CONT_I from T814_QAFLANCITEM where T000_MOVIMENTO = %1 order by 1")),
              (QStringList{s("1/100.00"), s("2/70.00")}));
}

// The items grid shows each item's CFOP beside its description, from the whole CFOP list even
// while a form restricts it to the CFOPs of the other direction.
TEST_F(NotasGIAF, GradeDeItensMostraADescricaoDoCFOP)
{
    TMemData *cfops = combos->Lista(s("mdtCFOP"));
    ASSERT_NE(cfops, nullptr);
    ASSERT_TRUE(cfops->Locate(s("CFOP"), FbValue(1102)));
    const QString descricao = cfops->FieldByName(s("DESCRICAO")).AsString().trimmed();
    ASSERT_FALSE(descricao.isEmpty());
    combos->FiltrarCFOPMDataSet(*cfops, 1, s("01"));
    ASSERT_FALSE(cfops->Locate(s("CFOP"), FbValue(1102)));
    notaDoLivro(807);
    abre<TfrmLancNF_GIAF>(292, [&](TfrmLancNF_GIAF &f) {
        comItens(f, 807);
        f.NavItemAlterarClick();
        ASSERT_EQ(f.itens()->RecordCount(), 2);
        QTableView *g = f.Itens.DbgTableItensView[1];
        const QStringList rotulos = rotulosVisiveis(g);
        const qsizetype c = rotulos.indexOf(s("CFOP"));
        ASSERT_GE(c, 0) << rotulos.join(u',').toStdString();
        EXPECT_EQ(rotulos.mid(0, c + 2), (QStringList{s("Núm."), s("Item"), s("Descrição"), s("CFOP"), s("Descrição CFOP")}));
        const int coluna = indicesVisiveis(g)[size_t(c + 1)];
        for (int r = 0; r < 2; ++r)
            EXPECT_EQ(g->model()->index(r, coluna).data().toString(), descricao) << r;
        f.NavItemCancelarClick();
    });
    // The list is left as the other form had it.
    EXPECT_FALSE(cfops->Locate(s("CFOP"), FbValue(1102)));
    combos->RetirarFiltroMDataSet(*cfops);
}

// The note with its items, as the user sees it (a picture under a virtual X server).
TEST_F(NotasGIAF, CapturaDaNotaNaAbaDeItens)
{
    const QByteArray capturas = qgetenv("TAVIR_CAPTURAS");
    notaDoLivro(806);
    abre<TfrmLancNF_GIAF>(292, [&](TfrmLancNF_GIAF &f) {
        comItens(f, 806);
        f.NavItemAlterarClick();
        ASSERT_EQ(f.itens()->RecordCount(), 2);
        EXPECT_EQ(f.Itens.PgcFilhos->currentWidget(), f.TshItem02());
        if (!capturas.isEmpty()) {
            f.resize(1280, 760);
            QCoreApplication::processEvents();
            EXPECT_TRUE(f.grab().save(QString::fromLocal8Bit(capturas) + s("/nota_giaf_itens.png")));
        }
        f.NavItemCancelarClick();
    });
}

} // namespace
} // namespace tavir::test
