// A fiscal note's life as the user goes through it: typed and saved, edited with its partial
// values, deleted with them; the registry key pickers and the typed keys of its editors.

#include "forms/entry/tests/lancamentos_teste.h"
#include "platform/ui/editores_dados.h"

#include <QAction>

namespace tavir::test {
namespace {

//! The picker button the form gave a key editor.
QAction *botaoSeletor(TDBEdit *pEditor)
{
    // The action is looked up by name, the editor's own object name followed by "Botao". An editor
    // without such a child gives null, so the tests assert the pointer before they trigger it.
    return pEditor->findChild<QAction *>(pEditor->objectName() + QStringLiteral("Botao"));
}

//! The rows a registry form lists on its search page.
TDataSet &lista(TFrmGenFormMan &pForm)
{
    // A form without a search data set of its own falls back to the edited one, so the tests can
    // position either kind the same way.
    TDataSet *consulta = pForm.DtsGenericoConsulta.DataSet();
    return consulta ? *consulta : *pForm.DataSetEditado();
}

//! The values of a key column of the rows a registry form shows.
QStringList chavesVisiveis(TDataSet &pDs, const char *pCampo)
{
    // The walk leaves the cursor at the end of the rows. A caller that then needs a particular row
    // has to Locate it again.
    QStringList r;
    for (pDs.First(); !pDs.Eof(); pDs.Next())
        r << pDs.FieldByName(QLatin1String(pCampo)).AsString();
    return r;
}

// The three openings build on each other: the second edits the note saved by the first, and the
// third deletes what the second left.
TEST_F(Lancamentos, NotaDigitadaEditadaEExcluidaComSeusValoresParciais)
{
    // The %1 stays open here and is filled in by valores. The coalesce calls are needed because in
    // SQL one null operand turns the whole concatenation into null.
    const QString notas = QStringLiteral("select T370_NUM_DOC || '/' || T370_VL_CONT || '/' || coalesce(T370_VL_BC_ICMS, 0) || '/' || "
                                         "coalesce(T370_VL_ICMS, 0) || '/' || T370_COP from T370_LANCNF where T000_MOVIMENTO = %1");
    // The order by makes the comparison with a fixed list stable, as the rows would otherwise have
    // no guaranteed order.
    const QString parciais = QStringLiteral("select T371_CFOP || '/' || T371_VL_CONT_P || '/' || coalesce(T371_VL_BC_ICMS_P, 0) || '/' || "
                                            "coalesce(T371_VL_ICMS_P, 0) from T371_LANCNFVALORPARCIAL where T000_MOVIMENTO = %1 "
                                            "order by T371_CFOP, T371_VL_CONT_P");
    // Typed and saved.
    abre<TfrmLancNF>(34, [&](TfrmLancNF &f) {
        f.NavItemNovoClick();
        // The accounting value of 150 is the sum of the two partial values that follow, 100 and
        // 50.
        cabecalho(f, "701", "150");
        parcial(f, "1102", "100", "100", "18", "18");
        parcial(f, "1556", "50");
        f.NavItemConfirmarClick();
        // A refused save would leave the data set out of browse. The captured message boxes are
        // printed on failure, since they say why the form refused.
        EXPECT_EQ(f.DataSetEditado()->State(), TDataSetState::dsBrowse) << caixas.join(QLatin1Char('\n')).toStdString();
    });
    // The note's base and ICMS are the sums over its partial values: 100 + 0 and 18 + 0.
    EXPECT_EQ(valores(notas), QStringList{QStringLiteral("701/150.00/100.00/18.00/EA10")});
    EXPECT_EQ(valores(parciais), (QStringList{QStringLiteral("1102/100.00/100.00/18.00"), QStringLiteral("1556/50.00/0.00/0.00")}));

    // Opened again: the note and its partial values come back; one is changed, the other deleted.
    abre<TfrmLancNF>(34, [&](TfrmLancNF &f) {
        TDataSet &ds = *f.DataSetEditado();
        // An ASSERT inside the lambda leaves only the lambda, so the queries after abre still run
        // and may report further failures.
        ASSERT_EQ(ds.RecordCount(), 1);
        f.NavItemAlterarClick();
        ASSERT_EQ(ds.State(), TDataSetState::dsEdit);
        TDataSet &pv = *f.valoresParciais();
        ASSERT_EQ(pv.RecordCount(), 2);
        // The edit button works on the current partial value, so the row has to be located before
        // the click.
        ASSERT_TRUE(pv.Locate(QStringLiteral("T371_CFOP"), FbValue(1102)));
        // The handler is queued before the click that opens the child form. The lines after the
        // click already read what the child changed.
        depois<TfrmLancNfValorParcial>([&](TfrmLancNfValorParcial &p) {
            TDataSet &d = *p.DataSetEditado();
            EXPECT_EQ(d.State(), TDataSetState::dsEdit);
            EXPECT_EQ(valor(d, "T371_VL_CONT_P"), QStringLiteral("100"));
            poe(d, "T371_VL_BC_ICMS_P", QStringLiteral("80"));
            // Values typed in the forms use a decimal comma, while the SQL text uses a point. 14,4
            // is 18% of the new base of 80.
            poe(d, "T371_VL_ICMS_P", QStringLiteral("14,4"));
            p.NavItemConfirmarClick();
            EXPECT_EQ(d.State(), TDataSetState::dsBrowse) << caixas.join(QLatin1Char('\n')).toStdString();
        });
        f.BtnAlterar01Click();
        // The note's totals follow the child's save while the note itself is still being edited:
        // 80 + 0 for the base and 14,4 + 0 for the ICMS, the second partial value having neither.
        EXPECT_EQ(valor(ds, "T370_VL_BC_ICMS"), QStringLiteral("80"));
        EXPECT_EQ(valor(ds, "T370_VL_ICMS"), QStringLiteral("14,4"));
        ASSERT_TRUE(pv.Locate(QStringLiteral("T371_CFOP"), FbValue(1556)));
        // Removing the 1556 row takes away its 50, which is why the note's accounting value is
        // lowered below from 150 to 100, the amount of the partial value left.
        f.BtnExcluir01Click();
        EXPECT_EQ(pv.RecordCount(), 1);
        EXPECT_EQ(valor(ds, "T370_COP"), QStringLiteral("EA10"));
        poe(ds, "T370_VL_CONT", QStringLiteral("100"));
        f.NavItemConfirmarClick();
        EXPECT_EQ(ds.State(), TDataSetState::dsBrowse) << caixas.join(QLatin1Char('\n')).toStdString();
    });
    EXPECT_EQ(valores(notas), QStringList{QStringLiteral("701/100.00/80.00/14.40/EA10")});
    EXPECT_EQ(valores(parciais), QStringList{QStringLiteral("1102/100.00/80.00/14.40")});

    // Deleted: the note goes with its partial values.
    abre<TfrmLancNF>(34, [&](TfrmLancNF &f) {
        ASSERT_EQ(f.DataSetEditado()->RecordCount(), 1);
        // The answer to the confirmation has to be in place before the click, because the question
        // comes up during it.
        respostas = {TRespostaMensagem::Sim};
        f.NavItemExcluirClick();
        EXPECT_EQ(f.DataSetEditado()->RecordCount(), 0) << caixas.join(QLatin1Char('\n')).toStdString();
    });
    // A count gives one row even for an empty table, so the expected result is a list holding "0"
    // and not an empty list.
    EXPECT_EQ(valores(QStringLiteral("select count(*) from T370_LANCNF where T000_MOVIMENTO = %1")), QStringList{QStringLiteral("0")});
    EXPECT_EQ(valores(QStringLiteral("select count(*) from T371_LANCNFVALORPARCIAL where T000_MOVIMENTO = %1")),
              QStringList{QStringLiteral("0")});
}

TEST_F(Lancamentos, SeletoresDoParticipanteEDaNaturezaGravamAChaveEscolhida)
{
    // The two natures differ in operation, EA10 and SV10, so the picker has one to offer and one
    // to hide.
    executa({QStringLiteral("insert into T115_NATUREZAOPERACAO (T000_MOVIMENTO, T001_SEQUENCIAL, T115_COD_NAT, T115_DESCR_NAT, T115_COP) "
                            "values (%1, 1, 'N1', 'Compra para revenda', 'EA10')")
                 .arg(m),
             QStringLiteral("insert into T115_NATUREZAOPERACAO (T000_MOVIMENTO, T001_SEQUENCIAL, T115_COD_NAT, T115_DESCR_NAT, T115_COP) "
                            "values (%1, 2, 'N2', 'Venda de mercadoria', 'SV10')")
                 .arg(m)});
    abre<TfrmLancNF>(34, [&](TfrmLancNF &f) {
        f.NavItemNovoClick();
        cabecalho(f, "702", "100", "1");
        TDataSet &ds = *f.DataSetEditado();
        // The partial value gives the note its operation, EA10, and the natures are restricted by
        // it. It has to be saved before the nature picker opens.
        parcial(f, "1102", "100");
        ASSERT_EQ(valor(ds, "T370_COP"), QStringLiteral("EA10"));

        // The participants registry, opened as a picker: the row chosen goes into the note.
        depois<TFrmGenFormMan>([&](TFrmGenFormMan &r) {
            // The apostrophe in the key shows that the picker and the name lookup cope with a
            // quote character in a value.
            EXPECT_TRUE(lista(r).Locate(QStringLiteral("T110_COD_PART"), FbValue(QStringLiteral("O'BRIEN"))));
            r.NavItemCopiarChaveClick();
        });
        ASSERT_NE(botaoSeletor(f.dbeCOD_PART), nullptr);
        botaoSeletor(f.dbeCOD_PART)->trigger();
        EXPECT_EQ(valor(ds, "T370_COD_PART"), QStringLiteral("O'BRIEN"));
        EXPECT_EQ(f.Participante.txtNome->text(), QStringLiteral("Sebastião O'Brien"));
        // Closed without a choice, the picker leaves the key as it was.
        depois<TFrmGenFormMan>([](TFrmGenFormMan &r) { r.close(); });
        botaoSeletor(f.dbeCOD_PART)->trigger();
        EXPECT_EQ(valor(ds, "T370_COD_PART"), QStringLiteral("O'BRIEN"));
        // The key just picked is not rewritten when the editor is left.
        emit f.dbeCOD_PART->editingFinished();
        EXPECT_EQ(valor(ds, "T370_COD_PART"), QStringLiteral("O'BRIEN"));

        // The natures registry offers only the natures of the note's operation.
        QStringList oferecidas;
        depois<TFrmGenFormMan>([&](TFrmGenFormMan &r) {
            // The keys are read before the Locate, because reading them moves the cursor and the
            // copy takes the current row.
            oferecidas = chavesVisiveis(lista(r), "T115_COD_NAT");
            EXPECT_TRUE(lista(r).Locate(QStringLiteral("T115_COD_NAT"), FbValue(QStringLiteral("N1"))));
            r.NavItemCopiarChaveClick();
        });
        ASSERT_NE(botaoSeletor(f.dbeCOD_NAT), nullptr);
        botaoSeletor(f.dbeCOD_NAT)->trigger();
        EXPECT_EQ(oferecidas, QStringList{QStringLiteral("N1")});
        EXPECT_EQ(valor(ds, "T370_COD_NAT"), QStringLiteral("N1"));
        EXPECT_EQ(f.txtCOd_NAT->text(), QStringLiteral("Compra para revenda"));
        // Delete in the nature's editor empties the key and its description.
        QKeyEvent tecla(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        // sendEvent delivers the key at once and does not take ownership, so the event can live on
        // the stack and the result can be checked on the next line.
        QApplication::sendEvent(f.dbeCOD_NAT, &tecla);
        EXPECT_EQ(valor(ds, "T370_COD_NAT"), QStringLiteral("nulo"));
        EXPECT_TRUE(f.txtCOd_NAT->text().isEmpty());

        // A typed key is kept trimmed; an emptied one is no key.
        f.dbeCOD_SIT->setText(QStringLiteral("  02 "));
        emit f.dbeCOD_SIT->editingFinished();
        // The text "  02 " ends up as 2: the blanks are gone and so is the leading zero.
        EXPECT_EQ(valor(ds, "T370_COD_SIT"), QStringLiteral("2"));
        f.dbeIND_PGTO->setText(QStringLiteral("   "));
        emit f.dbeIND_PGTO->editingFinished();
        EXPECT_EQ(valor(ds, "T370_IND_PGTO"), QStringLiteral("nulo"));
        f.NavItemCancelarClick();
    });
    EXPECT_EQ(catalogo.abertas.count(QStringLiteral("tavir::TfrmLancNF_Entrada")), 1);
    // The five forms are the note, its partial value, the participants registry twice (chosen and
    // closed) and the natures registry once.
    EXPECT_EQ(catalogo.abertas.size(), 5) << catalogo.abertas.join(QLatin1Char(',')).toStdString();
}

TEST_F(Lancamentos, NotaNovaCanceladaNaoDeixaValoresParciais)
{
    abre<TfrmLancNF>(166, [&](TfrmLancNF &f) {
        f.NavItemNovoClick();
        cabecalho(f, "703", "100");
        parcial(f, "1102", "60");
        parcial(f, "1556", "40");
        // Both partial values must exist before the cancel, otherwise the zero counts after it
        // would prove nothing.
        ASSERT_EQ(f.valoresParciais()->RecordCount(), 2);
        f.NavItemCancelarClick();
        EXPECT_EQ(f.DataSetEditado()->State(), TDataSetState::dsBrowse);
        EXPECT_EQ(f.DataSetEditado()->RecordCount(), 0);
        EXPECT_EQ(f.valoresParciais()->RecordCount(), 0);
    });
    EXPECT_EQ(valores(QStringLiteral("select count(*) from T370_LANCNF where T000_MOVIMENTO = %1")), QStringList{QStringLiteral("0")});
    EXPECT_EQ(valores(QStringLiteral("select count(*) from T371_LANCNFVALORPARCIAL where T000_MOVIMENTO = %1")),
              QStringList{QStringLiteral("0")});
}

TEST_F(Lancamentos, DescricaoDoMunicipioDaListaInteira)
{
    TMemData *mun = combos->Lista(QStringLiteral("mdtMunicipio1"));
    ASSERT_NE(mun, nullptr);
    ASSERT_TRUE(mun->Active());
    // The list restricted to another state, as a form of a participant of MG would leave it.
    combos->FiltrarCodigoMDataSet(*mun, QStringLiteral("UF"), QStringLiteral("MG"));
    // This count is the baseline for the restriction. It must be above zero, so that the list is
    // narrowed and not simply empty.
    const int visiveis = mun->RecordCount();
    ASSERT_GT(visiveis, 0);
    // If Campinas were visible here, finding its description later would not show that the lookup
    // goes past the restriction.
    ASSERT_FALSE(mun->Locate(QStringLiteral("CODMUNICIPIO"), FbValue(3509502))) << "Campinas is hidden";
    abre<TfrmLancNF>(34, [&](TfrmLancNF &f) {
        // The method writes to whichever box it is given, so a box of the test's own will do.
        QLineEdit caixa;
        const struct
        {
            const char *codigo, *descricao;
        } casos[] = {{"3509502", "Campinas"}, {" 3106200 ", "Belo Horizonte"}, {"", ""},
                       {"9999999", "Exterior ou não informado"}, {"9999998", ""}, {"abc", ""}};
        // The cases cover a hidden city, a code with blanks around it, an empty code, the listed
        // code 9999999, a code that is not listed and one that is not a number. The last two, like
        // the empty one, must blank the box.
        for (const auto &c : casos) {
            SCOPED_TRACE(c.codigo);
            // The old text shows that an empty result was really written by the call and not just
            // left over from the case before.
            caixa.setText(QStringLiteral("antes"));
            f.Padrao.AtualizarDescricaoMunicipio(QLatin1String(c.codigo), &caixa);
            EXPECT_EQ(caixa.text(), QString::fromUtf8(c.descricao));
            EXPECT_EQ(mun->RecordCount(), visiveis) << "the restriction stays as it was";
        }
    });
    // The form leaves the restriction in place, as the loop has checked, so the test that set it
    // takes it off.
    combos->RetirarFiltroMDataSet(*mun);
}

} // namespace
} // namespace tavir::test
