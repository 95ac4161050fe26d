// The read-capsule form over one started data module, on the offscreen platform: listing
// capsules made by the capsule builder, its refusals, the grid's colours and select-all, and a
// run with a read, a failed and a cancelled row.

#include "database/datamodules/tests/ambiente_compartilhado.h"
#include "forms/framework/colecao_forms.h"
#include "media/tests/capsula_teste.h"
#include "periods/tests/periodo_teste.h"
#include "platform/ui/dialogos.h"
#include "platform/zip/zip_archive.h"
#include "reading/ui/frm_ler_arquivo_tavir.h"
#include "tools/gera_registros/gera_registros.h"

#include <QApplication>
#include <QButtonGroup>
#include <QHeaderView>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableView>

#include <gtest/gtest.h>

namespace tavir::test {
namespace {

// Drives the form the way a user would: a path set in edtArquivo becomes a row of Modelo,
// NavItemLer runs the rows, and the tests read back the rows, the captured boxes and the database.
// registros() writes a records file, capsulaDe() wraps it as a capsule, and the path it returns is
// what the form receives. One Ambiente is shared by the tests, so what a test imports stays in the
// database for the next ones. That is why each capsule is built from its own month: 3, 10, 11 and
// 12. The form, its catalogue and the message responder are new for each test.
class Ambiente : public Periodo
{
public:
    // Test declares TestBody as pure virtual, so this empty body is what lets the fixture be
    // created as a plain object outside the test runner.
    void TestBody() override {}
    // The order matters: the tables are completed first, motor is released, and then inicia()
    // runs. dm is used after that point, so nothing that touches it can move above the assertion
    // on inicia().
    void prepara()
    {
        SetUp();
        // An ASSERT that fails inside SetUp() leaves that function alone, not its caller. Without
        // this check the preparation would go on over a half-made base.
        if (HasFatalFailure())
            return;
        completaEsquema(tabelasDoArquivoCompletoTeste());
        motor.reset();
        ASSERT_TRUE(inicia());
        TClientDataSet *ident = dm->FindClientDataSet(s("cdsIdentificacao"));
        ASSERT_NE(ident, nullptr);
        // The query is narrowed to one period by a parameter named like its column, so the period
        // has to be supplied before the data set is opened.
        ident->setCommandText(s("select * from T101_IDENTIFICACAO where T000_MOVIMENTO = :T000_MOVIMENTO"));
        dm->GeradorChaves().AtualizaID(s("CONTRIBUINTE"), s("CONTRIBUINTE"), 1);
    }
    void encerra() { TearDown(); }
    TDM &modulo() { return *dm; }
    const TPastasPrograma &folders() const { return pastas; }
    using Inicio::coluna;
};

// Null until SetUpTestSuite fills it. The tests borrow the object and do not delete it; dm()
// dereferences it without a check and relies on the assertion in SetUp.
Ambiente *ambiente = nullptr;

class FormLerArquivoTAVIR : public CapsulaTeste
{
protected:
    static void SetUpTestSuite()
    {
        // A static method hides the base class's one instead of overriding it, so the capsule
        // fixture's own suite preparation runs because it is called here by name.
        CapsulaTeste::SetUpTestSuite();
        ambiente = AmbienteCompartilhado<Ambiente>::obtem();
    }

    void SetUp() override
    {
        ASSERT_NE(ambiente, nullptr);
        ASSERT_FALSE(ambiente->HasFailure());
        CapsulaTeste::SetUp();
        // Every box is recorded in caixas and answered at once: Ok when Ok is its sole button, yes
        // otherwise. A cancelled row in these tests therefore does not come from a "no" given
        // here. The lambda captures this fixture, so the previous responder is kept and put back
        // in TearDown, or a later box would call into a destroyed object.
        anterior = setRespondedorMensagens([this](const TPedidoMensagem &p) {
            caixas << p.texto;
            return p.botoes == TBotoesMensagem::Ok ? TRespostaMensagem::Ok : TRespostaMensagem::Sim;
        });
        dm().DiretorioRegras = ambiente->folders().instalacao + s("/RegrasValidacao");
        catalogo.SetDM(&dm());
        // The number is the key under which the form's settings are fetched a few lines below; the
        // two must stay equal.
        TConfigForm &e = catalogo.AdicionarForm(std::make_unique<TConfigForm>(&catalogo, 274));
        e.NomeCDS = s("CdsContribuinte");
        e.ExigeMovimentoAberto = false;
        e.CriticaMovimentoBloqueado = false;
        form = std::make_unique<TFrmLerArquivoTAVIR>();
        form->setConfiguracoes(catalogo.ResgataForm(274));
        form->resize(1200, 700);
        form->show();
        // Delivers the pending show and layout events, so that the tests start from a form already
        // laid out.
        QApplication::processEvents();
    }
    void TearDown() override
    {
        // The form goes first, while the recording responder is still installed, so a box raised
        // during its destruction would still be answered and not wait for a user.
        form.reset();
        setRespondedorMensagens(anterior);
        CapsulaTeste::TearDown();
    }

