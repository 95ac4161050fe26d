// The taxpayer's accountant over a real database, offscreen: its own checks listed in order on
// the errors page with the row left in edit, a complete row posted with the optional fields
// empty, and the municipality list restricted by the accountant's UF beyond the form's life.

#include "forms/entry/frm_contador.h"
#include "forms/entry/tests/lancamentos_teste.h"
#include "platform/ui/editores_dados.h"

namespace tavir::test {
namespace {

using Contador = Lancamentos;

// Saves one accountant row twice within the same edit: first with three planted faults, then
// corrected, which works only because the refused save leaves the row in dsEdit. The other test
// counts the BA municipalities itself before opening the form, then compares that number with the
// form's own view and the full count with the shared list.
TEST_F(Contador, CriticasNaOrdemDeixamEmEdicaoELinhaCompletaPassa)
{
    bool rodou = false;
    abre<TFrmContador>(1.02, [&](TFrmContador &f) {
        rodou = true;
        TDataSet &ds = *f.DataSetEditado();
        ASSERT_EQ(valor(ds, "CPF"), QStringLiteral("52998224725"));
        f.NavItemAlterarClick();
        ASSERT_EQ(ds.State(), TDataSetState::dsEdit);
        // Fills the remaining fields with acceptable values, so that the errors page lists only
        // the three faults planted below.
        for (const auto &[c, v] : {std::pair{"COD_ASSIN", "900"}, {"FONE", "7133334444"}, {"CEP", "40020000"}, {"ENDERECO", "Rua Chile"},
                                   {"NUM", "12"}, {"BAIRRO", "Centro"}, {"UF", "BA"}})
            poe(ds, c, QLatin1String(v));
        // The combo is set as well as the field. findData gives -1 for a missing UF, which would
        // leave the combo empty; the assert on currentText catches that.
        f.dlcUF->setCurrentIndex(f.dlcUF->findData(QStringLiteral("BA")));
        poe(ds, "NOME", QStringLiteral("   "));
        // Repeated ones satisfy both check digits, so only a rule against repeated digits refuses
        // this CPF.
        poe(ds, "CPF", QStringLiteral("11111111111"));
        // The check digits of 112223330001 are 81, so the ending 82 is wrong in its last digit
        // only.
        poe(ds, "CNPJ", QStringLiteral("11222333000182"));
        f.NavItemConfirmarClick();
        EXPECT_EQ(ds.State(), TDataSetState::dsEdit);
        EXPECT_FALSE(f.fManutencaoValida);
        EXPECT_TRUE(ultimaCaixa().endsWith(QStringLiteral("Preenchimento incorreto dos campos.\r\nVerifique a guia Erros de Preenchimento.")))
            << ultimaCaixa().toStdString();
        EXPECT_EQ(f.PgcPage->currentWidget(), f.Edicao.TshErrosValidacao);
        QStringList mensagens;
        TClientDataSet &criticas = f.Edicao.dmCriticas;
        for (criticas.First(); !criticas.Eof(); criticas.Next())
            mensagens << criticas.FieldByName(QStringLiteral("mensagem")).AsString();
        ASSERT_FALSE(f.dlcUF->currentText().isEmpty());
        // CNPJ comes before CPF although the CPF was set first: the order is that of the form's
        // checks, not of typing.
        EXPECT_EQ(mensagens, (QStringList{QStringLiteral("Nome do contabilista/escritório de contabilidade precisa ser preenchido"),
                                          QStringLiteral("O CNPJ informado é inválido"),
                                          QStringLiteral("O CPF do Contribuinte que foi informado é inválido")}));
        // Fixed, with the optional fields left empty: saved.
        poe(ds, "NOME", QStringLiteral("Maria Contábil"));
        poe(ds, "CPF", QStringLiteral("52998224725"));
        poe(ds, "CNPJ", QString());
        for (const char *c : {"FAX", "EMAIL", "COMPL", "CEP_CP", "CP"})
            poe(ds, c, QString());
        f.NavItemConfirmarClick();
        EXPECT_TRUE(f.fManutencaoValida) << caixas.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(ds.State(), TDataSetState::dsBrowse) << caixas.join(QLatin1Char('\n')).toStdString();
    });
    EXPECT_TRUE(rodou);
    // Posted for the taxpayer's save, which writes the accountant with the taxpayer.
    EXPECT_EQ(dm->cdsContador.FieldByName(QStringLiteral("NOME")).AsString(), QStringLiteral("Maria Contábil"));
    // The post stays in the dataset as a pending change.
    EXPECT_GT(dm->cdsContador.ChangeCount(), 0);
}

TEST_F(Contador, SairDaUFDeixaInteiraAListaCompartilhadaDeMunicipios)
{
    TMemData *municipios = combos->Lista(QStringLiteral("mdtMunicipio1"));
    ASSERT_NE(municipios, nullptr);
    const int todos = municipios->viewRowCount();
    int daBA = 0;
    // Counted from the list itself, so the test does not depend on a fixed number of
    // municipalities.
    for (int r = 0; r < municipios->viewRowCount(); ++r)
        daBA += municipios->valueAt(r, municipios->FieldByName(QStringLiteral("UF"))).toText() == QLatin1String("BA");
    // With none or all of them in BA, the restriction could not be told from an empty or an
    // unrestricted list.
    ASSERT_GT(daBA, 0);
    ASSERT_LT(daBA, todos);
    abre<TFrmContador>(1.02, [&](TFrmContador &f) {
        f.NavItemAlterarClick();
        f.dbeUF->setText(QStringLiteral("BA"));
        f.dlcUF->setCurrentIndex(f.dlcUF->findData(QStringLiteral("BA")));
        // Called directly because setText moves no focus and so triggers no exit.
        f.dbeUFExit();
        EXPECT_EQ(f.Padrao.lista(QStringLiteral("mdtMunicipio1"))->viewRowCount(), daBA) << "the form's own view";
        EXPECT_EQ(municipios->viewRowCount(), todos) << "the shared list stays whole";
        f.NavItemCancelarClick();
    });
    EXPECT_EQ(municipios->viewRowCount(), todos) << "and after the form";
}

} // namespace
} // namespace tavir::test
