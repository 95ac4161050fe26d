// The period form over a started data module and a real database: the typed period, the record
// check, creating periods from a taxpayer's profile, the content change, the list's states, open,
// delete, unlock and the generation summary; and, when asked, its screenshots.

#include "database/datamodules/dm_consultas_pesquisa.h"
#include "forms/framework/colecao_forms.h"
#include "forms/framework/msg_espera.h"
#include "periods/perfis_contribuinte.h"
#include "periods/tests/periodo_teste.h"
#include "periods/ui/frm_movimento.h"
#include "platform/ui/dialogos.h"

#include <QLayout>
#include <QToolButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>

#include <deque>

namespace tavir::test {
namespace {

// One message box as the program asked for it. Tests compare it either by text alone or as
// "title|text", the form ultimaCaixa() builds.
struct Caixa
{
    QString titulo, texto;
};

// The fixture replaces what a user, the clock and a failing database would do: queued answers
// stand for the user's clicks, a fixed date for today, and a hook before each write can record,
// interrupt or fail it. Tests drive one form at a time through mostra() and then read the result
// back from the database, the recorded boxes and the form's own editors.
class FormMovimento : public Periodo
{
protected:
    void SetUp() override
    {
        // The base set-up comes first because the inserts below already need its database and the
        // data module in dm.
        Periodo::SetUp();
        // A second taxpayer with a profile for the whole of 2024 (DeSTDA).
        executa({QStringLiteral("insert into CONTRIBUINTE (CONTRIBUINTE, NOME_EMPR, CNPJ, IE, UF, IND_PETR, IND_IMUN) values "
                                "(2, 'Comércio Boa Vista Ltda', '22333444000181', '987654321', 'BA', 0, 0)"),
                 QStringLiteral("insert into PERFIL (CODIGO_PERFIL, CONTRIBUINTE, PERFIL, DATA_INICIAL, DATA_FINAL, COD_BF_ICMS, PRF_ICMS, "
                                "PRF_ISS) values (2001, 2, 'h', '2024-01-01', '2024-12-31', 1, 0, 9)")});
        // The rows written here by hand carry the checksums the program would have given them.
        dm->update_CheckReg();
        // Without this responder a message box would wait for a user. Every request is recorded
        // before it is answered, so a test sees the question even when the answer stops the
        // operation. The previous responder is kept so that TearDown can put it back.
        anterior = setRespondedorMensagens([this](const TPedidoMensagem &p) {
            caixas.push_back({p.titulo, p.texto});
            // Queued answers are used up in order, one per box. A test therefore has to queue as
            // many as the boxes it wants to steer, counted from the first; the boxes after that
            // get the default.
            if (!respostas.empty()) {
                const TRespostaMensagem r = respostas.front();
                respostas.pop_front();
                return r;
            }
            // The default agrees: Ok where the box offers Ok, Sim for the other button sets. A
            // test that queues nothing thus confirms every question, deletions included.
            return p.botoes == TBotoesMensagem::Ok || p.botoes == TBotoesMensagem::OkCancelar ? TRespostaMensagem::Ok
                                                                                                : TRespostaMensagem::Sim;
        });
        consultas = std::make_unique<TDMConsultasPesquisa>(*dm);
        catalogo.SetDM(dm.get());
        // Entry 13 brings the form up on a new period and entry 15 on the list of existing ones.
        // The catalogue owns both configurations; the fixture only keeps their addresses to hand
        // to mostra().
        for (const int id : {13, 15}) {
            TConfigForm &e = catalogo.AdicionarForm(std::make_unique<TConfigForm>(&catalogo, id));
            e.TituloForm = id == 13 ? QStringLiteral("Iniciar \\ Novo Documento") : QStringLiteral("Iniciar \\ Abrir documento");
            e.NomeCDS = QStringLiteral("CdsMovimento");
            e.CriticaMovimentoBloqueado = false;
            (id == 13 ? entrada13 : entrada15) = &e;
        }
        // Today is fixed at 15 June 2024, so June 2024 is the last month accepted whenever the
        // tests run: 062024 passes and 072024 is refused.
        ambiente.Hoje = [] { return QDate(2024, 6, 15); };
        // Called with the table's name before a write. The order matters: the name is logged, the
        // test's own hook runs, and only then does the provoked failure throw, so a hook still
        // sees the write that is about to fail.
        ambiente.AntesDeGravar = [this](const QString &tabela) {
            gravadas.append(tabela);
            if (aoGravar)
                aoGravar(tabela);
            // Setting falharEm to a table's name breaks an operation at that table, which lets a
            // test check what a half-done operation leaves behind. It stays in force until the
            // test clears it.
            if (tabela == falharEm)
                throw EDatabaseError(QStringLiteral("falha provocada em ") + tabela);
        };
    }
    void TearDown() override
    {
        // Torn down in reverse order of use: the form holds a pointer to consultas, and consultas
        // was built on the data module that the base class manages. The responder stays in place
        // until the form is gone, so a box shown while closing still gets an answer.
        form.reset();
        consultas.reset();
        // The responder captures this fixture. Left installed, it would write to caixas after the
        // fixture is destroyed.
        setRespondedorMensagens(anterior);
        Periodo::TearDown();
    }

    TfrmMovimento &mostra(TConfigForm *pEntrada)
    {
        // The old form is destroyed before the new one is built; a plain assignment would build
        // the new one first and have both alive at once. References and pointers from an earlier
        // mostra() are therefore dangling after this call.
        form.reset();
        form = std::make_unique<TfrmMovimento>(nullptr, consultas.get(), ambiente);
        // The configuration has to be in place before the form is shown, since it decides whether
        // the form starts with a row in insertion (entry 13) or with the list (entry 15).
        form->setConfiguracoes(pEntrada);
        form->show();
        // Lets the pending show and layout events run, so that visibility and sizes can be checked
        // as soon as the function returns.
        QApplication::processEvents();
        return *form;
    }
    //! A new period typed into the form and confirmed; its number (0 when not stored).
    int criaPeloForm(int pContribuinte, const QString &pPeriodo, const QString &pDocumento = QStringLiteral("S"),
                     const QString &pConteudo = QStringLiteral("0"))
    {
        // Needs a form already shown by mostra(); the pointer is not checked.
        TfrmMovimento &f = *form;
        // The new key is found by difference: the keys stored before the confirmation are compared
        // with those stored after it. This works without knowing how the key is drawn.
        const QStringList antes = coluna(QStringLiteral("select MOVIMENTO from MOVIMENTO"));
        // Entry 13 already starts in insertion, so "new" is clicked only when the form is in some
        // other state.
        if (f.DataSetEditado()->State() != TDataSetState::dsInsert)
            f.NavItemNovoClick();
        // Taxpayer and month must be set before the profile is loaded, and the profile before the
        // document is chosen, because loading fills the document list. A document not offered
        // gives findData() -1, which leaves nothing selected.
        f.selecionaContribuinte(pContribuinte);
        f.dbePeriodoFiscal->setText(pPeriodo);
        f.btnObterPerfilClick();
        f.dlcObrigatoriedade->setCurrentIndex(f.dlcObrigatoriedade->findData(pDocumento));
        f.dbeDocSubstituto->setText(QStringLiteral("0"));
        f.dbeComMovimento->setText(pConteudo);
        f.NavItemConfirmarClick();
        // A refused confirmation adds no key, so the loop finds nothing and the function returns
        // 0. Callers use that for both expected and unexpected refusals.
        for (const QString &m : coluna(QStringLiteral("select MOVIMENTO from MOVIMENTO")))
            if (!antes.contains(m))
                return m.toInt();
        return 0;
    }
    //! The fields of the critiques listed.
    QStringList criticas()
    {
        // Each critique becomes "FIELD:message", in the order of the dataset, so one comparison
        // checks fields, texts and order together. The walk moves the dataset's cursor to its end.
        QStringList out;
        TClientDataSet &c = form->Edicao.dmCriticas;
        for (c.First(); !c.Eof(); c.Next())
            out << c.FieldByName(QStringLiteral("campo")).AsString() + QLatin1Char(':') + c.FieldByName(QStringLiteral("mensagem")).AsString();
        return out;
    }
    bool abrePeloForm(int m)
    {
        // Always starts from a fresh list on entry 15, which also closes a period that was open.
        // The earlier form is gone afterwards, and the member form points to the new one.
        TfrmMovimento &f = mostra(entrada15);
        if (!f.localizaPeriodo(m))
            return false;
        f.NavItemAbrirMovimentoClick();
        // Success is read from the data module rather than from the click, so a refusal shown in a
        // box, or a deletion completed instead of an opening, both count as false.
        return dm->MovimentoAberto() == m;
    }
    // Empty when no box was shown, which lets failure messages stream it without a check.
    QString ultimaCaixa() const { return caixas.empty() ? QString() : caixas.back().titulo + QLatin1Char('|') + caixas.back().texto; }

