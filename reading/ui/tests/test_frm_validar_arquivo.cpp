// The validate-and-import form over one started data module of the test layout, on the offscreen
// platform: the file's checks, the open period's question, a validation that writes nothing, the
// replacement of a period, the critiques, the taxpayer's profile, and a large import through the
// form with the event loop turning and no second run.

#include "database/datamodules/dm_combos.h"
#include "database/datamodules/tests/ambiente_compartilhado.h"
#include "database/tests/linhas_banco.h"
#include "forms/framework/colecao_forms.h"
#include "periods/tests/periodo_teste.h"
#include "platform/ui/dialogo_check.h"
#include "platform/ui/dialogos.h"
#include "media/arquivo_gerado.h"
#include "reading/ui/frm_validar_arquivo.h"
#include "platform/processes/sinal_encerramento.h"
#include "platform/ui/aviso_fechar.h"
#include "rules/criticas_zet.h"
#include "tools/gera_registros/gera_registros.h"
#include "tools/testsupport/texto_teste.h"
#include "util/ini_file.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QTime>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QSet>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <vector>

#include <ctime>
#include <iostream>

namespace tavir::test {
namespace {

// The folders, the database and the main data module shared by every test of the binary, with
// the tables a whole generated file fills.
class Ambiente : public Periodo
{
public:
    void TestBody() override {}
    void prepara()
    {
        SetUp();
        if (HasFatalFailure())
            return;
        completaEsquema(tabelasDoArquivoCompletoTeste());
        motor.reset();
        ASSERT_TRUE(inicia());
        TClientDataSet *ident = dm->FindClientDataSet(s("cdsIdentificacao"));
        ASSERT_NE(ident, nullptr);
        ident->setCommandText(s("select * from T101_IDENTIFICACAO where T000_MOVIMENTO = :T000_MOVIMENTO"));
        dm->GeradorChaves().AtualizaID(s("CONTRIBUINTE"), s("CONTRIBUINTE"), 1);
        combos = std::make_unique<TDMCombos>(dm.get());
        combos->DataModuleCreate();
    }
    void encerra()
    {
        combos.reset();
        TearDown();
    }
    //! The reference lists of the form's combos.
    std::unique_ptr<TDMCombos> combos;
    TDM &modulo() { return *dm; }
    const TPastasPrograma &folders() const { return pastas; }
    using Inicio::anexa;
    using Inicio::coluna;
    using Inicio::executa;
};

Ambiente *ambiente = nullptr;

class FormValidarArquivo : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ambiente = test::AmbienteCompartilhado<Ambiente>::obtem(); }

    void SetUp() override
    {
        ASSERT_NE(ambiente, nullptr);
        ASSERT_FALSE(ambiente->HasFailure());
        anteriorCaixas = setRespondedorMensagens([this](const TPedidoMensagem &p) {
            caixas << p.texto;
            titulos << p.titulo;
            icones << p.icone;
            if (p.botoes == TBotoesMensagem::Ok)
                return TRespostaMensagem::Ok;
            return responde(p.texto) ? TRespostaMensagem::Sim : TRespostaMensagem::Nao;
        });
        anteriorCheck = setRespondedorDialogoCheck([this](const TPedidoDialogoCheck &p, bool &marcado) {
            dialogos << p.mensagem;
            marcado = false;
            if (esperaResposta > 0)
                QThread::msleep(static_cast<unsigned long>(esperaResposta));
            return responde(p.mensagem) ? int(mrOk) : int(mrCancel);
        });
        catalogo.SetDM(&dm());
        catalogo.SetDMFiltro(ambiente->combos.get());
        for (double id : {14.0, 16.0}) {
            TConfigForm &e = catalogo.AdicionarForm(std::make_unique<TConfigForm>(&catalogo, id));
            e.NomeCDS = s("CdsContribuinte");
            e.ExigeMovimentoAberto = false;
            e.CriticaMovimentoBloqueado = false;
        }
        TFrmValidarArquivo::IgnorarPerfilBaseLocal() = [this] { return ignorarPerfil; };
        TFrmValidarArquivo::PerfilAmbiente() = [this] { return perfilAmbiente; };
    }
    void TearDown() override
    {
        form.reset();
        TFrmValidarArquivo::IgnorarPerfilBaseLocal() = {};
        TFrmValidarArquivo::PerfilAmbiente() = {};
        setRespondedorMensagens(anteriorCaixas);
        setRespondedorDialogoCheck(anteriorCheck);
        if (dm().MovimentoAberto() > 0)
            TOperacoesMovimento(dm()).FecharMovimento();
    }

    static TDM &dm() { return ambiente->modulo(); }
    static QString um(const QString &sql) { return ambiente->coluna(sql).value(0); }

    //! The answer to a question: the first of the rules whose text starts the question, else yes.
    bool responde(const QString &pTexto) const
    {
        for (const auto &[inicio, resposta] : respostas)
            if (pTexto.startsWith(inicio))
                return resposta;
        return true;
    }

    TFrmValidarArquivo &abre(double pEntrada)
    {
        form = std::make_unique<TFrmValidarArquivo>();
        form->setConfiguracoes(catalogo.ResgataForm(pEntrada));
        form->show();
        QApplication::processEvents();
        return *form;
    }
    //! Types the file name and leaves the edit, as a user does.
    static void escolhe(TFrmValidarArquivo &f, const QString &arquivo)
    {
        f.edtArquivo->setText(arquivo);
        f.edtArquivoChange(f.edtArquivo);
    }

