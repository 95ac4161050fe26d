// The critique tab of the validate form over the critiques the validator finds in faulty record
// files of the test layout: the rows, the detail of a row, the file line, the filter and the print.

#include "reading/ui/painel_criticas.h"

#include "layout/campo_zet.h"
#include "layout/contexto_zet.h"
#include "layout/registro_zet.h"
#include "platform/dataset/data_set_table_model.h"
#include "reports/criticas/rpt_criticas.h"
#include "reports/criticas/tests/arquivo_com_criticas.h"

#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QTableView>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace tavir::test {
namespace {

// Each test feeds the panel a list from validador, which ArquivoComCriticas fills by validating a
// faulty file, then reads back the dataset, the grid, the detail and the file line. A row is tied
// to its critique by indiceCritica, the 0-based position in that list, so the list must stay as it
// was when MostraCriticasValidador loaded it.
class PainelCriticas : public ArquivoComCriticas
{
protected:
    void SetUp() override
    {
        // The override hides the base set-up, so it is called by hand; the validation helpers
        // belong to that base.
        ArquivoComCriticas::SetUp();
        // The tests compare the detail's first line and the printed report with these same
        // literals, so a change here must be made there too. Operacao does not appear in the
        // detail line; it picks the module title of the report.
        painel.Identificacao.NomeEmpresa = s("Farmácia Popular do Gama Ltda");
        painel.Identificacao.CnpjCpf = s("52.127.646/0001-38");
        painel.Identificacao.IE = s("04.022.080-0");
        painel.Identificacao.DataInicial = s("01/03/2024");
        painel.Identificacao.DataFinal = s("31/03/2024");
        painel.Identificacao.Operacao = s("validação");
    }

    //! The file with a date that does not exist in the first document, a line that is no record
    //! and an id that is not in the layout.
    void validaComFalhas()
    {
        // The callback edits the fields of one line in place. The record id is at position 1, and
        // value() gives an empty string on a list that is too short, so such a line just fails the
        // comparisons.
        validaArquivo([](QStringList &c) {
            if (c.value(1) == s("C020") && c.value(8) == s("000000001"))
                c[10] = s("32132024");
            // The whole list gives way to a single piece, so the line keeps neither an id nor a
            // field to attach a critique to.
            if (c.value(1) == s("0990"))
                c = QStringList{s("lixo sem separador")};
            if (c.value(1) == s("H990"))
                c[1] = s("ZZZZ");
        });
    }

    //! Moves the panel to the row of the critique at that position of the list.
    void vaiPara(const TCritica *c)
    {
        // An ASSERT in a helper returns from the helper alone. A test that goes on to use the
        // critique has to check HasFatalFailure() after the call.
        ASSERT_NE(c, nullptr) << listaCriticas().toStdString();
        const TCriticasZET &l = *validador.Criticas();
        // The search compares addresses, so c must be an element of validador's list and not a
        // copy. If it is not there the index stays -1, which no row carries, as positions start at
        // 0.
        int indice = -1;
        for (int i = 0; i < l.Count(); ++i)
            if (l.getItem(i) == c)
                indice = i;
        ASSERT_TRUE(painel.dmCriticas.Locate(s("indiceCritica"), FbValue(indice)));
    }

    //! The line of the file at that 1-based number.
    QString linhaDoArquivo(quint64 n) const { return linhas.value(qsizetype(n) - 1); }