    TColecaoForms catalogo;
    // Owned by catalogo and set in SetUp; valid as long as the catalogue keeps its entries.
    TConfigForm *entrada13 = nullptr, *entrada15 = nullptr;
    std::unique_ptr<TDMConsultasPesquisa> consultas;
    std::unique_ptr<TfrmMovimento> form;
    TAmbienteMovimento ambiente;
    // Optional hook of a single test, called inside the program's writes. Tests that capture
    // locals by reference must empty it before those locals go out of scope.
    std::function<void(const QString &)> aoGravar;
    std::vector<Caixa> caixas;
    std::deque<TRespostaMensagem> respostas;
    TRespondedorMensagens anterior;
};

// Runs every typed month through the same steps on a fresh form. The clock is fixed, so the lower
// limit 01/2016 and the upper limit 06/2024 can both be checked at their edges.
TEST_F(FormMovimento, PeriodoFiscalDigitadoComRelogioFixo)
{
    struct Caso
    {
        const char *texto;
        const char *caixa; // "" when it passes
    };
    // The texts are compared whole, so small differences count: month 13 gives the message with an
    // exclamation mark, while year 1899 and letters in month or year give it without one. 122015
    // is one month under the lower limit, and 072024 one month past the fixed today.
    const Caso casos[] = {
        {"012016", ""},
        {"062024", ""},
        {"122015", "Período Fiscal inválido|O Período Fiscal deve ser igual ou superior a 01/2016."},
        {"132016", "Erro|O Período Fiscal informado é inválido!"},
        {"011899", "Erro|O Período Fiscal informado é inválido"},
        {"ab2016", "Erro|O Período Fiscal informado é inválido"},
        {"07abcd", "Erro|O Período Fiscal informado é inválido"},
        {"072024", "Período Fiscal inválido|O Período Fiscal deve ser igual ou superior a 01/2016 e menor ou igual a 06/2024."},
        {"", "Erro|O Período Fiscal não foi informado"},
    };
    // One string per profile row with its key and range, taken before the loop. Comparing it at
    // the end shows both added rows and changed dates.
    const QString perfis = QStringLiteral("select CODIGO_PERFIL || ' ' || DATA_INICIAL || ' ' || DATA_FINAL from PERFIL order by 1");
    const QStringList perfisAntes = coluna(perfis);
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.texto);
        TfrmMovimento &f = mostra(entrada13);
        ASSERT_EQ(f.DataSetEditado()->State(), TDataSetState::dsInsert);
        // Boxes from building and showing the form are dropped, so the checks below see only what
        // loading the profile says.
        caixas.clear();
        f.selecionaContribuinte(2);
        f.dbePeriodoFiscal->setText(QLatin1String(c.texto));
        f.btnObterPerfilClick();
        // An empty expected text means the month must pass. The expected boxes hold accented
        // letters and are read as UTF-8; the typed texts are plain ASCII.
        if (*c.caixa) {
            EXPECT_EQ(ultimaCaixa(), QString::fromUtf8(c.caixa));
            EXPECT_TRUE(f.dbePeriodoFiscal->isEnabled());
            EXPECT_FALSE(f.dlcObrigatoriedade->isEnabled()) << "a failed check changes no editor";
            EXPECT_FALSE(f.NavItemConfirmar->isEnabled());
        } else {
            EXPECT_TRUE(caixas.empty()) << ultimaCaixa().toStdString();
            EXPECT_EQ(f.fPerfilContribuinte, QStringLiteral("h"));
            // Profile 'h' offers a single document, "S". Once it is loaded, taxpayer and month are
            // locked and the document and the confirmation become available, so the profile on
            // screen keeps matching the month it was computed for.
            ASSERT_EQ(f.dlcObrigatoriedade->count(), 1);
            EXPECT_EQ(f.dlcObrigatoriedade->itemData(0).toString(), QStringLiteral("S"));
            EXPECT_TRUE(f.dlcObrigatoriedade->isEnabled());
            EXPECT_FALSE(f.dlcContribuinte->isEnabled());
            EXPECT_FALSE(f.dbePeriodoFiscal->isEnabled());
            EXPECT_TRUE(f.NavItemConfirmar->isEnabled());
        }
    }
    // Loading a period computes the month's profile and writes none.
    EXPECT_EQ(coluna(perfis), perfisAntes);
    // Without a taxpayer nothing is checked.
    TfrmMovimento &f = mostra(entrada13);
    caixas.clear();
    f.dbePeriodoFiscal->setText(QStringLiteral("012016"));
    f.btnObterPerfilClick();
    EXPECT_EQ(ultimaCaixa(), QStringLiteral("Erro|Selecione o contribuinte desejado!"));
}

// Closing with an untouched new row and answering Sim must report every missing field at once
// instead of stopping at the first, and must not lose the row.
TEST_F(FormMovimento, NovoRegistroSemNadaListaAsCriticasDeUmaVez)
{
    TfrmMovimento &f = mostra(entrada13);
    TDataSet &ds = *f.DataSetEditado();
    ASSERT_EQ(ds.State(), TDataSetState::dsInsert);
    // These two values are filled in by the insertion itself, before anything is typed.
    EXPECT_EQ(ds.FieldByName(QStringLiteral("ARQUIVO_MAG")).AsString(), QStringLiteral("1"));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("STATUS")).AsString(), QStringLiteral("N"));
    EXPECT_TRUE(f.dlcContribuinte->isEnabled());
    EXPECT_TRUE(f.dbePeriodoFiscal->isEnabled());
    EXPECT_TRUE(f.btnObterPerfil->isEnabled());
    EXPECT_FALSE(f.dlcObrigatoriedade->isEnabled());
    EXPECT_FALSE(f.dbeComMovimento->isEnabled());
    EXPECT_FALSE(f.dlcDocSubstituto->isEnabled());
    EXPECT_FALSE(f.NavItemConfirmar->isEnabled());
    caixas.clear();
    // Only the question whether to save is answered from the queue; the warning that follows takes
    // the default answer.
    respostas = {TRespostaMensagem::Sim};
    f.NavItemFecharClick();
    ASSERT_FALSE(caixas.empty());
    EXPECT_EQ(caixas.front().texto, QStringLiteral("Existe um registro em estado de Inserção/Edição\r\rConfirma gravação deste registro?"));
    EXPECT_EQ(caixas.back().texto, QStringLiteral("Preenchimento incorreto dos campos.\r\nVerifique a guia Erros de Preenchimento."));
    // PERIODO_FISCAL is listed twice: first among the five missing fields, then at the end because
    // the empty month also fails the separate check for a valid one. The order is part of the
    // expectation.
    EXPECT_EQ(criticas(), (QStringList{QStringLiteral("CONTRIBUINTE:O Contibuinte precisa ser preenchido"),
                                       QStringLiteral("PERIODO_FISCAL:O Período Fiscal precisa ser preenchido"),
                                       QStringLiteral("DOCUMENTO:O Documento precisa ser preenchido"),
                                       QStringLiteral("DOCUMENTO_SUBSTITUTO:A Finalidade do arquivo precisa ser preenchida"),
                                       QStringLiteral("COMMOVIMENTO:É necessário informar o Conteúdo do arquivo"),
                                       QStringLiteral("PERIODO_FISCAL:O Período Fiscal informado é inválido.")}));
    EXPECT_TRUE(f.isVisible()) << "the form stays open with the row";
    EXPECT_EQ(ds.State(), TDataSetState::dsInsert);
    EXPECT_EQ(f.PgcPage->currentWidget(), f.Edicao.TshErrosValidacao);
}

