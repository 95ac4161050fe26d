// The add-documents form over a started data module with an imported period, offscreen: the
// checks of a chosen file and the critiques of a GI-ICMS file whose postings have no entries;
// the taxpayer's profile of a text file and of a media file; own-issue notes of a Prumo media
// file; the period's GI-ICMS capsule added to the blocked period, which then opens from the
// period list.

#include "database/datamodules/contexto_aplicacao.h"
#include "database/datamodules/dm.h"
#include "database/datamodules/dm_consultas_pesquisa.h"
#include "database/datamodules/tests/ambiente_compartilhado.h"
#include "forms/framework/colecao_forms.h"
#include "media/legacy/tests/midia_teste.h"
#include "media/recibo_capsula.h"
#include "periods/operacoes_movimento.h"
#include "periods/ui/frm_movimento.h"
#include "platform/firebird/fb_attachment.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"
#include "platform/ui/dialogo_check.h"
#include "platform/ui/dialogos.h"
#include "reading/tests/arquivo_adicao_teste.h"
#include "reading/ui/frm_importa_bloco_c.h"
#include "reports/criticas/rpt_criticas_exportacao.h"
#include "tools/fixture_relatorios/fixture_relatorios.h"
#include "tools/fixture_relatorios/importacao_guardada_teste.h"
#include "tools/gera_registros/gera_registros.h"
#include "tools/testsupport/print_qt.h"
#include "tools/testsupport/test_support.h"
#include "tools/testsupport/texto_teste.h"
#include "util/ini_file.h"
#include "util/secret_settings.h"

#include <QLabel>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>

#include <gtest/gtest.h>

namespace tavir::test {
namespace {

class AmbienteFormAdicao
{
public:
    void prepara()
    {
        fixture = std::make_unique<fixture::TFixtureRelatorios>(tempDir() + s("/form_adicao"), QStringLiteral(TAVIR_CONTEXTO_RGV_CIFRADO),
                                                                fixture::TFixtureRelatorios::semBanco);
        TOpcoesGeracaoRegistros o;
        o.QtdLinhas = 96; // two documents besides the fixed lines and the DeSTDA's totals
        o.Ano = 2024;
        o.Mes = 3;
        linhas = geraListaRegistros(o);
        arquivo = tempDir() + s("/form_adicao/periodo.txt");
        geraArquivoRegistros(arquivo, o);
        // The suite's first period: the file's import into the new database, made once per build.
        movimento = fixture::importaGuardado(*fixture, arquivo);
        fixture->abre(movimento);
    }
    void encerra() { fixture.reset(); }
    std::unique_ptr<fixture::TFixtureRelatorios> fixture;
    QString arquivo;
    QStringList linhas;
    int movimento = 0;
};

class FormAdicao : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ambiente = AmbienteCompartilhado<AmbienteFormAdicao>::obtem(); }
    void SetUp() override
    {
        ASSERT_NE(ambiente, nullptr);
        anterior = setRespondedorMensagens([this](const TPedidoMensagem &p) {
            caixas << p.texto;
            return TRespostaMensagem::Ok;
        });
        catalogo.SetDM(&dm());
        // The catalogue's entry as the shell opens it: over the taxpayer's data set.
        TConfigForm &e = catalogo.AdicionarForm(std::make_unique<TConfigForm>(&catalogo, double(modo_adicao::Giam)));
        e.NomeCDS = s("CdsContribuinte");
        e.ExigeMovimentoAberto = false;
        e.CriticaMovimentoBloqueado = false;
    }
    void TearDown() override
    {
        setRespondedorMensagens(anterior);
        QFile::remove(secretSettingsFile());
        TFrmValidarArquivo::IgnorarPerfilBaseLocal() = {};
        TFrmValidarArquivo::PerfilAmbiente() = {};
    }