    // The test framework builds a new fixture object for each test, so no filter, row or handler
    // carries over from one test to the next.
    TPainelCriticas painel;
};

TEST_F(PainelCriticas, CarregaAsCriticasEMostraODetalheDeUmaLinha)
{
    validaComFalhas();
    const int n = validador.Criticas()->Count();
    // One critique at least for each of the three planted faults.
    ASSERT_GE(n, 3) << listaCriticas().toStdString();
    QList<int> mostradas;
    // Connected before the load so that the signal sent during it is caught. The list records how
    // often it came as well as the value.
    QObject::connect(&painel, &TPainelCriticas::CriticasMostradas, [&mostradas](int q) { mostradas << q; });
    painel.MostraCriticasValidador(*validador.Criticas(), arquivo);

    EXPECT_EQ(painel.GrpCriticas->title(), s("Relatório de críticas. (%1)").arg(n));
    EXPECT_EQ(painel.dmCriticas.RecordCount(), n);
    ASSERT_EQ(mostradas.count(), 1);
    EXPECT_EQ(mostradas.at(0), n);
    // The line number under "Linha", the record id under "Registro"; the index stays hidden.
    const QAbstractItemModel *m = painel.tvGridCriticas->model();
    QStringList titulos;
    for (int c = 0; c < m->columnCount(); ++c)
        if (!painel.tvGridCriticas->isColumnHidden(c))
            titulos << m->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(titulos, QStringList({s("Linha"), s("Mensagem"), s("Registro"), s("Campo")}));
    // The rows keep the validator's order, the first one current.
    EXPECT_EQ(painel.dmCriticas.RecNo(), 1);
    EXPECT_EQ(painel.dmCriticas.FieldByName(s("indiceCritica")).AsInteger(), 0);
    EXPECT_EQ(painel.tvGridCriticas->currentIndex().row(), 0);

    const TCritica *data = critica(s("C020"), s("DT_EMIS"));
    vaiPara(data);
    // Stops here if the critique was missing, because the next lines dereference data.
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(painel.dmCriticas.FieldByName(s("linha")).AsInteger(), int(data->NumLinhaArquivo()));
    EXPECT_EQ(painel.dmCriticas.FieldByName(s("registro")).AsString(), s("C020"));
    EXPECT_EQ(painel.dmCriticas.FieldByName(s("campo")).AsString(), s("DT_EMIS"));
    EXPECT_EQ(painel.dmCriticas.FieldByName(s("mensagem")).AsString(), data->MensagemErro());

    // The expected type, size and required mark are read from the layout, so the test follows a
    // change to the field's definition.
    const TCampoZET *campo = ctx.Campos().getCampoByName(s("C020"), s("DT_EMIS"));
    const TRegistroZET *registro = ctx.Registros().getByIdRegistro(s("C020"));
    ASSERT_TRUE(campo && registro);
    const QStringList linhasDetalhe = painel.Detalhe().linhas();
    ASSERT_GE(linhasDetalhe.size(), 3);
    EXPECT_EQ(linhasDetalhe[0], s("Arquivo: REGISTROS.TXT; Farmácia Popular do Gama Ltda; 52.127.646/0001-38; 04.022.080-0; "
                                  "01/03/2024; 31/03/2024"));
    // The field id is padded to two digits, so 7 would show as 07. A size of 0 shows as "-", and
    // the last mark is "O" for a required field and "-" otherwise.
    EXPECT_EQ(linhasDetalhe[1], s("Linha %1: Campo %2 (DT_EMIS), características (%3,%4,%5), da linha 'C020'(%6)")
                                    .arg(data->NumLinhaArquivo())
                                    .arg(campo->Id(), 2, 10, QLatin1Char('0'))
                                    .arg(campo->Tipo)
                                    .arg(campo->Tamanho == 0 ? s("-") : QString::number(campo->Tamanho))
                                    .arg(campo->Obrigatorio ? s("O") : s("-"))
                                    .arg(registro->DescricaoResumida));
    // A message can hold several lines parted by CR LF; the prefix goes on the first one.
    EXPECT_EQ(linhasDetalhe[2], s("Mensagem: ") + data->MensagemErro().split(s("\r\n")).first());
    // Shown as HTML: the titles in the detail's blue and bold.
    const QString html = painel.memDetalhes->toHtml();
    EXPECT_TRUE(html.contains(s("#2817c0"))) << html.toStdString();
    EXPECT_TRUE(painel.memDetalhes->toPlainText().startsWith(s("Arquivo: REGISTROS.TXT;")));
    EXPECT_TRUE(painel.memDetalhes->toPlainText().contains(linhasDetalhe[1]));

    // The file line, its date field highlighted with the separators around it.
    EXPECT_EQ(painel.reLinhaArquivo->toPlainText(), linhaDoArquivo(data->NumLinhaArquivo()));
    const QString linhaHtml = painel.reLinhaArquivo->toHtml();
    const qsizetype realce = linhaHtml.indexOf(s("background-color:#ffff00"));
    ASSERT_GE(realce, 0) << linhaHtml.toStdString();
    // Both searches agree only if the first occurrence of the date comes after the highlight
    // style. The limit of 200 characters below then ties the two to the same stretch of text.
    EXPECT_EQ(linhaHtml.indexOf(s("|32132024|"), realce), linhaHtml.indexOf(s("|32132024|")));
    EXPECT_LT(linhaHtml.indexOf(s("|32132024|"), realce) - realce, 200);

    // A record of the layout without field: its id and short description.
    const TCritica *semCampo = nullptr;
    for (int i = 0; i < validador.Criticas()->Count() && !semCampo; ++i) {
        const TCritica *c = validador.Criticas()->getItem(i);
        if (c->NomeCampo().isEmpty() && c->Registro())
            semCampo = c;
    }
    // The validator need not report such a critique for this file, so the check is skipped when
    // there is none.
    if (semCampo) {
        vaiPara(semCampo);
        EXPECT_EQ(painel.Detalhe().linhas().value(1), s("Linha %1: Registro '%2' (%3)")
                                                          .arg(semCampo->NumLinhaArquivo())
                                                          .arg(semCampo->IdRegistro(), semCampo->Registro()->DescricaoResumida));
    }
}

TEST_F(PainelCriticas, CaracteristicasDoCampo)
{
    validaComFalhas();
    // The first field of the layout of each kind, criticised on a line of the file.
    const TCampoZET *semTamanho = nullptr, *opcional = nullptr, *obrigatorio = nullptr;
    // The records are walked in this order and the first match of each kind is kept, so the three
    // fields can come from different records.
    for (const char *id : {"0000", "0005", "0150", "0200", "C020", "C300", "E020", "E025", "H020", "H030"}) {
        const TRegistroZET *r = ctx.Registros().getByIdRegistro(s(id));
        ASSERT_NE(r, nullptr) << id;
        for (int i = 0; i < r->Count(); ++i) {
            const TCampoZET *c = r->getCampoZET(i);
            // This kind ignores Obrigatorio, which is why its expected mark is worked out in the
            // table below. The other two kinds demand a size above 0, so the same field cannot
            // serve twice.
            if (!semTamanho && c->Tamanho == 0)
                semTamanho = c;
            if (!opcional && !c->Obrigatorio && c->Tamanho > 0)
                opcional = c;
            if (!obrigatorio && c->Obrigatorio && c->Tamanho > 0)
                obrigatorio = c;
        }
    }
    ASSERT_TRUE(semTamanho && opcional && obrigatorio);
    TCriticasZET &lista = *validador.Criticas();
    // The validation was run for its file; its own critiques are dropped so that the three added
    // next take positions 0, 1 and 2.
    lista.Clear();
    for (const TCampoZET *c : {semTamanho, opcional, obrigatorio})
        lista.addCritica(s("E- valor inválido"), QString(), c->IdRegistro(), c->Nome(), c->DescricaoResumida, QString(), 1, 0);
    painel.MostraCriticasValidador(lista, arquivo);
    const struct
    {
        const TCampoZET *campo;
        QString tamanho, obrigatorio;
    } casos[] = {{semTamanho, s("-"), semTamanho->Obrigatorio ? s("O") : s("-")},
                 {opcional, QString::number(opcional->Tamanho), s("-")},
                 {obrigatorio, QString::number(obrigatorio->Tamanho), s("O")}};
    // Counts in step with casos, whose order must match the order in which the critiques were
    // added: position 0 is the field without size, 1 the optional one, 2 the required one.
    int i = 0;
    for (const auto &k : casos) {
        SCOPED_TRACE((k.campo->IdRegistro() + QLatin1Char('.') + k.campo->Nome()).toStdString());
        ASSERT_TRUE(painel.dmCriticas.Locate(s("indiceCritica"), FbValue(i++)));
        EXPECT_TRUE(painel.Detalhe().linhas().value(1).contains(
            s(", características (%1,%2,%3)").arg(k.campo->Tipo).arg(k.tamanho, k.obrigatorio)))
            << painel.Detalhe().linhas().value(1).toStdString();
    }
}

TEST_F(PainelCriticas, CriticaSemCampoNemRegistroMostraSoOArquivoEAMensagem)
{
    validaComFalhas();
    // The line that is no record.
    const TCritica *c = nullptr;
    for (int i = 0; i < validador.Criticas()->Count() && !c; ++i) {
        const TCritica *k = validador.Criticas()->getItem(i);
        // Both conditions matter: a critique without field may still point to a record, and then
        // the position line names that record.
        if (k->NomeCampo().isEmpty() && !k->Registro())
            c = k;
    }
    ASSERT_NE(c, nullptr) << listaCriticas().toStdString();
    painel.MostraCriticasValidador(*validador.Criticas(), arquivo);
    vaiPara(c);
    ASSERT_FALSE(HasFatalFailure());
    const QStringList l = painel.Detalhe().linhas();
    // One line for the file, one for the position and one for each line of the message: a one-line
    // message gives 3. Any extra line, such as a rule, would break the count.
    ASSERT_EQ(l.size(), 2 + c->MensagemErro().split(s("\r\n")).size()) << l.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(l[0].startsWith(s("Arquivo: REGISTROS.TXT; ")));
    // The position line holds the line number and nothing of a field or a record.
    EXPECT_EQ(l[1], s("Linha %1:").arg(c->NumLinhaArquivo()));
    EXPECT_EQ(l[2], s("Mensagem: ") + c->MensagemErro().split(s("\r\n")).first());
    EXPECT_FALSE(painel.memDetalhes->toPlainText().contains(s("Regra:")));
    // The file line with nothing highlighted.
    EXPECT_FALSE(painel.reLinhaArquivo->toHtml().contains(s("#ffff00")));
}

// The rule text holds "Caso:" and "então:" twice and "Condição:" once, so it shows that a repeated
// heading is underlined at its first place alone.
TEST_F(PainelCriticas, RegraComDoisCasoSublinhaOPrimeiro)
{
    validaComFalhas();
    TCriticasZET &lista = *validador.Criticas();
    ASSERT_GT(lista.Count(), 0);
    const QString regra = s("Valor do documento (Fator F2)\r\nCaso: \r\nC020.IND_OPER=1\r\nentão: \r\nC020.VL_DOC>0\r\n"
                            "Caso: \r\nC020.IND_OPER=0\r\nCondição: \r\nX\r\nentão: \r\nY");
    // Item 0 is the row that is current after a load, so the detail can be read without moving the
    // panel.
    lista.getItem(0)->setRegraErro(regra);
    painel.MostraCriticasValidador(lista, arquivo);
    EXPECT_EQ(painel.Detalhe().sublinhados(), QStringList({s("Caso:"), s("então:"), s("Condição:")}));
    const QStringList l = painel.Detalhe().linhas();
    const qsizetype r = l.indexOf(s("Regra: Valor do documento (Fator F2)"));
    ASSERT_GE(r, 0) << l.join(QLatin1Char('\n')).toStdString();
    // The text after the first line comes through line by line, with the trailing spaces of the
    // headings kept.
    EXPECT_EQ(l.mid(r + 1), QStringList({s("Caso: "), s("C020.IND_OPER=1"), s("então: "), s("C020.VL_DOC>0"), s("Caso: "),
                                         s("C020.IND_OPER=0"), s("Condição: "), s("X"), s("então: "), s("Y")}));
    const QString html = painel.Detalhe().html();
    EXPECT_EQ(html.count(s("<u>Caso:</u>")), 1);
    EXPECT_EQ(html.count(s("<u>")), 3);
    // With a single underlined "Caso:" in the HTML, its place before the first condition proves it
    // is the first heading; the second one comes after that condition.
    EXPECT_LT(html.indexOf(s("<u>Caso:</u>")), html.indexOf(s("C020.IND_OPER=1")));

    // A blank rule text adds no rule paragraph; a rule text with markup stays text.
    lista.getItem(0)->setRegraErro(s("  \r\n "));
    // The plain text can show the tags literally only if they were escaped when the HTML was
    // built; otherwise they would turn into bold text.
    lista.getItem(0)->setMensagemErro(s("<b>a & b</b>"));
    // The list is loaded again so that the detail is rebuilt from the changed texts.
    painel.MostraCriticasValidador(lista, arquivo);
    EXPECT_FALSE(painel.Detalhe().linhas().join(QLatin1Char('\n')).contains(s("Regra:")));
    EXPECT_TRUE(painel.memDetalhes->toPlainText().contains(s("Mensagem: <b>a & b</b>")));
}

// The panel holds at most 100001 rows. From 100002 critiques it takes positions 0 to 100000 and
// leaves out the last.
TEST_F(PainelCriticas, CemMilEDuasCriticasCarregamCemMilEUmaLinhas)
{
    validaComFalhas();
    TCriticasZET &lista = *validador.Criticas();
    lista.Clear();
    // The message carries the position, so the last row can be recognised by its text; the line
    // number is the position plus one.
    for (int i = 0; i < 100002; ++i)
        lista.addCritica(s("E- crítica %1").arg(i), QString(), s("C300"), s("CFOP"), s("CFOP"), QString(), quint64(i + 1), 0);
    int cenas = 0;
    // Setting this handler replaces the one in place, so it calls dmCriticasAfterScroll() itself
    // to keep the detail working while it counts.
    painel.dmCriticas.AfterScroll = [&cenas, this](TDataSet &) {
        ++cenas;
        painel.dmCriticasAfterScroll();
    };
    painel.MostraCriticasValidador(lista, arquivo);
    EXPECT_EQ(painel.dmCriticas.RecordCount(), 100001);
    EXPECT_EQ(painel.GrpCriticas->title(), s("Relatório de críticas. (100001)"));
    // The detail was built once, for the first row, not once per row.
    EXPECT_EQ(cenas, 1);
    // Controls left disabled after the load would keep the grid from following the dataset.
    EXPECT_FALSE(painel.dmCriticas.ControlsDisabled());
    EXPECT_EQ(painel.tvGridCriticas->model()->rowCount(), 100001);
    painel.dmCriticas.Last();
    EXPECT_EQ(painel.dmCriticas.FieldByName(s("indiceCritica")).AsInteger(), 100000);
    EXPECT_EQ(painel.dmCriticas.FieldByName(s("mensagem")).AsString(), s("E- crítica 100000"));

    // A shorter list later replaces every row.
    validaComFalhas();
    painel.MostraCriticasValidador(*validador.Criticas(), arquivo);
    EXPECT_EQ(painel.dmCriticas.RecordCount(), validador.Criticas()->Count());
}

TEST_F(PainelCriticas, FiltroDeTresLinhasRecaptionaOGrupo)
{
    // Three items with a CFOP outside the table, and the other faults.
    int trocados = 0;
    validaArquivo([&trocados](QStringList &c) {
        // The date fault gives a critique that does not match the filter, so filtering has
        // something to hide.
        if (c.value(1) == s("C020") && c.value(8) == s("000000001"))
            c[10] = s("32132024");
        // The counter is captured by reference because the callback runs line by line; it stops
        // the change after three items.
        if (c.value(1) == s("C300") && trocados < 3) {
            c[12] = s("1234");
            ++trocados;
        }
    });
    ASSERT_EQ(trocados, 3);
    // The filter text and the critiques that hold it, counted here.
    const TCriticasZET &l = *validador.Criticas();
    int comCfop = 0;
    for (int i = 0; i < l.Count(); ++i)
        if (l.getItem(i)->IdRegistro() == s("C300") && l.getItem(i)->NomeCampo() == s("CFOP"))
            ++comCfop;
    ASSERT_EQ(comCfop, 3) << listaCriticas().toStdString();
    ASSERT_GT(l.Count(), 3);
    painel.MostraCriticasValidador(l, arquivo);
    painel.show();
    // A widget reports the focus only inside the active window, so the panel is shown and
    // activated before the filter box takes it.
    QApplication::setActiveWindow(&painel);
    painel.edtFiltroCriticas->setFocus();
    ASSERT_TRUE(painel.edtFiltroCriticas->hasFocus());
    painel.edtFiltroCriticas->setText(s("cfop"));
    // The filter box keeps the focus while the rows change under it.
    EXPECT_TRUE(painel.edtFiltroCriticas->hasFocus());
    int mostradas = 0;
    for (int i = 0; i < l.Count(); ++i) {
        const TCritica &c = *l.getItem(i);
        // The same texts the filter looks through, joined for one search. The \x01 between
        // message, record id and field name stops a match from spanning two of them: a message
        // ending in "cf" before an id starting with "op" does not count.
        if ((QString::number(c.NumLinhaArquivo()) + c.MensagemErro() + QLatin1Char('\x01') + c.IdRegistro() +
             QLatin1Char('\x01') + c.NomeCampo())
                .contains(s("cfop"), Qt::CaseInsensitive))
            ++mostradas;
    }
    // Equal to comCfop, so no other critique mentions the text in its message and the three rows
    // left are the planted ones.
    ASSERT_EQ(mostradas, 3) << listaCriticas().toStdString();
    // The title counts the rows that pass the filter, not the whole list.
    EXPECT_EQ(painel.GrpCriticas->title(), s("Relatório de críticas. (3)"));
    EXPECT_EQ(painel.tvGridCriticas->model()->rowCount(), 3);
    EXPECT_EQ(painel.dmCriticas.FieldByName(s("campo")).AsString(), s("CFOP"));
    EXPECT_TRUE(painel.Detalhe().linhas().value(1).contains(s("(CFOP)")));
    // Clearing the filter shows every row again.
    painel.edtFiltroCriticas->clear();
    EXPECT_EQ(painel.GrpCriticas->title(), s("Relatório de críticas. (%1)").arg(l.Count()));
    // A new list starts unfiltered.
    painel.edtFiltroCriticas->setText(s("cfop"));
    // The filter set just before must be gone after this load, even though the list is the same
    // one.
    painel.MostraCriticasValidador(l, arquivo);
    EXPECT_TRUE(painel.edtFiltroCriticas->text().isEmpty());
    EXPECT_EQ(painel.dmCriticas.RecordCount(), l.Count());
}

TEST_F(PainelCriticas, ImprimirLevaOsTextosAoRelatorio)
{
    validaComFalhas();
    painel.MostraCriticasValidador(*validador.Criticas(), arquivo);
    struct
    {
        QString modulo, periodo, titulo, contribuinte, razao, ie, arquivo, caption;
        // Starts at -1, a count no dataset gives, so a print that never reached the hook would be
        // noticed.
        int linhas = -1;
    } visto;
    // Executa() gives a reference to a hook shared by the whole program, so its value is kept here
    // and put back at the end for later tests.
    auto anterior = TrptCriticas::Executa();
    // Stands in for the normal run of the report. The texts are copied out after FormPaint(), so
    // what it sets is included, and visto can be read once the report is gone. The values must
    // follow the order of the struct's members.
    TrptCriticas::Executa() = [&visto](TrptCriticas &r) {
        r.FormPaint();
        visto = {r.Modulo, r.PeriodoFiscal, r.Titulo, r.Contribuinte, r.Razao, r.IE, r.Arquivo, r.windowTitle(),
                 r.cdsRelatorio.RecordCount()};
    };
    const struct
    {
        // An operation outside the three known ones gives an empty word, which leaves two spaces
        // before "DE ARQUIVO".
        const char *operacao, *modulo;
    } casos[] = {{"validação", "TAVIR - VALIDAÇÃO DE ARQUIVO"}, {"importação", "TAVIR - IMPORTAÇÃO DE ARQUIVO"},
                 {"adição", "TAVIR - ADIÇÃO DE ARQUIVO"}, {"outra", "TAVIR -  DE ARQUIVO"}};
    for (const auto &k : casos) {
        SCOPED_TRACE(k.operacao);
        // Changed without a new load, so the panel has to read Operacao when it prints. As each
        // case expects a different module, a value left from the previous print would fail.
        painel.Identificacao.Operacao = s(k.operacao);
        painel.NavItemImprimir->trigger();
        EXPECT_EQ(visto.modulo, s(k.modulo));
        EXPECT_EQ(visto.periodo, s("PERÍODO: 01/03/2024 a 31/03/2024"));
        EXPECT_EQ(visto.titulo, s("RELATÓRIO DE CRÍTICAS"));
        EXPECT_EQ(visto.contribuinte, s("52.127.646/0001-38"));
        EXPECT_EQ(visto.razao, s("Farmácia Popular do Gama Ltda"));
        EXPECT_EQ(visto.ie, s("04.022.080-0"));
        EXPECT_EQ(visto.arquivo, arquivo);
        EXPECT_EQ(visto.caption, s("Críticas da Importação "));
        EXPECT_EQ(visto.linhas, validador.Criticas()->Count());
    }
    // The loop uses EXPECT, which does not leave the test on failure, so this line is still
    // reached.
    TrptCriticas::Executa() = anterior;
}

} // namespace
} // namespace tavir::test