// A document outside the profile is forced into the list, which a user could not pick there. The
// record check must refuse it even though every other field is filled in.
TEST_F(FormMovimento, DocumentoQueOPerfilNaoAdmiteELimpoECriticado)
{
    TfrmMovimento &f = mostra(entrada13);
    f.selecionaContribuinte(2);
    f.dbePeriodoFiscal->setText(QStringLiteral("032024"));
    f.btnObterPerfilClick();
    // A document of the complete list that the DeSTDA profile does not offer (D, GIAM data).
    f.dlcObrigatoriedade->addItem(QStringLiteral("Apuração do ICMS/IPI"), QStringLiteral("D"));
    f.dlcObrigatoriedade->setCurrentIndex(f.dlcObrigatoriedade->findData(QStringLiteral("D")));
    f.dbeDocSubstituto->setText(QStringLiteral("0"));
    f.dbeComMovimento->setText(QStringLiteral("0"));
    f.NavItemConfirmarClick();
    TDataSet &ds = *f.DataSetEditado();
    ASSERT_EQ(ds.State(), TDataSetState::dsInsert);
    // The single critique shows that the other fields passed; the refused document is also emptied
    // in the row, so it has to be chosen again.
    EXPECT_EQ(criticas(), QStringList{QStringLiteral("DOCUMENTO:O Documento é incompatível com o perfil do contribuinte")});
    EXPECT_TRUE(ds.FieldByName(QStringLiteral("OBRIGATORIEDADE")).IsNull());
    // The row was prepared before the check: a D period carries GIAM information.
    EXPECT_EQ(ds.FieldByName(QStringLiteral("POSSUI_INFO_GIAM")).AsString(), QStringLiteral("S"));
    // The taxpayer's CNPJ is already copied into the row at this point, another sign that
    // preparation runs before the check. Nothing reaches the table all the same.
    EXPECT_EQ(ds.FieldByName(QStringLiteral("CNPJ_MF")).AsString(), QStringLiteral("22333444000181"));
    EXPECT_EQ(coluna(QStringLiteral("select count(*) from MOVIMENTO")), QStringList{QStringLiteral("0")});
}

// Two stored periods set the stage, one of document "S" and one of "P". Typing each again shows
// which of the two the duplicate check lets through.
TEST_F(FormMovimento, InventarioTemAsDuasDatasNoFimDoMesESoEleSeRepete)
{
    // The duplicate check comes before the record check: a second inventory period passes it,
    // a second period of any other document is refused there.
    const int s = motor->criarMovimento(novo(u"S"));
    const int p = motor->criarMovimento(novo(u"P"));
    ASSERT_GT(s, 0);
    ASSERT_GT(p, 0);
    TfrmMovimento &f = mostra(entrada13);
    f.selecionaContribuinte(1);
    f.dbePeriodoFiscal->setText(QStringLiteral("032024"));
    f.btnObterPerfilClick();
    caixas.clear();
    f.dlcObrigatoriedade->addItem(QStringLiteral("Livro de controle - inventário"), QStringLiteral("P"));
    f.dlcObrigatoriedade->setCurrentIndex(f.dlcObrigatoriedade->findData(QStringLiteral("P")));
    f.dbeDocSubstituto->setText(QStringLiteral("0"));
    f.dbeComMovimento->setText(QStringLiteral("0"));
    f.NavItemConfirmarClick();
    TDataSet &ds = *f.DataSetEditado();
    // For the inventory, start and end both become the last day of the month: 032024 gives 31
    // March 2024 twice.
    EXPECT_EQ(ds.FieldByName(QStringLiteral("DATA_INICIAL")).Value().toDate(), QDate(2024, 3, 31));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("DATA_FINAL")).Value().toDate(), QDate(2024, 3, 31));
    // Only the duplicate warning is ruled out here. The profile does not offer "P", so another
    // refusal may appear, and the count at the end shows that this second inventory is not stored
    // either.
    for (const Caixa &c : caixas)
        EXPECT_NE(c.texto, QStringLiteral("Já existe na base do TAVIR um movimento com os mesmos dados fiscais."));

    // Cancelling and starting anew gives an empty row with taxpayer and month open for typing
    // again; loading the first profile had locked them.
    f.NavItemCancelarClick();
    f.NavItemNovoClick();
    f.selecionaContribuinte(1);
    f.dbePeriodoFiscal->setText(QStringLiteral("032024"));
    f.btnObterPerfilClick();
    f.dlcObrigatoriedade->addItem(QStringLiteral("DeSTDA"), QStringLiteral("S"));
    f.dlcObrigatoriedade->setCurrentIndex(f.dlcObrigatoriedade->findData(QStringLiteral("S")));
    f.dbeDocSubstituto->setText(QStringLiteral("0"));
    f.dbeComMovimento->setText(QStringLiteral("0"));
    caixas.clear();
    f.NavItemConfirmarClick();
    EXPECT_EQ(ultimaCaixa(), QStringLiteral("Aviso|Já existe na base do TAVIR um movimento com os mesmos dados fiscais."));
    EXPECT_EQ(f.DataSetEditado()->State(), TDataSetState::dsInsert);
    // Still the two periods created at the start, so neither confirmation in the form stored
    // anything.
    EXPECT_EQ(coluna(QStringLiteral("select count(*) from MOVIMENTO")), QStringList{QStringLiteral("2")});
}

// Creating a month through the form gives that month a profile range of its own, cut out of the
// year's. The test checks that the cutting leaves no gap and that a period relying on the year's
// range still opens.
TEST_F(FormMovimento, PerfilDoAnoInteiroContinuaAbrindoOsOutrosMeses)
{
    // A period of April loaded from a file: it has the year's profile and nothing of its own.
    const int abril = motor->criarMovimento([this] {
        TNovoMovimento d = novo(u"S", u"042024");
        d.Contribuinte = 2;
        d.PerfilOriginal = QStringLiteral("h");
        return d;
    }());
    ASSERT_GT(abril, 0);
    mostra(entrada13);
    const int fevereiro = criaPeloForm(2, QStringLiteral("022024"));
    ASSERT_GT(fevereiro, 0) << ultimaCaixa().toStdString();
    mostra(entrada13);
    const int marco = criaPeloForm(2, QStringLiteral("032024"));
    ASSERT_GT(marco, 0) << ultimaCaixa().toStdString();
    // Read "FhhN1" column by column: status F, original profile h, resulting profile h, not a
    // substitute taxpayer in the state, ARQUIVO_MAG 1.
    EXPECT_EQ(coluna(QStringLiteral("select STATUS || PERFIL_ORIGINAL || PERFIL_RESULTANTE || CONTRIBUINTE_SUBSTITUTO_NA_UF || "
                                    "ARQUIVO_MAG from MOVIMENTO where MOVIMENTO in (%1, %2)")
                         .arg(fevereiro)
                         .arg(marco)),
              (QStringList{QStringLiteral("FhhN1"), QStringLiteral("FhhN1")}));
    // The single range of the year has become four that adjoin each other: January, February up to
    // the 29th (2024 is a leap year), March, and 1 April to 31 December. The months not created
    // yet stay covered by the first and the last.
    EXPECT_EQ(coluna(QStringLiteral("select PERFIL || ' ' || DATA_INICIAL || ' ' || DATA_FINAL from PERFIL where CONTRIBUINTE = 2 "
                                    "order by DATA_INICIAL")),
              (QStringList{QStringLiteral("h 2024-01-01 2024-01-31"), QStringLiteral("h 2024-02-01 2024-02-29"),
                           QStringLiteral("h 2024-03-01 2024-03-31"), QStringLiteral("h 2024-04-01 2024-12-31")}));
    // April goes through the same opening as the other two, although it has no range of its own
    // and depends on the one that runs from April to December.
    for (const int m : {fevereiro, marco, abril}) {
        SCOPED_TRACE(m);
        caixas.clear();
        EXPECT_TRUE(abrePeloForm(m)) << ultimaCaixa().toStdString();
        EXPECT_EQ(status(m), QStringLiteral("A"));
        EXPECT_FALSE(form->isVisible()) << "the form closes once the period is open";
        // Closed again so that the next turn starts with no period open.
        ASSERT_TRUE(motor->FecharMovimento());
    }
}

