/*
 * Drives the paged base form, its filter dialog and the maintenance form as live widgets: the
 * tests call event handlers directly and then read the controls, with in-memory datasets in place
 * of a database. Where message boxes are expected, a responder installed beforehand answers them
 * in code, and the one it replaced is put back later. The maintenance form tests first build
 * editors on the data page, name them or link them to fields or lists, and then call the form
 * method that searches for them.
 */
#include "database/datamodules/dm_combos.h"
#include "forms/framework/colecao_forms.h"
#include "forms/framework/frm_gen_form_man.h"
#include "forms/framework/frm_pad_form_man.h"
#include "layout/campo_zet.h"
#include "layout/contexto_zet.h"
#include "platform/dataset/client_data_set.h"
#include "platform/ui/dialogos.h"
#include "platform/ui/editores_dados.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

#include <gtest/gtest.h>

namespace tavir {
namespace {

TEST(FormPaginado, BarraDeFiltro)
{
    QStringList caixas;
    // The responder holds a reference to the local list of texts, so the previous one has to
    // return before this test ends.
    auto anterior = setRespondedorMensagens([&](const TPedidoMensagem &p) {
        caixas << p.texto;
        return TRespostaMensagem::Ok;
    });
    TFrmPadFormMan form;
    form.show(); // without an entry the form says it cannot serve it
    EXPECT_EQ(form.EstadoDataSet(), 9);
    ASSERT_EQ(caixas.size(), 1);
    EXPECT_TRUE(caixas.at(0).startsWith(QStringLiteral("Não é possivel executar esta entrada de dados:")));
    setRespondedorMensagens(anterior);
    form.showFiltro(QStringLiteral("Nome contém 'Silva'"));
    // isVisibleTo asks whether the panel would show if the search page did, so the result does not
    // depend on which page is current.
    EXPECT_TRUE(form.pnlFiltro->isVisibleTo(form.TshPesquisa));
    EXPECT_EQ(form.lbFiltro->text(), QStringLiteral("Nome contém 'Silva'"));
    EXPECT_EQ(form.lbFiltro->toolTip(), QStringLiteral("Nome contém 'Silva'"));
    // A filter made only of blanks counts as no filter and hides the panel.
    form.showFiltro(QStringLiteral("   "));
    EXPECT_FALSE(form.pnlFiltro->isVisibleTo(form.TshPesquisa));
    EXPECT_EQ(form.spnRegistrosPorPagina->value(), 5000);
    EXPECT_EQ(form.spnRegistrosPorPagina->minimum(), 1000);
}

TEST(FormPaginado, DialogoDeFiltroDesfazAoCancelar)
{
    TFrmPadFormManFilter d;
    // FormShow is called by hand because the dialog is never shown. It puts msFiltroAnterior into
    // the control, which is empty on this first use.
    d.FormShow();
    d.filterControl->setText(QStringLiteral("UF = 'DV'"));
    d.btnCancelarClick(); // first use: the control is cleared
    EXPECT_TRUE(d.filterControl->text().isEmpty());
    d.filterControl->setText(QStringLiteral("UF = 'DV'"));
    // Applying moves the point that cancel returns to: the 'DV' text is now the remembered filter,
    // so the later 'SP' edit is dropped in its favour.
    d.btnAplicarClick();
    EXPECT_EQ(d.msFiltroAnterior, QByteArray("UF = 'DV'"));
    d.filterControl->setText(QStringLiteral("UF = 'SP'"));
    d.btnCancelarClick(); // the filter shown when it opened comes back
    EXPECT_EQ(d.filterControl->text(), QStringLiteral("UF = 'DV'"));
    TFrmPadFormManFilter outra;
    // The caller carries the filter from one dialog to the next, and it must be assigned before
    // FormShow reads it.
    outra.msFiltroAnterior = d.msFiltroAnterior;
    outra.FormShow();
    EXPECT_EQ(outra.filterControl->text(), QStringLiteral("UF = 'DV'"));
}

TEST(FormPaginado, FecharComSimFechaSoQuandoGrava)
{
    // Only the Yes/No/Cancel question gets a Yes. Other boxes, such as one reporting a failed
    // post, get Ok, so the same responder serves both attempts to close.
    auto anterior = setRespondedorMensagens([](const TPedidoMensagem &p) {
        return p.botoes == TBotoesMensagem::SimNaoCancelar ? TRespostaMensagem::Sim : TRespostaMensagem::Ok;
    });
    // Declared before the form so that it is destroyed after it, since the form keeps working on
    // this dataset.
    TClientDataSet cds(QStringLiteral("cdsLinha"));
    cds.FieldDefs().Add(QStringLiteral("T001_SEQUENCIAL"), TFieldType::ftInteger);
    cds.FieldDefs().Add(QStringLiteral("NOME"), TFieldType::ftString, 20, true);
    cds.CreateDataSet();
    TFrmPadFormMan form;
    form.ligaDataSet(&cds);
    form.show();
    form.NavItemNovoClick();
    EXPECT_TRUE(form.TeveAltesracoes);
    EXPECT_EQ(form.StateAnterior, TDataSetState::dsInsert);
    // Only the key is filled in, which leaves the required NOME null for the first close.
    cds.FieldByName(QStringLiteral("T001_SEQUENCIAL")).setAsInteger(1);
    form.close(); // the required name is missing: the post fails and the form stays
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(cds.State(), TDataSetState::dsInsert);
    cds.FieldByName(QStringLiteral("NOME")).setAsString(QStringLiteral("Ana"));
    // With NOME filled in, the same Yes now leads to a post that succeeds, and only then does the
    // form close.
    form.close();
    EXPECT_FALSE(form.isVisible());
    setRespondedorMensagens(anterior);
}

TEST(FormManutencaoServicos, EtiquetasDePerfilPeloMapaDeCampos)
{
    TContextoZET ctx;
    auto campo = std::make_unique<TCampoZET>(&ctx.Campos());
    campo->setIdRegistro(QStringLiteral("C100"));
    // Apelido and the field name joined by an underscore give the column an editor is bound to,
    // here T301_VL_DOC.
    campo->Apelido = QStringLiteral("T301");
    campo->setNome(QStringLiteral("VL_DOC"));
    campo->Saida_ISS = true;      // 1, only for a record of the obligation
    campo->Entrada_ICMS_P = true; // 128, likewise
    campo->DocD_E_1Via = true;    // 131072, always
    campo->MarcadorISS = true;    // 4194304, always
    ctx.Campos().add(std::move(campo));
    // The flags are separate bits, so the sum loses nothing: 129 for the obligation's pair plus
    // 4325376 for the other two gives 4325505. With false only 4325376 remains.
    EXPECT_EQ(TFrmGenFormMan::tagPerfil(*ctx.Campos().getCampoZET(0), true), 1 + 128 + 131072 + 4194304);
    EXPECT_EQ(TFrmGenFormMan::tagPerfil(*ctx.Campos().getCampoZET(0), false), 131072 + 4194304);

    TFrmGenFormMan form;
    auto *painel = new QWidget(form.TshDados);
    painel->setObjectName(QStringLiteral("pnlCol1"));
    // The label belongs to the editor by position, not by a link: it sits above it and 2 pixels
    // from its left edge, while the second label is 30 pixels away and must stay untagged.
    auto *rotulo = new QLabel(QStringLiteral("Valor"), painel);
    rotulo->move(12, 10);
    auto *longe = new QLabel(QStringLiteral("Outro"), painel);
    longe->move(40, 10);
    auto *e = new TDBEdit(TTipoEditor::mascara, painel);
    e->move(10, 25);
    TDataSource fonte;
    e->vincula(&fonte, QStringLiteral("T301_VL_DOC"));
    auto *semCampo = new TDBEdit(TTipoEditor::mascara, painel);
    // No field of the context matches T301_OUTRO, so this editor must end without a Tag property,
    // not with a zero one.
    semCampo->vincula(&fonte, QStringLiteral("T301_OUTRO"));
    // The callback decides whether a record belongs to the obligation. C100 does, so the full sum
    // is expected on the editor, its panel and its label.
    form.aplicaTagsPerfil(ctx, [](const QString &registro) { return registro == QLatin1String("C100"); });
    const int tag = 1 + 128 + 131072 + 4194304;
    EXPECT_EQ(e->property("Tag").toInt(), tag);
    EXPECT_EQ(painel->property("Tag").toInt(), tag);
    EXPECT_EQ(rotulo->property("Tag").toInt(), tag);
    EXPECT_FALSE(longe->property("Tag").isValid());
    EXPECT_FALSE(semCampo->property("Tag").isValid());
}

TEST(FormManutencaoServicos, ComboEspelhaOCodigoNoEditorCompanheiro)
{
    TClientDataSet lista(QStringLiteral("mdtCFOP"));
    lista.FieldDefs().Add(QStringLiteral("CFOP"), TFieldType::ftInteger);
    lista.FieldDefs().Add(QStringLiteral("DESCRICAO"), TFieldType::ftString, 40);
    lista.CreateDataSet();
    for (int c : {1102, 5102}) {
        lista.Append();
        lista.FieldByName(QStringLiteral("CFOP")).setAsInteger(c);
        lista.FieldByName(QStringLiteral("DESCRICAO")).setAsString(QStringLiteral("CFOP %1").arg(c));
        lista.Post();
    }
    TFrmGenFormMan form;
    auto *combo = new TDBLookupComboBox(form.TshDados);
    // The pair is found by object name: dlcCFOP and dbeCFOP share what follows the prefix, so both
    // names must be set before preparaEditores runs.
    combo->setObjectName(QStringLiteral("dlcCFOP"));
    auto *codigo = new QLineEdit(form.TshDados);
    codigo->setObjectName(QStringLiteral("dbeCFOP"));
    auto *sozinho = new TDBLookupComboBox(form.TshDados);
    sozinho->setObjectName(QStringLiteral("dlcNada"));
    combo->setLista(&lista, QStringLiteral("CFOP"), QStringLiteral("DESCRICAO"));
    sozinho->setLista(&lista, QStringLiteral("CFOP"), QStringLiteral("DESCRICAO"));
    form.preparaEditores();
    combo->setCurrentIndex(1);
    EXPECT_EQ(codigo->text(), QStringLiteral("5102"));
    // This picks 1102, so a wrong pairing would show up as a changed code.
    sozinho->setCurrentIndex(0); // no companion: nothing else changes
    EXPECT_EQ(codigo->text(), QStringLiteral("5102"));
}

TEST(FormManutencaoServicos, FiltrosDasListasVoltamAoEstadoDaAbertura)
{
    TDMCombos combos;
    TMemData &sn = *combos.Lista(QStringLiteral("mdtSim_Nao"));
    TMemData &tit = *combos.Lista(QStringLiteral("mdtIndTitCred"));
    TMemData &perfil = *combos.Lista(QStringLiteral("mdtDescricaoPerfil"));
    // The three lists start in different states: one unfiltered, one narrowed by a code and one by
    // a filter text. Each state has to be saved and restored in its own way.
    combos.FiltrarCodigoMDataSet(tit, QStringLiteral("CODIGONUMERICO"), QStringLiteral("99"));
    combos.RestaurarFiltroMDataSet(perfil, QStringLiteral("CODIGO = 'f'"));
    TFrmGenFormMan form;
    for (TMemData *l : {&sn, &tit, &perfil}) {
        auto *c = new TDBLookupComboBox(form.TshDados);
        c->setLista(l, l->Fields(0).FieldName(), QStringLiteral("DESCRICAO"));
    }
    // The form reaches the lists through the combos on its data page, so these must be linked
    // first. The saved states are kept in the data module.
    form.SalvarFiltrosMemData(combos);
    EXPECT_EQ(combos.FiltrosVazios, QStringList({"mdtSim_Nao="}));
    EXPECT_EQ(combos.FiltrosRegistros, QStringList({"mdtIndTitCred=6"}));
    EXPECT_EQ(combos.FiltrosTexto, QStringList({"mdtSim_Nao=", "mdtIndTitCred=", "mdtDescricaoPerfil=CODIGO = 'f'"}));
    // An edit narrows the lists; restoring brings back what the form found.
    combos.FiltrarCodigoMDataSet(sn, QStringLiteral("CODIGO"), QStringLiteral("1"));
    combos.RetirarFiltroMDataSet(tit);
    combos.RetirarFiltroMDataSet(perfil);
    form.RestaurarFiltrosMemData(combos);
    // Two rows again after the edit had narrowed the list to code 1: restoring also means removing
    // a filter that was not there at the opening.
    EXPECT_EQ(sn.RecordCount(), 2);
    EXPECT_EQ(tit.RecordCount(), 1);
    EXPECT_EQ(tit.FieldByName(QStringLiteral("CODIGONUMERICO")).AsInteger(), 99);
    EXPECT_EQ(perfil.RecordCount(), 1);
    EXPECT_EQ(perfil.FieldByName(QStringLiteral("CODIGO")).AsString(), QStringLiteral("f"));
}

} // namespace
} // namespace tavir
