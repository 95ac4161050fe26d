// The municipality and NCM pickers and the taxpayer's profile forms over an open period of a real
// database, offscreen: every UF listed and the list left open, the code's text handed back, the
// NCM picker on its first row for an unknown code, the read-only registration profiles and the
// identification row that is never added or deleted.

#include "forms/entry/frm_seletores_perfis.h"
#include "forms/entry/tests/lancamentos_teste.h"

#include <QAction>

namespace tavir::test {
namespace {

// Adds to the shared lists the rows the tests look for: a municipality of UF DV with code 5399999,
// and two NCM codes. The order of the NCM rows matters, because 01012100 is the first row an
// unknown code must fall back to.
class Seletores : public Lancamentos
{
protected:
    void SetUp() override
    {
        Lancamentos::SetUp();
        TMemData *mun = combos->Lista(QStringLiteral("mdtMunicipio1"));
        // A fatal failure in SetUp keeps googletest from running the test body, so the tests can
        // use this list without checking it again.
        ASSERT_NE(mun, nullptr);
        mun->abre();
        const struct
        {
            int codigo;
            const char *nome, *uf;
        } municipios[] = {{5399999, "Vila Teste", "DV"}};
        for (const auto &c : municipios)
            mun->adiciona({{&mun->FieldByName(QStringLiteral("CODMUNICIPIO")), FbValue(c.codigo)},
                           {&mun->FieldByName(QStringLiteral("DESCRICAO")), FbValue(QString::fromUtf8(c.nome))},
                           {&mun->FieldByName(QStringLiteral("UF")), FbValue(QLatin1String(c.uf))}});
        preencheLista(*combos, "mdtNCM", "CODIGOALFA",
                      {{"01012100", "Cavalos reprodutores de raça pura"}, {"84713012", "Computadores portáteis"}});
    }
};

// The municipality picker must offer every row although the shared list is filtered, and must
// leave that filter as it was. It is opened twice, once copying a key and once returning without
// one.
TEST_F(Seletores, MunicipiosListaTodasAsUFsEDevolveOCodigo)
{
    TMemData &mun = *combos->Lista(QStringLiteral("mdtMunicipio1"));
    const int todas = mun.RecordCount();
    // Another form restricted the list to one UF.
    combos->FiltrarCodigoMDataSet(mun, QStringLiteral("UF"), QStringLiteral("DV"));
    // If the filter removed nothing, todas and doDV would be equal and the comparisons below could
    // not tell the picker's view from the shared list.
    ASSERT_LT(mun.RecordCount(), todas);
    for (mun.First(); !mun.Eof(); mun.Next())
        ASSERT_EQ(mun.FieldByName(QStringLiteral("UF")).AsString(), QStringLiteral("DV"));
    const int doDV = mun.RecordCount();
    // The form works on its own view of every municipality; the shared list is left as it is.
    catalogo.roteiros.push_back([&](QWidget &w) {
        // The catalogue hands over a plain QWidget. The pointer form of dynamic_cast gives null
        // for another class, and the message then names the class that did open.
        auto *f = dynamic_cast<TfrmUFsMunicipios *>(&w);
        ASSERT_NE(f, nullptr) << w.metaObject()->className();
        TDataSet *lista = f->DataSetEditado();
        ASSERT_NE(lista, nullptr);
        // Both counts are taken while the picker is open: its own dataset shows all the
        // municipalities at the same moment as the shared one still shows those of DV.
        EXPECT_NE(lista, &mun);
        EXPECT_EQ(lista->RecordCount(), todas);
        EXPECT_EQ(mun.RecordCount(), doDV);
        EXPECT_FALSE(f->NavItemSelecionar->isEnabled());
        EXPECT_FALSE(f->NavItemPesquisar->isEnabled());
        // Copying the key acts on the current row, so the picker is first placed on Vila Teste,
        // whose code 5399999 is expected back.
        ASSERT_TRUE(lista->Locate(QStringLiteral("DESCRICAO"), FbValue(QStringLiteral("Vila Teste"))));
        f->NavItemCopiarChaveClick();
    });
    QVariant valor;
    EXPECT_TRUE(catalogo.AbrirFormCopiaChave(300, nullptr, QStringLiteral("CODMUNICIPIO"), valor, 2));
    EXPECT_EQ(valor.toString(), QStringLiteral("5399999"));
    // The shared list stays open with the rows the other form left for its lookups.
    EXPECT_TRUE(mun.Active());
    EXPECT_EQ(mun.RecordCount(), doDV);

    // Returning without a key also leaves it open.
    catalogo.roteiros.push_back([&](QWidget &w) { dynamic_cast<TfrmUFsMunicipios &>(w).NavItemRetornarClick(); });
    // The second opening has its result left unchecked, since it is the state of the shared list
    // afterwards that matters.
    QVariant nenhum;
    catalogo.AbrirFormCopiaChave(300, nullptr, QStringLiteral("CODMUNICIPIO"), nenhum, 2);
    EXPECT_TRUE(mun.Active());
    EXPECT_EQ(mun.RecordCount(), doDV);
}

// Three starting codes are tried: a known one opens on its own row, an unknown one on the first
// row, 01012100, and one with blanks around it is found as if they were not there.
TEST_F(Seletores, NCMAbreNoCodigoDadoOuNaPrimeiraLinha)
{
    const struct
    {
        const char *codigo, *esperado;
    } casos[] = {{"84713012", "84713012"}, {"00000000", "01012100"}, {" 84713012 ", "84713012"}};
    for (const auto &c : casos) {
        SCOPED_TRACE(c.codigo);
        // CodigoInicial gives access to a value held by the class, not by one form, so it must be
        // set before the form is created.
        TfrmNCM::CodigoInicial() = QLatin1String(c.codigo);
        bool rodou = false;
        abre<TfrmNCM>(289, [&](TfrmNCM &f) {
            rodou = true;
            TDataSet *ds = f.DataSetEditado();
            ASSERT_NE(ds, nullptr);
            EXPECT_EQ(ds->FieldByName(QStringLiteral("CODIGOALFA")).AsString().trimmed(), QLatin1String(c.esperado));
            EXPECT_FALSE(f.NavItemNovo->isEnabled());
            EXPECT_FALSE(f.flgAlterar);
            EXPECT_FALSE(f.flgExcluir);
        });
        EXPECT_TRUE(rodou);
        // Closing the picker must leave the shared NCM list open for whoever uses it next.
        EXPECT_TRUE(combos->Lista(QStringLiteral("mdtNCM"))->Active());
    }
    // The value would outlive this test, so it is emptied to keep the last code from deciding
    // where a later picker opens.
    TfrmNCM::CodigoInicial().clear();
}

// Read-only is checked at two levels, in the dataset and in the actions of the form.
TEST_F(Seletores, PerfisCadastraisSaoSoLeitura)
{
    bool rodou = false;
    abre<TFrmPerfilContribuinte>(1.01, [&](TFrmPerfilContribuinte &f) {
        rodou = true;
        TDataSet *ds = f.DataSetEditado();
        ASSERT_NE(ds, nullptr);
        ASSERT_TRUE(ds->Active());
        ASSERT_FALSE(ds->IsEmpty());
        // Asks the dataset directly, past the buttons: the call must have no effect and leave it
        // browsing.
        ds->Edit();
        EXPECT_EQ(ds->State(), TDataSetState::dsBrowse);
        for (QAction *a : {f.NavItemNovo, f.NavItemAlterar, f.NavItemExcluir, f.NavItemConfirmar, f.NavItemCancelar, f.NavItemRefresh})
            EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
        EXPECT_EQ(f.txtCNPJ->text(), QStringLiteral("11222333000181"));
    });
    EXPECT_TRUE(rodou);
}

// The two actions are checked on opening, while editing and after cancelling, since each change of
// state is an occasion on which the toolbar could enable them again.
TEST_F(Seletores, IdentificacaoNaoTemNovoNemExcluir)
{
    bool rodou = false;
    abre<TFrmIdentificacaoPerfil>(164, [&](TFrmIdentificacaoPerfil &f) {
        rodou = true;
        EXPECT_FALSE(f.NavItemNovo->isEnabled());
        EXPECT_FALSE(f.NavItemExcluir->isEnabled());
        f.NavItemAlterarClick();
        ASSERT_EQ(f.DataSetEditado()->State(), TDataSetState::dsEdit);
        EXPECT_FALSE(f.NavItemNovo->isEnabled());
        EXPECT_FALSE(f.NavItemExcluir->isEnabled());
        f.NavItemCancelarClick();
        EXPECT_FALSE(f.NavItemNovo->isEnabled());
        EXPECT_FALSE(f.NavItemExcluir->isEnabled());
    });
    EXPECT_TRUE(rodou);
}


//! The pickers' and the profiles' grids show their columns under the registry's captions.
TEST_F(Seletores, GradesComOsRotulosDoCadastro)
{
    // The captions are copied out while each form is open, because the grids are out of reach once
    // it closes. A script that does not run leaves its list empty and fails the comparison.
    QStringList municipios, ncm, perfis, beneficios;
    catalogo.roteiros.push_back([&](QWidget &w) {
        auto &f = dynamic_cast<TfrmUFsMunicipios &>(w);
        municipios = rotulosVisiveis(f.DbgPesquisa);
        f.NavItemRetornarClick();
    });
    QVariant nenhum;
    catalogo.AbrirFormCopiaChave(300, nullptr, QStringLiteral("CODMUNICIPIO"), nenhum, 2);
    EXPECT_EQ(municipios, (QStringList{QStringLiteral("UF"), QStringLiteral("Código Município"), QStringLiteral("Município")}));
    catalogo.roteiros.push_back([&](QWidget &w) {
        auto &f = dynamic_cast<TfrmNCM &>(w);
        ncm = rotulosVisiveis(f.DbgPesquisa);
        // Opened to copy a key, the NCM form must start on its search page without a click.
        EXPECT_EQ(f.PgcPage->currentWidget(), f.TshPesquisa);
        f.NavItemRetornarClick();
    });
    catalogo.AbrirFormCopiaChave(289, nullptr, QStringLiteral("CODIGOALFA"), nenhum, 2);
    EXPECT_EQ(ncm, (QStringList{QStringLiteral("Código"), QStringLiteral("Descrição")}));
    abre<TFrmPerfilContribuinte>(1.01, [&](TFrmPerfilContribuinte &f) {
        // This form was opened as an ordinary entry, so it is switched to its search grid before
        // the captions are read.
        f.NavItemPesquisarClick();
        perfis = rotulosVisiveis(f.DbgPesquisa);
    });
    // The first visible column is left out of the comparison; the three that follow must match in
    // order.
    EXPECT_EQ(perfis.mid(1), (QStringList{QStringLiteral("Perfil"), QStringLiteral("Data Inicial"), QStringLiteral("Data Final")}));
    abre<TFrmIdentificacaoPerfil>(164, [&](TFrmIdentificacaoPerfil &f) { beneficios = rotulosVisiveis(f.Itens.DbgTableItensView[0]); });
    EXPECT_EQ(beneficios, (QStringList{QStringLiteral("ICMS"), QStringLiteral("ISS")}));
}

} // namespace
} // namespace tavir::test
