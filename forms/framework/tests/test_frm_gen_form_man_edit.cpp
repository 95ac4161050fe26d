/*
 * Exercises the edit form by calling its handlers directly, with real controls and in-memory
 * datasets but no call that shows a window. Critiques travel from the validator's list, or from a
 * direct add, into the dmCriticas dataset, whose rows decide whether confirming a record succeeds
 * and whether the error page appears. Other tests cover the profile tags that disable or hide
 * controls, keyboard paging, the dataset filter kept between paint and close, and the record
 * label. Contexts, configurations and datasets are locals handed to the form by pointer, and the
 * message responder is shared state that a test replaces and later puts back.
 */
#include "database/datamodules/dm_generico.h"
#include "layout/contexto_zet.h"
#include "forms/framework/colecao_forms.h"
#include "forms/framework/frm_gen_form_man_edit.h"
#include "platform/ui/dialogos.h"
#include "rules/criticas_zet.h"
#include "rules/validador_zet.h"

#include <QApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace tavir {
namespace {

// The critiques as the page lists them: "linha|registro|campo|mensagem|indice", in line order.
QStringList criticasListadas(TRecursosEdicao &e)
{
    QStringList out;
    TClientDataSet &d = e.dmCriticas;
    // This moves the dataset's own cursor and leaves it at the end. The five texts go into one
    // arg() call, which substitutes in a single pass, so a message containing something like "%1"
    // is not expanded again.
    for (d.First(); !d.Eof(); d.Next())
        out << QStringLiteral("%1|%2|%3|%4|%5")
                   .arg(d.FieldByName(QStringLiteral("linha")).AsString(), d.FieldByName(QStringLiteral("registro")).AsString(),
                        d.FieldByName(QStringLiteral("campo")).AsString(), d.FieldByName(QStringLiteral("mensagem")).AsString(),
                        d.FieldByName(QStringLiteral("indiceCritica")).AsString());
    return out;
}

// Lines 1-2 are block 0, 3-5 the document, 6 block 9; one critique per line.
void preencheCriticas(TValidadorZET &v)
{
    TCriticasZET &c = *v.Criticas();
    // Tests call this repeatedly on one validator, so the old list goes first; otherwise the
    // counts and the indices checked later would grow with each call.
    c.Clear();
    c.addCritica(QStringLiteral("Abertura"), {}, QStringLiteral("0000"), QStringLiteral("CNPJ"), QStringLiteral("CNPJ"), {}, 1, 0);
    c.addCritica(QStringLiteral("Participante"), {}, QStringLiteral("0150"), QStringLiteral("NOME"), QStringLiteral("Nome"), {}, 2, 0);
    // The padding, the leading # and the tail after the bar are deliberate noise: the listed row
    // must show just "Valor do documento".
    c.addCritica(QStringLiteral("Valor negativo"), {}, QStringLiteral("C100"), QStringLiteral("VL_DOC"),
                 QStringLiteral("  #Valor do documento|VL_DOC  "), {}, 3, 0);
    c.addCritica(QStringLiteral("Data fora do período"), {}, QStringLiteral("C100"), QStringLiteral("DT_DOC"), QStringLiteral("Data"), {}, 4, 0);
    c.addCritica(QStringLiteral("CFOP inválido"), {}, QStringLiteral("C170"), QStringLiteral("CFOP"), QStringLiteral("CFOP"), {}, 5, 0);
    c.addCritica(QStringLiteral("Total de linhas"), {}, QStringLiteral("9999"), QStringLiteral("QTD_LIN"), QStringLiteral("Linhas"), {}, 6, 0);
}

TEST(FormEdicao, SoAsCriticasDasLinhasDoDocumento)
{
    struct Caso
    {
        // First and last line of the document, both inclusive; -1 stands for a bound that was not
        // found.
        int inicio, fim;
        QStringList linhas;
    };
    const Caso casos[] = {
        {3, 5, {QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5")}},
        {-1, 4, {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")}},
        {3, -1, {}},
        {5, 5, {QStringLiteral("5")}},
        {7, 9, {}},
    };
    TFrmGenFormManEdit form;
    TGenericContextoValidacao contexto(nullptr);
    form.Edicao.ContextoValidacaoProprio = &contexto;
    for (const Caso &c : casos) {
        SCOPED_TRACE(QStringLiteral("%1..%2").arg(c.inicio).arg(c.fim).toStdString());
        // Each case starts again from the same six critiques, whatever the previous load did to
        // the validator's list.
        preencheCriticas(*form.Edicao.ValidadorZET);
        contexto.NoRegistroInicioDoc = c.inicio;
        contexto.NoRegistroFimDoc = c.fim;
        // The return value tells whether at least one critique was kept, not whether the load
        // succeeded.
        EXPECT_EQ(form.CarregaCriticas(), !c.linhas.isEmpty());
        QStringList linhas;
        for (const QString &r : criticasListadas(form.Edicao))
            linhas << r.section(u'|', 0, 0);
        EXPECT_EQ(linhas, c.linhas);
    }
    // What a kept critique shows: its record, its cleaned field description, message and index.
    preencheCriticas(*form.Edicao.ValidadorZET);
    contexto.NoRegistroInicioDoc = 3;
    contexto.NoRegistroFimDoc = 3;
    form.CarregaCriticas();
    // The trailing 2 is the critique's position in the validator's full list, where it is the
    // third entry. Its position among the kept rows would be 0, so the index still leads back to
    // the original critique after filtering.
    EXPECT_EQ(criticasListadas(form.Edicao), QStringList{QStringLiteral("3|C100|Valor do documento|Valor negativo|2")});
    EXPECT_EQ(form.Edicao.memDetalhes->toPlainText(), QStringLiteral("Valor negativo"));
}

// A child entry drops critiques that are tied to no layout field, while a main entry lists them
// all. The range 1..6 covers all six lines, so the line filter cannot be what removes them.
TEST(FormEdicao, NaEntradaFilhaCriticaSemCampoNaoAparece)
{
    // Without a layout context the critiques name no layout field.
    TColecaoForms colecao;
    TConfigForm filho(&colecao);
    TFrmGenFormManEdit form;
    form.setConfiguracoes(&filho);
    TGenericContextoValidacao contexto(nullptr);
    contexto.NoRegistroInicioDoc = 1;
    contexto.NoRegistroFimDoc = 6;
    form.Edicao.ContextoValidacaoProprio = &contexto;
    for (const bool ehFilho : {false, true}) {
        // The flag changes after setConfiguracoes and is not announced to the form, so the test
        // passes only if the form reads it from the configuration at each load.
        filho.EhFormFilho = ehFilho;
        preencheCriticas(*form.Edicao.ValidadorZET);
        form.CarregaCriticas();
        EXPECT_EQ(form.Edicao.dmCriticas.RecordCount(), ehFilho ? 0 : 6) << ehFilho;
    }
    form.setConfiguracoes(nullptr);
}

TEST(FormEdicao, LimpaDescricaoCampo)
{
    // The cleaning trims outer spaces, drops a leading # and keeps what precedes the first bar, so
    // "Base|Cálculo|ICMS" gives "Base". Inner spaces and accents survive.
    const std::pair<const char16_t *, const char16_t *> casos[] = {
        {u"  #Valor do documento|VL_DOC  ", u"Valor do documento"},
        {u"  Código do item  ", u"Código do item"},
        {u"", u""},
        {u"Base|Cálculo|ICMS", u"Base"},
        {u"#", u""},
    };
    for (const auto &[entrada, saida] : casos)
        EXPECT_EQ(TRecursosEdicao::LimpaDescricaoCampo(QString::fromUtf16(entrada)), QString::fromUtf16(saida)) << QString::fromUtf16(entrada).toStdString();
    // The input has 151 characters, the # plus 150 letters, and the result is capped at 100.
    const QString longa = QStringLiteral("#") + QString(150, u'x');
    EXPECT_EQ(TRecursosEdicao::LimpaDescricaoCampo(longa).size(), 100);
}

TEST(FormEdicao, ErroDeValidacaoMostraAPaginaDeCriticas)
{
    QStringList caixas;
    // The responder answers in place of a dialog and records its text, so the test can count the
    // boxes. It captures caixas by reference and must not be called once that list is gone.
    auto anterior = setRespondedorMensagens([&](const TPedidoMensagem &p) {
        caixas << p.texto;
        return TRespostaMensagem::Ok;
    });
    TFrmGenFormManEdit form;
    form.Edicao.AdicionaCriticaPadrao(QStringLiteral("#Nome|NOME"), QStringLiteral("Preencha o nome"));
    // False means there are critiques and the user has to correct something. The same call raises
    // one message box, reveals the error tab and makes it current.
    EXPECT_FALSE(form.Edicao.mostraCriticas());
    ASSERT_EQ(caixas.size(), 1);
    EXPECT_EQ(caixas.at(0), QStringLiteral("Preenchimento incorreto dos campos.\r\nVerifique a guia Erros de Validação."));
    const int aba = form.PgcPage->indexOf(form.Edicao.TshErrosValidacao);
    EXPECT_TRUE(form.PgcPage->isTabVisible(aba));
    EXPECT_EQ(form.PgcPage->currentIndex(), aba);
    // A critique added by the form itself has no line, record or index, so those columns stay
    // blank; its description goes through the same cleaning as the validator's.
    EXPECT_EQ(criticasListadas(form.Edicao), QStringList{QStringLiteral("||Nome|Preencha o nome|")});
    // Reopening empties the list, so the next mostraCriticas returns true and raises no second
    // box.
    form.Edicao.ReabreCriticas();
    EXPECT_TRUE(form.Edicao.mostraCriticas());
    EXPECT_EQ(caixas.size(), 1);
    // Restores the earlier responder while caixas still exists, because the lambda refers to it.
    setRespondedorMensagens(anterior);
}

// The profile tag of a control: the profile mask is the tag's remainder by 2^18, the marker mask
// its quotient. On a page a control falls when the profile bit is outside its mask; in a group
// when mask and profile share no bit; in both when it asks for a marker the period lacks.
TEST(FormEdicao, TabelaDasEtiquetasDePerfil)
{
    constexpr int kM = 262144;
    struct Caso
    {
        const char *nome;
        int tag, perfil, marcador;
        bool naPagina, noGrupo; // still enabled
    };
    // Take 0x100 + 2 * kM, which is 524544: the remainder is 0x100 and the quotient 2. Marker 8
    // shares no bit with 2, so the control falls; marker 2 | 8 does, so it stays. A tag of 0 means
    // untagged and is exempt, yet 8 * kM also has remainder 0 and falls for profile 0x100, even
    // with its marker present. Profile 0 has no bit outside a mask but shares none either, which
    // is why page and group differ there. 0x20000 is the highest bit that fits below 2^18.
    const Caso casos[] = {
        {"sem etiqueta", 0, 0x100, 0, true, true},
        {"todos os perfis", -1, 0x100, 0, true, true},
        {"todos os perfis, perfil desconhecido", -1, 0, 0, true, false},
        {"perfil na mascara", 0x100 | 0x1, 0x100, 0, true, true},
        {"perfil fora da mascara", 0x1, 0x100, 0, false, false},
        {"perfil desconhecido", 0x1, 0, 0, true, false},
        {"so marcador, periodo com ele", 8 * kM, 0x100, 8, false, false},
        {"so marcador, perfil desconhecido", 8 * kM, 0, 8, true, false},
        {"marcador que o periodo nao tem", 0x100 + 2 * kM, 0x100, 8, false, false},
        {"marcador que o periodo tem", 0x100 + 2 * kM, 0x100, 2 | 8, true, true},
        {"perfil alto na mascara", 0x20000, 0x20000, 0, true, true},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        // A fresh form for each case keeps a control disabled by one row from affecting the next.
        TFrmGenFormManEdit form;
        auto *pagina = form.Edicao.TshDadosN[0];
        auto *direto = new QLineEdit(pagina);
        direto->setProperty("Tag", c.tag);
        auto *livre = new QLineEdit(pagina); // keeps the page from counting as fully handled
        auto *grupo = new QGroupBox(pagina);
        auto *rotulo = new QLabel(QStringLiteral("Valor"), grupo);
        auto *noGrupo = new QLineEdit(grupo);
        noGrupo->setProperty("Tag", c.tag);
        // This untagged editor does for the group what livre does for the page: without it, the
        // fall of noGrupo would leave the group fully handled and disabled.
        auto *outro = new QLineEdit(grupo);
        // Both values must be set before the call below, which judges the tags against them.
        form.Edicao.Perfil = c.perfil;
        form.Edicao.Marcador = c.marcador;
        EXPECT_FALSE(form.Edicao.ConfiguraVisibilidadeAba(pagina));
        EXPECT_EQ(direto->isEnabled(), c.naPagina);
        EXPECT_EQ(noGrupo->isEnabled(), c.noGrupo);
        EXPECT_TRUE(livre->isEnabled());
        EXPECT_TRUE(outro->isEnabled());
        EXPECT_TRUE(rotulo->isEnabled());
        EXPECT_TRUE(grupo->isEnabled());
    }
}

// Handling spreads upwards: once every editor in a line falls the line is hidden, a group with
// nothing left is disabled, and a page whose controls have all fallen is disabled too.
TEST(FormEdicao, GruposELinhasInteiramenteAfetados)
{
    TFrmGenFormManEdit form;
    form.Edicao.Perfil = 0x100;
    QWidget *pagina = form.Edicao.TshDadosN[1];
    // A group with labels only counts as handled and is disabled; so is one whose tagged control falls.
    auto *soRotulos = new QGroupBox(pagina);
    new QLabel(QStringLiteral("a"), soRotulos);
    new QLabel(QStringLiteral("b"), soRotulos);
    auto *grupo = new QGroupBox(pagina);
    new QLabel(QStringLiteral("Valor"), grupo);
    auto *linha = new QWidget(grupo);
    // Editors inside a line panel with this kind of name are expected to be hidden, whereas fora,
    // placed directly on the page, is disabled but not hidden.
    linha->setObjectName(QStringLiteral("pnlLinha1"));
    auto *a = new QLineEdit(linha);
    a->setProperty("Tag", 0x1);
    auto *b = new QLineEdit(linha);
    b->setProperty("Tag", 0x2);
    auto *fora = new QLineEdit(pagina);
    fora->setProperty("Tag", 0x4);
    // Every control of the page falls, so the page is disabled too.
    form.Edicao.ConfiguraPerfil();
    EXPECT_FALSE(soRotulos->isEnabled());
    // The form has not been shown, so isVisible() would be false for every control. isVisibleTo
    // the parent tests the control's own hidden state instead.
    EXPECT_FALSE(a->isVisibleTo(linha));
    EXPECT_FALSE(b->isVisibleTo(linha));
    EXPECT_FALSE(linha->isVisibleTo(grupo));
    EXPECT_FALSE(grupo->isEnabled());
    EXPECT_FALSE(fora->isEnabled());
    EXPECT_FALSE(pagina->isEnabled());
    // A line with one control the profile keeps stays, with that control.
    TFrmGenFormManEdit outro;
    outro.Edicao.Perfil = 0x100;
    auto *outraPagina = outro.Edicao.TshDadosN[2];
    auto *g2 = new QGroupBox(outraPagina);
    auto *l2 = new QWidget(g2);
    l2->setObjectName(QStringLiteral("pnlLinha2"));
    auto *fica = new QLineEdit(l2);
    fica->setProperty("Tag", 0x100);
    auto *sai = new QLineEdit(l2);
    sai->setProperty("Tag", 0x1);
    // The result is false because fica stays: profile 0x100 is inside its tag, while sai, tagged
    // 0x1, falls. One surviving control is enough to keep the line and the page.
    EXPECT_FALSE(outro.Edicao.ConfiguraVisibilidadeAba(outraPagina));
    EXPECT_TRUE(fica->isVisibleTo(l2));
    EXPECT_FALSE(sai->isVisibleTo(l2));
    EXPECT_TRUE(l2->isVisibleTo(g2));
    EXPECT_TRUE(outraPagina->isEnabled());
    // A page with no controls at all counts as fully handled.
    EXPECT_TRUE(outro.Edicao.ConfiguraVisibilidadeAba(outro.Edicao.TshDadosN[3]));
}

TEST(FormEdicao, TeclasDasPaginas)
{
    TFrmGenFormManEdit form;
    TRecursosEdicao &e = form.Edicao;
    QTabWidget *pgc = form.PgcPage;
    // One entry per page: "Dados", "Dados&1" ... "Dados&7", "Pesquisa", "Erros Validação".
    ASSERT_EQ(e.PageCtrlKey.size(), pgc->count());
    // The key is the character after the & in the page's caption; a caption without one gets a
    // space, which keeps the list aligned with the tab indices.
    EXPECT_EQ(e.PageCtrlKey.at(0), QStringLiteral(" "));
    EXPECT_EQ(e.PageCtrlKey.at(1), QStringLiteral("1"));
    EXPECT_EQ(e.PageCtrlKey.at(7), QStringLiteral("7"));
    // Passes the event straight to the handler, whose result tells whether the key changed the
    // page.
    const auto alt = [&](int tecla) {
        QKeyEvent k(QEvent::KeyPress, tecla, Qt::AltModifier);
        return e.FormKeyDown(&k);
    };
    pgc->setCurrentIndex(0);
    EXPECT_FALSE(alt(Qt::Key_2)); // the page's tab is hidden
    EXPECT_EQ(pgc->currentIndex(), 0);
    pgc->setTabVisible(2, true);
    EXPECT_TRUE(alt(Qt::Key_2));
    EXPECT_EQ(pgc->currentIndex(), 2);
    EXPECT_FALSE(alt(Qt::Key_2)); // already there
    EXPECT_FALSE(alt(Qt::Key_0));
    EXPECT_EQ(pgc->currentIndex(), 2);
    // Tab out of the last editor: the next visible page; after the last, the page at index 1.
    pgc->setTabVisible(1, true);
    pgc->setCurrentIndex(2);
    // Pages 3 to 7 are still hidden, so the move from index 2 skips them and lands on the search
    // page.
    e.OnExitNextPage(9);
    EXPECT_EQ(pgc->currentWidget(), form.TshPesquisa);
    e.OnExitNextPage(0); // the focus left by the mouse
    EXPECT_EQ(pgc->currentWidget(), form.TshPesquisa);
    pgc->setTabVisible(pgc->count() - 1, true);
    pgc->setCurrentIndex(pgc->count() - 1);
    // Code 13 advances just as 9 does. From the last page it wraps to index 1, which was made
    // visible earlier, and not to index 0.
    e.OnExitNextPage(13);
    EXPECT_EQ(pgc->currentIndex(), 1);
}

// FormPaint remembers the filter text and whether it was active, and FormClose puts both back. A
// change made between the two, like "CODIGO = 2" here, is therefore undone; a dataset that arrived
// unfiltered leaves unfiltered.
TEST(FormEdicao, FiltroDoDataSetVoltaAoFechar)
{
    struct Caso
    {
        QString filtroInicial, filtroDepois;
        bool filtradoAntes;
        QString esperado;
        bool filtradoFim;
    };
    const Caso casos[] = {
        {QStringLiteral("CODIGO = 1"), QStringLiteral("CODIGO = 2"), true, QStringLiteral("CODIGO = 1"), true},
        {QString(), QStringLiteral("CODIGO = 2"), false, QString(), false},
    };
    for (const Caso &c : casos) {
        TClientDataSet cds(QStringLiteral("cdsCodigos"));
        cds.FieldDefs().Add(QStringLiteral("CODIGO"), TFieldType::ftInteger);
        cds.CreateDataSet();
        if (c.filtradoAntes) {
            cds.setFilter(c.filtroInicial);
            cds.setFiltered(true);
        }
        TFrmGenFormManEdit form;
        // The dataset must be linked before FormPaint, since that is where its filter state is
        // captured.
        form.ligaDataSet(&cds);
        form.Edicao.FormPaint();
        cds.setFiltered(false);
        cds.setFilter(c.filtroDepois);
        cds.setFiltered(true);
        form.Edicao.FormClose();
        EXPECT_EQ(cds.Filter(), c.esperado);
        EXPECT_EQ(cds.Filtered(), c.filtradoFim);
        // Unlinks the form from the local dataset before either is destroyed.
        form.ligaDataSet(nullptr);
    }
}

} // namespace
} // namespace tavir

namespace tavir {
namespace {

// Prepares fixed lines as the document's, as the file generation would for the edited record.
class ContextoLinhas : public TGenericContextoValidacao
{
public:
    // Just stores the lines and range; the inherited fields receive them in preparaRegistros, so a
    // form that skipped that call would not see them.
    ContextoLinhas(QStringList pLinhas, int pInicio, int pFim)
        : TGenericContextoValidacao(nullptr), m_linhas(std::move(pLinhas)), m_inicio(pInicio), m_fim(pFim)
    {
    }
    void preparaRegistros(const QString &pRegistroId) override
    {
        // Kept so that the test can check which record type the form asked for.
        pedido = pRegistroId;
        Registros = m_linhas;
        NoRegistroInicioDoc = m_inicio;
        NoRegistroFimDoc = m_fim;
    }
    QString pedido;

private:
    QStringList m_linhas;
    int m_inicio, m_fim;
};

TEST(FormEdicao, ConfirmarValidaORegistroEListaSoOsErrosDoDocumento)
{
    TContextoZET leiaute;
    ASSERT_TRUE(leiaute.carregarContextoTxt(QStringLiteral(TAVIR_CONTEXTO_RGV_PLANO)));
    QStringList caixas;
    auto anterior = setRespondedorMensagens([&](const TPedidoMensagem &p) {
        caixas << p.texto;
        return TRespostaMensagem::Ok;
    });
    TClientDataSet cds(QStringLiteral("cdsParticipante"));
    cds.FieldDefs().Add(QStringLiteral("T110_COD_PART"), TFieldType::ftString, 60);
    cds.CreateDataSet();
    TColecaoForms colecao;
    TConfigForm entrada(&colecao);
    // This type is what the form passes to preparaRegistros when the record is confirmed.
    entrada.TiposRegistro = QStringList{QStringLiteral("0150")};
    TFrmGenFormManEdit form;
    form.setConfiguracoes(&entrada);
    form.ligaDataSet(&cds);
    form.Edicao.ContextoLeiauteProprio = &leiaute;
    // Unknown records on lines 2 to 4: only line 3 belongs to the edited document.
    const QString ruim = QStringLiteral("|X999|1|");
    ContextoLinhas comErros({QStringLiteral("|0000|LFPD|01012024|31012024|EMPRESA TESTE|00000000000000|DV|00000000000000|5300108|||"
                                            "|0100|0|10|1058||||"),
                             ruim, ruim, ruim},
                            3, 3);
    form.Edicao.ContextoValidacaoProprio = &comErros;
    cds.Append();
    cds.FieldByName(QStringLiteral("T110_COD_PART")).setAsString(QStringLiteral("P1"));
    // A refused confirmation must leave the dataset in insert state, so the typed values stay
    // available for correction.
    EXPECT_FALSE(form.ConfirmaRegistro());
    EXPECT_EQ(comErros.pedido, QStringLiteral("0150"));
    EXPECT_EQ(cds.State(), TDataSetState::dsInsert);
    ASSERT_EQ(caixas.size(), 1);
    EXPECT_EQ(caixas.at(0), QStringLiteral("Preenchimento incorreto dos campos.\r\nVerifique a guia Erros de Validação."));
    const QStringList listadas = criticasListadas(form.Edicao);
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(listadas.isEmpty());
    for (const QString &l : listadas)
        EXPECT_EQ(l.section(u'|', 0, 0), QStringLiteral("3")) << l.toStdString();
    // Filtering affects the displayed rows alone; the validator still holds the errors from the
    // other lines.
    EXPECT_GT(form.Edicao.ValidadorZET->Criticas()->Count(), listadas.size());
    const int aba = form.PgcPage->indexOf(form.Edicao.TshErrosValidacao);
    EXPECT_TRUE(form.PgcPage->isTabVisible(aba));
    // The layout outlives the form, so a validator still attached to it after the check could
    // become a dangling pointer.
    EXPECT_EQ(leiaute.Validador, nullptr);

    // Nothing prepared, nothing found: the record is posted and the page of critiques hides.
    ContextoLinhas semLinhas({}, -1, -1);
    form.Edicao.ContextoValidacaoProprio = &semLinhas;
    // The same pending insert is confirmed again, now with no lines to fault. It must be posted
    // once, clear the rows left by the failed attempt and raise no new box.
    EXPECT_TRUE(form.ConfirmaRegistro());
    EXPECT_EQ(cds.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(cds.RecordCount(), 1);
    EXPECT_TRUE(form.Edicao.dmCriticas.IsEmpty());
    EXPECT_FALSE(form.PgcPage->isTabVisible(aba));
    EXPECT_EQ(caixas.size(), 1);
    form.ligaDataSet(nullptr);
    form.setConfiguracoes(nullptr);
    setRespondedorMensagens(anterior);
}

TEST(FormEdicao, RotuloDoRegistro)
{
    TClientDataSet cds(QStringLiteral("cdsCodigos"));
    cds.FieldDefs().Add(QStringLiteral("CODIGO"), TFieldType::ftInteger);
    cds.CreateDataSet();
    TFrmGenFormManEdit form;
    form.ligaDataSet(&cds);
    for (int i = 1; i <= 12; ++i) {
        cds.Append();
        cds.FieldByName(QStringLiteral("CODIGO")).setAsInteger(i);
        cds.Post();
    }
    // Twelve posts leave the cursor away from record 3, so it is moved there before the label is
    // read. The label shows position and total, with a trailing space that belongs to the expected
    // text.
    cds.setRecNo(3);
    form.Edicao.dtsGenericoDataChange();
    EXPECT_EQ(form.Edicao.TcxLabelRecno->text(), QStringLiteral("3 / 12 "));
    // Ctrl+Alt+Shift+F9 hides the label; a hidden label is not refreshed.
    QKeyEvent k(QEvent::KeyPress, Qt::Key_F9, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_TRUE(form.Edicao.FormKeyDown(&k));
    EXPECT_FALSE(form.Edicao.TcxLabelRecno->isVisibleTo(form.TshPesquisa));
    cds.setRecNo(5);
    form.Edicao.dtsGenericoDataChange();
    // The cursor is on record 5, but the old text remains because the notification was ignored
    // while the label was hidden.
    EXPECT_EQ(form.Edicao.TcxLabelRecno->text(), QStringLiteral("3 / 12 "));
    form.ligaDataSet(nullptr);
}

} // namespace
} // namespace tavir
