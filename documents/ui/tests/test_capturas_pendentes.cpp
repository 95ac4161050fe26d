// The loading menu, the pending-document browser and the review of incentivised items as a person
// sees them, opened through the program's catalogue over documents loaded by the NF-e loading run;
// saved as pictures when asked for (under a virtual X server: menu_carga_documentos.png,
// consulta_documentos_pendentes.png, ajuste_itens_incentivados.png).

#include "documents/ui/tests/documentos_carregados_teste.h"

#include "documents/ui/frm_giaf_cons_doc_pendentes.h"
#include "documents/ui/frm_giaf_import_ajuste.h"
#include "shell/catalogo_formularios.h"
#include "shell/menus_documentos.h"

#include <QLineEdit>
#include <QCoreApplication>
#include <QTabWidget>
#include <QTableView>

namespace tavir::test {
namespace {

//! The program's catalogue with each form it runs shown and handed to the script.
class CatalogoCaptura : public TColecaoForms
{
public:
    std::function<void(QWidget &)> roteiro;
    // Class names of the opened forms, printed when the expected script did not run.
    QStringList abertas;

protected:
    // Takes the place of a modal run: the script is called directly while the form is visible, and
    // the form is closed here, so no event loop waits for a user.
    int executa(QWidget &pForm) override
    {
        abertas << QString::fromLatin1(pForm.metaObject()->className());
        pForm.show();
        QCoreApplication::processEvents();
        if (roteiro)
            roteiro(pForm);
        // The script may have closed the form itself.
        if (pForm.isVisible())
            pForm.close();
        return 0;
    }
};

class CapturaPendentes : public DocumentosCarregados
{
protected:
    void SetUp() override
    {
        DocumentosCarregados::SetUp();
        // A failed ASSERT in the base SetUp() returns only from that function; going on could use
        // a null environment.
        if (HasFatalFailure())
            return;
        // Changed before registraBeneficio(), so the reclassification runs over the document as
        // altered.
        executa(QStringLiteral("UPDATE T301_DOCNF SET T301_COD_MOD = '01' WHERE T000_MOVIMENTO = :M AND T301_NUM_DOC = 7702"));
        ambiente->registraBeneficio();
        if (HasFatalFailure())
            return;
        registraCatalogo(catalogo, dm().Contexto());
        registraClassesForms(catalogo);
        catalogo.SetDM(&dm());
        catalogo.SetDMFiltro(ambiente->combos.get());
        // Entries the profile grants, stored as text; 266, 269 and 270 are the ones opened by the
        // tests below.
        for (const int c : {235, 266, 268, 269, 270, 271, 272, 273, 285, 286, 302})
            catalogo.IdsFormulariosPerfil << QString::number(c);
    }
    //! Saves the window into the pictures' folder, when there is one.
    static void salva(QWidget &pJanela, const char *pArquivo)
    {
        // Without TAVIR_CAPTURAS no picture is written and the tests keep just their checks.
        const QByteArray pasta = qgetenv("TAVIR_CAPTURAS");
        if (pasta.isEmpty())
            return;
        // Pending layout and paint events are handled before the window is grabbed.
        QCoreApplication::processEvents();
        EXPECT_TRUE(pJanela.grab().save(QString::fromLocal8Bit(pasta) + QLatin1Char('/') + QLatin1String(pArquivo)));
    }
    CatalogoCaptura catalogo;
};

TEST_F(CapturaPendentes, CapturaDoMenuDeCarga)
{
    TfrmMenuCarregarDocumentos menu;
    menu.setConfiguracoes(catalogo.ResgataForm(266));
    menu.ExibirItensMenu();
    menu.resize(1100, 640);
    menu.show();
    QCoreApplication::processEvents();
    int itens = 0;
    // The condition groups as (l && !l->isHidden()), so a null or hidden list adds 0.
    for (TListaMenu *l : menu.Listas)
        itens += l && !l->isHidden() ? l->count() : 0;
    EXPECT_EQ(itens, 11);
    salva(menu, "menu_carga_documentos.png");
}

TEST_F(CapturaPendentes, CapturaDaConsultaDePendentes)
{
    // Set inside the script, so a form that never opened fails the test instead of silently
    // skipping the checks in the lambda.
    bool rodou = false;
    catalogo.roteiro = [&](QWidget &w) {
        auto *f = dynamic_cast<TfrmGIAFConsDocPendentes *>(&w);
        // A failed ASSERT leaves only the lambda; rodou then stays false and the last check
        // reports the opened classes and the boxes.
        ASSERT_NE(f, nullptr) << w.metaObject()->className();
        rodou = true;
        f->resize(1400, 760);
        // The form opens on the entries page, so of the two documents and three items loaded just
        // one of each is expected.
        EXPECT_EQ(f->cdsEntradasSaidas.RecordCount(), 1);
        EXPECT_EQ(f->DbgItens[0]->model()->rowCount(), 1);
        for (QTableView *v : {f->DbgDocumentos[0], f->DbgItens[0]})
            v->resizeColumnsToContents();
        salva(*f, "consulta_documentos_pendentes.png");
    };
    catalogo.AbrirForm(269, 0, nullptr, nullptr);
    EXPECT_TRUE(rodou) << catalogo.abertas.join(u',').toStdString() << caixas.join(u'|').toStdString();
}

TEST_F(CapturaPendentes, CapturaDoAjusteComItens)
{
    bool rodou = false;
    catalogo.roteiro = [&](QWidget &w) {
        auto *f = dynamic_cast<TfrmGIAFImportAJuste *>(&w);
        ASSERT_NE(f, nullptr) << w.metaObject()->className();
        rodou = true;
        f->resize(1400, 760);
        ASSERT_EQ(f->DataSetEditado()->RecordCount(), 1);
        EXPECT_EQ(f->ModeloItens->rowCount(), 1);
        EXPECT_FALSE(f->edtNome->text().isEmpty());
        // Edit mode enables the grid for the picture and is cancelled before executa() closes the
        // form.
        f->NavItemAlterarClick();
        EXPECT_TRUE(f->cxGrid1->isEnabled());
        f->cxGrid1->resizeColumnsToContents();
        salva(*f, "ajuste_itens_incentivados.png");
        f->NavItemCancelarClick();
    };
    catalogo.AbrirForm(270, 0, nullptr, nullptr);
    EXPECT_TRUE(rodou) << catalogo.abertas.join(u',').toStdString() << caixas.join(u'|').toStdString();
}

} // namespace
} // namespace tavir::test