// Going from content 0 (with data) to 1 (without) replaces the period by a new one under another
// key. The three rounds cover the user cancelling, a write failing midway, and success; the last
// part goes back to 0 and keeps the key.
TEST_F(FormMovimento, ConteudoComDadosParaSemDadosRecriaOPeriodo)
{
    mostra(entrada13);
    const int antigo = criaPeloForm(2, QStringLiteral("032024"));
    ASSERT_GT(antigo, 0);
    // Row counts per table of the old period, one string per table ending in "=count". Equal lists
    // before and after mean that no row was lost.
    const QStringList linhas = linhasPorTabela(antigo);
    // Repeats the whole edit on a new form each time and returns that form's address. A pointer
    // from an earlier round is dangling after the next call, which is why f is assigned anew.
    const auto alteraParaSemDados = [&] {
        TfrmMovimento &f = mostra(entrada15);
        EXPECT_TRUE(f.localizaPeriodo(antigo));
        f.NavItemAlterarClick();
        EXPECT_EQ(f.DataSetEditado()->State(), TDataSetState::dsEdit);
        EXPECT_FALSE(f.dlcContribuinte->isEnabled());
        EXPECT_FALSE(f.dbePeriodoFiscal->isEnabled());
        EXPECT_FALSE(f.dlcObrigatoriedade->isEnabled());
        f.dbeComMovimento->setText(QStringLiteral("1"));
        // Cleared right before confirming, so caixas.front() is the warning about losing data and
        // not a box from showing or editing.
        caixas.clear();
        f.NavItemConfirmarClick();
        return &f;
    };

    // Cancel keeps the edit.
    respostas = {TRespostaMensagem::Cancelar};
    TfrmMovimento *f = alteraParaSemDados();
    ASSERT_FALSE(caixas.empty());
    EXPECT_TRUE(caixas.front().texto.startsWith(QStringLiteral("A T E N Ç Ã O\r\rNa alteração do movimento de “Com dados informados”")));
    EXPECT_EQ(f->DataSetEditado()->State(), TDataSetState::dsEdit);
    EXPECT_EQ(linhasPorTabela(antigo), linhas);

    // A failure while the old period is deleted keeps it whole.
    falharEm = QStringLiteral("T805_QCC");
    gravadas.clear();
    f = alteraParaSemDados();
    EXPECT_TRUE(ultimaCaixa().contains(QStringLiteral("falha provocada"))) << ultimaCaixa().toStdString();
    // The old key is still there with content 0, and it is the only row: the replacement period
    // was not left behind by the failed attempt.
    EXPECT_EQ(coluna(QStringLiteral("select MOVIMENTO || ' ' || COMMOVIMENTO from MOVIMENTO")), QStringList{QStringLiteral("%1 0").arg(antigo)});
    EXPECT_EQ(linhasPorTabela(antigo), linhas);
    EXPECT_TRUE(checkRegConfere(antigo));

    // OK: a new key, nothing left of the old period.
    falharEm.clear();
    f = alteraParaSemDados();
    const QStringList restantes = coluna(QStringLiteral("select MOVIMENTO || ' ' || COMMOVIMENTO from MOVIMENTO"));
    ASSERT_EQ(restantes.size(), 1);
    // The row reads "key content", so the part before the space is the new key and the part after
    // it must be "1".
    const int novoNumero = restantes[0].section(QLatin1Char(' '), 0, 0).toInt();
    EXPECT_GT(novoNumero, antigo);
    EXPECT_EQ(restantes[0].section(QLatin1Char(' '), 1), QStringLiteral("1"));
    for (const QString &t : linhasPorTabela(antigo))
        EXPECT_TRUE(t.endsWith(QStringLiteral("=0"))) << t.toStdString();
    EXPECT_TRUE(contadores(antigo).isEmpty());
    // The form must follow the replacement: the new key is selected and the row is back in
    // browsing, since the key it was editing no longer exists.
    EXPECT_EQ(f->movimentoSelecionado(), novoNumero);
    EXPECT_EQ(f->DataSetEditado()->State(), TDataSetState::dsBrowse);

    // From without to with data is an ordinary edit.
    f->NavItemAlterarClick();
    f->dbeComMovimento->setText(QStringLiteral("0"));
    caixas.clear();
    f->NavItemConfirmarClick();
    // Same key as before the edit, with content 0 again. Adding data destroys nothing, so no new
    // period is needed.
    EXPECT_EQ(coluna(QStringLiteral("select MOVIMENTO || ' ' || COMMOVIMENTO from MOVIMENTO")), QStringList{QStringLiteral("%1 0").arg(novoNumero)});
    EXPECT_TRUE(checkRegConfere(novoNumero));
}

// Three periods of one taxpayer cover the states generated, free and blocked. The test then varies
// document and substitute mark on the blocked one to find when editing and unlocking are offered.
TEST_F(FormMovimento, ListaFechaOPeriodoAbertoEMostraOsEstados)
{
    const auto cria = [this](const char16_t *periodo) {
        TNovoMovimento d = novo(u"S", periodo);
        d.Contribuinte = 2;
        d.PerfilOriginal = QStringLiteral("h");
        return motor->criarMovimento(d);
    };
    const int gerado = cria(u"012024"), livre = cria(u"022024"), bloqueado = cria(u"032024");
    // Generation and blocking are written straight into the tables, which gives the states without
    // running a real generation.
    executa({QStringLiteral("insert into GERACAO (CODIGO_GERACAO, MOVIMENTO, UF, DATAHORA_GERACAO) values (10, %1, 'BA', '2024-04-10 14:30:00')")
                 .arg(gerado),
             QStringLiteral("update MOVIMENTO set MOVIMENTO_BLOQUEADO = 'S' where MOVIMENTO = %1").arg(bloqueado)});
    ASSERT_TRUE(motor->AbrirMovimento(livre));

    TfrmMovimento &f = mostra(entrada15);
    EXPECT_EQ(status(livre), QStringLiteral("F")) << "showing the list closes the open period";
    // A number below 1 from MovimentoAberto() means that no period is open.
    EXPECT_LT(dm->MovimentoAberto(), 1);
    EXPECT_TRUE(f.EmPesquisa);
    EXPECT_FALSE(f.NavItemNovo->isEnabled());
    EXPECT_EQ(f.dbgPeriodos->topLevelItemCount(), 1) << "grouped by taxpayer";
    EXPECT_EQ(f.dbgPeriodos->topLevelItem(0)->childCount(), 3);
    // The counter over the list: the selected period's place among the periods the list shows,
    // whatever other rows the edited dataset holds (another taxpayer's period here).
    auto *contador = f.findChild<QLabel *>(QStringLiteral("TcxLabelRecno"));
    ASSERT_NE(contador, nullptr);
    EXPECT_TRUE(contador->text().trimmed().endsWith(QStringLiteral(" / 3"))) << contador->text().toStdString();
    ASSERT_TRUE(f.localizaPeriodo(gerado));
    // Asks for the refresh directly, so the counter is checked against the selection made on the
    // line before.
    f.DtsGenericoDataChange();
    const QTreeWidgetItem *grupo = f.dbgPeriodos->topLevelItem(0);
    // indexOfChild() counts from 0 and the counter from 1, so the first child must read "1 / 3".
    const int posicao = grupo->indexOfChild(f.dbgPeriodos->currentItem()) + 1;
    EXPECT_EQ(contador->text().trimmed(), QStringLiteral("%1 / 3").arg(posicao));

    struct Caso
    {
        int movimento;
        const char *obrigatoriedade, *substituto;
        bool alterar, desbloquear;
    };
    // A generated period can be neither edited nor unlocked here, and a free one can only be
    // edited. The blocked one can be unlocked as document "S" and not a substitute; changing
    // either of these takes the unlocking away but leaves the editing.
    const Caso casos[] = {
        {gerado, "S", "N", false, false},   {livre, "S", "N", true, false},      {bloqueado, "S", "N", true, true},
        {bloqueado, "E", "N", true, false}, {bloqueado, "S", "S", true, false},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(QStringLiteral("%1 %2 %3").arg(c.movimento).arg(QLatin1String(c.obrigatoriedade), QLatin1String(c.substituto)).toStdString());
        executa({QStringLiteral("update MOVIMENTO set OBRIGATORIEDADE = '%1', CONTRIBUINTE_SUBSTITUTO_NA_UF = '%2' where MOVIMENTO = %3")
                     .arg(QLatin1String(c.obrigatoriedade), QLatin1String(c.substituto))
                     .arg(c.movimento)});
        // The update above went past the form, so the search has to read the rows again before the
        // buttons can reflect them.
        f.NavItemPesquisarClick();
        ASSERT_TRUE(f.localizaPeriodo(c.movimento));
        EXPECT_EQ(f.NavItemAlterar->isEnabled(), c.alterar);
        EXPECT_EQ(f.btnDesbloquear->isEnabled(), c.desbloquear);
        EXPECT_TRUE(f.NavItemAbrirMovimento->isVisible());
        EXPECT_FALSE(f.NavItemFecharMovimento->isVisible());
    }
    // Puts document and substitute mark back, because the last case left the blocked period in a
    // state that cannot be unlocked.
    executa({QStringLiteral("update MOVIMENTO set OBRIGATORIEDADE = 'S', CONTRIBUINTE_SUBSTITUTO_NA_UF = 'N'")});
    // Never while a row is edited.
    f.NavItemPesquisarClick();
    ASSERT_TRUE(f.localizaPeriodo(bloqueado));
    EXPECT_TRUE(f.btnDesbloquear->isEnabled());
    f.NavItemAlterarClick();
    EXPECT_FALSE(f.btnDesbloquear->isEnabled());
    f.NavItemCancelarClick();
}

