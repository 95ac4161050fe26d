// The passenger tickets over an open period of a real database, offscreen: the model of each menu
// code, the daily ticket CFOP of a new batch and of a changed date, the operation from the CFOP
// on saving, and the lists given back as the form found them.

#include "forms/entry/frm_lanc_bilhete.h"
#include "forms/entry/tests/lancamentos_teste.h"
#include "platform/ui/editores_dados.h"
#include "reading/cfop_diario.h"

namespace tavir::test {
namespace {

// Reads the item data, not the shown text, so expectations compare codes in the combo's own order.
// An empty combo gives an empty list.
QStringList chavesDoCombo(const QComboBox *c)
{
    QStringList out;
    for (int i = 0; i < c->count(); ++i)
        out << c->itemData(i).toString();
    return out;
}

class Bilhetes : public Lancamentos
{
protected:
    void SetUp() override
    {
        // The base set-up comes first, since the lines after it already use combos, dm and m.
        Lancamentos::SetUp();
        preencheLista(*combos, "mdtEspeciesDocumentosFiscaisIcms", "CODIGOALFA",
                      {{"13", "Bilhete de Passagem Rodoviário"}, {"14", "Bilhete de Passagem Aquaviário"},
                       {"15", "Bilhete de Passagem e Nota de Bagagem"}, {"16", "Bilhete de Passagem Ferroviário"},
                       {"30", "Manifesto de Vôo"}});
        executa({QStringLiteral("update CONTRIBUINTE set CFOP_PREP_ECF = 5405, CFOP_PREP_NFVC = 5102, CFOP_PREP_BILHETE = 5357")});
        // Sits between the two batches: it has to find the CFOPs just set on CONTRIBUINTE, and the
        // rows changed and deleted next have to exist already.
        DefineCFOPs(*dm, m);
        // Leaves one day with a CFOP of its own, 5359 on the 10th, and one day without a row, the
        // 15th. The other days used here keep 5357.
        executa({QStringLiteral("update CFOPDIARIO set CFOP_BILHETE = 5359 where T000_MOVIMENTO = %1 and DATA = '2024-03-10'").arg(m),
                 QStringLiteral("delete from CFOPDIARIO where T000_MOVIMENTO = %1 and DATA = '2024-03-15'").arg(m)});
    }
};

TEST_F(Bilhetes, CadaCodigoMostraSeuModeloEOsCFOPsDeBilhete)
{
    const std::pair<double, const char *> casos[] = {{188, "14"}, {189, "16"}, {190, "13"}, {191, "15"}, {192, "30"}};
    for (const auto &[codigo, modelo] : casos) {
        SCOPED_TRACE(codigo);
        // The checks sit in a callback, so a form that never opened would pass in silence; the
        // flag is tested after the call to catch that.
        bool rodou = false;
        abre<TfrmLancBilhete>(codigo, [&, modelo = modelo](TfrmLancBilhete &f) {
            rodou = true;
            EXPECT_EQ(chavesDoCombo(f.dlcCOD_MOD), QStringList{QLatin1String(modelo)});
            EXPECT_EQ(chavesDoCombo(f.dlcCFOP), (QStringList{QStringLiteral("5357"), QStringLiteral("5359")}));
            f.NavItemNovoClick();
            TDataSet &ds = *f.DataSetEditado();
            EXPECT_EQ(valor(ds, "T381_COD_MOD"), QLatin1String(modelo));
            EXPECT_EQ(valor(ds, "T381_DT_DOC"), QStringLiteral("01/03/2024"));
            EXPECT_EQ(valor(ds, "T381_CFOP"), QStringLiteral("5357"));
            EXPECT_FALSE(f.dlcCOP->isEnabled());
            EXPECT_FALSE(f.dbeCOD_MOD->isEnabled());
            f.NavItemCancelarClick();
        });
        EXPECT_TRUE(rodou);
    }
}

TEST_F(Bilhetes, DataNovaTrazOCFOPDoDiaESalvarDaAOperacaoDoCFOP)
{
    abre<TfrmLancBilhete>(190, [&](TfrmLancBilhete &f) {
        f.NavItemNovoClick();
        TDataSet &ds = *f.DataSetEditado();
        const auto data = [&](const char *d) {
            f.dbeDT_DOC->setText(QLatin1String(d));
            // QLineEdit emits textEdited for user input but not for setText, so the signal is sent
            // by hand to make the change count as typing.
            emit f.dbeDT_DOC->textEdited(QLatin1String(d));
        };
        data("10/03/2024");
        EXPECT_EQ(valor(ds, "T381_CFOP"), QStringLiteral("5359"));
        data("15/03/2024");
        EXPECT_EQ(valor(ds, "T381_DT_DOC"), QStringLiteral("15/03/2024"));
        // The 15th has no daily row, so the date moves and the CFOP stays at the 5359 brought by
        // the 10th. Falling back to the contributor's value would show 5357.
        EXPECT_EQ(valor(ds, "T381_CFOP"), QStringLiteral("5359"));
        poe(ds, "T381_SER", QStringLiteral("1"));
        poe(ds, "T381_SUB", QStringLiteral("1"));
        poe(ds, "T381_NUM_DOC_INI", QStringLiteral("100"));
        poe(ds, "T381_NUM_DOC_FIN", QStringLiteral("150"));
        poe(ds, "T381_VL_CONT", QStringLiteral("500"));
        // Another operation shown is replaced by the CFOP's.
        poe(ds, "T381_COP", QStringLiteral("SB10"));
        f.NavItemConfirmarClick();
        EXPECT_EQ(ds.State(), TDataSetState::dsBrowse) << caixas.join(QLatin1Char('\n')).toStdString();
    });
    // Model 13 belongs to menu code 190, and the SB10 put in just before saving has become SP70,
    // the operation of CFOP 5359.
    EXPECT_EQ(valores(QStringLiteral("select T381_COD_MOD || '/' || T381_DT_DOC || '/' || T381_CFOP || '/' || T381_COP "
                                     "from T381_LANCBILHETE where T000_MOVIMENTO = %1")),
              QStringList{QStringLiteral("13/2024-03-15/5359/SP70")});
}

TEST_F(Bilhetes, FecharDevolveAsListasComoEstavamAoCriar)
{
    TMemData &cfops = *combos->Lista(QStringLiteral("mdtCFOP"));
    TMemData &modelos = *combos->Lista(QStringLiteral("mdtEspeciesDocumentosFiscaisIcms"));
    // A filter set before the form opens tells restoring from mere clearing: a form that only
    // removed its own filter would lose this one.
    cfops.setFilter(QStringLiteral("CFOP > 5000"));
    cfops.setFiltered(true);
    // Counted with the filter already on, as that is the state the form must bring back.
    const int cfopsAntes = cfops.viewRowCount(), modelosAntes = modelos.viewRowCount();
    // One model out of the five proves the list was narrowed while the form was open; without
    // that, the equal counts below would mean little.
    abre<TfrmLancBilhete>(188, [&](TfrmLancBilhete &f) { EXPECT_EQ(f.dlcCOD_MOD->count(), 1); });
    EXPECT_EQ(cfops.Filter(), QStringLiteral("CFOP > 5000"));
    EXPECT_TRUE(cfops.Filtered());
    EXPECT_FALSE(cfops.Programado());
    EXPECT_EQ(cfops.viewRowCount(), cfopsAntes);
    EXPECT_EQ(modelos.viewRowCount(), modelosAntes);
}

} // namespace
} // namespace tavir::test
