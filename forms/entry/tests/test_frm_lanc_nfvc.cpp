// The consumer sale notes over an open period of a real database, offscreen: the refusal of a
// batch without partial value, the split of its exempt and other values, the daily sales-note
// CFOP of a new partial value and the CFOP list given back on close.

#include "forms/entry/frm_lanc_nfvc.h"
#include "forms/entry/tests/lancamentos_teste.h"
#include "platform/ui/editores_dados.h"
#include "reading/cfop_diario.h"

#include <QPushButton>

namespace tavir::test {
namespace {

// Drives the batch form and its partial-value child through their datasets and buttons, then
// checks what the dataset shows and what the tables hold. SetUp gives the period daily CFOPs that
// differ by day, lote fills a batch, and parcial adds a value to it through the child form. A
// callback handed to depois has to be registered before the click that opens the child, and its
// results are read as soon as click() returns. The tables are queried after the parent form's
// callback has ended.
class NotasConsumidor : public Lancamentos
{
protected:
    void SetUp() override
    {
        Lancamentos::SetUp();
        executa({QStringLiteral("update CONTRIBUINTE set CFOP_PREP_ECF = 5405, CFOP_PREP_NFVC = 5102, CFOP_PREP_BILHETE = 5357")});
        // Makes the daily rows from the defaults just written, so it has to run after that update
        // and before the two statements below, which change one of those rows and delete another.
        DefineCFOPs(*dm, m);
        executa({QStringLiteral("update CFOPDIARIO set CFOP_NFVC = 5405 where T000_MOVIMENTO = %1 and DATA = '2024-03-10'").arg(m),
                 QStringLiteral("delete from CFOPDIARIO where T000_MOVIMENTO = %1 and DATA = '2024-03-15'").arg(m)});
    }
    //! A partial value typed in the child form opened by the batch's new-row button; its CFOP is
    //! the one the form proposed.
    void parcial(TfrmLancNfvc &f, const char *pContabil, const char *pAliquota, QString *pCFOP = nullptr)
    {
        const QString contabil = QLatin1String(pContabil), aliquota = QLatin1String(pAliquota);
        // The strings are captured by copy. The state check after the confirm prints the collected
        // message boxes, so a refused partial value shows its reason in the test output.
        depois<TfrmLancNfvcValorParcial>([=, this](TfrmLancNfvcValorParcial &p) {
            TDataSet &ds = *p.DataSetEditado();
            EXPECT_EQ(ds.State(), TDataSetState::dsInsert);
            if (pCFOP)
                *pCFOP = valor(ds, "T373_CFOP");
            poe(ds, "T373_VL_CONT_P", contabil);
            poe(ds, "T373_ALIQ_ICMS", aliquota);
            p.NavItemConfirmarClick();
            EXPECT_EQ(ds.State(), TDataSetState::dsBrowse) << caixas.join(QLatin1Char('\n')).toStdString();
        });
        f.Itens.BtnNovo[0]->click();
    }
    static void lote(TDataSet &ds, const char *pInicial, const char *pBase)
    {
        poe(ds, "T372_SER", QStringLiteral("1"));
        poe(ds, "T372_SUB", QStringLiteral("1"));
        poe(ds, "T372_NUM_DOC_INI", QLatin1String(pInicial));
        // Ten numbers per batch: 1 ends at 10, 11 at 20 and 21 at 30, so the batches saved by one
        // test do not overlap.
        poe(ds, "T372_NUM_DOC_FIN", QString::number(QByteArray(pInicial).toInt() + 9));
        poe(ds, "T372_VL_CONT", QStringLiteral("100"));
        // A null base writes an empty string, a different input from "0"; the split test tries
        // both.
        poe(ds, "T372_VL_BC_ICMS", pBase ? QLatin1String(pBase) : QString());
        poe(ds, "T372_VL_ISNT_ICMS", QStringLiteral("8"));
        poe(ds, "T372_VL_OUT_ICMS", QStringLiteral("4"));
    }
};

// The whole expected entry, heading and text joined by a bar. The comparison is exact, so the \r
// inside the text counts too.
const QString kPromptNfvc = QStringLiteral(
    "Não é possível salvar|É necessário inserir pelo menos um registro em Valores Parciais antes de salvar.\r Deseja inserir um "
    "registro em Valores Parciais agora?");

// With no partial value the confirm must ask, and the answer No must leave the batch unsaved but
// still in insert, with what was typed still there to complete.
TEST_F(NotasConsumidor, LoteSemValorParcialPerguntaENaoSalva)
{
    abre<TfrmLancNfvc>(41, [&](TfrmLancNfvc &f) {
        f.NavItemNovoClick();
        TDataSet &ds = *f.DataSetEditado();
        EXPECT_EQ(valor(ds, "T372_COD_MOD"), QStringLiteral("02"));
        EXPECT_EQ(valor(ds, "T372_DT_DOC"), QStringLiteral("01/03/2024"));
        EXPECT_FALSE(f.dbeCOD_MOD->isEnabled());
        EXPECT_FALSE(f.dlcCOP->isEnabled());
        lote(ds, "1", "50");
        // The answer is queued before the confirm because the question comes up inside that call.
        respostas = {TRespostaMensagem::Nao};
        f.NavItemConfirmarClick();
        EXPECT_EQ(ultimaCaixa(), kPromptNfvc);
        EXPECT_EQ(ds.State(), TDataSetState::dsInsert);
        f.NavItemCancelarClick();
    });
    EXPECT_EQ(valores(QStringLiteral("select count(*) from T372_LANCNFVC where T000_MOVIMENTO = %1")), QStringList{QStringLiteral("0")});
}

// The three batches stay in the database together, which is why the closing query adds up all of
// them.
TEST_F(NotasConsumidor, IsentasEOutrasSaoRepartidasPelosValoresParciais)
{
    struct Caso
    {
        const char *inicial, *base;
        std::vector<const char *> parciais;
        QStringList ordem; // VL_ISNT_ICMS_P/VL_OUT_ICMS_P in the batch's order after the save
    };
    // The partial values of each case add up to the 100 that lote writes (40 + 60 in the last
    // two), and the expected shares add up to its 8 and 4.
    const Caso casos[] = {
        // One partial value takes everything.
        {"1", "50", {"100"}, {QStringLiteral("8/4")}},
        // Without ICMS base only the last partial value gets a share: all of it.
        {"11", nullptr, {"40", "60"}, {QStringLiteral("0/0"), QStringLiteral("8/4")}},
        {"21", "0", {"40", "60"}, {QStringLiteral("0/0"), QStringLiteral("8/4")}},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.inicial);
        abre<TfrmLancNfvc>(41, [&](TfrmLancNfvc &f) {
            f.NavItemNovoClick();
            TDataSet &ds = *f.DataSetEditado();
            lote(ds, c.inicial, c.base);
            // One rate per partial value; a case with a third one needs another entry here.
            const char *aliquotas[] = {"12", "18"};
            for (size_t i = 0; i < c.parciais.size(); ++i)
                parcial(f, c.parciais[i], aliquotas[i]);
            f.NavItemConfirmarClick();
            EXPECT_EQ(ds.State(), TDataSetState::dsBrowse) << caixas.join(QLatin1Char('\n')).toStdString();
            EXPECT_EQ(valor(ds, "T372_COP"), QStringLiteral("SP10"));
            QStringList ordem;
            TDataSet &pv = *f.valoresParciais();
            for (pv.First(); !pv.Eof(); pv.Next())
                ordem << valor(pv, "T373_VL_ISNT_ICMS_P") + QLatin1Char('/') + valor(pv, "T373_VL_OUT_ICMS_P");
            EXPECT_EQ(ordem, c.ordem);
        });
    }
    // Totals over the three batches: 3 x 8 = 24 and 3 x 4 = 12. The 0/0 rows add nothing, so an
    // amount lost or given twice would show here.
    EXPECT_EQ(valores(QStringLiteral("select sum(T373_VL_ISNT_ICMS_P) || '/' || sum(T373_VL_OUT_ICMS_P) from T373_LANCNFVCVALORPARCIAL "
                                     "where T000_MOVIMENTO = %1")),
              QStringList{QStringLiteral("24.00/12.00")});
}

TEST_F(NotasConsumidor, NovoValorParcialTomaOCFOPDoDiaDoLoteOuDoPrimeiroDia)
{
    struct Caso
    {
        const char *data, *cfop;
    };
    // The 10th has its own row with 5405. The 15th has none and gets the first day's 5102, not the
    // 5405 of the closest earlier row. The 1st reads its own row.
    const Caso casos[] = {{"10/03/2024", "5405"}, {"15/03/2024", "5102"}, {"01/03/2024", "5102"}};
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.data);
        abre<TfrmLancNfvc>(41, [&](TfrmLancNfvc &f) {
            f.NavItemNovoClick();
            TDataSet &ds = *f.DataSetEditado();
            // The date is set before the child form opens, since the CFOP is already proposed when
            // the callback reads it.
            poe(ds, "T372_DT_DOC", QLatin1String(c.data));
            QString cfop;
            depois<TfrmLancNfvcValorParcial>([&](TfrmLancNfvcValorParcial &p) {
                cfop = valor(*p.DataSetEditado(), "T373_CFOP");
                EXPECT_TRUE(p.dbeCFOP->isEnabled());
                EXPECT_FALSE(p.dbeIndImun->isEnabled());
                EXPECT_FALSE(p.dbeVL_ISNT_ICMS_P->isEnabled());
                p.NavItemCancelarClick();
            });
            f.Itens.BtnNovo[0]->click();
            // If the child never opened, cfop would still be empty and this would fail.
            EXPECT_EQ(cfop, QLatin1String(c.cfop));
            f.NavItemCancelarClick();
        });
    }
}