    //! A form of the mode over the catalogue's entry, shown.
    std::unique_ptr<TFrmImportaBlocoC> abreForm(int menu)
    {
        if (!catalogo.ResgataForm(menu)) {
            TConfigForm &e = catalogo.AdicionarForm(std::make_unique<TConfigForm>(&catalogo, double(menu)));
            e.NomeCDS = s("CdsContribuinte");
            e.ExigeMovimentoAberto = menu == modo_adicao::CapsulaGiam;
            e.CriticaMovimentoBloqueado = menu == modo_adicao::CapsulaGiam;
        }
        auto f = std::make_unique<TFrmImportaBlocoC>(dm(), menu);
        f->PastaTemporaria = tempDir() + s("/form_adicao/temp");
        f->edtDiretorioXML->setText(ambiente->fixture->pastaRegras());
        f->setConfiguracoes(catalogo.ResgataForm(menu));
        f->resize(1000, 640);
        f->show();
        QApplication::processEvents();
        return f;
    }

    static QStringList coluna(const QString &sql)
    {
        FbAttachment a;
        FbConnectParams p;
        p.database = ambiente->fixture->banco();
        p.userName = s("SYSDBA");
        a.attach(p);
        FbTransaction tr(a, FbTransaction::Scope::Autonomous);
        FbStatement q(tr, sql);
        FbResultSet rs = q.openCursor(tr);
        QStringList out;
        while (rs.next())
            out << (rs.isNull(0) ? s("nulo") : rs.asText(0).trimmed());
        return out;
    }

    static void executa(const QStringList &sqls)
    {
        FbAttachment a;
        FbConnectParams p;
        p.database = ambiente->fixture->banco();
        p.userName = s("SYSDBA");
        a.attach(p);
        for (const QString &q : sqls)
            a.executeImmediate(q);
    }