    static TDM &dm() { return ambiente->modulo(); }

    QString registros(int mes, quint64 semente, const std::function<void(QList<QByteArray> &)> &muda = {})
    {
        TOpcoesGeracaoRegistros o;
        o.QtdLinhas = 300;
        o.Semente = semente;
        o.Mes = mes;
        o.TodosRegistros = true;
        QList<QByteArray> linhas;
        geraRegistros(o, [&](QByteArrayView l) { linhas << l.toByteArray(); });
        if (muda)
            muda(linhas);
        const QString arquivo = tmp(QStringLiteral("form_registros_%1_%2.txt").arg(mes).arg(semente));
        // join() puts the line end between lines and not after the last one, hence the extra one
        // at the end.
        gravaArquivo(arquivo, linhas.join("\r\n") + "\r\n");
        return arquivo;
    }

    // Each name has its own folder, emptied first so that nothing of an earlier run is left beside
    // the new capsule. The returned path is the one gerarMidia() fills in through its arquivo
    // argument; the other outputs are ignored.
    QString capsulaDe(const QString &pRegistros, const QString &pNome)
    {
        const QString pasta = tmp(s("form_capsulas/") + pNome);
        QDir(pasta).removeRecursively();
        QDir().mkpath(pasta);
        QString arquivo, c, p, r;
        QDateTime quando;
        TdmGerMidia::gerarMidia(s("TAVIR"), s("1.0.2"), s("3"), s("2024.1"), s("C"), pasta, certContribuinte, certApp, pRegistros,
                                assinatura, pNome, s("tavir"), arquivo, c, p, r, quando,
                                [](TdmGerMidia &m, QStringList &resumo) {
                                    TReciboCapsulaTAVIR rec;
                                    rec.setValor(TReciboCapsulaTAVIR::Geracao_PROTOCOLO, m.Protocolo());
                                    rec.setValor(TReciboCapsulaTAVIR::Geracao_RECIBO, m.Recibo());
                                    rec.setValor(TReciboCapsulaTAVIR::Geracao_SOFTWARE, s("TAVIR"));
                                    rec.setValor(TReciboCapsulaTAVIR::Geracao_VERSAO_DO_SOFTWARE, s("1.0.2"));
                                    // Date and time are constants and not the moment of
                                    // generation, so the list test can expect exactly "15/03/2024
                                    // 10:20:30" in the Geracao column. Protocol and receipt
                                    // number, in contrast, come from the media being made.
                                    rec.setValor(TReciboCapsulaTAVIR::Geracao_DATA, s("15/03/2024"));
                                    rec.setValor(TReciboCapsulaTAVIR::Geracao_HORA, s("10:20:30"));
                                    rec.setValor(TReciboCapsulaTAVIR::AssinaturaResponsavel_HASH, s("HASHRESP"));
                                    resumo << rec.serialize(m.VersaoSistema(), m.VersaoRegras());
                                },
                                s("N"));
        return arquivo;
    }

    QString celula(int linha, int coluna) const { return form->Modelo->index(linha, coluna).data().toString(); }

