// The printing requests over an open period of a real database, offscreen: the municipality
// list by the UF left, a changed UF emptying the municipality, the UF list without "EX" and
// "BR", the authorisation number trimmed on save, and the print shop's participant.

#include "forms/entry/frm_solicitacao_impressao.h"
#include "forms/entry/tests/lancamentos_teste.h"
#include "platform/ui/editores_dados.h"

#include <QGroupBox>
#include <QKeyEvent>

namespace tavir::test {
namespace {

// Seeds one printing request, with UF BA, municipality 2927408, participant 1 and number 77, and
// lists of municipalities and UFs. EX and BR are included in the UF list so that their removal can
// be seen. The helpers read the lists through their current view, which is what the filters
// change.
class Solicitacoes : public Lancamentos
{
protected:
    void SetUp() override
    {
        Lancamentos::SetUp();
        preencheMunicipios(*combos);
        preencheLista(*combos, "mdtUF", "CODIGOALFA", {{"EX", "Exterior"}, {"BR", "Brasil"}, {"BA", "Bahia"}, {"MG", "Minas Gerais"}});
        executa({QStringLiteral("insert into T402_SOLICITACAOIMPRESSAO (T000_MOVIMENTO, T001_SEQUENCIAL, T402_UF_SF, T402_COD_MUN, "
                                "T402_COD_PART, T402_DT_AUT, T402_NUM_AUT) values (%1, 1, 'BA', '2927408', '1', '2024-01-10', '77')")
                     .arg(m)});
    }
    int municipios() { return listaAberta(QStringLiteral("mdtMunicipio"))->viewRowCount(); }
    // Counts the rows of the current view that belong to one UF, each comparison adding 0 or 1.
    // When the result equals municipios(), no row of another UF is left in the view; two empty
    // counts are equal as well, so a test must also ask for more than zero.
    int noMunicipios(const char *pUF)
    {
        TMemData *l = listaAberta(QStringLiteral("mdtMunicipio"));
        int n = 0;
        for (int r = 0; r < l->viewRowCount(); ++r)
            n += l->valueAt(r, l->FieldByName(QStringLiteral("UF"))).toText() == QLatin1String(pUF);
        return n;
    }
    // Gives the codes in the order of the view, so comparing two results also compares their
    // order.
    QStringList ufsOferecidas()
    {
        TMemData *l = listaAberta(QStringLiteral("mdtUF"));
        QStringList out;
        for (int r = 0; r < l->viewRowCount(); ++r)
            out << l->valueAt(r, l->FieldByName(QStringLiteral("CODIGOALFA"))).toText().trimmed();
        return out;
    }
    // Stands in for the user leaving the UF box: the text is set and the exit handler called
    // directly, without depending on keyboard focus.
    static void saiDaUF(TFrmSolicitacaoImpressao &f, const char *pUF)
    {
        // The field is written while the form is editing. In browse just the text of the box
        // changes, which lets a test show that the handler leaves the record alone.
        if (f.Padrao.editando())
            poe(*f.DataSetEditado(), "T402_UF_SF", QLatin1String(pUF));
        f.dbeUF_SF->setText(QLatin1String(pUF));
        f.dlcUF_SFExit();
    }
};

// Leaves the UF box in three situations: browsing with another UF, editing with the same UF, and
// editing with another UF. The municipality list follows the box each time, but the municipality
// is emptied in the last case alone.
TEST_F(Solicitacoes, UFMudadaEsvaziaOMunicipioEmNavegacaoSoRestringeALista)
{
    bool rodou = false;
    abre<TFrmSolicitacaoImpressao>(215, [&](TFrmSolicitacaoImpressao &f) {
        // The object is given a name so that it lives until the script ends; an unnamed one would
        // be destroyed at the end of this statement.
        const TListasDoForm doForm(padrao, f.Padrao);
        rodou = true;
        TDataSet &ds = *f.DataSetEditado();
        ASSERT_EQ(valor(ds, "T402_NUM_AUT"), QStringLiteral("77"));
        // Browsing: the list of the UF shown, no field changed.
        ASSERT_EQ(ds.State(), TDataSetState::dsBrowse);
        saiDaUF(f, "MG");
        EXPECT_EQ(municipios(), noMunicipios("MG"));
        // Rules out the case in which the previous check holds because both counts are zero.
        EXPECT_GT(municipios(), 0);
        EXPECT_EQ(valor(ds, "T402_COD_MUN"), QStringLiteral("2927408"));
        EXPECT_EQ(valor(ds, "T402_UF_SF"), QStringLiteral("BA"));
        f.NavItemAlterarClick();
        ASSERT_EQ(ds.State(), TDataSetState::dsEdit);
        // On entering edit the earlier UF is taken from the record, BA, and not from the MG left
        // in the box while browsing.
        EXPECT_EQ(f.UFAnt, QStringLiteral("BA"));
        saiDaUF(f, "BA");
        EXPECT_EQ(municipios(), noMunicipios("BA"));
        EXPECT_EQ(valor(ds, "T402_COD_MUN"), QStringLiteral("2927408")) << "an unchanged UF keeps it";
        saiDaUF(f, "MG");
        // valor shows a null field as "nulo", so the municipality is really null and not an empty
        // text.
        EXPECT_EQ(valor(ds, "T402_COD_MUN"), QStringLiteral("nulo"));
        // The new UF becomes the one the next exit is compared with; left at BA, a second exit
        // with MG would count as another change.
        EXPECT_EQ(f.UFAnt, QStringLiteral("MG"));
        f.NavItemCancelarClick();
    });
    EXPECT_TRUE(rodou);
}

// Saves the same request three times with different numbers and, after each closing, checks that
// both shared lists are as they were before the form opened.
TEST_F(Solicitacoes, UFsSemEXNemBRTambemDepoisDeGravarENumeroAparado)
{
    // Taken before a form is open. The check that EX is present matters, because otherwise its
    // absence inside the form would prove nothing.
    const QStringList antes = ufsOferecidas();
    ASSERT_TRUE(antes.contains(QStringLiteral("EX")));
    // A restriction another form left is lifted while the request is open.
    combos->FiltrarCodigoMDataSet(*combos->Lista(QStringLiteral("mdtMunicipio")), QStringLiteral("UF"), QStringLiteral("MG"));
    // Counted after the filter to MG, so what must come back is the restricted list and not the
    // full one.
    const int municipiosAntes = municipios();
    // Pairs the number typed with the number stored: outer blanks go, a number made of blanks
    // becomes null, and a blank in the middle is kept.
    const std::pair<const char *, const char *> numeros[] = {{" 123 ", "123"}, {"   ", "nulo"}, {"A 1", "A 1"}};
    for (const auto &[digitado, gravado] : numeros) {
        bool rodou = false;
        abre<TFrmSolicitacaoImpressao>(215, [&](TFrmSolicitacaoImpressao &f) {
            const TListasDoForm doForm(padrao, f.Padrao);
            rodou = true;
            TDataSet &ds = *f.DataSetEditado();
            const QStringList ufs = ufsOferecidas();
            EXPECT_FALSE(ufs.contains(QStringLiteral("EX")));
            EXPECT_FALSE(ufs.contains(QStringLiteral("BR")));
            // Guards against a list that lacks EX and BR merely because it is empty.
            EXPECT_TRUE(ufs.contains(QStringLiteral("BA")));
            f.NavItemAlterarClick();
            ASSERT_EQ(ds.State(), TDataSetState::dsEdit);
            poe(ds, "T402_NUM_AUT", QLatin1String(digitado));
            f.NavItemConfirmarClick();
            EXPECT_EQ(ds.State(), TDataSetState::dsBrowse) << caixas.join(QLatin1Char('\n')).toStdString();
            EXPECT_FALSE(ufsOferecidas().contains(QStringLiteral("EX"))) << "after a save";
            EXPECT_FALSE(ufsOferecidas().contains(QStringLiteral("BR"))) << "after a save";
        });
        EXPECT_TRUE(rodou);
        // coalesce turns a null into the word nulo, which keeps it apart from an empty text in the
        // result.
        EXPECT_EQ(valores(QStringLiteral("select coalesce(T402_NUM_AUT, 'nulo') from T402_SOLICITACAOIMPRESSAO where T000_MOVIMENTO = %1")),
                  QStringList{QLatin1String(gravado)})
            << digitado;
        EXPECT_EQ(ufsOferecidas(), antes) << "the UF list goes back as the form found it";
        EXPECT_EQ(municipios(), municipiosAntes) << "and so does the municipality list";
    }
}

// The participant's data are shown from its code and emptied when the code is. The user cannot
// type in the code box, yet the Delete key must still clear it.
TEST_F(Solicitacoes, ParticipanteDoDFComIEMascaradaEDeleteEsvaziaAsCincoCaixas)
{
    bool rodou = false;
    abre<TFrmSolicitacaoImpressao>(215, [&](TFrmSolicitacaoImpressao &f) {
        const TListasDoForm doForm(padrao, f.Padrao);
        rodou = true;
        TDataSet &ds = *f.DataSetEditado();
        EXPECT_EQ(f.txtNome->text(), QStringLiteral("Distribuidora Irmãos Araújo S.A."));
        EXPECT_EQ(f.txtUF->text(), QStringLiteral("DV"));
        // displayText is what the user sees, with the mask's hyphen.
        EXPECT_EQ(f.txtIE->displayText(), QStringLiteral("1234567-89"));
        EXPECT_TRUE(f.dbeCOD_PART->isReadOnly());
        EXPECT_FALSE(f.grpGrafica->isEnabled());
        f.NavItemAlterarClick();
        // sendEvent delivers the key before it returns and does not take ownership, so the event
        // can live on the stack; postEvent would need one on the heap.
        QKeyEvent tecla(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        QApplication::sendEvent(f.dbeCOD_PART, &tecla);
        EXPECT_EQ(valor(ds, "T402_COD_PART"), QStringLiteral("nulo"));
        // Trimmed because a masked editor may still return blanks when nothing is filled in.
        for (QLineEdit *c : {f.txtNome, f.txtCNPJ, f.txtCPF, f.txtIE, f.txtUF})
            EXPECT_TRUE(c->text().trimmed().isEmpty()) << c->objectName().toStdString();
        f.NavItemCancelarClick();
    });
    EXPECT_TRUE(rodou);
}

// The print shop's data are the open period's, whatever row another screen left the module's
// list of every identification on.
TEST_F(Solicitacoes, DadosDaGraficaSaoDoPeriodoAberto)
{
    // Another taxpayer's period, with its own identification row.
    const int outro = m + 50;
    // The taxpayer comes first, then its period, then the identification of that period, each row
    // using the number of the one before.
    executa({QStringLiteral("insert into CONTRIBUINTE (CONTRIBUINTE, NOME_EMPR, UF) values (90, 'Gráfica Outra', 'MG')"),
             QStringLiteral("insert into MOVIMENTO (MOVIMENTO, CONTRIBUINTE, STATUS, MOVIMENTO_BLOQUEADO) values (%1, 90, 'F', 'N')").arg(outro),
             QStringLiteral("insert into T101_IDENTIFICACAO (T000_MOVIMENTO, T001_SEQUENCIAL) values (%1, 1)").arg(outro)});
    // The open period must already have its one identification row; without it the first update
    // below would change nothing and PROPRIO could not appear.
    ASSERT_EQ(valores(QStringLiteral("select count(*) from T101_IDENTIFICACAO where T000_MOVIMENTO = %1")), QStringList{QStringLiteral("1")});
    // Marks the two rows with different texts and UFs, so that the boxes reveal whose row the form
    // is showing.
    executa({QStringLiteral("update T101_IDENTIFICACAO set T101_CRED = 'PROPRIO', T101_UF_GR = 'BA' where T000_MOVIMENTO = %1").arg(m),
             QStringLiteral("update T101_IDENTIFICACAO set T101_CRED = 'OUTRO', T101_UF_GR = 'MG' where T000_MOVIMENTO = %1").arg(outro)});
    // Closed and opened again to read the new row and the updates, then left on the other
    // taxpayer's row, the position that must not influence the form.
    dm->cdsIdentificacaoDM.Close();
    dm->cdsIdentificacaoDM.Open();
    ASSERT_TRUE(dm->cdsIdentificacaoDM.Locate(QStringLiteral("T000_MOVIMENTO"), FbValue(outro)));
    if (TClientDataSet *ident = dm->FindClientDataSet(QStringLiteral("cdsIdentificacao")))
        ident->Close();
    bool rodou = false;
    abre<TFrmSolicitacaoImpressao>(215, [&](TFrmSolicitacaoImpressao &f) {
        const TListasDoForm doForm(padrao, f.Padrao);
        rodou = true;
        EXPECT_EQ(f.dbeCRED->text().trimmed(), QStringLiteral("PROPRIO"));
        EXPECT_EQ(f.dbeUF_GR->text().trimmed(), QStringLiteral("BA"));
        EXPECT_FALSE(f.grpGrafica->isEnabled());
    });
    EXPECT_TRUE(rodou);
}

// The three menu codes differ only in their decimals, and each must open its own class.
TEST_F(Solicitacoes, AsTresEntradasAbremSeusFormularios)
{
    const std::pair<double, const char *> entradas[] = {
        {215, "TFrmSolicitacaoImpressao"}, {215.01, "TfrmDocumentoSolicitado"}, {215.011, "TfrmDocumentoLiberado"}};
    for (const auto &[codigo, classe] : entradas) {
        // Emptied on each pass so that the size check counts the form opened by this code alone.
        catalogo.abertas.clear();
        // The script does nothing, since it is enough to know which class was opened.
        catalogo.roteiros.push_back([](QWidget &) {});
        catalogo.AbrirForm(codigo, 0, nullptr, nullptr);
        ASSERT_EQ(catalogo.abertas.size(), 1) << codigo;
        EXPECT_EQ(catalogo.abertas.first(), QStringLiteral("tavir::") + QLatin1String(classe)) << codigo;
    }
}

} // namespace
} // namespace tavir::test
