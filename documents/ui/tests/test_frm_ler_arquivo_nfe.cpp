/*
 * Drives two windows through their own widgets and checks the result: the form that lists NF-e XML
 * files and loads the checked ones into an open period, and the dialog that reclassifies the
 * period's indicators. The usual path is to write files to a temporary folder, open the form from
 * a catalogue entry, type the path, wait for the form's timer, trigger the add action, and read
 * the outcome from the rows, the collected message texts and SQL counts. The tests share the
 * period's data module and TAVIR.ini, so state can pass from one to another. For that reason they
 * use distinct folders and distinct note numbers (8801, 8811, 8812 and 20001 to 21000), and a
 * setting changed in the ini is taken out again.
 */
#include "documents/ui/frm_ler_arquivo_nfe.h"
#include "documents/ui/frm_reclassifica_indicadores_giaf.h"
#include "database/datamodules/contexto_aplicacao.h"
#include "documents/reclassifica_indicadores.h"

#include "database/datamodules/dm.h"
#include "database/datamodules/dm_combos.h"
#include "database/datamodules/tests/ambiente_compartilhado.h"
#include "database/datamodules/trabalho_sql.h"
#include "forms/framework/colecao_forms.h"
#include "forms/framework/msg_espera.h"
#include "platform/dataset/field.h"
#include "platform/paths/app_paths.h"
#include "platform/ui/dialogos.h"
#include "tools/fixture_relatorios/fixture_relatorios.h"
#include "tools/fixture_relatorios/importacao_guardada_teste.h"
#include "tools/testsupport/laco_janela.h"
#include "tools/testsupport/nfe_teste.h"
#include "tools/testsupport/test_support.h"
#include "tools/testsupport/texto_teste.h"
#include "util/ini_file.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QLabel>
#include <QTreeView>
#include <QGroupBox>
#include <QProgressBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTimer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace tavir::test {
namespace {

using tavir::test::NFeTeste;

// Writes a root element with no note inside, which is enough for tests that list files and do not
// load them. The ASSERT returns from this helper alone, so after a failed open the caller carries
// on and fails later on its row count.
void criaArquivo(const QString &pCaminho)
{
    QFile f(pCaminho);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<nfeProc/>");
}

// Holds what the form needs to work: the fixture with its data module, the auxiliary tables and
// the key of the open period. The combos are built over the fixture's data module, which fixes the
// order of both building and release.
class AmbienteForm
{
public:
    void prepara()
    {
        fixture = std::make_unique<fixture::TFixtureRelatorios>(tempDir() + s("/form_nfe"), QStringLiteral(TAVIR_CONTEXTO_RGV_CIFRADO),
                                                                fixture::TFixtureRelatorios::semBanco);
        // The folder has to exist before the generated file is written into it.
        QDir().mkpath(tempDir() + s("/form_nfe_arquivo"));
        // The suite uses the period's rows, not its import: one import per build of the program.
        movimento = fixture::importaGuardado(*fixture, fixture::TFixtureRelatorios::geraArquivo(tempDir() + s("/form_nfe_arquivo"), 60));
        // The period has to be open before the combos load their tables from the same data module.
        fixture->abre(movimento);
        combos = std::make_unique<TDMCombos>(&fixture->dm());
        combos->CarregarTabelasAuxiliares();
    }
    void encerra()
    {
        // The combos were given the address of the fixture's data module, so they go first; the
        // other order would leave them with a dangling pointer.
        combos.reset();
        fixture.reset();
    }
    std::unique_ptr<fixture::TFixtureRelatorios> fixture;
    std::unique_ptr<TDMCombos> combos;
    // Key of the imported period, bound as :M in the queries below; it is 0 until prepara has run.
    int movimento = 0;
};

// The form as catalogue entry 285 opens it, over a started data module with an open period; every
// message box answered and kept.
class FormLerArquivoNFe : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ambiente = AmbienteCompartilhado<AmbienteForm>::obtem();
        ASSERT_NE(ambiente, nullptr);
        // Answers Ok at once, so no test waits for a user, and keeps the text for later checks.
        // The lambda captures this test object, so it must not stay installed after the object is
        // gone; TearDown puts the former responder back.
        anterior = setRespondedorMensagens([this](const TPedidoMensagem &p) {
            caixas << p.texto;
            return TRespostaMensagem::Ok;
        });
        catalogo.SetDM(&ambiente->fixture->dm());
        catalogo.SetDMFiltro(ambiente->combos.get());
        // The catalogue takes ownership of the entry and hands back a reference to it, which is
        // filled in here. abre later fetches the same entry by its number, 285.
        TConfigForm &e = catalogo.AdicionarForm(std::make_unique<TConfigForm>(&catalogo, 285));
        e.NomeCDS = s("CdsContribuinte");
        e.ExigeMovimentoAberto = false;
        e.CriticaMovimentoBloqueado = false;
    }
    void TearDown() override { setRespondedorMensagens(anterior); }

    // Configures the form before showing it, because work such as creating TAVIR.ini happens on
    // show, and then lets the pending events run. The caller owns the form. It should be destroyed
    // before the test object, whose catalogue supplied its configuration; a local variable in the
    // test body ensures that.
    std::unique_ptr<TFrmLerArquivoNFe> abre()
    {
        auto form = std::make_unique<TFrmLerArquivoNFe>();
        form->setConfiguracoes(catalogo.ResgataForm(285));
        form->resize(1000, 600);
        form->show();
        QCoreApplication::processEvents();
        return form;
    }

    //! A note the period's taxpayer issued (its CNPJ and IE as the period holds them) to another
    //! company.
    NFeTeste notaDoContribuinte() const
    {
        NFeTeste nota;
        // Issuer data is read from the period's own identification row, so the form recognises the
        // taxpayer as the issuer. A test that wants a foreign note replaces the issuer's CNPJ
        // afterwards.
        trabalho::TComando cmd(ambiente->fixture->dm().sqlCon);
        cmd.linhas(s("SELECT T101_CNPJ, T101_IE FROM T101_IDENTIFICACAO WHERE T000_MOVIMENTO = :M"), {{"M", FbValue(ambiente->movimento)}},
                   [&](const TDataSet &ds) {
                       nota.emitente.cnpj = ds.FieldByName(s("T101_CNPJ")).AsString();
                       nota.emitente.ie = ds.FieldByName(s("T101_IE")).AsString();
                   });
        // A CNPJ has 14 digits, the last two being check digits; the helper is given the first 12.
        nota.destinatario.cnpj = cnpjTeste(s("071234560001"));
        nota.destinatario.ie = ieTeste(s("0798765"));
        return nota;
    }

    AmbienteForm *ambiente = nullptr;
    TColecaoForms catalogo;
    TRespondedorMensagens anterior;
    // Message texts in the order they appeared. Tests clear the list just before the step they
    // check, so an earlier box cannot satisfy the expectation.
    QStringList caixas;
};