    TColecaoForms catalogo;
    // Declared after catalogo, from which it takes its settings, so it is also destroyed before it
    // if TearDown has not already released it.
    std::unique_ptr<TFrmLerArquivoTAVIR> form;
    QStringList caixas;
    TRespondedorMensagens anterior;
};

TEST_F(FormLerArquivoTAVIR, ListaACapsulaERecusaRepetidaEMidiaInvalida)
{
    EXPECT_FALSE(form->NavItemLer->isEnabled());
    const QString cap = capsulaDe(registros(3, 21), s("lista"));
    // Setting the text is enough to load the file: the row is there when setText() returns. The
    // form empties the edit after accepting, so setting the same path again below is a real change
    // of text and is handled again.
    form->edtArquivo->setText(cap);
    ASSERT_EQ(form->Modelo->rowCount(), 1) << caixas.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(caixas.isEmpty());
    EXPECT_TRUE(form->edtArquivo->text().isEmpty());
    EXPECT_TRUE(form->NavItemLer->isEnabled());
    using M = TModeloRemessas;
    // Month 3 given to registros() comes back as the whole month, from 01/03/2024 to 31/03/2024.
    EXPECT_EQ(celula(0, M::DataInicial), s("01/03/2024"));
    EXPECT_EQ(celula(0, M::DataFinal), s("31/03/2024"));
    EXPECT_EQ(celula(0, M::Sistema), s("TAVIR"));
    EXPECT_EQ(celula(0, M::Versao), s("1.0.2"));
    EXPECT_EQ(celula(0, M::Geracao), s("15/03/2024 10:20:30"));
    EXPECT_EQ(celula(0, M::Status), s("Pronto para processar"));
    EXPECT_EQ(form->Modelo->index(0, M::Status).data(Qt::ToolTipRole).toString(), s("Pronto para processar"));
    EXPECT_EQ(form->Modelo->index(0, M::Selecionado).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    EXPECT_EQ(form->Modelo->headerData(M::Empresa, Qt::Horizontal, Qt::DisplayRole).toString(), s("Nome Empresarial"));
    const TLinhaRemessa &l = form->Modelo->Linhas[0];
    EXPECT_EQ(l.Remessa.Obrigatoriedade, s("S"));
    // A row has no period until it is read: -1 here, and above zero after a successful run, as the
    // run test checks.
    EXPECT_EQ(l.CodMovimento, -1);
    EXPECT_EQ(l.BfICMS, s("N"));

    form->edtArquivo->setText(cap);
    // Comparing the whole list, and not just its last text, also proves that the refusal showed a
    // single box.
    EXPECT_EQ(caixas, QStringList{s("Erro na abertura do arquivo.\r\nMensagem: Essa remessa já foi selecionada.")});
    EXPECT_EQ(form->Modelo->rowCount(), 1);

    caixas.clear();
    const QString txt = tmp(s("form_capsulas/nao_e_capsula.txt"));
    gravaArquivo(txt, "|0000|");
    form->edtArquivo->setText(txt);
    EXPECT_EQ(caixas, QStringList{s("Midia inválida para este processamento")});
    EXPECT_EQ(form->Modelo->rowCount(), 1);
    EXPECT_TRUE(form->NavItemLer->isEnabled()) << "the grid still has a row";

    // Select-all: the first click clears every row, the next selects them again.
    form->tvwArquivosSelecionadoHeaderClick();
    EXPECT_FALSE(form->Modelo->Linhas[0].Selecionado);
    form->tvwArquivosSelecionadoHeaderClick();
    EXPECT_TRUE(form->Modelo->Linhas[0].Selecionado);
}

TEST_F(FormLerArquivoTAVIR, CoresDasCelulas)
{
    // par is the tinted background of alternate rows. coresCelula() takes the background it finds
    // and changes it in place, so the same state gives different results: an error turns white
    // into (255, 85, 85) but par into (255, 117, 117). When the cell is also selected, an error on
    // par gives (255, 85, 85) with white text. selecionada is the grid's selection, passed apart
    // from the row's own Selecionado mark.
    const QColor branco(Qt::white), par(255, 255, 221), preto(0, 0, 0);
    const struct
    {
        bool selecionada, erro, inconsistencia;
        QColor fundoAntes, fundo, fonte;
    } casos[] = {
        {false, false, false, branco, branco, preto},
        {true, false, false, par, QColor(0, 0, 255), QColor(255, 255, 255)},
        {false, true, false, par, QColor(255, 117, 117), preto},
        {false, true, false, branco, QColor(255, 85, 85), preto},
        {true, true, false, par, QColor(255, 85, 85), QColor(255, 255, 255)},
        {false, false, true, par, QColor(236, 234, 57), preto},
        {false, false, true, branco, QColor(246, 245, 152), preto},
    };
    for (const auto &c : casos) {
        TLinhaRemessa l;
        l.FlgErro = c.erro;
        l.FlgInconsistencias = c.inconsistencia;
        // Both colours are input and output, so they are set again for each case; otherwise one
        // case's result would be the next one's starting background.
        QColor fundo = c.fundoAntes, fonte = preto;
        TFrmLerArquivoTAVIR::coresCelula(l, c.selecionada, fundo, fonte);
        EXPECT_EQ(fundo, c.fundo) << c.selecionada << c.erro << c.inconsistencia;
        EXPECT_EQ(fonte, c.fonte) << c.selecionada << c.erro << c.inconsistencia;
    }
}

TEST_F(FormLerArquivoTAVIR, CapturaDaLeituraComLinhaLidaFalhaECancelada)
{
    const QString boa = capsulaDe(registros(10, 31), s("outubro"));
    const QString outra = tmp(s("form_capsulas/outubro_copia.tavir"));
    // QFile::copy() refuses to overwrite, so a copy left by an earlier run would make the
    // assertion below fail.
    QFile::remove(outra);
    ASSERT_TRUE(QFile::copy(boa, outra));
    const QString critica = capsulaDe(registros(11, 33,
                                                [](QList<QByteArray> &l) {
                                                    QList<QByteArray> f = l[19].split('|');
                                                    // Read as day, month and year this is day 32 of
                                                    // month 13, which no calendar has. The split line
                                                    // begins with an empty piece before the first bar,
                                                    // so f[1] is the record's identifier and f[3] its
                                                    // third field.
                                                    f[3] = "32132024";
                                                    l[19] = f.join('|');
                                                }),
                                      s("novembro"));
    for (const QString &c : {boa, critica, outra})
        form->edtArquivo->setText(c);
    // The loading order fixes the indexes used below: 0 is the good file, 1 the one with the bad
    // date, 2 the copy. The copy gets a row of its own although its content equals that of row 0,
    // because its path differs; the clash shows later, during the run.
    ASSERT_EQ(form->Modelo->rowCount(), 3) << caixas.join(QLatin1Char('\n')).toStdString();
    // The copy of the first finds its period: "Não para todos." keeps it.
    form->grupoMovimento->button(2)->setChecked(true);
    caixas.clear();
    form->NavItemLer->trigger();
    // A reference to the model's own list, so after the second run the same name shows the new
    // states.
    const auto &ls = form->Modelo->Linhas;
    EXPECT_TRUE(ls[0].FlgImportado) << ls[0].Status.toStdString();
    EXPECT_EQ(ls[0].Status, s("Arquivo processado com sucesso"));
    EXPECT_GT(ls[0].CodMovimento, 0);
    EXPECT_TRUE(ls[1].FlgErro);
    EXPECT_TRUE(ls[1].Status.startsWith(s("O arquivo possui críticas de validação e não foi lido:"))) << ls[1].Status.toStdString();
    EXPECT_TRUE(ls[2].FlgCancelado) << ls[2].Status.toStdString();
    EXPECT_EQ(ls[2].Status, s("Operação cancelada pelo usuário"));
    // The taxpayer questions ("Sempre perguntar."), then the end of the run.
    ASSERT_FALSE(caixas.isEmpty());
    // The three counts match rows 0, 2 and 1 in that order. takeLast() also removes the summary,
    // so the loop that follows sees just the questions asked before it.
    EXPECT_EQ(caixas.takeLast().toStdString(), "Processo concluído: 1 arquivo(s) lido(s), 1 cancelado(s) e 1 com erro.");
    for (const QString &c : caixas)
        EXPECT_TRUE(c.startsWith(s("O Contribuinte: \""))) << c.toStdString();
    EXPECT_TRUE(form->NavItemLer->isEnabled());
    // The comparison with a one-item list checks two things: the period exists in a single row,
    // and reading it left it blocked.
    EXPECT_EQ(ambiente->coluna(QStringLiteral("select MOVIMENTO_BLOQUEADO from MOVIMENTO where MOVIMENTO = %1").arg(ls[0].CodMovimento)),
              QStringList{s("S")});

    // The grid as the user sees it, when asked for (a screenshot under a virtual X server).
    if (const QByteArray pasta = qgetenv("TAVIR_CAPTURAS"); !pasta.isEmpty()) {
        const QString destino = QString::fromLocal8Bit(pasta) + s("/ler_arquivo_tavir.png");
        form->resize(2000, 620);
        form->tvwArquivos->resizeColumnsToContents();
        form->tvwArquivos->setColumnWidth(TModeloRemessas::Status, 330);
        // Clears the current cell, so that no selection colour covers the row colours in the
        // picture.
        form->tvwArquivos->setCurrentIndex({});
        form->tvwArquivos->scrollTo(form->Modelo->index(0, 0));
        QApplication::processEvents();
        EXPECT_TRUE(form->grab().save(destino));
    }

    // A second run reads only the selected rows again; an unselected row says so.
    form->Modelo->Linhas[1].Selecionado = false;
    // Row 0 is left as the sole selected row. Its period already exists from the first run, and
    // with button 1 it is read again, where button 2 made the copy stop as cancelled.
    form->Modelo->Linhas[2].Selecionado = false;
    caixas.clear();
    form->grupoMovimento->button(1)->setChecked(true);
    form->NavItemLerClick();
    EXPECT_EQ(ls[1].Status, s("Não selecionado"));
    EXPECT_TRUE(ls[0].FlgImportado) << ls[0].Status.toStdString();
    ASSERT_FALSE(caixas.isEmpty());
    // Unselected rows count neither as cancelled nor as errors, so the run ends with the plain
    // success text and not with the three counts.
    EXPECT_EQ(caixas.last().toStdString(), "Processo realizado com sucesso!");
}

TEST_F(FormLerArquivoTAVIR, MidiaRuxNumaPastaPropriaAteSerLidaOuOFormFechar)
{
    // A RUX media: the capsule as "<nome>.tavir" in a zip under the traditional cipher.
    const QString cap = capsulaDe(registros(12, 41), s("dezembro"));
    const auto rux = [&](const char *nome) {
        const QString arquivo = tmp(s("form_capsulas/") + s(nome));
        QFile::remove(arquivo);
        zip::ZipWriter z(arquivo);
        z.setPassword(s("KR7XP#2mQ9-!&@PLUM"));
        z.addFile(cap, s("dezembro.tavir"));
        // Closing writes the archive's directory at its end; the file has to be complete before
        // the form opens it.
        z.close();
        return arquivo;
    };
    // The suffixes differ in case on purpose, and both must be accepted. The two archives hold the
    // same capsule, yet each becomes a row.
    const QString primeira = rux("primeira.rux"), segunda = rux("segunda.RUX");
    form->edtArquivo->setText(primeira);
    form->edtArquivo->setText(segunda);
    ASSERT_EQ(form->Modelo->rowCount(), 2) << caixas.join(QLatin1Char('\n')).toStdString();
    // Copied before the run, because the folders are looked up by name after their rows have been
    // processed.
    const QString pasta1 = form->Modelo->Linhas[0].DirTemp, pasta2 = form->Modelo->Linhas[1].DirTemp;
    ASSERT_FALSE(pasta1.isEmpty());
    EXPECT_NE(pasta1, pasta2) << "one folder per media";
    EXPECT_TRUE(form->Modelo->Linhas[0].Remessa.Arquivo.startsWith(pasta1 + QLatin1Char('/')));
    EXPECT_TRUE(QFileInfo(pasta1).isDir());
    // The mask keeps the read bits of group and others; an empty result means that neither can
    // list the extracted capsule.
    EXPECT_EQ(QFile(pasta1).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());
    // The same media again is refused.
    caixas.clear();
    form->edtArquivo->setText(primeira);
    EXPECT_EQ(caixas, QStringList{s("Erro na abertura do arquivo.\r\nMensagem: Essa remessa já foi selecionada.")});

    // Only the first is read: its folder goes; the other stays until the form closes.
    form->Modelo->Linhas[1].Selecionado = false;
    form->grupoMovimento->button(1)->setChecked(true);
    form->NavItemLerClick();
    EXPECT_TRUE(form->Modelo->Linhas[0].FlgImportado) << form->Modelo->Linhas[0].Status.toStdString();
    EXPECT_FALSE(QFileInfo::exists(pasta1));
    EXPECT_TRUE(QFileInfo(pasta2).isDir());
    // The name stored is that of the capsule inside the archive, without a folder, and not
    // "primeira.rux".
    EXPECT_EQ(ambiente->coluna(QStringLiteral("select NOME_ARQUIVO from GERACAO where MOVIMENTO = %1").arg(form->Modelo->Linhas[0].CodMovimento)),
              QStringList{s("dezembro.tavir")});
    // Closing is enough to remove the folder of the unread row: the form object itself lives on
    // until TearDown.
    form->close();
    EXPECT_FALSE(QFileInfo::exists(pasta2));
}

} // namespace
} // namespace tavir::test