// Covers where the selection lands after deleting the last and a middle row, and the two ways a
// deletion does not happen: the user's No and an open period.
TEST_F(FormMovimento, ExclusaoPelaJanelaReposicionaALista)
{
    const auto cria = [this](const char16_t *periodo) {
        TNovoMovimento d = novo(u"S", periodo);
        d.Contribuinte = 2;
        d.PerfilOriginal = QStringLiteral("h");
        return motor->criarMovimento(d);
    };
    const int fev = cria(u"022024"), mar = cria(u"032024"), abr = cria(u"042024");
    TfrmMovimento &f = mostra(entrada15);

    // The last row: the selection goes to the one before it.
    ASSERT_TRUE(f.localizaPeriodo(abr));
    caixas.clear();
    f.NavItemExcluirClick();
    // At least the question and the success message. The question is answered Sim by default,
    // since the queue is empty.
    ASSERT_GE(caixas.size(), 2u);
    EXPECT_EQ(caixas.front().titulo + QLatin1Char('|') + caixas.front().texto,
              QStringLiteral("Continuar Exclusão|Esta operação irá excluir o arquivo e todos os registros associados ao mesmo. "
                             "Deseja continuar a exclusão?"));
    EXPECT_EQ(ultimaCaixa(), QStringLiteral("TAVIR|Arquivo excluído com sucesso."));
    // An empty status means the row itself is gone.
    EXPECT_TRUE(status(abr).isEmpty());
    EXPECT_EQ(f.movimentoSelecionado(), mar);

    // A middle row: the selection goes to the next one.
    const int mai = cria(u"052024");
    // May was created by the engine behind the form's back, so the list is read again before it
    // can serve as the next row.
    f.NavItemPesquisarClick();
    ASSERT_TRUE(f.localizaPeriodo(mar));
    f.NavItemExcluirClick();
    EXPECT_TRUE(status(mar).isEmpty());
    // April is already deleted, so the row after March is May.
    EXPECT_EQ(f.movimentoSelecionado(), mai);

    // Answering No deletes nothing; the open period is never deleted.
    respostas = {TRespostaMensagem::Nao};
    ASSERT_TRUE(f.localizaPeriodo(fev));
    f.NavItemExcluirClick();
    EXPECT_EQ(status(fev), QStringLiteral("F"));
    ASSERT_TRUE(motor->AbrirMovimento(fev));
    caixas.clear();
    f.NavItemExcluirClick();
    EXPECT_EQ(ultimaCaixa(), QStringLiteral("Erro|O arquivo selecionado está aberto. Feche o arquivo antes de excluí-lo."));
    // A single box: the refusal comes before the question, so the user is not asked to confirm
    // something that cannot be done.
    EXPECT_EQ(caixas.size(), 1u);
    EXPECT_EQ(status(fev), QStringLiteral("A"));
}

// The write hook makes the second click land inside the first one's write, a moment that ordinary
// sequential clicks could not reach.
TEST_F(FormMovimento, AbrirClicadoDuasVezesAbreUmaVez)
{
    mostra(entrada13);
    const int m = criaPeloForm(2, QStringLiteral("032024"));
    ASSERT_GT(m, 0);
    TfrmMovimento &f = mostra(entrada15);
    ASSERT_TRUE(f.localizaPeriodo(m));
    int cliques = 0;
    // The second click arrives while the first is writing the period.
    aoGravar = [&](const QString &tabela) {
        // Only writes to MOVIMENTO are counted, and only the first of them clicks again. Without
        // the counter, an opening started by the second click would click once more from its own
        // write.
        if (tabela == QLatin1String("MOVIMENTO") && cliques++ == 0)
            f.NavItemAbrirMovimento->trigger();
    };
    caixas.clear();
    // Triggers the menu action instead of calling its handler, so that both clicks take the same
    // route as a user's.
    f.NavItemAbrirMovimento->trigger();
    aoGravar = nullptr;
    // Proves that the hook ran and the second click really happened; otherwise the checks below
    // would pass without testing anything.
    EXPECT_GE(cliques, 1);
    EXPECT_TRUE(caixas.empty()) << ultimaCaixa().toStdString();
    EXPECT_EQ(dm->MovimentoAberto(), m);
    EXPECT_EQ(status(m), QStringLiteral("A"));
}

// The new period's folder holds the installation's empty report datasets, and the wait window
// shows while the period opens (gone once it is open).
TEST_F(FormMovimento, PastaDoNovoPeriodoComOsDadosVaziosEEsperaNaAbertura)
{
    const QString limpos = pastas.instalacao + QStringLiteral("/Dados/cdsLimpos");
    ASSERT_TRUE(QDir().mkpath(limpos));
    // Three files are offered, but only RelLivro.cds and CodBarraDados.cds are expected in the new
    // folder. Outro.cds shows that the folder is not simply copied whole.
    for (const char *nome : {"RelLivro.cds", "CodBarraDados.cds", "Outro.cds"}) {
        QFile f(limpos + QLatin1Char('/') + QLatin1String(nome));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(nome);
    }
    mostra(entrada13);
    const int m = criaPeloForm(2, QStringLiteral("032024"));
    ASSERT_GT(m, 0);
    // The folder is named after key and month with the year first: key 7 typed with 032024 gives
    // "7_202403".
    const QDir pasta(pastas.dados + QStringLiteral("/Dados/%1_202403").arg(m));
    ASSERT_TRUE(pasta.exists());
    EXPECT_EQ(pasta.entryList(QDir::Files, QDir::Name), (QStringList{QStringLiteral("CodBarraDados.cds"), QStringLiteral("RelLivro.cds")}));

    TfrmMovimento &f = mostra(entrada15);
    ASSERT_TRUE(f.localizaPeriodo(m));
    // The wait window exists only during the opening, so it is looked at from inside the write and
    // kept in these locals for the checks afterwards.
    bool esperaNaGravacao = false;
    QString textoNaGravacao;
    aoGravar = [&](const QString &tabela) {
        if (tabela == QLatin1String("MOVIMENTO")) {
            // The instance is null while no wait is shown, hence the check before isVisible().
            esperaNaGravacao = TfrmMsgEsperaContextoValidacao::Instancia() && TfrmMsgEsperaContextoValidacao::Instancia()->isVisible();
            if (esperaNaGravacao)
                textoNaGravacao = TfrmMsgEsperaContextoValidacao::Instancia()->Label1->text();
        }
    };
    f.NavItemAbrirMovimento->trigger();
    aoGravar = nullptr;
    EXPECT_EQ(dm->MovimentoAberto(), m);
    EXPECT_TRUE(esperaNaGravacao);
    // The wait says what the opening is doing, not only "Atualizando informações do movimento".
    EXPECT_TRUE(textoNaGravacao.startsWith(TfrmMovimento::kEtapaAbrindo)) << textoNaGravacao.toStdString();
    EXPECT_EQ(TfrmMsgEsperaContextoValidacao::Instancia(), nullptr);
}