    //! The media pass code of the tests in the secrets file.
    void segredosMidia()
    {
        QFile f(secretSettingsFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write((s("SenhaMidia=") + senhas.codigo + s("\n")).toUtf8());
        f.close();
        QFile::setPermissions(secretSettingsFile(), QFile::ReadOwner | QFile::WriteOwner);
    }

    //! A media file of the older format holding the text, with the index lines after the header.
    QString midia(const QString &nome, const QStringList &linhas, const QStringList &indice)
    {
        const QString pasta = tempDir() + s("/form_adicao/midias/") + nome;
        QDir(pasta).removeRecursively();
        const QString texto = pasta + s("/texto.txt");
        QDir().mkpath(pasta);
        gravaArquivo(texto, linhas);
        QFile t(texto);
        EXPECT_TRUE(t.open(QIODevice::ReadOnly));
        midia::teste::RemessaTeste r(pasta);
        r.texto = text::fromWin1252(t.readAll());
        r.linhasIndice = indice;
        return r.gera(senhas, nome);
    }

    //! The lines of the generated period with the documents of blocks C and E renumbered.
    static QStringList renumerados(QStringList l)
    {
        for (QString &linha : l)
            linha.replace(s("|000000001|"), s("|000000101|")).replace(s("|000000002|"), s("|000000102|"));
        return l;
    }

    midia::teste::SenhasTeste senhas;

    static TDM &dm() { return ambiente->fixture->dm(); }

    //! A fresh period of the generated file, open (the suite's first period loses its entries).
    static int novoPeriodo()
    {
        const int m = ambiente->fixture->importa(ambiente->arquivo);
        ambiente->fixture->abre(m);
        return m;
    }

    static QStringList bloco(QChar letra, bool ate0990 = false)
    {
        QStringList out;
        for (const QString &l : ambiente->linhas)
            if (l.size() > 1 && l.at(1) == letra) {
                out << l;
                if (ate0990 && l.startsWith(s("|0990|")))
                    break;
            }
        return out;
    }

    static inline AmbienteFormAdicao *ambiente = nullptr;
    TRespondedorMensagens anterior;
    TColecaoForms catalogo;
    QStringList caixas;
};

// A file of the wrong kind is refused with its message and the name cleared; a GI-ICMS file
// whose three postings find no entry of the period shows three critiques on the critique tab,
// and the print hands the same rows to the report. Under a virtual X server (TAVIR_CAPTURAS)
// the critique tab is saved as importa_bloco_c_criticas.png.
TEST_F(FormAdicao, CapturaDasCriticasDeGiamDivergente)
{
    const QString pasta = tempDir() + s("/form_adicao/arquivos");
    QDir().mkpath(pasta);
    TFrmImportaBlocoC f(dm(), modo_adicao::Giam);
    f.PastaTemporaria = tempDir() + s("/form_adicao/temp");
    f.edtDiretorioXML->setText(ambiente->fixture->pastaRegras());
    f.setConfiguracoes(catalogo.ResgataForm(modo_adicao::Giam));
    f.resize(1000, 640);
    f.show();
    QApplication::processEvents();
    ASSERT_TRUE(f.isVisible()) << caixas.join(' ').toStdString();
    ASSERT_TRUE(caixas.isEmpty()) << caixas.join(' ').toStdString();

    f.edtArquivo->setText(pasta + s("/capsula.ZET"));
    QFile(pasta + s("/capsula.ZET")).open(QIODevice::WriteOnly);
    f.edtArquivoChange();
    EXPECT_EQ(caixas, QStringList{s("Mídia inválida para este processamento")});
    EXPECT_TRUE(f.edtArquivo->text().isEmpty());
    EXPECT_FALSE(f.NavItemValidar->isEnabled());

    FbAttachment a;
    FbConnectParams p;
    p.database = ambiente->fixture->banco();
    p.userName = s("SYSDBA");
    a.attach(p);
    // The period's first two entries as postings, with a third posting numbered apart.
    QStringList lancamentos;
    {
        FbTransaction tr(a, FbTransaction::Scope::Autonomous);
        FbStatement q(tr, s("select first 2 T370_IND_OPER || '|' || T370_IND_EMIT || '|' || T370_COD_PART || '|' || T370_COD_MOD || '|' || "
                    "T370_SER || '|' || T370_NUM_DOC || '|' || lpad(extract(day from T370_DT_DOC), 2, '0') || "
                    "lpad(extract(month from T370_DT_DOC), 2, '0') || extract(year from T370_DT_DOC) || '|' || "
                    "replace(T370_VL_CONT, '.', ',') || '|' || replace(T370_VL_BC_ICMS, '.', ',') || '|' || "
                    "replace(T370_VL_ICMS, '.', ',') from T370_LANCNF where T000_MOVIMENTO = %1 order by T370_NUM_DOC")
                              .arg(ambiente->movimento));
        FbResultSet rs = q.openCursor(tr);
        while (rs.next())
            lancamentos << s("|8530|") + rs.asText(0).trimmed() + s("|0,00|0,00|");
    }
    a.executeImmediate(s("delete from T370_LANCNF where T000_MOVIMENTO = %1").arg(ambiente->movimento));
    a.detach();
    ASSERT_EQ(lancamentos.size(), 2);
    QStringList terceiro = lancamentos[1].split(QLatin1Char('|'));
    terceiro[7] = s("999");
    lancamentos << terceiro.join(QLatin1Char('|'));
    QStringList l = bloco(QLatin1Char('0'), true) + bloco(QLatin1Char('C')) + bloco(QLatin1Char('E')) + bloco(QLatin1Char('G'))
                    + bloco(QLatin1Char('H'));
    l << s("|8001|0|DV|") << s("|8500|1|01032024|31032024|");
    for (const QString &lanc : lancamentos)
        l << lanc << s("|8540|0,00|6108|8574,24|12,00|1028,91|0|0|0,00|0,00|");
    l << s("|8990|0|");
    const QString giam = pasta + s("/giam.txt");
    gravaArquivo(giam, l);
    caixas.clear();
    f.edtArquivo->setText(giam);
    f.edtArquivoChange();
    ASSERT_TRUE(caixas.isEmpty()) << caixas.join(' ').toStdString();
    EXPECT_EQ(f.edtObrigatoriedade->text(), s("E"));
    ASSERT_TRUE(f.NavItemValidar->isEnabled());

    f.NavItemValidar->trigger();
    EXPECT_EQ(caixas.value(0), s("A T E N Ç Ã O\r\rCaso existam dados de GI-ICMS, este procedimento irá substituí-los \r"));
    ASSERT_EQ(f.Criticas().size(), 3u) << caixas.join(' ').toStdString();
    EXPECT_FALSE(f.Concluido());
    EXPECT_EQ(f.PgcPage->currentWidget(), f.Edicao.TshErrosValidacao);
    EXPECT_EQ(f.GrpCriticas->title(), s("Relatório de críticas. (3)"));
    EXPECT_EQ(f.tvCriticas->model()->rowCount(), 3);
    EXPECT_EQ(f.tvCriticas->model()->index(0, 1).data().toString(), s("Não existe registro (E020) correspondente na escrita."));
    EXPECT_TRUE(f.NavItemImprimir->isVisible());

    QApplication::processEvents();
    const QImage tela = f.grab().toImage();
    EXPECT_FALSE(tela.isNull());
    if (qEnvironmentVariableIsSet("TAVIR_TELA"))
        tela.save(qEnvironmentVariable("TAVIR_TELA"));
    if (const QByteArray capturas = qgetenv("TAVIR_CAPTURAS"); !capturas.isEmpty()) {
        f.tvCriticas->resizeColumnsToContents();
        QApplication::processEvents();
        EXPECT_TRUE(f.grab().save(QString::fromLocal8Bit(capturas) + s("/importa_bloco_c_criticas.png")));
    }

    std::vector<TLinhaRelatorioCriticasExportacao> impressas;
    auto &executa = TrptCriticasExportacao::Executa();
    const auto antes = executa;
    executa = [&](TrptCriticasExportacao &r) { impressas = r.Linhas(); };
    f.NavItemImprimir->trigger();
    executa = antes;
    ASSERT_EQ(impressas.size(), 3u);
    EXPECT_EQ(impressas[0].Registros, s("8530"));
}

// The taxpayer's profile of a chosen file: a text file takes the taxpayer's stored profile for
// the period, the environment's settings over it; a media file the profile its own records
// declare, whatever is stored. The add validates under the profile found.
TEST_F(FormAdicao, PerfilDoContribuinteDoArquivoTextoEDaMidia)
{
    const int m = novoPeriodo();
    const QString contribuinte = s("(select CONTRIBUINTE from MOVIMENTO where MOVIMENTO = %1)").arg(m);
    const QStringList perfis = coluna(s("select CODIGO_PERFIL || '=' || PERFIL from PERFIL where CONTRIBUINTE = %1").arg(contribuinte));
    ASSERT_FALSE(perfis.isEmpty());
    executa({s("update PERFIL set PERFIL = 'g' where CONTRIBUINTE = %1").arg(contribuinte)});
    const QString pasta = tempDir() + s("/form_adicao/perfil");
    QDir().mkpath(pasta);
    const QString giam = pasta + s("/giam.txt");
    gravaArquivo(giam, bloco(QLatin1Char('0'), true) + bloco(QLatin1Char('C')) + bloco(QLatin1Char('E')) + bloco(QLatin1Char('G'))
                           + bloco(QLatin1Char('H')) + QStringList{s("|8001|1|DV|"), s("|8990|2|")});
    const auto escolhe = [&](TFrmImportaBlocoC &f, const QString &arquivo) {
        caixas.clear();
        f.edtArquivo->setText(arquivo);
        f.edtArquivoChange();
    };
    {
        auto f = abreForm(modo_adicao::Giam);
        escolhe(*f, giam);
        EXPECT_TRUE(caixas.isEmpty()) << caixas.join(' ').toStdString();
        EXPECT_EQ(f->PerfilContribuinte(), s("g"));
        EXPECT_FALSE(f->Obrigatoriedades().empty());
        EXPECT_EQ(f->lblProcessando->text(), s("Aguardando Processamento..."));
        EXPECT_TRUE(f->NavItemValidar->isEnabled());
        // The add validates under it: the result of "g" with the GI-ICMS obligation.
        f->NavItemValidar->trigger();
        EXPECT_TRUE(f->Concluido()) << caixas.join(' ').toStdString();
        EXPECT_EQ(f->UltimoResultado().PerfilValidacao,
                  TOperacoesMovimento::calculaPerfilResultante(s("g"), s("E")).front());

        // "Ignorar perfil da base local": the environment's profile, else "h".
        auto g = abreForm(modo_adicao::Giam);
        TFrmValidarArquivo::IgnorarPerfilBaseLocal() = [] { return true; };
        TFrmValidarArquivo::PerfilAmbiente() = [] { return s("i"); };
        escolhe(*g, giam);
        EXPECT_EQ(g->PerfilContribuinte(), s("i"));
        TFrmValidarArquivo::PerfilAmbiente() = [] { return QString(); };
        escolhe(*g, QString());
        escolhe(*g, giam);
        EXPECT_EQ(g->PerfilContribuinte(), s("h"));
        TFrmValidarArquivo::IgnorarPerfilBaseLocal() = {};
        TFrmValidarArquivo::PerfilAmbiente() = {};
    }

    // A Prumo media whose 0030 declares intermediate ICMS and ISS ("gi"), over a stored "f".
    executa({s("update PERFIL set PERFIL = 'f' where CONTRIBUINTE = %1").arg(contribuinte)});
    segredosMidia();
    QStringList l = bloco(QLatin1Char('0'), true) + bloco(QLatin1Char('C')) + bloco(QLatin1Char('E'));
    for (QString &linha : l)
        if (linha.startsWith(s("|0030|")))
            linha = s("|0030|1|7|2|1|0|0|0|0|0|||||||||");
    const QString prumo = midia(s("perfil.PRUMO"), l, {s("|9995|linha de controle|"), s("|AS_DOC|A|0123ABCD|x|x|x|x|x|HASH|")});
    {
        auto f = abreForm(modo_adicao::Prumo);
        escolhe(*f, prumo);
        EXPECT_EQ(f->PerfilContribuinte(), s("gi")) << caixas.join(' ').toStdString();
        EXPECT_TRUE(f->FlagsPerfil().IcmsMenos);
        EXPECT_TRUE(f->FlagsPerfil().Iss);
        EXPECT_FALSE(f->FlagsPerfil().IcmsMais);
    }
    // An inscription with no stored profile, with the portal warning on: Cancel leaves the action
    // disabled, OK goes on to the environment's profile.
    {
        TIniFile(dm().arquivoIni()).WriteString(s("Parametros"), s("MensagemPerfil"), s("S"));
        QStringList outra = bloco(QLatin1Char('0'), true) + bloco(QLatin1Char('G')) + QStringList{s("|8001|1|DV|"), s("|8990|2|")};
        outra[0].replace(s("|040220800|"), s("|040220819|"));
        const QString semPerfil = pasta + s("/sem_perfil.txt");
        gravaArquivo(semPerfil, outra);
        QStringList avisos;
        bool prossegue = false;
        const auto antes = setRespondedorDialogoCheck([&](const TPedidoDialogoCheck &p, bool &marcado) {
            avisos << p.mensagem;
            marcado = false;
            return prossegue ? int(mrOk) : int(mrCancel);
        });
        auto f = abreForm(modo_adicao::Giam);
        escolhe(*f, semPerfil);
        ASSERT_EQ(avisos.size(), 1) << caixas.join(' ').toStdString();
        EXPECT_TRUE(avisos[0].startsWith(s("O ZET irá buscar o perfil cadastral do contribuinte")));
        EXPECT_FALSE(f->NavItemValidar->isEnabled());
        prossegue = true;
        escolhe(*f, QString());
        escolhe(*f, semPerfil);
        EXPECT_EQ(avisos.size(), 2);
        EXPECT_EQ(f->PerfilContribuinte(), s("h"));
        EXPECT_TRUE(f->NavItemValidar->isEnabled());
        setRespondedorDialogoCheck(antes);
        TIniFile(dm().arquivoIni()).WriteString(s("Parametros"), s("MensagemPerfil"), s("N"));
    }

    // The stored profiles as they were, with their checksums.
    for (const QString &p : perfis)
        executa({s("update PERFIL set PERFIL = '%1' where CODIGO_PERFIL = %2").arg(p.section(QLatin1Char('='), 1), p.section(QLatin1Char('='), 0, 0))});
    dm().update_CheckReg();
}

// Mode 268: a Prumo media file of own-issue notes adds blocks 0 and C to the period, nothing of
// its entries; afterwards each product takes the NCM and unit of the period's note items of its
// code, as it is (a code with an apostrophe is not the code without it).
TEST_F(FormAdicao, PrumoAdicionaAsNotasEAtualizaOsProdutos)
{
    const int m = novoPeriodo();
    segredosMidia();
    // A database made before the loaded documents' tables were in every database: the add makes them.
    executa({s("drop table TA02_PARTICIPANTE_PRUMO"), s("drop table TA03_NATUREZAOPERACAO_PRUMO")});
    // The period's own items under another code, and its product without NCM and unit; a second
    // product whose code differs by an apostrophe.
    executa({s("update T309_DOCNFITEM set T309_COD_ITEM = 'OUTRO' where T000_MOVIMENTO = %1").arg(m),
             s("update T112_PRODUTO set T112_NBMSH = null, T112_UNID = 'XX' where T000_MOVIMENTO = %1").arg(m),
             s("insert into T112_PRODUTO (T000_MOVIMENTO, T001_SEQUENCIAL, T112_COD_ITEM, T112_UNID) select MOVIMENTO, 9001, "
               "'ITEM''000001', 'KG' from MOVIMENTO where MOVIMENTO = %1").arg(m)});
    const QStringList notasAntes = coluna(s("select count(*) from T301_DOCNF where T000_MOVIMENTO = %1").arg(m));
    const QStringList entradasAntes = coluna(s("select count(*) from T370_LANCNF where T000_MOVIMENTO = %1").arg(m));
    QStringList l = bloco(QLatin1Char('0'), true);
    for (QString &linha : l)
        if (linha.startsWith(s("|0000|")))
            linha.replace(s("|0|30|"), s("|0|20|"));
    // The notes' items under an NCM of their own: the product takes it from them, not from its 0200.
    QStringList notas = renumerados(bloco(QLatin1Char('C')));
    for (QString &linha : notas)
        if (linha.startsWith(s("|C300|")))
            linha.replace(s("|94013000|"), s("|94013090|"));
    l << notas << s("|D001|1|") << s("|D990|2|") << renumerados(bloco(QLatin1Char('E')))
      << s("|G001|1|") << s("|G990|2|") << s("|H001|1|") << s("|H990|2|") << s("|8001|1|DV|") << s("|8990|2|");
    const QString prumo = midia(s("notas.PRUMO"), l, {s("|9995|linha de controle|"), s("|AS_DOC|A|0123ABCD|x|x|x|x|x|HASH|")});

    auto f = abreForm(modo_adicao::Prumo);
    caixas.clear();
    f->edtArquivo->setText(prumo);
    f->edtArquivoChange();
    ASSERT_TRUE(caixas.isEmpty()) << caixas.join(' ').toStdString();
    EXPECT_EQ(f->edtObrigatoriedade->text(), s("D"));
    ASSERT_TRUE(f->NavItemValidar->isEnabled());
    f->NavItemValidar->trigger();
    ASSERT_TRUE(f->Concluido()) << caixas.join(' ').toStdString();
    EXPECT_EQ(caixas.value(caixas.size() - 1), s("Processo de adição concluído"));
    EXPECT_EQ(coluna(s("select count(*) from T301_DOCNF where T000_MOVIMENTO = %1").arg(m)),
              QStringList{QString::number(notasAntes.value(0).toInt() + 2)});
    EXPECT_EQ(coluna(s("select count(*) from T301_DOCNF where T000_MOVIMENTO = %1 and T301_NUM_DOC in (101, 102)").arg(m)),
              QStringList{s("2")});
    EXPECT_EQ(coluna(s("select count(*) from T370_LANCNF where T000_MOVIMENTO = %1").arg(m)), entradasAntes);
    EXPECT_EQ(coluna(s("select T112_COD_ITEM || ':' || coalesce(T112_NBMSH, 'nulo') || ':' || T112_UNID from T112_PRODUTO where "
                       "T000_MOVIMENTO = %1 order by T112_COD_ITEM")
                         .arg(m)),
              (QStringList{s("ITEM'000001:nulo:KG"), s("ITEM000001:94013090:UN")}));
    EXPECT_EQ(coluna(s("select count(*) from RDB$RELATIONS where RDB$RELATION_NAME in ('TA02_PARTICIPANTE_PRUMO', "
                       "'TA03_NATUREZAOPERACAO_PRUMO')")),
              QStringList{s("2")});
}

// Mode 287 in a blocked period: the capsule of the period's own generation (its name in other
// letter case) is added with its delivery rows, signed by the accountant alone and never
// transmitted; the period, closed, then opens again from the period list.
TEST_F(FormAdicao, CapsulaGiamNoPeriodoBloqueadoEOPeriodoAbrePelaLista)
{
    const int m = novoPeriodo();
    segredosMidia();
    executa({s("insert into GERACAO (CODIGO_GERACAO, MOVIMENTO, CODIGO_GERACAO_PAI, HASH_GERACAO, OBRIGATORIEDADE, UF) values (7001, %1, "
               "0, 'ABCD1234', 'E', 'AM')").arg(m),
             s("update MOVIMENTO set MOVIMENTO_BLOQUEADO = 'S' where MOVIMENTO = %1").arg(m)});
    dm().update_CheckReg();
    ambiente->fixture->abre(m);
    ASSERT_TRUE(dm().ContextoAplicacao()->DadosMovimento().MovimentoBloqueado);

    using R = TReciboCapsulaTAVIR;
    R recibo;
    recibo.setValor(R::Geracao_DATA, s("05/04/2024"));
    recibo.setValor(R::Geracao_HORA, s("10:11:12"));
    recibo.setValor(R::Geracao_PROTOCOLO, s("123456"));
    recibo.setValor(R::Geracao_RECIBO, s("7890"));
    recibo.setValor(R::AssinaturaContabilista_CONTABILISTA, s("Maria Contadora"));
    recibo.setValor(R::AssinaturaContabilista_CPF, s("123.456.789-09"));
    recibo.setValor(R::AssinaturaContabilista_CRC, s("AM-12.345/O"));
    recibo.setValor(R::AssinaturaContabilista_ASSINADO_EM, s("06/04/2024 08:09:10"));
    QStringList vinte(22);
    vinte[1] = s("9020");
    vinte[21] = s("ABCD1234");
    // The index: the text's opening record, the generation's 9020, the receipt and the signature.
    const QStringList indice{s("|0000|LFPD|01032024|31032024|FARMÁCIA POPULAR DO GAMA LTDA|52127646000138|AM|040220800|"),
                             vinte.join(QLatin1Char('|')), recibo.serialize(s("2.0.1"), s("2024.03")),
                             s("|AS_DOC|A|0123ABCD|x|x|x|x|x|HASHASS|")};
    const QString capsula = midia(s("giam.ZET"), bloco(QLatin1Char('0'), true) + bloco(QLatin1Char('C')) + bloco(QLatin1Char('E'))
                                                  + bloco(QLatin1Char('G')) + bloco(QLatin1Char('H'))
                                                  + QStringList{s("|8001|1|DV|"), s("|8990|2|")},
                                  indice);
    {
        auto f = abreForm(modo_adicao::CapsulaGiam);
        caixas.clear();
        f->edtArquivo->setText(capsula);
        f->edtArquivoChange();
        ASSERT_TRUE(caixas.isEmpty()) << caixas.join(' ').toStdString();
        EXPECT_EQ(f->edtObrigatoriedade->text(), s("E"));
        ASSERT_TRUE(f->NavItemValidar->isEnabled());
        f->NavItemValidar->trigger();
        ASSERT_TRUE(f->Concluido()) << caixas.join(' ').toStdString();
    }
    // The delivery is a generation under the period's main one, with the capsule's receipt.
    EXPECT_EQ(coluna(s("select RECIBO_MIDIA || ':' || CODIGO_GERACAO_PAI || ':' || UF from GERACAO where MOVIMENTO = %1 and "
                       "CODIGO_GERACAO <> 7001")
                         .arg(m)),
              QStringList{s("7890:7001:AM")});
    EXPECT_EQ(coluna(s("select a.NOME_ASSINANTE || ':' || a.CPF || ':' || a.TIPO_ASSINATURA from ASSINATURA a join GERACAO g on "
                       "g.CODIGO_GERACAO = a.CODIGO_GERACAO where g.MOVIMENTO = %1")
                         .arg(m)),
              QStringList{s("Maria Contadora:123456789-09:1")});
    EXPECT_EQ(coluna(s("select count(*) from TRANSMISSAO t join GERACAO g on g.CODIGO_GERACAO = t.CODIGO_GERACAO where g.MOVIMENTO = %1")
                         .arg(m)),
              QStringList{s("0")});

    // Closed, and opened again from the period list: its checksums hold.
    ASSERT_TRUE(TOperacoesMovimento(dm()).FecharMovimento());
    TDMConsultasPesquisa consultas(dm());
    TConfigForm &e = catalogo.AdicionarForm(std::make_unique<TConfigForm>(&catalogo, 15.0));
    e.NomeCDS = s("CdsMovimento");
    e.CriticaMovimentoBloqueado = false;
    auto lista = std::make_unique<TfrmMovimento>(nullptr, &consultas);
    lista->setConfiguracoes(&e);
    lista->show();
    QApplication::processEvents();
    ASSERT_TRUE(lista->localizaPeriodo(m));
    caixas.clear();
    lista->NavItemAbrirMovimentoClick();
    EXPECT_EQ(dm().MovimentoAberto(), m) << caixas.join(' ').toStdString();
    EXPECT_EQ(coluna(s("select MOVIMENTO_BLOQUEADO from MOVIMENTO where MOVIMENTO = %1").arg(m)), QStringList{s("S")});
    for (const QString &c : caixas)
        EXPECT_FALSE(c.contains(s("corrompidos"))) << c.toStdString();
    // The open does check the delivery rows: one altered behind the program's back is refused.
    ASSERT_TRUE(TOperacoesMovimento(dm()).FecharMovimento());
    executa({s("update ASSINATURA set NOME_ASSINANTE = 'Outra Pessoa' where CODIGO_GERACAO in (select CODIGO_GERACAO from GERACAO where "
               "CODIGO_GERACAO_PAI = 7001)")});
    caixas.clear();
    lista->NavItemAbrirMovimentoClick();
    EXPECT_LE(dm().MovimentoAberto(), 0);
    EXPECT_TRUE(caixas.join(' ').contains(s("corrompidos"))) << caixas.join(' ').toStdString();
    lista.reset();
}

} // namespace
} // namespace tavir::test
