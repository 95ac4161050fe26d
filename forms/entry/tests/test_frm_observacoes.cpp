// The observations editor over an open period, offscreen: opened from a note it starts or edits
// the note's one observation and hands the code back; opened from the menu it browses; the next
// code and a colliding row key; a blocked period. And the shared lookup lists every form of the
// fiscal notes leaves as it found them.

#include "forms/entry/tests/lancamentos_teste.h"
#include "platform/ui/editores_dados.h"

#include <QPushButton>

namespace tavir::test {
namespace {

// Adds just the builders of insert statements to the base fixture. The tests choose the row keys
// themselves, so rows can sit where the period's counter does not expect them.
class Observacoes : public Lancamentos
{
protected:
    // Codigo is read as Latin-1 and texto as UTF-8, which keeps accented texts whole. Both go in
    // with one arg call, so a percent mark in the code is not taken for a place of the text.
    // Neither is escaped: a text with an apostrophe would end the SQL string early.
    QString obs(int seq, const char *codigo, const char *texto)
    {
        return QStringLiteral("insert into T116_OBSERVACAO (T000_MOVIMENTO, T001_SEQUENCIAL, T116_COD_INF_OBS, T116_TXT) values "
                              "(%1, %2, '%3', '%4')")
            .arg(m)
            .arg(seq)
            .arg(QLatin1String(codigo), QString::fromUtf8(texto));
    }
    // The note points to its observation by code, not by row key: notaComObs("5") goes with obs(1,
    // "5", ...). Row key 1 and document number 321 are fixed, so a period takes one such note.
    QString notaComObs(const char *codigo)
    {
        return QStringLiteral("insert into T370_LANCNF (T000_MOVIMENTO, T001_SEQUENCIAL, T370_IND_OPER, T370_IND_EMIT, T370_COD_PART, "
                              "T370_COD_MOD, T370_COD_SIT, T370_SER, T370_NUM_DOC, T370_DT_EMIS, T370_DT_DOC, T370_COP, T370_IND_PGTO, "
                              "T370_VL_CONT, T370_COD_INF_OBS) values (%1, 1, 0, 0, '1', '01', '00', '1', 321, '2024-03-05', "
                              "'2024-03-06', 'EA10', 0, 100, '%2')")
            .arg(m)
            .arg(QLatin1String(codigo));
    }
};

// The next code follows the highest number among the codes, not the count of rows: 1, 2 and 7 give
// 8, where counting three rows would give 4.
TEST_F(Observacoes, NovaObservacaoDaNotaTemOProximoCodigoEUmaChaveLivre)
{
    // Row keys 1 to 3 taken while the period's counter is behind them; "A7" reads as 7.
    executa({obs(1, "1", "primeira"), obs(2, "2", "segunda"), obs(3, "A7", "terceira")});
    // depois queues a script for the next form of its type, so it has to come before the click
    // that opens the editor. The flag editou shows that the script ran; without it the
    // expectations inside could be skipped unnoticed.
    abre<TfrmLancNF>(34, [&](TfrmLancNF &f) {
        f.NavItemNovoClick();
        TDataSet &ds = *f.DataSetEditado();
        bool editou = false;
        depois<TFrmObservacoes>([&](TFrmObservacoes &o) {
            editou = true;
            EXPECT_TRUE(o.ChamadoPorDocumento());
            TDataSet &od = *o.DataSetEditado();
            EXPECT_EQ(od.State(), TDataSetState::dsInsert) << "the note has none: a new one starts";
            EXPECT_TRUE(o.DbmTextoObs->isEnabled());
            poe(od, "T116_TXT", QStringLiteral("Mercadoria entregue em Feira de Santana"));
            o.NavItemConfirmarClick();
            EXPECT_EQ(od.State(), TDataSetState::dsBrowse) << caixas.join(QLatin1Char('\n')).toStdString();
            EXPECT_FALSE(o.isVisible()) << "the editor closes after saving";
        });
        // Clicks the real button, which covers its connection to the handler as well; the other
        // tests call BtnNovoObsClick directly.
        f.Itens.BtnNovoObs->click();
        EXPECT_TRUE(editou);
        // The code reaches the note's field while the note itself is still an unsaved insert.
        EXPECT_EQ(valor(ds, "T370_COD_INF_OBS"), QStringLiteral("8"));
        EXPECT_EQ(dm->CdsAuxRuntime, nullptr);
        f.NavItemCancelarClick();
    });
    EXPECT_EQ(valores(QStringLiteral("select T001_SEQUENCIAL || '/' || T116_COD_INF_OBS from T116_OBSERVACAO where T000_MOVIMENTO = %1 "
                                     "order by T001_SEQUENCIAL")),
              (QStringList{QStringLiteral("1/1"), QStringLiteral("2/2"), QStringLiteral("3/A7")}))
        << "cancelling the new note takes its observation with it";
}

// The counter offers row key 1, which is taken. Saving moves the row to 6, one above the highest
// key 5, and not into the gap at 2. The code is worked out apart from the key: after 1 and 2 comes
// 3.
TEST_F(Observacoes, ChaveDaNovaObservacaoCorrigidaQuandoColide)
{
    executa({obs(1, "1", "primeira"), obs(5, "2", "segunda")});
    abre<TfrmLancNF>(34, [&](TfrmLancNF &f) {
        f.NavItemNovoClick();
        cabecalho(f, "401", "100");
        parcial(f, "1102", "100");
        depois<TFrmObservacoes>([&](TFrmObservacoes &o) {
            TDataSet &od = *o.DataSetEditado();
            EXPECT_EQ(valor(od, "T001_SEQUENCIAL"), QStringLiteral("1")) << "the counter is behind the rows";
            poe(od, "T116_TXT", QStringLiteral("Devolução parcial"));
            o.NavItemConfirmarClick();
            EXPECT_EQ(od.State(), TDataSetState::dsBrowse) << caixas.join(QLatin1Char('\n')).toStdString();
        });
        f.Itens.BtnNovoObsClick();
        // Saving the note is what keeps the observation; in the test before, cancelling the note
        // removed it.
        f.NavItemConfirmarClick();
        EXPECT_EQ(f.DataSetEditado()->State(), TDataSetState::dsBrowse) << caixas.join(QLatin1Char('\n')).toStdString();
    });
    EXPECT_EQ(valores(QStringLiteral("select T001_SEQUENCIAL || '/' || T116_COD_INF_OBS from T116_OBSERVACAO where T000_MOVIMENTO = %1 "
                                     "order by T001_SEQUENCIAL")),
              (QStringList{QStringLiteral("1/1"), QStringLiteral("5/2"), QStringLiteral("6/3")}));
    // The note stores the code 3, not the corrected row key 6.
    EXPECT_EQ(valores(QStringLiteral("select T370_COD_INF_OBS from T370_LANCNF where T000_MOVIMENTO = %1")), QStringList{QStringLiteral("3")});
}

// Cancelling the editor must touch nothing in the note: no code comes back, and the note goes on
// as the insert it was.
TEST_F(Observacoes, CancelarNovaObservacaoFechaEDeixaANota)
{
    abre<TfrmLancNF>(34, [&](TfrmLancNF &f) {
        f.NavItemNovoClick();
        TDataSet &ds = *f.DataSetEditado();
        depois<TFrmObservacoes>([&](TFrmObservacoes &o) {
            poe(*o.DataSetEditado(), "T116_TXT", QStringLiteral("desistência"));
            o.NavItemCancelarClick();
            EXPECT_FALSE(o.isVisible());
            // The child mark sits in the form's configuration and must be off again after a
            // cancel, or it would outlast this use of the editor.
            EXPECT_FALSE(o.Configuracoes()->EhFormFilho);
        });
        f.Itens.BtnNovoObsClick();
        EXPECT_EQ(valor(ds, "T370_COD_INF_OBS"), QStringLiteral("nulo"));
        EXPECT_EQ(ds.State(), TDataSetState::dsInsert);
        f.NavItemCancelarClick();
    });
    EXPECT_EQ(valores(QStringLiteral("select count(*) from T116_OBSERVACAO where T000_MOVIMENTO = %1")), QStringList{QStringLiteral("0")});
}

TEST_F(Observacoes, NotaComObservacaoNaoComecaOutra)
{
    executa({obs(1, "5", "Remessa para conserto"), notaComObs("5")});
    abre<TfrmLancNF>(34, [&](TfrmLancNF &f) {
        TDataSet &ds = *f.DataSetEditado();
        // The rest of the script works on the current row, so it stops here if the seeded note is
        // not the one row listed.
        ASSERT_EQ(ds.RecordCount(), 1);
        EXPECT_EQ(f.Itens.DtsObservacao.DataSet()->RecordCount(), 1) << "the tab lists the note's observation";
        // The note goes into edit first; the editor then opens the existing observation in edit
        // too.
        f.NavItemAlterarClick();
        depois<TFrmObservacoes>([&](TFrmObservacoes &o) {
            TDataSet &od = *o.DataSetEditado();
            EXPECT_EQ(od.State(), TDataSetState::dsEdit) << "the observation there is, not a second one";
            EXPECT_EQ(od.RecordCount(), 1);
            EXPECT_EQ(valor(od, "T116_TXT"), QStringLiteral("Remessa para conserto"));
            poe(od, "T116_TXT", QStringLiteral("Remessa para conserto e retorno"));
            o.NavItemConfirmarClick();
        });
        f.Itens.BtnNovoObsClick();
        EXPECT_EQ(valor(ds, "T370_COD_INF_OBS"), QStringLiteral("5"));
        // The changed text is read from the database after both saves, the editor's and then the
        // note's.
        f.NavItemConfirmarClick();
    });
    EXPECT_EQ(valores(QStringLiteral("select T116_COD_INF_OBS || '/' || T116_TXT from T116_OBSERVACAO where T000_MOVIMENTO = %1")),
              QStringList{QStringLiteral("5/Remessa para conserto e retorno")});
    // From the menu: browsing, read-only until "Alterar", and "Novo" off while a row shows.
    abre<TFrmObservacoes>(23, [&](TFrmObservacoes &o) {
        TDataSet &od = *o.DataSetEditado();
        EXPECT_FALSE(o.ChamadoPorDocumento());
        EXPECT_EQ(od.State(), TDataSetState::dsBrowse);
        EXPECT_FALSE(od.IsEmpty());
        EXPECT_FALSE(o.NavItemNovo->isEnabled());
        EXPECT_FALSE(o.DbmTextoObs->isEnabled());
        o.NavItemAlterarClick();
        EXPECT_EQ(od.State(), TDataSetState::dsEdit);
        EXPECT_TRUE(o.DbmTextoObs->isEnabled());
        // Cancel locks the text again but leaves the form open, whereas an editor opened from a
        // note closes.
        o.NavItemCancelarClick();
        EXPECT_FALSE(o.DbmTextoObs->isEnabled());
        EXPECT_TRUE(o.isVisible()) << "opened from the menu it stays open";
    });
}

// The period is blocked after the note form is already open, so what is tested is how the
// observation editor opens and how it answers "Alterar".
TEST_F(Observacoes, PeriodoBloqueadoAbreSoParaLer)
{
    executa({obs(1, "5", "Remessa para conserto"), notaComObs("5")});
    abre<TfrmLancNF>(34, [&](TfrmLancNF &f) {
        dm->ContextoAplicacao()->DadosMovimento().MovimentoBloqueado = true;
        bool viu = false;
        depois<TFrmObservacoes>([&](TFrmObservacoes &o) {
            viu = true;
            EXPECT_EQ(o.DataSetEditado()->State(), TDataSetState::dsBrowse);
            EXPECT_FALSE(o.DbmTextoObs->isEnabled());
            EXPECT_FALSE(o.Configuracoes()->EhFormFilho);
            o.NavItemAlterarClick();
            EXPECT_EQ(o.DataSetEditado()->State(), TDataSetState::dsBrowse) << "edits are refused";
        });
        f.Itens.BtnNovoObsClick();
        EXPECT_TRUE(viu);
        // The mark is lifted by hand at the end. The checks before it are EXPECTs, which do not
        // leave the script, so a failed one cannot skip this line.
        dm->ContextoAplicacao()->DadosMovimento().MovimentoBloqueado = false;
    });
}

// The rows a list shows and how: its filter text, flag and the keys of its visible rows.
QString situacao(TMemData &l)
{
    // The first field serves as the row's key. A closed list, or one without fields, gives no keys
    // instead of being read.
    QStringList chaves;
    if (l.Active() && l.FieldCount() > 0)
        for (int r = 0; r < l.viewRowCount(); ++r)
            chaves << l.valueAt(r, l.Fields(0)).toText();
    // For example "mdtEspeciesDocumentosFiscaisIcms||S|02,55": no filter text, the filter flag on,
    // and the two rows 02 and 55 visible.
    return l.Name() + QLatin1Char('|') + l.Filter() + QLatin1Char('|') + (l.Filtered() ? QLatin1Char('S') : QLatin1Char('N')) +
           QLatin1Char('|') + chaves.join(QLatin1Char(','));
}

// The lists whose state differs, as they were and as they are.
std::string diferencas(const QStringList &pAntes, const QStringList &pDepois)
{
    // value(i) gives an empty string past the end, so a list found on one side alone shows up as a
    // difference. An empty result means that nothing changed.
    QStringList out;
    for (qsizetype i = 0; i < std::max(pAntes.size(), pDepois.size()); ++i)
        if (pAntes.value(i) != pDepois.value(i))
            out << pAntes.value(i) + QStringLiteral(" -> ") + pDepois.value(i);
    return out.join(QLatin1Char('\n')).toStdString();
}

// Runs on the base fixture, since it needs none of the statement builders above.
TEST_F(Lancamentos, CadaFormDeixaAsListasCompartilhadasComoEstavam)
{
    // Lists already narrowed by someone else.
    combos->FiltrarCodigoAlfaMDataSet(*combos->Lista(QStringLiteral("mdtEspeciesDocumentosFiscaisIcms")), QStringLiteral("02,55"));
    combos->FiltrarCFOPMDataSet(*combos->Lista(QStringLiteral("mdtCFOP")), 1, QStringLiteral("55"));
    // This list is narrowed by an expression, while the species list is narrowed with its filter
    // text left empty. A form has to give back both kinds.
    combos->RestaurarFiltroMDataSet(*combos->Lista(QStringLiteral("mdtIndOperCombustivel")), QStringLiteral("CODIGO <> 2"));
    executa({QStringLiteral("update MOVIMENTO set IND_PETR = 3 where MOVIMENTO = %1").arg(m)});
    // Takes the lists in the order of Listas(), because diferencas compares two pictures position
    // by position.
    const auto fotografia = [this] {
        QStringList out;
        for (const auto &l : combos->Listas())
            out << situacao(*l);
        return out;
    };
    // The participants' list is refilled by every note form (its rows, not a restriction).
    combos->atualizaComboParticipante();
    const QStringList antes = fotografia();
    // Proves that the narrowing took effect before anything is compared; with no restriction in
    // place, a form that dropped it would go unnoticed.
    ASSERT_TRUE(antes.contains(QStringLiteral("mdtEspeciesDocumentosFiscaisIcms||S|02,55")));
    // The same form class under seven menu codes. The picture taken before the loop is the measure
    // for every round, and the trace names the code that first leaves a list changed.
    for (const double codigo : {34.0, 166.0, 169.0, 170.0, 171.0, 40.0, 183.0}) {
        SCOPED_TRACE(codigo);
        abre<TfrmLancNF>(codigo, [&](TfrmLancNF &f) {
            f.NavItemNovoClick();
            depois<TfrmLancNfValorParcial>([&](TfrmLancNfValorParcial &p) {
                EXPECT_GT(p.dlcCFOP->count(), 0);
                // The CFOP has to suit the direction of the note: 5102 for an exit, 1652 for an
                // entry. The exit handler is called by hand because setText does not move the
                // focus.
                p.dbeCFOP->setText(f.Saida() ? QStringLiteral("5102") : QStringLiteral("1652"));
                p.dbeCFOPExit();
                p.NavItemCancelarClick();
            });
            f.BtnNovo01Click();
            depois<TFrmObservacoes>([&](TFrmObservacoes &o) { o.NavItemCancelarClick(); });
            f.Itens.BtnNovoObsClick();
            f.NavItemCancelarClick();
            f.close();
        });
        // Compared after the form has closed, so lists given back as late as the close still count
        // as restored.
        EXPECT_EQ(diferencas(antes, fotografia()), std::string());
    }
    abre<TFrmObservacoes>(23, [&](TFrmObservacoes &o) { o.close(); });
    EXPECT_EQ(diferencas(antes, fotografia()), std::string());
}

} // namespace
} // namespace tavir::test