    //! A generated file of every record, of the month and seed.
    static QString arquivoCompleto(const QString &nome, int mes, quint64 semente, qint64 linhas = 400)
    {
        TOpcoesGeracaoRegistros o;
        o.QtdLinhas = linhas;
        o.Semente = semente;
        o.Mes = mes;
        o.TodosRegistros = true;
        const QString caminho = tempDir() + QLatin1Char('/') + nome;
        geraArquivoRegistros(caminho, o);
        return caminho;
    }
    static QStringList linhasDe(const QString &arquivo)
    {
        QFile f(arquivo);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        QStringList out;
        for (const QByteArray &l : f.readAll().split('\n'))
            if (!l.trimmed().isEmpty())
                out.append(QString::fromLatin1(l.trimmed()));
        return out;
    }
    static void escreve(const QString &arquivo, const QStringList &linhas)
    {
        QFile f(arquivo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        for (const QString &l : linhas)
            f.write(l.toLatin1() + "\r\n");
    }
    //! Field n (from 1) of a record line "|id|...|" replaced.
    static QString comCampo(const QString &linha, int n, const QString &valor)
    {
        QStringList c = linha.split(QLatin1Char('|'));
        while (c.size() <= n + 1)
            c.append(QString());
        c[n] = valor;
        return c.join(QLatin1Char('|'));
    }
    static QStringList todasAsLinhas()
    {
        FbAttachment a;
        ambiente->anexa(a);
        return test::todasAsLinhasDoBanco(a);
    }

    TColecaoForms catalogo;
    std::unique_ptr<TFrmValidarArquivo> form;
    QStringList caixas, dialogos, titulos;
    QList<TIconeMensagem> icones;
    //! Milliseconds the user takes to answer a question.
    qint64 esperaResposta = 0;
    std::vector<std::pair<QString, bool>> respostas;
    bool ignorarPerfil = false;
    QString perfilAmbiente;
    TRespondedorMensagens anteriorCaixas;
    TRespondedorDialogoCheck anteriorCheck;
};

TEST_F(FormValidarArquivo, ArquivoQueNaoETxtERecusadoNaEscolhaENaAcao)
{
    const QString txt = arquivoCompleto(s("midia.txt"), 2, 3);
    const QString csv = tempDir() + s("/midia.csv");
    ASSERT_TRUE(QFile::copy(txt, csv));
    TFrmValidarArquivo &f = abre(14);
    escolhe(f, csv);
    EXPECT_EQ(caixas, QStringList{s("Mídia inválida para este processamento")});
    EXPECT_FALSE(f.NavItemValidar->isEnabled());
    EXPECT_TRUE(f.edtArquivo->text().isEmpty());
    EXPECT_TRUE(f.edtInscEstadual->text().isEmpty());

    // A valid file chosen, then the name changed behind the edit's back: the action refuses it.
    escolhe(f, txt);
    ASSERT_TRUE(f.NavItemValidar->isEnabled());
    EXPECT_FALSE(f.edtInscEstadual->text().isEmpty());
    caixas.clear();
    const QStringList antes = todasAsLinhas();
    f.edtArquivo->setText(csv);
    f.NavItemValidar->trigger();
    EXPECT_EQ(caixas, QStringList{s("Mídia inválida para este processamento")});
    EXPECT_EQ(f.ExecucoesIniciadas(), 0);
    EXPECT_EQ(todasAsLinhas(), antes);
}

// The header's layout, content and finality shown in their combos, filled from the reference lists;
// a finality the list does not hold stops the action before anything runs.
TEST_F(FormValidarArquivo, FinalidadeConteudoELeiauteDoCabecalho)
{
    const QString arquivo = arquivoCompleto(s("finalidade.txt"), 3, 13);
    TFrmValidarArquivo &f = abre(16);
    const auto itens = [](const QComboBox *c) {
        QStringList l;
        for (int i = 0; i < c->count(); ++i)
            l << c->itemText(i);
        return l;
    };
    EXPECT_EQ(itens(f.cbArquivo), (QStringList{s("Remessa do arquivo original"), s("Remessa do arquivo substituto")}));
    EXPECT_GT(f.cbOperacao->count(), 0);
    EXPECT_EQ(f.cbConv->count(), 3);
    for (const QComboBox *c : {f.cbConv, f.cbOperacao, f.cbArquivo})
        EXPECT_EQ(c->currentIndex(), -1) << c->objectName().toStdString();
    escolhe(f, arquivo);
    EXPECT_EQ(f.cbArquivo->currentText(), s("Remessa do arquivo original"));
    EXPECT_EQ(f.cbConv->currentText(), s("LFPD VERSÃO 2.000"));
    EXPECT_EQ(f.cbOperacao->currentData().toInt(), 30);
    EXPECT_FALSE(f.cbOperacao->currentText().isEmpty());

    // The same file marked substitute, then with a finality no list row has.
    QStringList linhas = linhasDe(arquivo);
    linhas[0] = comCampo(linhas[0], 14, s("1"));
    const QString substituto = tempDir() + s("/finalidade_1.txt");
    escreve(substituto, linhas);
    escolhe(f, substituto);
    EXPECT_EQ(f.cbArquivo->currentText(), s("Remessa do arquivo substituto"));
    linhas[0] = comCampo(linhas[0], 14, s("5"));
    const QString desconhecida = tempDir() + s("/finalidade_5.txt");
    escreve(desconhecida, linhas);
    escolhe(f, desconhecida);
    ASSERT_TRUE(f.NavItemValidar->isEnabled());
    EXPECT_EQ(f.cbArquivo->currentIndex(), -1);
    caixas.clear();
    titulos.clear();
    f.NavItemValidar->trigger();
    EXPECT_EQ(caixas, QStringList{s("Finalidade do arquivo não informada.")});
    EXPECT_EQ(titulos, QStringList{s("Erro")});
    EXPECT_EQ(f.ExecucoesIniciadas(), 0);
}

// The header's municipality reads by its code and name from the municipality list, whatever
// filter a form left on the shared list; a code the list lacks stands alone.
TEST_F(FormValidarArquivo, MunicipioDoCabecalhoPeloNome)
{
    QStringList linhas = linhasDe(arquivoCompleto(s("municipio.txt"), 3, 13));
    TFrmValidarArquivo &f = abre(14);
    TMemData *municipios = ambiente->combos->Lista(s("mdtMunicipio"));
    ASSERT_NE(municipios, nullptr);
    ambiente->combos->FiltrarCodigoMDataSet(*municipios, s("UF"), s("SP"));
    for (const auto &[codigo, esperado] : {std::pair{"3106200", "3106200 - Belo Horizonte"}, std::pair{"3550308", "3550308 - São Paulo"},
                                           std::pair{"1234567", "1234567"}}) {
        SCOPED_TRACE(codigo);
        linhas[0] = comCampo(linhas[0], 9, s(codigo));
        const QString arquivo = tempDir() + s("/municipio_%1.txt").arg(s(codigo));
        escreve(arquivo, linhas);
        escolhe(f, arquivo);
        EXPECT_EQ(f.edtMuni->text(), s(esperado));
        // Whole in its box.
        EXPECT_LE(f.edtMuni->fontMetrics().horizontalAdvance(f.edtMuni->text()), f.edtMuni->contentsRect().width() - 8);
        if (qstrcmp(codigo, "3106200") == 0)
            f.grab().save(QDir::currentPath() + s("/importar_municipio.png"));
    }
    EXPECT_TRUE(municipios->Filtered());
    ambiente->combos->RetirarFiltroMDataSet(*municipios);
}

TEST_F(FormValidarArquivo, RecusarFecharOMovimentoDeixaOAberto)
{
    const QString arquivo = arquivoCompleto(s("aberto.txt"), 4, 5);
    TOperacoesMovimento motor(dm());
    TNovoMovimento n;
    n.Contribuinte = 1;
    n.PeriodoFiscal = s("012023");
    n.Obrigatoriedade = s("D");
    n.PerfilOriginal = s("f");
    const int m = motor.criarMovimento(n);
    ASSERT_GT(m, 0);
    ASSERT_TRUE(motor.AbrirMovimento(m));
    respostas = {{s("O movimento atual será fechado."), false}};
    TFrmValidarArquivo &f = abre(14);
    escolhe(f, arquivo);
    ASSERT_TRUE(f.NavItemValidar->isEnabled());
    const QStringList antes = todasAsLinhas();
    caixas.clear();
    f.NavItemValidar->trigger();
    EXPECT_EQ(caixas, QStringList{s("O movimento atual será fechado. Deseja continuar?")});
    EXPECT_EQ(dm().MovimentoAberto(), m);
    EXPECT_EQ(f.ExecucoesIniciadas(), 0);
    EXPECT_TRUE(f.NavItemValidar->isEnabled());
    EXPECT_EQ(todasAsLinhas(), antes);
}

TEST_F(FormValidarArquivo, ValidarUmArquivoValidoNaoGravaNada)
{
    const QString arquivo = arquivoCompleto(s("valida.txt"), 6, 9);
    TFrmValidarArquivo &f = abre(16);
    EXPECT_EQ(f.NavItemValidar->text(), s("&Validar"));
    EXPECT_EQ(f.grbArquivo->title(), s("Arquivo a ser validado"));
    const QStringList antes = todasAsLinhas();
    escolhe(f, arquivo);
    // The action named as the user reads it, without the mnemonic's mark.
    EXPECT_EQ(f.lblProcessando->text(), s("Clique em \"Validar\" para iniciar o processo."));
    f.NavItemValidar->trigger();
    const TResultadoImportacaoArquivo &r = f.UltimoResultado();
    ASSERT_TRUE(r.Valido) << r.Erro.toStdString() << r.Criticas.mid(0, 5).join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(r.Importado);
    EXPECT_EQ(r.Movimento, 0);
    // Every table's rows as they were: no taxpayer, period, profile or counter written.
    EXPECT_EQ(todasAsLinhas(), antes);
    // The completion box, then the offer to transmit the file.
    ASSERT_GE(caixas.size(), 2);
    EXPECT_EQ(caixas.value(caixas.size() - 2), s("Processo de validação concluído"));
    EXPECT_EQ(caixas.value(caixas.size() - 1), s("Deseja gerar o Arquivo TAVIR e transmiti-lo agora?"));
    EXPECT_FALSE(f.isVisible()) << "a completed validation closes the form";
    // What the delivery of the file needs was noted: the generated documents have items.
    EXPECT_TRUE(r.ItemEntrada == s("S") || r.ItemSaida == s("S"));
    EXPECT_FALSE(f.edtTempoGasto->text().isEmpty());
}

// A valid file in the validate mode is offered to the transmission: on yes the transmission
// form gets the file under its capsule's name with the file's identification; on no it gets
// nothing. Either way the chosen file stays and the database is untouched.
TEST_F(FormValidarArquivo, ArquivoValidadoEOferecidoATransmissao)
{
    const QString arquivo = arquivoCompleto(s("transmite.txt"), 7, 21);
    const QStringList linhas = linhasDe(arquivo);
    const QStringList r0000 = linhas.value(0).split(QLatin1Char('|'));
    struct Chamada
    {
        int arquivos = -1;
        QString txt, capsula, uf, cnpj, ie, periodo, empresa, obrigatoriedade, finalidade;
    };
    for (const bool transmite : {true, false}) {
        SCOPED_TRACE(transmite ? "sim" : "não");
        std::vector<Chamada> chamadas;
        TFrmValidarArquivo::TransmitirArquivoValidado() =
            [&chamadas](TArquivosGerados *l, const QString &uf, const QString &cnpj, const QString &ie, const QString &periodo,
                        const QString &empresa, const QString &, const QString &, const QString &, const QString &, const QString &,
                        const QString &obrigatoriedade, const QString &finalidade) {
                Chamada c;
                c.arquivos = l ? l->Count() : -1;
                if (l && l->Count() > 0) {
                    c.txt = l->getItem(0)->NomeArqTxt();
                    c.capsula = l->getItem(0)->NomeCapsula();
                }
                c.uf = uf;
                c.cnpj = cnpj;
                c.ie = ie;
                c.periodo = periodo;
                c.empresa = empresa;
                c.obrigatoriedade = obrigatoriedade;
                c.finalidade = finalidade;
                chamadas.push_back(c);
                return true;
            };
        respostas = {{s("Deseja gerar o Arquivo"), transmite}};
        caixas.clear();
        const QStringList antes = todasAsLinhas();
        TFrmValidarArquivo &f = abre(16);
        escolhe(f, arquivo);
        f.NavItemValidar->trigger();
        TFrmValidarArquivo::TransmitirArquivoValidado() = {};
        ASSERT_TRUE(f.UltimoResultado().Valido) << f.UltimoResultado().Erro.toStdString();
        EXPECT_TRUE(caixas.contains(s("Deseja gerar o Arquivo TAVIR e transmiti-lo agora?"))) << caixas.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(QFileInfo::exists(arquivo));
        EXPECT_EQ(todasAsLinhas(), antes);
        if (!transmite) {
            EXPECT_TRUE(chamadas.empty());
            continue;
        }
        ASSERT_EQ(chamadas.size(), 1u);
        const Chamada &c = chamadas[0];
        EXPECT_EQ(c.arquivos, 1);
        EXPECT_EQ(c.txt, arquivo);
        // UF, IE, kind G of the DeSTDA, the file's month, original finality, kind code GI.
        const QString periodo = r0000.value(3).mid(4, 4) + r0000.value(3).mid(2, 2);
        EXPECT_EQ(c.capsula, r0000.value(7) + r0000.value(8) + s("_G") + periodo + s("O_DGI"));
        EXPECT_EQ(c.uf, r0000.value(7));
        EXPECT_EQ(c.ie, r0000.value(8));
        EXPECT_EQ(c.periodo, r0000.value(3).mid(2, 2) + s("/") + r0000.value(3).mid(4, 4));
        EXPECT_EQ(c.empresa, r0000.value(5));
        EXPECT_EQ(c.obrigatoriedade, s("S"));
        EXPECT_EQ(c.finalidade, s("1"));
        EXPECT_FALSE(f.isVisible());
    }
}

TEST_F(FormValidarArquivo, PeriodoExistenteCancelarMantemOKSubstitui)
{
    const QString arquivo = arquivoCompleto(s("substitui.txt"), 5, 7);
    TFrmValidarArquivo &f = abre(14);
    EXPECT_EQ(f.NavItemValidar->text(), s("&Importar"));
    escolhe(f, arquivo);
    f.NavItemValidar->trigger();
    const int primeiro = f.Movimento();
    ASSERT_GT(primeiro, 0) << f.UltimoResultado().Erro.toStdString() << caixas.join(QLatin1Char('\n')).toStdString();
    // Every record of the file belongs to its kind of document (the file of every record holds
    // no DeSTDA totals, so neither the G610 nor the G615 the import never takes): none is listed.
    for (const QString &c : caixas)
        EXPECT_FALSE(c.startsWith(s("Não foram incorporados"))) << c.toStdString();
    EXPECT_EQ(caixas.value(caixas.size() - 1), s("Processo de importação concluído"));
    // A success reads as information, not as a warning.
    EXPECT_EQ(titulos.value(titulos.size() - 1), s("Informação"));
    EXPECT_EQ(icones.value(icones.size() - 1), TIconeMensagem::Informacao);
    const QStringList depoisDoPrimeiro = todasAsLinhas();

    // Cancel at the replacement warning: the old period untouched, the cancelled box.
    TFrmValidarArquivo &g = abre(14);
    escolhe(g, arquivo);
    caixas.clear();
    dialogos.clear();
    respostas = {{s("A T E N Ç Ã O"), false}};
    g.NavItemValidar->trigger();
    EXPECT_TRUE(g.UltimoResultado().Cancelado);
    ASSERT_EQ(dialogos.size(), 1);
    EXPECT_TRUE(dialogos[0].startsWith(s("A T E N Ç Ã O\r\rJá existe na base do TAVIR um movimento deste mesmo período")));
    EXPECT_TRUE(caixas.value(0).startsWith(s("O Contribuinte: \""))) << caixas.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(caixas.value(caixas.size() - 1), s("Processo de importação cancelado pelo usuário"));
    EXPECT_EQ(g.lblProcessando->text(), s("Arquivo cancelado"));
    EXPECT_EQ(todasAsLinhas(), depoisDoPrimeiro);

    // OK: the old period gives way to the new one. The user takes 2.5 s to answer, which the
    // time spent does not count.
    respostas.clear();
    g.NavItemValidar->setEnabled(true);
    escolhe(g, arquivo);
    esperaResposta = 2500;
    QElapsedTimer relogio;
    relogio.start();
    g.NavItemValidar->trigger();
    const qint64 total = relogio.elapsed();
    esperaResposta = 0;
    const QStringList partes = g.edtTempoGasto->text().split(QLatin1Char(':'));
    ASSERT_EQ(partes.size(), 4) << g.edtTempoGasto->text().toStdString();
    const qint64 gasto = ((partes[0].toLongLong() * 60 + partes[1].toLongLong()) * 60 + partes[2].toLongLong()) * 1000 + partes[3].toLongLong();
    EXPECT_LE(gasto, total - 2500 + 50) << g.edtTempoGasto->text().toStdString();
    // "Início" and "Fim" count the work as "Tempo gasto" does: the answer's 2.5 s is not between them.
    const QTime inicio = QTime::fromString(g.edtTempoInicio->text(), s("hh:mm:ss"));
    const QTime fimMostrado = QTime::fromString(g.edtTempoFim->text(), s("hh:mm:ss"));
    ASSERT_TRUE(inicio.isValid() && fimMostrado.isValid()) << g.edtTempoInicio->text().toStdString() << " " << g.edtTempoFim->text().toStdString();
    const qint64 entre = qint64(inicio.secsTo(fimMostrado) + 86400) % 86400 * 1000;
    EXPECT_LE(entre, gasto + 1000) << g.edtTempoInicio->text().toStdString() << " - " << g.edtTempoFim->text().toStdString() << " for "
                                   << g.edtTempoGasto->text().toStdString();
    EXPECT_GE(entre + 1000, gasto);
    const int segundo = g.Movimento();
    ASSERT_GT(segundo, primeiro) << g.UltimoResultado().Erro.toStdString();
    EXPECT_EQ(g.UltimoResultado().MovimentoSubstituido, primeiro);
    EXPECT_EQ(um(QStringLiteral("select count(*) from MOVIMENTO where MOVIMENTO = %1").arg(primeiro)), s("0"));
    EXPECT_EQ(um(QStringLiteral("select count(*) from T301_DOCNF where T000_MOVIMENTO = %1").arg(primeiro)), s("0"));
    EXPECT_NE(um(QStringLiteral("select count(*) from T301_DOCNF where T000_MOVIMENTO = %1").arg(segundo)), s("0"));
}

// A write refused after the whole file was read: the form shows the failure, and the period the
// file was to replace stays whole, as does every other row.
TEST_F(FormValidarArquivo, FalhaNaGravacaoMostraAMensagemEMantemOPeriodoAntigo)
{
    // The trigger is there before the data module first writes the table, and refuses rows
    // while its control table has one.
    ambiente->executa({s("create table TESTE_RECUSA (TABELA varchar(31))"), s("create exception E_RECUSA_TESTE 'gravacao recusada pelo teste'"),
                       s("create trigger TG_RECUSA_T353 for T353_DOCBILHETE before insert as begin if (exists(select 1 from TESTE_RECUSA)) "
                         "then exception E_RECUSA_TESTE; end")});
    const QString arquivo = arquivoCompleto(s("recusa.txt"), 9, 17);
    TFrmValidarArquivo &f = abre(14);
    escolhe(f, arquivo);
    f.NavItemValidar->trigger();
    const int antigo = f.Movimento();
    ASSERT_GT(antigo, 0) << f.UltimoResultado().Erro.toStdString();
    ambiente->executa({s("insert into TESTE_RECUSA values ('T353_DOCBILHETE')")});
    const QStringList antes = todasAsLinhas();
    TFrmValidarArquivo &g = abre(14);
    escolhe(g, arquivo);
    caixas.clear();
    g.NavItemValidar->trigger();
    const QStringList depois = todasAsLinhas();
    ambiente->executa({s("delete from TESTE_RECUSA")});
    EXPECT_TRUE(g.UltimoResultado().Valido);
    EXPECT_FALSE(g.UltimoResultado().Importado);
    ASSERT_FALSE(caixas.isEmpty());
    EXPECT_TRUE(caixas.last().startsWith(s("Erro na gravação das informações:"))) << caixas.last().toStdString();
    EXPECT_TRUE(caixas.last().contains(s("gravacao recusada pelo teste"))) << caixas.last().toStdString();
    EXPECT_EQ(g.lblProcessando->text(), s("Erro na gravação das informações."));
    EXPECT_TRUE(g.isVisible());
    EXPECT_EQ(g.Movimento(), 0);
    EXPECT_TRUE(depois == antes) << "the rows changed";
    EXPECT_EQ(um(QStringLiteral("select STATUS from MOVIMENTO where MOVIMENTO = %1").arg(antigo)), s("F"));
}

TEST_F(FormValidarArquivo, ArquivoComCriticasMostraOTotalNaAbaDeCriticas)
{
    const QString arquivo = arquivoCompleto(s("critica.txt"), 8, 13);
    QStringList linhas = linhasDe(arquivo);
    ASSERT_GT(linhas.size(), 30);
    linhas[19] = s("|0XYZ|1|");
    linhas[25] = s("|0XYZ|2|");
    escreve(arquivo, linhas);
    TFrmValidarArquivo &f = abre(14);
    escolhe(f, arquivo);
    const QStringList antes = todasAsLinhas();
    caixas.clear();
    f.NavItemValidar->trigger();
    const TResultadoImportacaoArquivo &r = f.UltimoResultado();
    ASSERT_FALSE(r.Valido);
    ASSERT_TRUE(r.CriticasValidador);
    const int n = r.CriticasValidador->Count();
    ASSERT_GE(n, 2);
    // The critiques stay readable with their layout after the run.
    QSet<quint64> linhasCriticadas;
    for (int i = 0; i < n; ++i)
        linhasCriticadas.insert(r.CriticasValidador->getItem(i)->NumLinhaArquivo());
    EXPECT_TRUE(linhasCriticadas.contains(20) && linhasCriticadas.contains(26));
    EXPECT_EQ(f.GrpCriticas->title(), QStringLiteral("Relatório de críticas. (%1)").arg(n));
    EXPECT_EQ(f.PgcPage->currentWidget(), f.Edicao.TshErrosValidacao);
    EXPECT_EQ(caixas, QStringList{s("Leitura do arquivo concluída com erros. Importação não efetuada!")});
    // Read, with critiques of its fields: said as such, not as a file in the wrong format.
    EXPECT_EQ(f.lblProcessando->text(), s("Processamento Finalizado: o arquivo tem %1 crítica(s) de validação.").arg(n));
    EXPECT_TRUE(f.isVisible());
    // Back on the file tab the action is there again for another run.
    f.PgcPage->setCurrentWidget(f.TshDados);
    EXPECT_TRUE(f.NavItemValidar->isVisible());
    EXPECT_TRUE(f.NavItemValidar->isEnabled());
    EXPECT_EQ(todasAsLinhas(), antes);
}

TEST_F(FormValidarArquivo, TempoGastoComMilissegundos)
{
    const struct
    {
        qint64 ms;
        const char *texto;
    } casos[] = {{1250, "00:00:01:250"}, {0, "00:00:00:000"}, {3723004, "01:02:03:004"}, {-5, "00:00:00:000"}};
    for (const auto &c : casos)
        EXPECT_EQ(TFrmValidarArquivo::tempoDecorrido(c.ms), s(c.texto)) << c.ms;
}

// --- the taxpayer's profile ----------------------------------------------------------------------------

class PerfilDoArquivo : public FormValidarArquivo
{
protected:
    //! A file of a placeholder inscription of a nine-digit state whose 0030 declares the ICMS
    //! kind given (field 5: 2 integral, 1 intermediate, 0 Simples Nacional).
    QString arquivoFicticio(const QString &nome, const char *formaIcms)
    {
        QStringList linhas = linhasDe(arquivoCompleto(nome, 11, 21));
        for (QString &l : linhas) {
            if (l.startsWith(s("|0000|"))) {
                l = comCampo(comCampo(l, 7, s("GO")), 8, s("999999999"));
            }
        }
        // The profile record right after the header's opening lines.
        QString perfil = s("|0030|0|0|1|") + QLatin1String(formaIcms) + s("|1|1|1|1|1|0|0|0|0|0|0|0|0|");
        int pos = 1;
        while (pos < linhas.size() && linhas[pos].startsWith(s("|000")))
            ++pos;
        linhas.insert(pos, perfil);
        const QString caminho = tempDir() + QLatin1Char('/') + nome;
        escreve(caminho, linhas);
        return caminho;
    }
};

TEST_F(PerfilDoArquivo, InscricaoFicticiaTomaOPerfilQueOArquivoDeclara)
{
    const struct
    {
        const char *forma;
        const char *letras;
    } casos[] = {{"2", "f"}, {"1", "g"}, {"0", "h"}};
    for (const auto &c : casos) {
        SCOPED_TRACE(c.forma);
        const QString arquivo = arquivoFicticio(QStringLiteral("ficticio%1.txt").arg(s(c.forma)), c.forma);
        const QStringList antes = todasAsLinhas();
        TFrmValidarArquivo &f = abre(14);
        escolhe(f, arquivo);
        EXPECT_EQ(f.edtInscEstadual->text(), s("999999999"));
        EXPECT_EQ(f.PerfilContribuinte(), s(c.letras));
        EXPECT_EQ(f.FlagsPerfil().IcmsMais, qstrcmp(c.forma, "2") == 0);
        EXPECT_TRUE(dialogos.isEmpty()) << "no portal warning for a placeholder";
        // Nothing is written to find the profile.
        EXPECT_EQ(todasAsLinhas(), antes);
    }
    // The setting that ignores the local profile, without an environment profile: "h".
    ignorarPerfil = true;
    TFrmValidarArquivo &f = abre(14);
    escolhe(f, arquivoFicticio(s("ficticio_ignorado.txt"), "2"));
    EXPECT_EQ(f.PerfilContribuinte(), s("h"));
    perfilAmbiente = s("g");
    escolhe(f, arquivoFicticio(s("ficticio_ambiente.txt"), "2"));
    EXPECT_EQ(f.PerfilContribuinte(), s("g"));
}

TEST_F(PerfilDoArquivo, DocumentoDoPerfilDoArquivo)
{
    TRegPerfil r;
    r.ICMSMais = s("S");
    r.ISS = s("S");
    r.RI = s("S");
    const QString xml = TFrmValidarArquivo::documentoPerfil(r);
    EXPECT_EQ(xml, s("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><retorno versao=\"1.00\"><cdretorno>0</cdretorno>"
                     "<txretorno>Ok</txretorno><perfis><ICMSMais>S</ICMSMais><ICMSMenos>N</ICMSMenos><SN>N</SN><ISS>S</ISS>"
                     "<BF_ICMS>N</BF_ICMS><RIDF>N</RIDF><LMC>N</LMC><RV>N</RV><RUDF>N</RUDF><RI>S</RI><EXTRATO>N</EXTRATO>"
                     "</perfis></retorno>"));
    TFlagsPerfilArquivo f;
    ASSERT_TRUE(TFrmValidarArquivo::lePerfilDoDocumento(xml, f));
    EXPECT_EQ(f.Letras, s("fi"));
    EXPECT_TRUE(f.IcmsMais && f.Iss && f.IndRI);
    EXPECT_FALSE(f.IcmsMenos || f.SimplesNacional || f.CodBfIcms);
    // A reply that is not "0" is no profile.
    EXPECT_FALSE(TFrmValidarArquivo::lePerfilDoDocumento(s("<retorno><cdretorno>1</cdretorno></retorno>"), f));
}

// A real inscription without a stored profile warns once per identification read that looks for
// it: the action's second read keeps the profile its first read found.
TEST_F(PerfilDoArquivo, SegundaLeituraDaAcaoGuardaOPerfilEncontrado)
{
    {
        TIniFile ini(dm().arquivoIni());
        ini.WriteString(s("Parametros"), s("MensagemPerfil"), s("S"));
    }
    const QString arquivo = arquivoCompleto(s("real.txt"), 12, 31);
    TFrmValidarArquivo &f = abre(16);
    escolhe(f, arquivo);
    ASSERT_EQ(dialogos.size(), 1);
    EXPECT_TRUE(dialogos[0].startsWith(s("O ZET irá buscar o perfil cadastral do contribuinte")));
    EXPECT_EQ(f.PerfilContribuinte(), s("h"));
    dialogos.clear();
    f.NavItemValidar->setEnabled(true);
    f.NavItemValidar->trigger();
    EXPECT_EQ(dialogos.size(), 1) << "the file change of the action looks again; the path check does not";
    EXPECT_EQ(f.ExecucoesIniciadas(), 1);
    // Cancel at the warning leaves the action disabled.
    dialogos.clear();
    respostas = {{s("O ZET irá buscar"), false}};
    TFrmValidarArquivo &g = abre(16);
    escolhe(g, arquivo);
    EXPECT_EQ(dialogos.size(), 1);
    EXPECT_FALSE(g.NavItemValidar->isEnabled());
    TIniFile(dm().arquivoIni()).WriteString(s("Parametros"), s("MensagemPerfil"), s("N"));
}

// --- a large file through the form ----------------------------------------------------------------------

double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

// The system asks the program to end while the window imports: the request waits for the import,
// which stops at its next record and is undone as a failure would be, without a box to hold the
// close up; then the window's close is called once.
TEST_F(FormValidarArquivo, PedidoDeEncerramentoDuranteAImportacaoDesfazEDepoisFecha)
{
    const QString arquivo = arquivoCompleto(s("encerramento.txt"), 10, 43, 60000);
    const QStringList antes = todasAsLinhas();
    TFrmValidarArquivo &f = abre(14);
    escolhe(f, arquivo);
    std::vector<bool> comTrabalho;
    int fechos = 0;
    TTrabalhoEmCurso::aoTerminar([&] { ++fechos; });
    for (const char *quando : {"Lendo arquivo...", "Importando..."}) {
        SCOPED_TRACE(quando);
        // Each its own request: the handlers and the request go as they came when it goes.
        const TSinalEncerramento sinal([&] { comTrabalho.push_back(TTrabalhoEmCurso::algum()); });
        bool enviado = false;
        QTimer t;
        t.setInterval(5);
        QObject::connect(&t, &QTimer::timeout, [&] {
            if (!enviado && f.EmExecucao() && f.lblProcessando->text().startsWith(QString::fromUtf8(quando))) {
                enviado = true;
                std::raise(SIGTERM);
            }
        });
        comTrabalho.clear();
        fechos = 0;
        caixas.clear();
        t.start();
        f.NavItemValidar->trigger();
        t.stop();
        ASSERT_TRUE(enviado);
        EXPECT_TRUE(f.UltimoResultado().Interrompido);
        EXPECT_EQ(f.UltimoResultado().Erro, s("A importação foi interrompida: o sistema pediu o encerramento do TAVIR."));
        EXPECT_EQ(f.lblProcessando->text(), f.UltimoResultado().Erro);
        EXPECT_TRUE(caixas.isEmpty()) << caixas.join(s(" | ")).toStdString();
        EXPECT_EQ(f.Movimento(), 0);
        EXPECT_TRUE(todasAsLinhas() == antes) << "the rows changed";
        EXPECT_EQ(comTrabalho, std::vector<bool>{true});
        QElapsedTimer espera;
        espera.start();
        while (fechos == 0 && espera.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_EQ(fechos, 1);
    }
    TTrabalhoEmCurso::aoTerminar({});
}

TEST_F(FormValidarArquivo, ArquivoGrandeImportadoComOLacoDeEventosGirando)
{
    const QString arquivo = arquivoCompleto(s("grande.txt"), 10, 41, 200000);
    const qint64 tamanho = QFileInfo(arquivo).size();
    ASSERT_GE(linhasDe(arquivo).size(), 199000);
    TFrmValidarArquivo &f = abre(14);
    escolhe(f, arquivo);
    ASSERT_TRUE(f.NavItemValidar->isEnabled());
    // A window lower than the page: the progress is scrolled into sight while the run goes on.
    f.resize(f.width(), 420);
    QCoreApplication::processEvents();
    bool progressoVisivel = false;
    QString trabalho;

    // A timer of the test: the longest gap between two of its turns, in wall-clock time and in
    // the processor time of this thread, printed with where it lay. The goal of a quarter of a
    // second holds for the processor time: what the run itself held the loop for, which a busy
    // machine's other work does not lengthen.
    QElapsedTimer relogio;
    double ultimoCpu = 0, maiorCpu = 0;
    qint64 ultimoMs = 0, maiorMs = 0;
    int voltas = 0, voltasEmExecucao = 0;
    bool tudoDesabilitado = true, segundoCliqueTentado = false, fechadaDuranteAExecucao = false;
    QString textoAnterior, ondeMaior;
    QTimer t;
    t.setInterval(5);
    QObject::connect(&t, &QTimer::timeout, [&] {
        const double c = cpuMs();
        const qint64 w = relogio.elapsed();
        const QString texto = f.lblProcessando->text();
        if (voltas++ > 0) {
            if (c - ultimoCpu > maiorCpu) {
                maiorCpu = c - ultimoCpu;
                // Where the longest gap lay: the texts the form showed before and after it.
                ondeMaior = textoAnterior + QStringLiteral(" -> ") + texto;
            }
            maiorMs = std::max(maiorMs, w - ultimoMs);
        }
        ultimoCpu = c;
        ultimoMs = w;
        textoAnterior = texto;
        if (f.EmExecucao()) {
            ++voltasEmExecucao;
            progressoVisivel = progressoVisivel || !f.pbSituacao->visibleRegion().isEmpty();
            trabalho = f.window()->property(TAvisoFecharComFormAberto::kTrabalhoEmAndamento).toString();
            tudoDesabilitado = tudoDesabilitado && !f.NavItemValidar->isEnabled() && !f.NavItemFechar->isEnabled()
                               && !f.PgcPage->tabBar()->isEnabled();
            if (!segundoCliqueTentado && voltasEmExecucao > 20) {
                segundoCliqueTentado = true;
                f.NavItemValidar->trigger();
                f.NavItemValidarClick();
                f.close();
                f.reject();
                fechadaDuranteAExecucao = !f.isVisible();
            }
        }
    });
    relogio.start();
    ultimoCpu = cpuMs();
    t.start();
    f.NavItemValidar->trigger();
    t.stop();

    const TResultadoImportacaoArquivo &r = f.UltimoResultado();
    ASSERT_TRUE(r.Importado) << r.Erro.toStdString() << r.Criticas.mid(0, 5).join(QLatin1Char('\n')).toStdString();
    std::cout << "[ medida  ] maior intervalo entre voltas do laço de eventos: " << maiorMs << " ms de relógio, " << qint64(maiorCpu)
              << " ms de processador (" << ondeMaior.toStdString() << "); " << voltasEmExecucao << " voltas durante a execução"
              << std::endl;
    EXPECT_LT(maiorCpu, 250.0) << ondeMaior.toStdString();
    EXPECT_GT(voltasEmExecucao, 20);
    EXPECT_TRUE(segundoCliqueTentado);
    EXPECT_EQ(f.ExecucoesIniciadas(), 1) << "the second click started nothing";
    EXPECT_TRUE(tudoDesabilitado);
    EXPECT_TRUE(progressoVisivel) << "the progress bar stayed below the visible part of the form";
    // The work is named for the close button's notice while it runs, and no longer after.
    EXPECT_EQ(trabalho, s("importação do arquivo grande.txt"));
    EXPECT_FALSE(f.window()->property(TAvisoFecharComFormAberto::kTrabalhoEmAndamento).isValid());
    EXPECT_FALSE(fechadaDuranteAExecucao) << "neither close nor Escape ended the form under the run";
    EXPECT_EQ(f.pbSituacao->maximum(), tamanho);
    EXPECT_EQ(f.pbSituacao->value(), tamanho);
    EXPECT_EQ(r.LinhasImportadas, linhasDe(arquivo).size());
}

} // namespace
} // namespace tavir::test