//! Types the path and lets the 600 ms timer apply it.
void digita(TFrmLerArquivoNFe &pForm, const QString &pCaminho)
{
    // Changing the text is what starts the timer. A path equal to the one already shown would
    // change nothing and the next check would fail, so callers pass a path that differs from the
    // current one, including the one the form restored from TAVIR.ini.
    pForm.cmbSelecionarArquivos->setEditText(pCaminho);
    EXPECT_TRUE(pForm.TimerAtivarChange->isActive());
    EXPECT_EQ(pForm.TimerAtivarChange->interval(), 600);
    QElapsedTimer relogio;
    relogio.start();
    // A QTimer fires only while events are processed, so the loop pumps them in slices of up to 50
    // ms. It gives up after 3000 ms, five times the interval, so that a timer that never stops
    // fails the check below and does not hang the test. The path is applied inside processEvents,
    // so the list is ready when the loop ends normally.
    while (pForm.TimerAtivarChange->isActive() && relogio.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_FALSE(pForm.TimerAtivarChange->isActive());
}

TEST_F(FormLerArquivoNFe, ListaPeloCaminho)
{
    // The number is padded to three digits, giving nota_000.xml to nota_119.xml; i = 7 gives
    // nota_007.xml, the single file used in the third case below.
    const QString pasta = tempDir() + s("/nfe_pasta");
    QDir().mkpath(pasta);
    for (int i = 0; i < 120; ++i)
        criaArquivo(pasta + s("/nota_%1.xml").arg(i, 3, 10, QChar(u'0')));
    criaArquivo(pasta + s("/leiame.txt"));
    auto f = abre();
    TFrmLerArquivoNFe &form = *f;

    // One path to type and the state it must produce: the number of rows and the title of the
    // drive group. The name only labels failures.
    struct Caso
    {
        const char *nome;
        QString caminho;
        int linhas;
        const char *titulo;
    };
    // The cases run in this order on one form, so each path must also clear what the previous one
    // listed: 120 rows, then 0, 1, 0 and 0. The missing path comes last because the checks after
    // the loop rely on the state it leaves.
    const Caso casos[] = {
        {"pasta de 120 notas", pasta, 120, " Unidade "},
        {"arquivo .txt", pasta + s("/leiame.txt"), 0, " Unidade "},
        {"uma nota", pasta + s("/nota_007.xml"), 1, " Unidade "},
        {"caminho de rede", s("//servidor/compartilhado/nfe"), 0, " Caminho de Rede "},
        {"caminho inexistente", pasta + s("/nao_existe"), 0, " Caminho Não Detectado "},
    };
    for (const Caso &c : casos) {
        digita(form, c.caminho);
        EXPECT_EQ(form.grbUnidade->title(), s(c.titulo)) << c.nome;
        // Stops the test on a wrong count, because the loop below dereferences that many items.
        ASSERT_EQ(form.tvwArquivos->topLevelItemCount(), c.linhas) << c.nome;
        EXPECT_EQ(form.NavItemAdicionar->isEnabled(), c.linhas > 0) << c.nome;
        for (int i = 0; i < c.linhas; ++i) {
            const QTreeWidgetItem *linha = form.tvwArquivos->topLevelItem(i);
            // Column 0 carries the check box, column 1 the file and column 2 the status. A freshly
            // listed file starts checked and waiting.
            EXPECT_EQ(linha->checkState(0), Qt::Checked) << c.nome;
            EXPECT_EQ(linha->text(2), s("Aguardando")) << c.nome;
            EXPECT_TRUE(linha->text(1).endsWith(s(".xml"))) << c.nome;
        }
    }
    // topLevelItem returns null for an index that does not exist, so the expression is 0 when the
    // list is empty.
    EXPECT_EQ(form.tvwArquivos->topLevelItem(0) ? 1 : 0, 0);
    EXPECT_FALSE(form.grbUnidade->isEnabled());

    // The header unchecks every row first, then checks them all.
    digita(form, pasta);
    ASSERT_EQ(form.tvwArquivos->topLevelItemCount(), 120);
    form.tvwArquivosSelecionadoHeaderClick();
    EXPECT_EQ(form.tvwArquivos->headerItem()->text(0), s("[    ]"));
    // The last row is looked at after the first click and the first row after the second, so a
    // loop that stopped short at either end would show.
    EXPECT_EQ(form.tvwArquivos->topLevelItem(119)->checkState(0), Qt::Unchecked);
    form.tvwArquivosSelecionadoHeaderClick();
    EXPECT_EQ(form.tvwArquivos->headerItem()->text(0), s("[ X ]"));
    EXPECT_EQ(form.tvwArquivos->topLevelItem(0)->checkState(0), Qt::Checked);
}

TEST_F(FormLerArquivoNFe, CaminhoGuardadoNoTavirIni)
{
    const QString pasta = tempDir() + s("/nfe_guardada");
    QDir().mkpath(pasta);
    const QString ini = AppPaths::userDataDir() + s("/TAVIR.ini");
    // Without the file the form has no stored path, so the first opening has to create it and fall
    // back to the Dados folder.
    QFile::remove(ini);
    {
        // The block destroys the first form before the second is opened, so the path can reach the
        // second one only through TAVIR.ini.
        auto f = abre();
        TFrmLerArquivoNFe &form = *f;
        EXPECT_TRUE(QFile::exists(ini)) << "made on show";
        EXPECT_EQ(form.cmbSelecionarArquivos->currentText(), AppPaths::userDataDir() + s("/Dados"));
        digita(form, pasta);
        form.close();
    }
    EXPECT_EQ(TIniFile(ini).ReadString(s("AdicaoNFe"), s("DirDadosNFe"), QString()), pasta);
    auto outra = abre();
    EXPECT_EQ(outra->cmbSelecionarArquivos->currentText(), pasta);
    outra->close();
}

// "&Adicionar" over a folder: the taxpayer's exit loads, another company's note is refused, each
// row shows its status and the run ends with its box.
TEST_F(FormLerArquivoNFe, CargaPeloFormulario)
{
    TDM &dm = ambiente->fixture->dm();
    trabalho::TComando cmd(dm.sqlCon);
    const QString pasta = tempDir() + s("/nfe_carga_form");
    QDir().mkpath(pasta);
    NFeTeste propria = notaDoContribuinte();
    propria.nNF = 8801;
    // A copy with the same number, 8801, and another issuer. The query at the end counts that
    // number, so a result of 1 shows that one of the two files was stored and the other was not.
    NFeTeste alheia = propria;
    alheia.emitente.cnpj = cnpjTeste(s("112223330001"));
    // The prefixes a_ and b_ decide the row order once the list is sorted by column 1: row 0 is
    // the taxpayer's own note and row 1 the other company's. Each QFile closes at the end of its
    // pass, so the content is on disk before the form reads it.
    for (const auto &[nome, nota] : {std::pair{"a_propria.xml", propria}, std::pair{"b_alheia.xml", alheia}}) {
        QFile f(pasta + QLatin1Char('/') + QString::fromLatin1(nome));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(escreveNFeTeste(nota));
    }
    auto form = abre();
    digita(*form, pasta);
    ASSERT_EQ(form->tvwArquivos->topLevelItemCount(), 2);
    form->tvwArquivos->sortItems(1, Qt::AscendingOrder);
    caixas.clear();
    // The statuses are read right after this call, so the run has to be complete when trigger
    // returns, even though the form processes events meanwhile.
    form->NavItemAdicionar->trigger();
    EXPECT_EQ(form->tvwArquivos->topLevelItem(0)->text(2), s("Adicionado com sucesso"));
    EXPECT_EQ(form->tvwArquivos->topLevelItem(1)->text(2), s("Erro: Nota de saída, mas o contribuite não é o emitente."));
    EXPECT_EQ(form->MensagemFinal(), s("Processo concluído."));
    EXPECT_TRUE(caixas.contains(s("Processo concluído."))) << caixas.join(u'|').toStdString();
    EXPECT_TRUE(form->NavItemAdicionar->isEnabled());
    EXPECT_EQ(cmd.valor(s("SELECT COUNT(*) FROM T301_DOCNF WHERE T000_MOVIMENTO = :M AND T301_NUM_DOC = 8801"),
                        {{"M", FbValue(ambiente->movimento)}}).toInt(),
              1);
    form->close();
}

// 1,000 notes load with the window turning all along (the files read on a worker), and a file over
// the size limit is refused by its size before it is read; TAVIR.ini's limit is the one used.
TEST_F(FormLerArquivoNFe, MilNotasSemPrenderAJanelaEArquivoGrandeRecusado)
{
    TDM &dm = ambiente->fixture->dm();
    trabalho::TComando cmd(dm.sqlCon);
    const QString pasta = tempDir() + s("/nfe_mil");
    QDir().mkpath(pasta);
    constexpr int kNotas = 1000;
    NFeTeste nota = notaDoContribuinte();
    for (int i = 0; i < kNotas; ++i) {
        // i = 0 gives 20001 and i = 999 gives 21000, exactly the inclusive bounds of the BETWEEN
        // in the count below.
        nota.nNF = 20001 + i;
        QFile f(pasta + s("/n%1.xml").arg(i, 4, 10, QChar(u'0')));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(escreveNFeTeste(nota));
    }
    {
        // 11 MB: over the default limit.
        QFile f(pasta + s("/z_grande.xml"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<nfeProc>");
        // 11 << 20 is 11,534,336 bytes of blanks, above the default limit of 10 << 20, or
        // 10,485,760. The root element is closed, so the document is well formed but holds no
        // note.
        f.write(QByteArray(11 << 20, ' '));
        f.write("</nfeProc>");
    }
    const QString ini = AppPaths::userDataDir() + s("/TAVIR.ini");
    // Expects TAVIR.ini to hold no TamanhoMaximoMB key, so that the default applies; the end of
    // this test removes the key it writes.
    EXPECT_EQ(TFrmLerArquivoNFe::tamanhoMaximo(), qint64(10) << 20);
    auto form = abre();
    digita(*form, pasta);
    ASSERT_EQ(form->tvwArquivos->topLevelItemCount(), kNotas + 1);
    form->tvwArquivos->sortItems(1, Qt::AscendingOrder);
    caixas.clear();
    qint64 maior = 0;
    {
        // The gauge exists only around the run, so listing and sorting the files do not count
        // towards the figure compared with 250.
        MedidorDoLaco medidor;
        form->NavItemAdicionar->trigger();
        maior = medidor.imprime(s("carga de 1.000 NF-e"));
    }
    EXPECT_LE(maior, 250);
    int adicionadas = 0;
    // Adds 1 for each row whose status is the success text. The loop stops before row kNotas,
    // which is the oversized file.
    for (int i = 0; i < kNotas; ++i)
        adicionadas += form->tvwArquivos->topLevelItem(i)->text(2) == s("Adicionado com sucesso");
    EXPECT_EQ(adicionadas, kNotas) << form->tvwArquivos->topLevelItem(0)->text(2).toStdString();
    EXPECT_EQ(form->tvwArquivos->topLevelItem(kNotas)->text(2), s("Erro: O arquivo z_grande.xml excede o tamanho máximo de 10 MB."));
    EXPECT_EQ(cmd.valor(s("SELECT COUNT(*) FROM T301_DOCNF WHERE T000_MOVIMENTO = :M AND T301_NUM_DOC BETWEEN 20001 AND 21000"),
                        {{"M", FbValue(ambiente->movimento)}}).toInt(),
              kNotas);
    form->close();

    // A limit of 20 MB in TAVIR.ini: the file is read, and found no note.
    {
        TIniFile i(ini);
        i.WriteString(s("AdicaoNFe"), s("TamanhoMaximoMB"), s("20"));
        // Written out before the limit is asked for again, since tamanhoMaximo takes its value
        // from the file. The next check expects 20 << 20 in the same process, so a value kept from
        // the first call would fail.
        i.UpdateFile();
    }
    EXPECT_EQ(TFrmLerArquivoNFe::tamanhoMaximo(), qint64(20) << 20);
    auto outro = abre();
    digita(*outro, pasta + s("/z_grande.xml"));
    ASSERT_EQ(outro->tvwArquivos->topLevelItemCount(), 1);
    outro->NavItemAdicionar->trigger();
    // The file of 11 MB is now under the limit, so the status must not be the size refusal. The
    // exact error is left open.
    EXPECT_FALSE(outro->tvwArquivos->topLevelItem(0)->text(2).contains(s("excede"))) << outro->tvwArquivos->topLevelItem(0)->text(2).toStdString();
    outro->close();
    TIniFile i(ini);
    // TAVIR.ini outlives this test, and a limit left at 20 MB would break the default expected
    // above on the next run.
    i.DeleteKey(s("AdicaoNFe"), s("TamanhoMaximoMB"));
    i.UpdateFile();
}

// A folder chosen in the tree is listed under the wait window, with the list, the drive group,
// the path and "&Adicionar" off until the list is whole.
TEST_F(FormLerArquivoNFe, PastaDaArvoreListadaSobAJanelaDeEspera)
{
    // Made absolute because the path the form takes from the tree is compared with this string
    // further down.
    const QString pasta = QDir(tempDir() + s("/nfe_arvore")).absolutePath();
    QDir().mkpath(pasta);
    for (int i = 0; i < 120; ++i)
        criaArquivo(pasta + s("/nota_%1.xml").arg(i, 3, 10, QChar(u'0')));
    auto f = abre();
    TFrmLerArquivoNFe &form = *f;
    // Starts from the parent folder. It yields no rows although nfe_arvore below it already holds
    // 120 files, so the listing does not descend into subfolders.
    digita(form, tempDir());
    ASSERT_EQ(form.tvwArquivos->topLevelItemCount(), 0);

    // Snapshot of the form in the middle of the listing. The flags start as true, the opposite of
    // what is expected, so a snapshot that was never taken cannot pass.
    struct Estado
    {
        bool visto = false;
        QString espera;
        bool adicionar = true, lista = true, grupo = true, caminho = true;
    } durante;
    // Rows are inserted while the listing is running, which makes this signal a way to look at the
    // form from inside it. The snapshot is taken once, when at least 60 of the 120 rows are there.
    // With no wait window open, the text stays empty and the check on it fails.
    QObject::connect(form.tvwArquivos->model(), &QAbstractItemModel::rowsInserted, &form, [&] {
        if (durante.visto || form.tvwArquivos->topLevelItemCount() < 60)
            return;
        durante.visto = true;
        if (auto *w = TfrmMsgEsperaContextoValidacao::Instancia())
            durante.espera = w->Label1->text();
        durante.adicionar = form.NavItemAdicionar->isEnabled();
        durante.lista = form.tvwArquivos->isEnabled();
        durante.grupo = form.grbUnidade->isEnabled();
        durante.caminho = form.cmbSelecionarArquivos->isEnabled();
    });
    auto *modelo = qobject_cast<QFileSystemModel *>(form.flbRestaurar->model());
    ASSERT_NE(modelo, nullptr);
    // Selecting the folder lists it within this call: the checks below follow with no event
    // processing in between.
    form.flbRestaurar->setCurrentIndex(modelo->index(pasta));

    ASSERT_TRUE(durante.visto);
    EXPECT_TRUE(durante.espera.startsWith(s("Atualizando listagem de arquivos"))) << durante.espera.toStdString();
    EXPECT_FALSE(durante.adicionar);
    EXPECT_FALSE(durante.lista);
    EXPECT_FALSE(durante.grupo);
    EXPECT_FALSE(durante.caminho);
    EXPECT_EQ(TfrmMsgEsperaContextoValidacao::Instancia(), nullptr) << "closed with the list whole";
    EXPECT_EQ(form.tvwArquivos->topLevelItemCount(), 120);
    EXPECT_EQ(form.cmbSelecionarArquivos->currentText(), pasta);
    EXPECT_TRUE(form.NavItemAdicionar->isEnabled());
    EXPECT_TRUE(form.tvwArquivos->isEnabled());
    EXPECT_TRUE(form.grbUnidade->isEnabled());
    EXPECT_TRUE(form.cmbSelecionarArquivos->isEnabled());
    // Putting the chosen path in the combo changes its text, which would normally start the timer
    // and list the same folder again 600 ms later.
    EXPECT_FALSE(form.TimerAtivarChange->isActive()) << "the tree's path is not applied again";

    // A folder the user cannot read: the error, and no rows.
    const QString fechada = pasta + s("/fechada");
    QDir().mkpath(fechada);
    criaArquivo(fechada + s("/nota.xml"));
    // On a POSIX system, write and execute without read lets files be reached by name but the
    // folder cannot be listed.
    QFile::setPermissions(fechada, QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // An account such as root can read the folder whatever its permissions, and then the error
    // cannot be provoked, so the block is skipped.
    if (!QFileInfo(fechada).isReadable()) {
        caixas.clear();
        form.flbRestaurarChange(fechada);
        EXPECT_EQ(form.tvwArquivos->topLevelItemCount(), 0);
        EXPECT_FALSE(form.NavItemAdicionar->isEnabled());
        // Stops here if no box appeared, because the next line reads the first one.
        ASSERT_EQ(caixas.size(), 1);
        EXPECT_TRUE(caixas[0].startsWith(s("Unidade Selecionada Indisponível para uso:\r\n"))) << caixas[0].toStdString();
    }
    // Read permission is given back so that the temporary folder can be listed and removed later.
    QFile::setPermissions(fechada, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    form.close();
}

// The window after a run over a folder of mixed files: one loaded, one refused, a cancellation,
// a broken file, one left unchecked; saved as ler_arquivo_nfe.png under a virtual X server.
TEST_F(FormLerArquivoNFe, CapturaDepoisDeUmaCarga)
{
    TDM &dm = ambiente->fixture->dm();
    QString cnpj, ie;
    trabalho::TComando cmd(dm.sqlCon);
    cmd.linhas(s("SELECT T101_CNPJ, T101_IE FROM T101_IDENTIFICACAO WHERE T000_MOVIMENTO = :M"), {{"M", FbValue(ambiente->movimento)}},
               [&](const TDataSet &ds) {
                   cnpj = ds.FieldByName(s("T101_CNPJ")).AsString();
                   ie = ds.FieldByName(s("T101_IE")).AsString();
               });
    const QString pasta = tempDir() + s("/nfe_captura");
    QDir().mkpath(pasta);
    NFeTeste propria;
    propria.nNF = 8811;
    propria.emitente.cnpj = cnpj;
    propria.emitente.ie = ie;
    propria.destinatario.cnpj = cnpjTeste(s("071234560001"));
    propria.destinatario.ie = ieTeste(s("0798765"));
    NFeTeste alheia = propria;
    alheia.emitente.cnpj = cnpjTeste(s("112223330001"));
    NFeTeste naoMarcada = propria;
    naoMarcada.nNF = 8812;
    QFile cancelamento(testData(s("nfe/cancelamento.xml")));
    ASSERT_TRUE(cancelamento.open(QIODevice::ReadOnly));
    // The leading digits fix the order after sorting, so row i corresponds to entry i of the
    // expected statuses. The fourth file leaves its elements unclosed and cannot be parsed; the
    // fifth is a good note, number 8812, that will be unchecked.
    const std::pair<const char *, QByteArray> arquivos[] = {
        {"1_saida_propria.xml", escreveNFeTeste(propria)}, {"2_outra_empresa.xml", escreveNFeTeste(alheia)},
        {"3_evento.xml", cancelamento.readAll()},          {"4_quebrada.xml", QByteArrayLiteral("<nfeProc><NFe>")},
        {"5_nao_marcada.xml", escreveNFeTeste(naoMarcada)},
    };
    for (const auto &[nome, conteudo] : arquivos) {
        QFile f(pasta + QLatin1Char('/') + QString::fromLatin1(nome));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(conteudo);
    }
    auto form = abre();
    // Only "&Adicionar" and the close item in the navigation; no search page.
    EXPECT_TRUE(form->NavItemAdicionar->isVisible());
    EXPECT_TRUE(form->NavItemFechar->isVisible());
    for (QAction *a : {form->NavItemAlterar, form->NavItemExcluir, form->NavItemConfirmar, form->NavItemCancelar, form->NavItemRefresh,
                       form->NavItemPesquisar, form->NavPrimeiro})
        EXPECT_FALSE(a->isVisible()) << a->objectName().toStdString();
    // Checks the buttons as well as the actions, since a button could stay visible for a hidden
    // action. Tool buttons with no default action, such as the scroll arrows Qt puts in a tab bar,
    // are passed over.
    for (const QToolButton *b : form->findChildren<QToolButton *>()) {
        if (b->defaultAction()) {
            EXPECT_EQ(b->isVisible(), b->defaultAction() == form->NavItemAdicionar || b->defaultAction() == form->NavItemFechar)
                << b->text().toStdString();
        }
    }
    EXPECT_FALSE(form->PgcPage->isTabVisible(form->PgcPage->indexOf(form->TshPesquisa)));
    digita(*form, pasta);
    ASSERT_EQ(form->tvwArquivos->topLevelItemCount(), 5);
    form->tvwArquivos->sortItems(1, Qt::AscendingOrder);
    // Done after sorting, because row 4 is the fifth file only in sorted order.
    form->tvwArquivos->topLevelItem(4)->setCheckState(0, Qt::Unchecked);
    form->NavItemAdicionar->trigger();
    const char *esperados[] = {"Adicionado com sucesso", "Erro: Nota de saída, mas o contribuite não é o emitente.",
                               "Erro: Nota de cancelamento.", "Erro: Não foi possível carregar o arquivo XML", "Não selecionado."};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(form->tvwArquivos->topLevelItem(i)->text(2), s(esperados[i])) << i;
    // After the run the progress bar is back at zero and the label naming the work in progress is
    // empty.
    EXPECT_EQ(form->pbSituacao->value(), 0);
    EXPECT_TRUE(form->lblProcessando->text().isEmpty());
    // The window as the user sees it, when asked for (a screenshot under a virtual X server).
    if (const QByteArray capturas = qgetenv("TAVIR_CAPTURAS"); !capturas.isEmpty()) {
        form->resize(1800, 560);
        form->tvwArquivos->resizeColumnToContents(1);
        form->tvwArquivos->resizeColumnToContents(2);
        // Clears the current row so that its highlight does not appear in the picture; the events
        // are then processed to let the new size and columns settle before the grab.
        form->tvwArquivos->setCurrentItem(nullptr);
        QCoreApplication::processEvents();
        // The variable names the target folder, which must already exist: saving does not create
        // it, and the failed save would fail the test.
        EXPECT_TRUE(form->grab().save(QString::fromLocal8Bit(capturas) + s("/ler_arquivo_nfe.png")));
    }
    form->close();
}

// The reclassification window works by itself, refuses to be closed before it is done, and is
// not shown when the period has nothing to reclassify.
TEST_F(FormLerArquivoNFe, JanelaDeReclassificacao)
{
    TDM &dm = ambiente->fixture->dm();
    TDadosMovimento &movimento = dm.ContextoAplicacao()->DadosMovimento();
    // With N there is nothing to do: the call must still report success and clear the pending
    // flag, which is set first so that the change can be seen.
    movimento.setExecutaReclassificacao(QChar(u'N'));
    documents::ReclassificaIndAp = true;
    EXPECT_TRUE(TFrmReclassificaIndicadoresGIAF::ReclassificaIndicadoresGIAF(dm));
    EXPECT_FALSE(documents::ReclassificaIndAp);

    movimento.setExecutaReclassificacao(QChar(u'S'));
    documents::ReclassificaIndAp = true;
    documents::ReclassificaIndEsp = true;
    const PausaDasJanelasComoEnviada pausa;
    TFrmReclassificaIndicadoresGIAF janela(dm);
    bool visivelAposFechar = false;
    // Scheduled before exec because exec blocks until the dialog ends; the timer fires inside its
    // event loop, 300 ms in. Both close and reject are tried, as a dialog can be dismissed either
    // way, and the window must still be visible afterwards.
    QTimer::singleShot(300, &janela, [&] {
        janela.close();
        janela.reject();
        visivelAposFechar = janela.isVisible();
    });
    // Nothing else in the test ends the dialog, so exec returns only once the window finishes its
    // run and closes itself.
    janela.exec();
    EXPECT_TRUE(visivelAposFechar) << "closed before its run";
    EXPECT_EQ(janela.windowTitle(), s("Indicador de apuração"));
    EXPECT_TRUE(janela.flgFechar);
    EXPECT_TRUE(janela.Resultado());
    EXPECT_EQ(janela.pgBar->value(), janela.pgBar->maximum());
    // The run sets the period back to N, the state in which the first half of this test expects no
    // further reclassification.
    EXPECT_EQ(movimento.ExecutaReclassificacao(), QChar(u'N'));
    EXPECT_FALSE(documents::ReclassificaIndAp);
    EXPECT_FALSE(documents::ReclassificaIndEsp);
}

} // namespace
} // namespace tavir::test