TEST_F(NotasConsumidor, ValorParcialMostraSaidasDoModelo02EDevolveALista)
{
    TMemData &cfops = *combos->Lista(QStringLiteral("mdtCFOP"));
    // Gives the shared list a filter of its own beforehand, so that restoring it can be told apart
    // from merely clearing it.
    cfops.setFilter(QStringLiteral("CFOP > 1000"));
    cfops.setFiltered(true);
    const int antes = cfops.viewRowCount();
    abre<TfrmLancNfvc>(41, [&](TfrmLancNfvc &f) {
        f.NavItemNovoClick();
        depois<TfrmLancNfvcValorParcial>([&](TfrmLancNfvcValorParcial &p) {
            QStringList itens;
            for (int i = 0; i < p.dlcCFOP->count(); ++i)
                itens << p.dlcCFOP->itemData(i).toString();
            // List equality also fixes the order of the codes.
            EXPECT_EQ(itens, (QStringList{QStringLiteral("5102"), QStringLiteral("5405"), QStringLiteral("5656"), QStringLiteral("5929")}));
            p.NavItemCancelarClick();
        });
        f.Itens.BtnNovo[0]->click();
        f.NavItemCancelarClick();
    });
    // Expression, switch and visible rows are checked separately, since the first two could be
    // right while the view still showed the child's selection.
    EXPECT_EQ(cfops.Filter(), QStringLiteral("CFOP > 1000"));
    EXPECT_TRUE(cfops.Filtered());
    EXPECT_EQ(cfops.viewRowCount(), antes);
}

} // namespace
} // namespace tavir::test
