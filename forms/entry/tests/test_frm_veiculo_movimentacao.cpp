// The vehicle movements over an open period of a real database, offscreen: the participants of
// both sides shown from their codes, the municipality list by UF (every one for an empty UF), a
// changed UF emptying the municipality, and Delete emptying one side only.

#include "forms/entry/frm_veiculo_movimentacao.h"
#include "forms/entry/tests/lancamentos_teste.h"
#include "platform/ui/editores_dados.h"

#include <QKeyEvent>

namespace tavir::test {
namespace {

// The inserted row holds participant codes and no names, so a name found on screen must have been
// looked up by the form. The two sides carry different codes, which lets a test tell a change on
// one from a change on the other.
class Veiculos : public Lancamentos
{
protected:
    void SetUp() override
    {
        Lancamentos::SetUp();
        // The doubled quote is SQL escaping: the stored code is O'BRIEN, so the exit side also
        // covers the lookup of a code with a quote in it.
        executa({QStringLiteral("insert into T409_VEICULOMOVIMENTACAO (T000_MOVIMENTO, T001_SEQUENCIAL, T409_ID_VEIC, T409_MODELO, "
                                "T409_UF, T409_COD_MUN, T409_COD_PART_ENT, T409_COD_PART_SAI) values (%1, 1, 'ABC1D23', 'Furgão', "
                                "'BA', '2927408', '1', 'O''BRIEN')")
                     .arg(m)});
    }
    int municipios() { return listaAberta(QStringLiteral("mdtMunicipio"))->viewRowCount(); }
    // Plays the user leaving the UF editor: field and text are set first, then the exit handler is
    // called directly, so the test needs no real focus change.
    static void saiDaUF(TfrmVeiculoMovimentacao &f, const char *pUF)
    {
        poe(*f.DataSetEditado(), "T409_UF", QLatin1String(pUF));
        f.dbeUF->setText(QLatin1String(pUF));
        f.dlcUFExit();
    }
};

TEST_F(Veiculos, UFMudadaEsvaziaOMunicipioUFVaziaOfereceTodos)
{
    const int todos = municipios();
    // Set inside the callback and checked after it, so the test cannot pass when the form never
    // opened.
    bool rodou = false;
    abre<TfrmVeiculoMovimentacao>(202, [&](TfrmVeiculoMovimentacao &f) {
        rodou = true;
        const TListasDoForm doForm(padrao, f.Padrao);
        TDataSet &ds = *f.DataSetEditado();
        ASSERT_EQ(valor(ds, "T409_ID_VEIC"), QStringLiteral("ABC1D23"));
        EXPECT_LT(municipios(), todos) << "the row's UF restricts the form's list";
        EXPECT_EQ(combos->Lista(QStringLiteral("mdtMunicipio"))->viewRowCount(), todos) << "the shared list stays whole";
        f.NavItemAlterarClick();
        ASSERT_EQ(ds.State(), TDataSetState::dsEdit);
        EXPECT_EQ(f.UFAnt, QStringLiteral("BA"));
        saiDaUF(f, "BA");
        EXPECT_EQ(valor(ds, "T409_COD_MUN"), QStringLiteral("2927408")) << "an unchanged UF keeps it";
        saiDaUF(f, "");
        EXPECT_EQ(municipios(), todos);
        EXPECT_EQ(valor(ds, "T409_COD_MUN"), QStringLiteral("2927408")) << "an empty UF keeps the chosen one";
        // Puts BA back in the field, so that MG arrives as a change from one filled UF to another.
        poe(ds, "T409_UF", QStringLiteral("BA"));
        saiDaUF(f, "MG");
        EXPECT_EQ(valor(ds, "T409_COD_MUN"), QStringLiteral("nulo"));
        EXPECT_EQ(f.UFAnt, QStringLiteral("MG"));
        f.NavItemCancelarClick();
    });
    EXPECT_TRUE(rodou);
    EXPECT_EQ(municipios(), todos) << "the shared list is whole after the form";
}

TEST_F(Veiculos, DeleteNoParticipanteDeSaidaEsvaziaSoEsseLado)
{
    bool rodou = false;
    abre<TfrmVeiculoMovimentacao>(202, [&](TfrmVeiculoMovimentacao &f) {
        rodou = true;
        TDataSet &ds = *f.DataSetEditado();
        EXPECT_EQ(f.txtNome->text(), QStringLiteral("Distribuidora Irmãos Araújo S.A."));
        EXPECT_EQ(f.txtNomeSai->text(), QStringLiteral("Sebastião O'Brien")) << "a code holding ' shows its participant";
        EXPECT_TRUE(f.dbeCOD_PART_SAI->isReadOnly());
        f.NavItemAlterarClick();
        // The editor is read-only, so plain text editing cannot account for an emptied field.
        // sendEvent delivers the key at once, before the checks below run.
        QKeyEvent tecla(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        QApplication::sendEvent(f.dbeCOD_PART_SAI, &tecla);
        EXPECT_EQ(valor(ds, "T409_COD_PART_SAI"), QStringLiteral("nulo"));
        for (QLineEdit *c : {f.txtNomeSai, f.txtCNPJSai, f.txtCPFSai})
            EXPECT_TRUE(c->text().trimmed().isEmpty()) << c->objectName().toStdString();
        // The entry side must keep both its code and the name shown for it.
        EXPECT_EQ(valor(ds, "T409_COD_PART_ENT"), QStringLiteral("1"));
        EXPECT_EQ(f.txtNome->text(), QStringLiteral("Distribuidora Irmãos Araújo S.A."));
        f.NavItemCancelarClick();
    });
    EXPECT_TRUE(rodou);
}

} // namespace
} // namespace tavir::test
