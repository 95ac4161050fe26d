// The documents an observation refers to, over an open period of a real database, offscreen: the
// municipality list by UF in each form's variant, the municipality emptied by a changed UF, the
// blank CNPJ and CPF of a fiscal document cleared, and the coupon's model list of entry 23.04.

#include "forms/entry/frm_observacao_documentos.h"
#include "forms/entry/tests/lancamentos_teste.h"
#include "platform/ui/editores_dados.h"

#include <map>

namespace tavir::test {
namespace {

class ObservacaoDocumentos : public Lancamentos
{
protected:
    void SetUp() override
    {
        Lancamentos::SetUp();
        preencheMunicipios(*combos);
        TMemData *l = combos->Lista(QStringLiteral("mdtMunicipio"));
        // The test context's municipalities are there too: the counts are read from the list.
        const TField &campoUF = l->FieldByName(QStringLiteral("UF"));
        for (l->First(); !l->Eof(); l->Next())
            ++porUF[campoUF.AsString()];
        total = l->RecordCount();
        preencheLista(*combos, "mdtEspeciesDocumentosFiscaisIcms", "CODIGOALFA", {{"2D", "Cupom Fiscal"}});
    }
    std::map<QString, int> porUF;
    int total = 0;
    int municipios() { return listaAberta(QStringLiteral("mdtMunicipio"))->viewRowCount(); }
    //! Types a UF in the form's UF editor and leaves it.
    static void digitaUF(TFrmObservacaoComUF &f, const char *pCampo, const char *pUF)
    {
        poe(*f.DataSetEditado(), pCampo, QLatin1String(pUF));
        f.dbeUF->setText(QLatin1String(pUF));
        f.UFExit();
    }
};

TEST_F(ObservacaoDocumentos, DocumentoFiscalSemUFNaoOfereceMunicipioEUFMudadaOEsvazia)
{
    bool rodou = false;
    abre<TFrmObservacaoDocFiscal>(23.03, [&](TFrmObservacaoDocFiscal &f) {
        const TListasDoForm doForm(padrao, f.Padrao);
        rodou = true;
        TDataSet &ds = *f.DataSetEditado();
        ASSERT_EQ(ds.State(), TDataSetState::dsInsert);
        EXPECT_EQ(municipios(), 0) << "an empty UF offers no municipality";
        digitaUF(f, "T119_UF", "BA");
        EXPECT_EQ(municipios(), porUF[QStringLiteral("BA")]);
        poe(ds, "T119_COD_MUN", QStringLiteral("2927408"));
        digitaUF(f, "T119_UF", "BA");
        EXPECT_EQ(valor(ds, "T119_COD_MUN"), QStringLiteral("2927408")) << "an unchanged UF keeps it";
        digitaUF(f, "T119_UF", "MG");
        EXPECT_EQ(municipios(), porUF[QStringLiteral("MG")]);
        EXPECT_EQ(valor(ds, "T119_COD_MUN"), QStringLiteral("nulo"));
        poe(ds, "T119_CNPJ", QStringLiteral("   "));
        poe(ds, "T119_CPF", QStringLiteral(" "));
        f.NavItemConfirmarClick();
        EXPECT_EQ(valor(ds, "T119_CNPJ"), QStringLiteral("nulo"));
        EXPECT_EQ(valor(ds, "T119_CPF"), QStringLiteral("nulo"));
        if (ds.State() != TDataSetState::dsBrowse)
            f.NavItemCancelarClick();
    });
    EXPECT_TRUE(rodou);
    EXPECT_EQ(municipios(), total) << "the list goes back as the form found it";
}

TEST_F(ObservacaoDocumentos, DocumentoDeArrecadacaoSemUFOfereceTodosEMantemOEscolhido)
{
    bool rodou = false;
    abre<TFrmObservacaoDocArrecadacao>(23.02, [&](TFrmObservacaoDocArrecadacao &f) {
        const TListasDoForm doForm(padrao, f.Padrao);
        rodou = true;
        TDataSet &ds = *f.DataSetEditado();
        ASSERT_EQ(ds.State(), TDataSetState::dsInsert);
        EXPECT_EQ(municipios(), total);
        poe(ds, "T118_COD_MUN", QStringLiteral("3106200"));
        digitaUF(f, "T118_UF", "");
        EXPECT_EQ(municipios(), total);
        EXPECT_EQ(valor(ds, "T118_COD_MUN"), QStringLiteral("3106200"));
        f.NavItemCancelarClick();
    });
    EXPECT_TRUE(rodou);
}

TEST_F(ObservacaoDocumentos, CupomDoCodigo2304SoOfereceO2DEDevolveALista)
{
    TMemData *modelos = combos->Lista(QStringLiteral("mdtEspeciesDocumentosFiscaisIcms"));
    const int antes = modelos->viewRowCount();
    ASSERT_GT(antes, 1);
    bool rodou = false;
    abre<TFrmObservacaoCupomFiscal>(23.04, [&](TFrmObservacaoCupomFiscal &f) {
        const TListasDoForm doForm(padrao, f.Padrao);
        rodou = true;
        ASSERT_EQ(f.dlcCOD_MOD->count(), 1);
        EXPECT_EQ(f.dlcCOD_MOD->itemData(0).toString(), QStringLiteral("2D"));
        f.NavItemCancelarClick();
    });
    EXPECT_TRUE(rodou);
    EXPECT_EQ(modelos->viewRowCount(), antes);
}

} // namespace
} // namespace tavir::test