// A period's folder that cannot be made (its name taken by a file) stops the confirmation with
// the folder's name: no period is stored, the taxpayer's month profile neither.
TEST_F(FormMovimento, PastaQueNaoPodeSerCriadaNaoGravaOPeriodo)
{
    const QString dados = pastas.dados + QStringLiteral("/Dados");
    ASSERT_TRUE(QDir().mkpath(dados));
    // Whatever key the period draws, its folder's name is a file's.
    for (int k = 1; k <= 60; ++k) {
        // Opening for writing creates an empty file: for k = 7 that is "7_202403". A directory
        // cannot be made where a file has the same name, so any key from 1 to 60 meets the
        // obstacle.
        QFile f(dados + QStringLiteral("/%1_202403").arg(k));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    mostra(entrada13);
    // Both tables are recorded before the attempt, because the month's profile is written along
    // with the period and must be held back together with it.
    const QStringList periodos = coluna(QStringLiteral("select MOVIMENTO from MOVIMENTO"));
    const QStringList perfis = coluna(QStringLiteral("select count(*) from PERFIL"));
    caixas.clear();
    EXPECT_EQ(criaPeloForm(2, QStringLiteral("032024")), 0);
    EXPECT_EQ(coluna(QStringLiteral("select MOVIMENTO from MOVIMENTO")), periodos);
    EXPECT_EQ(coluna(QStringLiteral("select count(*) from PERFIL")), perfis);
    ASSERT_FALSE(caixas.empty());
    EXPECT_TRUE(ultimaCaixa().contains(dados + QStringLiteral("/"))) << ultimaCaixa().toStdString();
}

// On a window lower than 560 pixels the group "Documento" folds against "Edição" and "Pesquisa";
// on a taller one each group folds alone.
TEST_F(FormMovimento, GrupoDocumentoAbaixoDe560Pixels)
{
    TfrmMovimento &f = mostra(entrada15);
    ASSERT_NE(f.GrpMovimento, nullptr);
    // A short screen: the window below its layout's own minimum.
    if (f.layout())
        f.layout()->setSizeConstraint(QLayout::SetNoConstraint);
    // A widget cannot be resized below its minimum size, so the minimum is lifted before asking
    // for 500 pixels. The assertion after the resize guards against the height being held larger
    // anyway.
    f.setMinimumSize(0, 0);
    f.resize(f.width(), 500);
    QCoreApplication::processEvents();
    ASSERT_LT(f.height(), 560);
    // The three values are "Edição", "Pesquisa" and "Documento", in that order; true means
    // expanded.
    const auto estados = [&f] { return std::vector<bool>{f.GrpEdicao->isChecked(), f.GrpOrdemFiltro->isChecked(), f.GrpMovimento->isChecked()}; };
    ASSERT_EQ(estados(), (std::vector<bool>{true, true, true}));
    f.GrpMovimento->click(); // collapsed: the other two expand
    EXPECT_EQ(estados(), (std::vector<bool>{true, true, false}));
    f.GrpMovimento->click(); // expanded: the other two collapse
    EXPECT_EQ(estados(), (std::vector<bool>{false, false, true}));
    f.GrpEdicao->click(); // "Edição" expanded: "Documento" collapses
    EXPECT_TRUE(f.GrpEdicao->isChecked());
    EXPECT_FALSE(f.GrpMovimento->isChecked());
    f.GrpMovimento->click();
    // Collapsed explicitly first, so that the click on the next line is sure to expand it,
    // whatever the earlier clicks left.
    f.GrpOrdemFiltro->setChecked(false);
    f.GrpOrdemFiltro->click(); // "Pesquisa" expanded: "Documento" collapses
    EXPECT_FALSE(f.GrpMovimento->isChecked());

    // At 700 pixels the same groups must no longer react to each other.
    f.resize(f.width(), 700);
    QCoreApplication::processEvents();
    ASSERT_GE(f.height(), 560);
    f.GrpEdicao->setChecked(true);
    f.GrpOrdemFiltro->setChecked(true);
    f.GrpMovimento->setChecked(true);
    f.GrpMovimento->click();
    f.GrpEdicao->click();
    // "Documento" and "Edição" were each clicked once from expanded and collapsed; "Pesquisa" was
    // not clicked and stays expanded.
    EXPECT_EQ(estados(), (std::vector<bool>{false, true, false}));
}

// Changes one column of a stored period from 'h' to 'f' without renewing its checksum. Opening
// must notice the mismatch, leave the period closed and keep the form on screen.
TEST_F(FormMovimento, ChecksumAlteradoImpedeAAbertura)
{
    mostra(entrada13);
    const int m = criaPeloForm(2, QStringLiteral("032024"));
    ASSERT_GT(m, 0);
    executa({QStringLiteral("update MOVIMENTO set PERFIL_RESULTANTE = 'f' where MOVIMENTO = %1").arg(m)});
    caixas.clear();
    EXPECT_FALSE(abrePeloForm(m));
    EXPECT_EQ(ultimaCaixa(), QStringLiteral("Atenção|ATENÇÃO\r\n\r\nOs dados deste Movimento estão corrompidos, entre em contato com o "
                                            "Administrador do sistema."));
    EXPECT_EQ(status(m), QStringLiteral("F"));
    EXPECT_TRUE(form->isVisible());
}

// A deletion that fails partway leaves the period marked "D" instead of undoing everything.
// Opening such a period offers to carry on with the deletion.
TEST_F(FormMovimento, ExclusaoInterrompidaTerminaPeloAbrir)
{
    mostra(entrada13);
    const int m = criaPeloForm(2, QStringLiteral("032024"));
    ASSERT_GT(m, 0);
    falharEm = QStringLiteral("T388_ICMSAPURACAO");
    // The engine is called directly here, so the exception reaches the test; through the form it
    // would end in a message box.
    EXPECT_THROW(motor->excluirMovimento(m), EDatabaseError);
    // The provoked failure has to be lifted first, or the resumed deletion would stop at the same
    // table again.
    falharEm.clear();
    ASSERT_EQ(status(m), QStringLiteral("D"));
    caixas.clear();
    // False although all went well: the default Sim completes the deletion, so there is no period
    // left to open.
    EXPECT_FALSE(abrePeloForm(m));
    ASSERT_FALSE(caixas.empty());
    EXPECT_EQ(caixas.front().texto, QStringLiteral("Este arquivo está sendo excluido. Deseja continuar a exclusão?"));
    EXPECT_TRUE(status(m).isEmpty()) << "the deletion went to the end";
    for (const QString &t : linhasPorTabela(m))
        EXPECT_TRUE(t.endsWith(QStringLiteral("=0"))) << t.toStdString();
    EXPECT_TRUE(contadores(m).isEmpty());
    EXPECT_LT(dm->MovimentoAberto(), 1);
}

// One generation with its signature and transmission is read into labels, into the shared state
// and into the tab's editors. Rows are then changed or removed one step at a time to see which of
// these disappear.
TEST_F(FormMovimento, ResumoDaGeracaoAssinaturaETransmissao)
{
    TNovoMovimento d = novo(u"S");
    d.Contribuinte = 2;
    d.PerfilOriginal = QStringLiteral("h");
    const int m = motor->criarMovimento(d);
    // Signature and transmission hang on the generation through CODIGO_GERACAO 10, and the
    // generation on the period.
    executa({QStringLiteral("insert into GERACAO (CODIGO_GERACAO, MOVIMENTO, UF, DATAHORA_GERACAO, VERSAO_GERACAO, VERSAO_REGRAS_VALIDACAO, "
                            "RECIBO_MIDIA, PROTOCOLO_MIDIA) values (10, %1, 'BA', '2024-04-10 14:30:00', '10012', '2.4', '1234567890', "
                            "'0987654321')")
                 .arg(m),
             QStringLiteral("insert into ASSINATURA (ASSINATURA, CODIGO_GERACAO, NOME_ASSINANTE, CPF, CPF_RESPONSAVEL, DATAHORA_ASSINATURA, "
                            "HASH_ASSINATURA, SERIE_CERTIFICADO_DIGITAL) values (20, 10, 'Maria Souza', '52998224725', '11144477735', "
                            "'2024-04-10 15:05:09', 'ABCDEF01', '0A1B2C')"),
             QStringLiteral("insert into TRANSMISSAO (CODIGO_TRANSMISSAO, CODIGO_GERACAO, PROTOCOLO_TRANSMISSAO, DATAHORA_TRANSMISSAO) "
                            "values (30, 10, '20240410000123', '2024-04-11 09:02:00')")});
    TfrmMovimento &f = mostra(entrada15);
    ASSERT_TRUE(f.localizaPeriodo(m));
    f.exibeDadosGeracao();
    EXPECT_FALSE(f.gbrGeracao->isHidden());
    EXPECT_EQ(f.lblDadosSoftware->text(),
              QStringLiteral("Movimento gerado pelo TAVIR, versão 1.0.0.12, em 10/04/2024 às 14:30hs. Versão Regras de Validação 2.4."));
    EXPECT_EQ(f.lblReciboProtocolo->text(),
              QStringLiteral("Recibo do TAVIR gerado com número 1234567890, protocolo 0987654321, em 10/04/2024 às 14:30hs."));
    EXPECT_EQ(f.lblAssinatura->text(), QStringLiteral("Movimento assinado por Maria Souza, CPF 52998224725, em 10/04/2024 às 15:05hs."));
    EXPECT_EQ(f.lblSerieHash->text(), QStringLiteral("HASH do arquivo do TAVIR : ABCDEF01, Série do certificado: 0A1B2C"));
    EXPECT_EQ(f.lblTransmissao->text(),
              QStringLiteral("Protocolo de Transmissão do TAVIR : 20240410000123, transmitido em: 11/04/2024 às 09:02hs."));
    // isHidden() tells whether the label itself was hidden, without depending on its parents being
    // on screen.
    for (QLabel *l : {f.lblReciboProtocolo, f.lblAssinatura, f.lblSerieHash, f.lblTransmissao})
        EXPECT_FALSE(l->isHidden());
    // Unlike the label, which shows 15:05hs, this text keeps the seconds.
    EXPECT_EQ(estadoMovimentoForm().textoAssinatura, QStringLiteral("Assinado: 10/04/2024 15:05:09"));
    EXPECT_EQ(estadoMovimentoForm().ufGeracao, QStringLiteral("BA"));
    EXPECT_TRUE(estadoMovimentoForm().movimentoDaUFOrigem);
    // The tab "Geração/Transmissão" holds the same rows, column by column.
    ASSERT_GE(f.PgcPage->indexOf(f.TshGeracaoTransmissao), 0);
    EXPECT_EQ(f.PgcPage->tabText(f.PgcPage->indexOf(f.TshGeracaoTransmissao)), QStringLiteral("Geração/Transmissão"));
    // An unknown column gives a marker text instead of a null pointer, so a missing editor shows
    // up as a plain mismatch and is not mistaken for an empty value.
    const auto editor = [&f](const char *pColuna) {
        QLineEdit *e = f.EditoresGeracao.value(QLatin1String(pColuna));
        return e ? e->text() : QStringLiteral("(sem editor)");
    };
    for (const auto &[coluna, valor] : std::initializer_list<std::pair<const char *, const char *>>{
             {"VERSAO_GERACAO", "10012"}, {"VERSAO_REGRAS_VALIDACAO", "2.4"}, {"RECIBO_MIDIA", "1234567890"},
             {"PROTOCOLO_MIDIA", "0987654321"}, {"NOME_ASSINANTE", "Maria Souza"}, {"CPF", "52998224725"},
             {"HASH_ASSINATURA", "ABCDEF01"}, {"SERIE_CERTIFICADO_DIGITAL", "0A1B2C"}, {"PROTOCOLO_TRANSMISSAO", "20240410000123"}})
        EXPECT_EQ(editor(coluna), QLatin1String(valor)) << coluna;
    // Only checked for content, which leaves the display format of the timestamps open.
    for (const char *coluna : {"DATAHORA_GERACAO", "DATAHORA_ASSINATURA", "DATAHORA_TRANSMISSAO"})
        EXPECT_FALSE(editor(coluna).isEmpty()) << coluna;
    EXPECT_TRUE(f.EditoresGeracao.value(QStringLiteral("NOME_ASSINANTE"))->isReadOnly());

    // A signature with an empty CPF names the responsible person's.
    executa({QStringLiteral("update ASSINATURA set CPF = ' '")});
    // The rows were changed directly in the database, so the summary has to be read again. The CPF
    // holds a single blank, which must count as empty.
    f.exibeDadosGeracao();
    EXPECT_EQ(f.lblAssinatura->text(), QStringLiteral("Movimento assinado por Maria Souza, CPF 11144477735, em 10/04/2024 às 15:05hs."));

    // Without signature and transmission those lines hide; never generated, no group at all.
    executa({QStringLiteral("delete from ASSINATURA"), QStringLiteral("delete from TRANSMISSAO")});
    f.exibeDadosGeracao();
    EXPECT_TRUE(f.lblAssinatura->isHidden());
    EXPECT_TRUE(f.lblSerieHash->isHidden());
    EXPECT_TRUE(f.lblTransmissao->isHidden());
    EXPECT_FALSE(f.lblDadosSoftware->text().isEmpty());
    EXPECT_TRUE(estadoMovimentoForm().textoAssinatura.isEmpty());
    EXPECT_TRUE(editor("NOME_ASSINANTE").isEmpty());
    EXPECT_TRUE(editor("PROTOCOLO_TRANSMISSAO").isEmpty());
    // The generation itself is still there, so its own editors keep their values while those of
    // signature and transmission empty.
    EXPECT_EQ(editor("RECIBO_MIDIA"), QStringLiteral("1234567890"));
    executa({QStringLiteral("delete from GERACAO")});
    f.exibeDadosGeracao();
    EXPECT_TRUE(f.gbrGeracao->isHidden());
    EXPECT_TRUE(editor("RECIBO_MIDIA").isEmpty());

    // The signer's window reaches the signature record only while it exists.
    TInfoAssinatura info;
    // No signature record is registered yet, so 77 has nowhere to go and must be dropped without
    // harm.
    f.recebeJanelaAssinador(77);
    estadoMovimentoForm().InfoAssinatura = &info;
    f.recebeJanelaAssinador(42);
    // The shared state must stop pointing to info before this local variable ends with the test.
    estadoMovimentoForm().InfoAssinatura = nullptr;
    EXPECT_EQ(info.HandleAssinador, quintptr(42));
    EXPECT_FALSE(info.AssinaturaOk);
}

// Unlocks the same period three times: with a failing write, with a transmitted generation and
// without any transmission. One condensed query shows all the affected tables after each.
TEST_F(FormMovimento, DesbloqueioPeloFormulario)
{
    TNovoMovimento d = novo(u"S");
    d.Contribuinte = 2;
    d.PerfilOriginal = QStringLiteral("h");
    const int m = motor->criarMovimento(d);
    // Two generations, BA under code 10 and SE under code 11, with only the first transmitted,
    // plus one row of a detail table that unlocking has to remove.
    executa({QStringLiteral("update MOVIMENTO set MOVIMENTO_BLOQUEADO = 'S' where MOVIMENTO = %1").arg(m),
             QStringLiteral("insert into GERACAO (CODIGO_GERACAO, MOVIMENTO, UF, DATAHORA_GERACAO) values (10, %1, 'BA', '2024-04-10 14:30:00')").arg(m),
             QStringLiteral("insert into GERACAO (CODIGO_GERACAO, MOVIMENTO, UF, DATAHORA_GERACAO) values (11, %1, 'SE', '2024-04-10 14:31:00')").arg(m),
             QStringLiteral("insert into TRANSMISSAO (CODIGO_TRANSMISSAO, CODIGO_GERACAO) values (30, 10)"),
             QStringLiteral("insert into T542_GIEFSTDAAT (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO) values (%1, 1, 1)").arg(m)});
    // Packs the state into one string. "S0 BA,SE 1" reads: blocked, original period, generations
    // of BA and SE, one row in T542_GIEFSTDAAT.
    const QString estado = QStringLiteral("select MOVIMENTO_BLOQUEADO || DOCUMENTO_SUBSTITUTO || ' ' || (select coalesce(list(UF), '') from GERACAO g where "
                                          "g.MOVIMENTO = m.MOVIMENTO) || ' ' || (select count(*) from T542_GIEFSTDAAT a where "
                                          "a.T000_MOVIMENTO = m.MOVIMENTO) from MOVIMENTO m");
    TfrmMovimento &f = mostra(entrada15);
    ASSERT_TRUE(f.localizaPeriodo(m));
    ASSERT_TRUE(f.btnDesbloquear->isEnabled());

    // A failure leaves every row as it was.
    falharEm = QStringLiteral("CONTRIBUINTE");
    // Sim agrees to the unlocking, Nao answers the later question about the period's purpose.
    respostas = {TRespostaMensagem::Sim, TRespostaMensagem::Nao};
    caixas.clear();
    f.btnDesbloquear->click();
    EXPECT_EQ(coluna(estado), QStringList{QStringLiteral("S0 BA,SE 1")});
    EXPECT_TRUE(ultimaCaixa().contains(QStringLiteral("falha provocada"))) << ultimaCaixa().toStdString();

    // With a transmitted generation only the taxpayer's state's goes; the purpose question is
    // asked of an original period and a No keeps it original.
    falharEm.clear();
    respostas = {TRespostaMensagem::Sim, TRespostaMensagem::Nao};
    caixas.clear();
    f.btnDesbloquear->click();
    ASSERT_GE(caixas.size(), 3u);
    EXPECT_TRUE(caixas[1].texto.contains(QStringLiteral("marcado como DEFINITIVO")));
    EXPECT_EQ(caixas.back().texto, QStringLiteral("Movimento liberado com sucesso!"));
    // Unblocked and still original; BA's generation is gone, SE's remains and the detail row is
    // removed.
    EXPECT_EQ(coluna(estado), QStringList{QStringLiteral("N0 SE 0")});
    EXPECT_FALSE(f.btnDesbloquear->isEnabled());
    EXPECT_TRUE(f.gbrGeracao->isHidden());
    EXPECT_TRUE(checkRegConfere(m));

    // Without a transmission every generation goes; Yes marks the period substitute ("1").
    executa({QStringLiteral("update MOVIMENTO set MOVIMENTO_BLOQUEADO = 'S'"), QStringLiteral("delete from TRANSMISSAO")});
    f.NavItemPesquisarClick();
    ASSERT_TRUE(f.localizaPeriodo(m));
    respostas = {TRespostaMensagem::Sim, TRespostaMensagem::Sim};
    f.btnDesbloquear->click();
    // The two blanks surround an empty list of states, since no generation is left. The "1" is the
    // substitute mark.
    EXPECT_EQ(coluna(estado), QStringList{QStringLiteral("N1  0")});
}

// Gives the taxpayer three CFOPs and expects the opening to write the daily rows for them.
TEST_F(FormMovimento, AberturaPreencheOsCfopsDoDia)
{
    executa({QStringLiteral("update CONTRIBUINTE set CFOP_PREP_ECF = 5102, CFOP_PREP_NFVC = 5405, CFOP_PREP_BILHETE = 5357 "
                            "where CONTRIBUINTE = 2")});
    // The taxpayer's row was changed by hand after SetUp had computed the checksums, so they are
    // computed again before the period is created and opened.
    dm->update_CheckReg();
    mostra(entrada13);
    const int m = criaPeloForm(2, QStringLiteral("022024"));
    ASSERT_GT(m, 0);
    ASSERT_TRUE(abrePeloForm(m)) << ultimaCaixa().toStdString();
    // One row for each day of the month: February 2024 has 29.
    EXPECT_EQ(coluna(QStringLiteral("select count(*) from CFOPDIARIO where T000_MOVIMENTO = %1").arg(m)), QStringList{QStringLiteral("29")});
}

// The key combination must reach the settings hook only while a row is being edited.
TEST_F(FormMovimento, CtrlShiftHomeSoNaAlteracao)
{
    int chamadas = 0;
    // The hook is reached through a static function and so outlives the form and the test's locals
    // it captures. It is emptied at the end for that reason.
    TfrmMovimento::ConfiguracoesAmbiente() = [&](QWidget *, QString &perfil) {
        ++chamadas;
        perfil = QStringLiteral("h");
        return false;
    };
    mostra(entrada13);
    const int m = criaPeloForm(2, QStringLiteral("032024"));
    ASSERT_GT(m, 0);
    TfrmMovimento &f = mostra(entrada15);
    ASSERT_TRUE(f.localizaPeriodo(m));
    const auto tecla = [&] {
        // sendEvent() delivers the key before it returns, so the counter can be read right after.
        QKeyEvent e(QEvent::KeyPress, Qt::Key_Home, Qt::ControlModifier | Qt::ShiftModifier);
        QApplication::sendEvent(&f, &e);
    };
    tecla();
    EXPECT_EQ(chamadas, 0) << "browsing: nothing";
    f.NavItemAlterarClick();
    tecla();
    EXPECT_EQ(chamadas, 1);
    f.NavItemCancelarClick();
    TfrmMovimento::ConfiguracoesAmbiente() = nullptr;
}

// The screenshots of the list and of a new period, written where TAVIR_TELAS points (the build
// folder under xvfb-run).
TEST_F(FormMovimento, Telas)
{
    const QString pasta = qEnvironmentVariable("TAVIR_TELAS");
    // Skipping returns from the test at once, so ordinary runs write no images.
    if (pasta.isEmpty())
        GTEST_SKIP() << "TAVIR_TELAS not set";
    QDir().mkpath(pasta);
    // Two periods of taxpayer 2 and, after the loop, one with the default data fill the list for
    // the first picture.
    for (const char16_t *periodo : {u"012024", u"022024"}) {
        TNovoMovimento d = novo(u"S", periodo);
        d.Contribuinte = 2;
        d.PerfilOriginal = QStringLiteral("h");
        ASSERT_GT(motor->criarMovimento(d), 0);
    }
    ASSERT_GT(motor->criarMovimento(novo(u"S", u"032024")), 0);
    TfrmMovimento &f = mostra(entrada15);
    f.resize(1100, 620);
    QApplication::processEvents();
    EXPECT_TRUE(f.grab().save(pasta + QStringLiteral("/periodo_lista.png")));
    // The list's form is destroyed here, so its picture has to be saved before this line.
    TfrmMovimento &n = mostra(entrada13);
    n.resize(1100, 620);
    n.selecionaContribuinte(2);
    n.dbePeriodoFiscal->setText(QStringLiteral("042024"));
    n.btnObterPerfilClick();
    // Picks the first document the loaded profile offers, to show the row as it looks shortly
    // before confirming. It is never confirmed.
    n.dlcObrigatoriedade->setCurrentIndex(0);
    QApplication::processEvents();
    EXPECT_TRUE(n.grab().save(pasta + QStringLiteral("/periodo_novo.png")));
}

} // namespace
} // namespace tavir::test
