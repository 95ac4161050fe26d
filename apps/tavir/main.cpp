// TAVIR: starts the main data module over the user's database behind the splash screen and opens
// the main window. "--sem-janela" starts without a window and reports what started;
// "--sem-janela --importar ARQUIVO" also validates the record file and imports it into a new period;
// "--sem-janela --exportar MOVIMENTO PASTA" writes the period's record files into the folder as the
// export menu entry does; "--sem-janela --copiar MOVIMENTO PASTA" writes the period's backup archive
// there and "--sem-janela --restaurar ARQUIVO" restores one (a period or taxpayer it repeats is
// replaced or updated, as the import does);
// "--captura-tela ARQUIVO" saves a picture of the main window after its first show and closes it
// (the questions of the start are answered as a user who goes on and then leaves would);
// "--versao" prints the program's version and ends. SIGTERM, SIGINT and SIGHUP stop the running
// work at its next safe point and end the program in order (the window closes without questions).

#include "database/datamodules/dm_combos.h"
#include "database/datamodules/dm_consulta.h"
#include "database/datamodules/dm_consultas_pesquisa.h"
#include "database/datamodules/dm.h"
#include "forms/framework/frm_gen_form.h"
#include "forms/framework/frm_gen_relatorio.h"
#include "forms/framework/msg_espera.h"
#include "generation/contexto_validacao.h"
#include "layout/contexto_zet.h"
#include "generation/exportacao_arquivo.h"
#include "periods/operacoes_movimento.h"
#include "periods/substituicao_movimento.h"
#include "reading/importacao_arquivo.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"
#include "platform/processes/sinal_encerramento.h"
#include "platform/ui/aplicacao.h"
#include "platform/ui/dialogo_check.h"
#include "platform/ui/dialogos.h"
#include "platform/ui/traduz_recursos.h"
#include "records/base/classe_registro.h"
#include "database/datamodules/configuracao_uf.h"
#include "maintenance/copia_seguranca.h"
#include "periods/ui/frm_contribuinte.h"
#include "shell/frm_principal.h"
#include "shell/frm_splash.h"
#include "util/file_version_information.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QStringList>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace {

void escreve(const QString &texto)
{
    QString t = texto;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    std::fprintf(stderr, "%s\n", t.toLocal8Bit().constData());
}

// What the record classes map and the loaded layout lacks goes to the log once, as the layout loads.
void informaFaltasDoLeiaute(const tavir::TDM &dm)
{
    if (!dm.Contexto())
        return;
    for (const QString &falta : tavir::TCatalogoClasses::instancia().faltasNoLeiaute(*dm.Contexto()))
        escreve(falta);
}

// The data module's validation context is the working one; with a window, each preparation
// shows the wait window.
void registraContextoValidacao(bool janela)
{
    if (janela)
        tavir::TContextoValidacao::registraNoModulo([](const QString &texto) { tavir::TfrmMsgEsperaContextoValidacao::ShowMsgEspera(texto); },
                                                    [] { tavir::TfrmMsgEsperaContextoValidacao::HideMsgEspera(); });
    else
        tavir::TContextoValidacao::registraNoModulo();
}

// A period an earlier run left half imported, or replaced but not yet deleted, goes before
// anything shows it, and one left without its derived values gets them. A failure is reported;
// the period stays marked for the next start.
void resolvePendencias(tavir::TDM &dm, const std::function<void(const QString &)> &erro)
{
    const auto tenta = [&erro](const std::function<void()> &f) {
        try {
            f();
        } catch (const tavir::TavirError &e) {
            erro(e.message());
        } catch (const std::exception &e) {
            erro(QString::fromLocal8Bit(e.what()));
        }
    };
    tenta([&dm] { tavir::TSubstituicaoMovimento(dm).retomaPendencias(); });
    // A period an import completed but whose derived values it did not make.
    tenta([&dm] { tavir::TImportacaoArquivo(dm).retomaDerivados(); });
    // A taxpayer key a restore that did not end reserved and never used.
    tenta([&dm] { tavir::TDMCopiaSeguranca::devolveReservaDeRestauracaoInterrompida(dm); });
}

// The sentence of an import the system stopped.
const QString &importacaoInterrompida()
{
    static const QString texto = QStringLiteral("A importação foi interrompida: o sistema pediu o encerramento do TAVIR.");
    return texto;
}

// Validates and imports a record file into a new period; 0 when it is in the database. A request
// to end stops it between records, with nothing of the file kept.
int importaArquivo(tavir::TDM &dm, const QString &arquivo)
{
    tavir::TOpcoesImportacaoArquivo opcoes;
    opcoes.Arquivo = arquivo;
    opcoes.CedeVez = [] {
        QCoreApplication::processEvents();
        if (tavir::encerramentoPedido())
            throw tavir::EImportacaoInterrompida(
                importacaoInterrompida());
    };
    // Nobody to ask: the taxpayer is rewritten from the file and a period it repeats is replaced.
    opcoes.Pergunta = [](const QString &pergunta) {
        escreve(pergunta + QStringLiteral(" Sim"));
        return true;
    };
    opcoes.Progresso = [](const QString &texto) { escreve(texto); };
    const tavir::TResultadoImportacaoArquivo r = tavir::TImportacaoArquivo(dm).Executa(opcoes);
    if (r.Interrompido) {
        escreve(r.Erro);
        return 1;
    }
    for (const QString &c : r.Criticas)
        escreve(c);
    if (!r.RegistrosNaoIncorporados.isEmpty())
        escreve(QStringLiteral("Não foram incorporados porque não pertence a esse tipo de Documento:") + r.RegistrosNaoIncorporados);
    for (const QString &a : r.Avisos)
        escreve(QStringLiteral("Aviso: ") + a);
    if (!r.Importado) {
        escreve(r.Erro.isEmpty() ? (r.Cancelado ? QStringLiteral("Processo de importação cancelado pelo usuário")
                                                : QStringLiteral("Arquivo inválido: %1 crítica(s).").arg(r.Criticas.size()))
                                 : QStringLiteral("Erro: ") + r.Erro);
        return 1;
    }
    std::printf("Processo de importação concluído: movimento %d.\n", r.Movimento);
    return 0;
}

//! What a start without a window is asked to do after it started.
struct TComandoSemJanela
{
    enum class Tipo { Nenhum, Importar, Exportar, Copiar, Restaurar } tipo = Tipo::Nenhum;
    QString arquivo;
    int movimento = 0;

    //! The sentence of the command the system stopped (the start's when there is none).
    QString interrompido() const
    {
        switch (tipo) {
        case Tipo::Importar:
            return importacaoInterrompida();
        case Tipo::Exportar:
            return tavir::exportacaoInterrompida();
        case Tipo::Copiar:
            return tavir::copiaInterrompida();
        case Tipo::Restaurar:
            return tavir::restauracaoInterrompida();
        case Tipo::Nenhum:
            break;
        }
        return QStringLiteral("O início do TAVIR foi interrompido: o sistema pediu o encerramento do TAVIR.");
    }
};

// A request to end that came during the start: the start finished its step in order and the
// program ends here, saying so, with the code of a start that did not complete.
bool inicioInterrompido(const TComandoSemJanela &comando)
{
    if (!tavir::encerramentoPedido())
        return false;
    escreve(comando.interrompido());
    return true;
}

// Opens the period for a command; false, said, when it cannot be opened.
bool abreMovimento(tavir::TDM &dm, int movimento)
{
    if (movimento <= 0 || !tavir::TOperacoesMovimento(dm).AbrirMovimento(movimento) || dm.MovimentoAberto() != movimento) {
        escreve(QStringLiteral("Erro: o movimento %1 não pôde ser aberto.").arg(movimento));
        return false;
    }
    return true;
}

// Writes the period's record files into the folder; 0 when every file is written and valid.
int exportaMovimento(tavir::TDM &dm, int movimento, const QString &pasta)
{
    if (!abreMovimento(dm, movimento))
        return 1;
    int rc = 1;
    {
        tavir::TExportacaoArquivo exportacao(dm);
        tavir::TOpcoesExportacao o;
        o.Arquivo = exportacao.nomeArquivoPrincipal(pasta);
        o.EhUmaExportacao = true;
        o.Mensagem = [](const QString &texto, const QString &) { escreve(texto); };
        QString ultimo;
        // Each step once, not each count of lines it reports.
        o.Progresso = [&ultimo](int, const QString &texto) {
            const QString passo = texto.section(QLatin1Char(':'), 0, 0);
            if (passo != ultimo)
                escreve(ultimo = passo);
        };
        o.OnCriticas = [](tavir::TValidadorZET &v, const QString &a) {
            for (const tavir::TLinhaCriticaExportacao &l : tavir::linhasCriticasExportacao(v, a, 100))
                escreve(QStringLiteral("Linha %1, registro %2, campo %3: %4").arg(l.linha).arg(l.registro, l.campo, l.mensagem));
        };
        const tavir::TResultadoExportacao r = exportacao.Executa(o);
        if (r.Interrompido)
            escreve(r.Erro);
        for (const QString &a : r.Arquivos)
            std::printf("Arquivo exportado: %s\n", a.toLocal8Bit().constData());
        rc = r.Sucesso ? 0 : 1;
    }
    tavir::TOperacoesMovimento(dm).FecharMovimento();
    return rc;
}

// Writes the period's backup archive into the folder; 0 when it is there whole.
int copiaMovimento(tavir::TDM &dm, int movimento, const QString &pasta)
{
    QString periodo;
    {
        tavir::FbTransaction tr(dm.sqlCon.attachment(), tavir::FbTransaction::Scope::Autonomous);
        tavir::FbStatement st(tr, QStringLiteral("select PERIODO_FISCAL from MOVIMENTO where MOVIMENTO = :M"));
        st.setParameter(QStringLiteral("M"), tavir::FbValue(movimento));
        tavir::FbResultSet rs = st.openCursor(tr);
        if (rs.next())
            periodo = rs.asText(0).trimmed();
        rs.close();
        tr.commit();
    }
    if (periodo.isEmpty()) {
        escreve(QStringLiteral("Erro: o movimento %1 não existe.").arg(movimento));
        return 1;
    }
    if (!QDir().mkpath(pasta)) {
        escreve(QStringLiteral("Erro: não foi possível criar a pasta \"%1\".").arg(pasta));
        return 1;
    }
    tavir::TDMCopiaSeguranca copia(dm);
    QString ultimo;
    copia.OnAcompanhaBackup = [&ultimo](tavir::TDMCopiaSeguranca &, const QString &etapa, int, int, int) {
        if (etapa != ultimo)
            escreve(ultimo = etapa);
    };
    QString nome, msg;
    // Nobody to ask: an archive of the same name is replaced.
    if (!copia.CriarCopia(movimento, periodo, pasta, nome, msg, true)) {
        escreve(tavir::encerramentoPedido() ? msg : QStringLiteral("Erro: ") + msg);
        return 1;
    }
    std::printf("Cópia de segurança gravada: %s.bkp\n", nome.toLocal8Bit().constData());
    return 0;
}

// Restores a backup archive; 0 when the period is in the database.
int restauraCopia(tavir::TDM &dm, const QString &arquivo)
{
    tavir::TDMCopiaSeguranca copia(dm);
    QString ultimo;
    copia.OnAcompanhaBackup = [&ultimo](tavir::TDMCopiaSeguranca &, const QString &etapa, int, int, int) {
        if (etapa != ultimo)
            escreve(ultimo = etapa);
    };
    copia.PreparaPastaMovimento = [&dm](const QString &pasta) { tavir::CopiaCdsLimposMovimento(dm.Pastas().instalacao, pasta, false); };
    copia.Pergunta = [](const QString &pergunta) {
        escreve(pergunta + QStringLiteral(" Sim"));
        return true;
    };
    QString alvo;
    try {
        const tavir::TIdentificacaoCopia id = copia.IdentificacaoDoArquivo(arquivo);
        alvo = copia.AjustaBackupVersaoAtual(id.Versao, id.Release, arquivo);
    } catch (const tavir::TavirError &e) {
        escreve(tavir::encerramentoPedido() ? e.message() : QStringLiteral("Erro: ") + e.message());
        return 1;
    }
    QString msg;
    const int r = copia.RestaurarCopia(alvo, msg, true, true, false, false);
    // The upgraded working copy served its purpose.
    if (alvo != arquivo)
        QFile::remove(alvo);
    if (r != tavir::TDMCopiaSeguranca::rrRestaurado && r != tavir::TDMCopiaSeguranca::rrRestauradoSemContribuinte) {
        escreve(tavir::encerramentoPedido() ? msg : QStringLiteral("Erro: ") + msg);
        return 1;
    }
    std::printf("Restaurado com sucesso: movimento %d.\n", copia.CodMovimentoNovo);
    return 0;
}

int semJanela(int argc, char **argv, const TComandoSemJanela &comando)
{
    QCoreApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("TAVIR"));

    tavir::TDMControleBaseDados controle;
    tavir::TDM dm(controle);
    dm.OnMensagem = [](tavir::TTipoMensagem tipo, const QString &texto) {
        switch (tipo) {
        case tavir::TTipoMensagem::Erro:
            escreve(QStringLiteral("Erro: ") + texto);
            break;
        case tavir::TTipoMensagem::Aviso:
            escreve(QStringLiteral("Aviso: ") + texto);
            break;
        default:
            escreve(texto);
            break;
        }
    };
    // Without a window there is nobody to ask: a missing database is created.
    dm.OnPergunta = [](const QString &) { return true; };
    // The steps of the start, as the splash shows them.
    dm.OnProgresso = [](const QString &texto) { escreve(texto); };

    // A refused start has already said why; its exit code tells a calling script it did not start.
    if (!dm.DataModuleCreate())
        return 1;
    if (inicioInterrompido(comando))
        return 1;
    informaFaltasDoLeiaute(dm);
    // The generators of the validation context read the open period through the query module.
    tavir::TDMConsulta consulta(dm);
    resolvePendencias(dm, [](const QString &texto) { escreve(QStringLiteral("Erro: ") + texto); });
    if (inicioInterrompido(comando))
        return 1;
    tavir::TDMCombos combos(&dm);
    try {
        combos.DataModuleCreate();
    } catch (const tavir::TavirError &e) {
        escreve(QStringLiteral("Erro: ") + e.message());
        return 1;
    }
    if (inicioInterrompido(comando))
        return 1;

    tavir::TTabelaVersaoDados &versao = controle.ControleBaseDados.ControleCriacao().TabelaVersaoDados();
    const QString esquema = tavir::TScriptSQL::textoVersao(versao.Versao(), versao.ReleaseVersao());
    const tavir::TPastasPrograma &pastas = dm.Pastas();
    std::printf("TAVIR iniciado.\n");
    std::printf("  Pasta do programa: %s\n", pastas.instalacao.toLocal8Bit().constData());
    std::printf("  Pasta de dados: %s\n", pastas.dados.toLocal8Bit().constData());
    std::printf("  Base de dados: %s (versão %s)\n",
                controle.ControleBaseDados.DadosConexao().caminhoLocal().toLocal8Bit().constData(),
                esquema.toLocal8Bit().constData());
    std::printf("  Regras de validação: %s (versão %s)\n", dm.DiretorioRegras.toLocal8Bit().constData(),
                dm.Contexto()->VersaoXML.toLocal8Bit().constData());
    std::printf("  Tabelas do leiaute: %d conjuntos de dados\n", int(dm.DataSetsLeiaute().size()));
    std::printf("  Listas de consulta: %d\n", int(combos.Listas().size()));
    // A script that reads the report sees it now, not when the program ends.
    std::fflush(stdout);
    using Tipo = TComandoSemJanela::Tipo;
    switch (comando.tipo) {
    case Tipo::Importar:
        return importaArquivo(dm, comando.arquivo);
    case Tipo::Exportar:
        return exportaMovimento(dm, comando.movimento, comando.arquivo);
    case Tipo::Copiar:
        return copiaMovimento(dm, comando.movimento, comando.arquivo);
    case Tipo::Restaurar:
        return restauraCopia(dm, comando.arquivo);
    case Tipo::Nenhum:
        break;
    }
    return 0;
}

// The caption of a dialog of the data module's kind.
QString tituloDe(tavir::TTipoMensagem tipo)
{
    switch (tipo) {
    case tavir::TTipoMensagem::Erro:
        return QStringLiteral("Erro");
    case tavir::TTipoMensagem::Aviso:
        return QStringLiteral("Aviso");
    case tavir::TTipoMensagem::Informacao:
        return QStringLiteral("Informação");
    case tavir::TTipoMensagem::Confirmacao:
        return QStringLiteral("Confirmação");
    case tavir::TTipoMensagem::Mensagem:
        break;
    }
    return QString::fromUtf16(tavir::kTituloAplicacao);
}

tavir::TIconeMensagem iconeDe(tavir::TTipoMensagem tipo)
{
    switch (tipo) {
    case tavir::TTipoMensagem::Erro:
        return tavir::TIconeMensagem::Erro;
    case tavir::TTipoMensagem::Aviso:
        return tavir::TIconeMensagem::Aviso;
    case tavir::TTipoMensagem::Informacao:
        return tavir::TIconeMensagem::Informacao;
    case tavir::TTipoMensagem::Confirmacao:
        return tavir::TIconeMensagem::Pergunta;
    case tavir::TTipoMensagem::Mensagem:
        break;
    }
    return tavir::TIconeMensagem::Nenhum;
}

// The version the updater reads before it replaces the program and after it copied the new one.
int versao(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    tavir::TFileVersionInformation info;
    info.GetInfo(QCoreApplication::applicationFilePath());
    std::printf("%s\n", info.FileVersion().toLocal8Bit().constData());
    return info.FileVersion().isEmpty() ? 1 : 0;
}

int comJanela(int argc, char **argv, const QString &captura)
{
    tavir::TAplicacao app(argc, argv);
    app.setApplicationName(QStringLiteral("TAVIR"));
    // Asked by the system to end (the updater, a logout): the window closes without questions,
    // closing the open period, and the data modules detach the database as they go.
    tavir::TFrmPrincipal *janelaAberta = nullptr;
    bool encerramentoPedido = false;
    const auto encerra = [&janelaAberta] {
        janelaAberta->fecharSemPerguntas();
        QCoreApplication::exit(0);
    };
    const auto pedeEncerramento = [&janelaAberta, &encerramentoPedido, &encerra] {
        encerramentoPedido = true;
        // Running work stops at its next safe point first; its end calls here again.
        if (tavir::TTrabalhoEmCurso::algum())
            return;
        if (janelaAberta)
            encerra();
        else
            // A question of the start-up gives way; the start stops before the window.
            QCoreApplication::exit(0);
    };
    tavir::TSinalEncerramento sinal(pedeEncerramento);
    tavir::TTrabalhoEmCurso::aoTerminar(pedeEncerramento);
    app.setQuitOnLastWindowClosed(true);
    // Before the first window: Qt's own dialogs in Portuguese when its translation is installed,
    // then the program's texts for the platform's, which take precedence.
    tavir::carregaTraducaoQt();
    tavir::traduzRecursos();

    if (!captura.isEmpty())
        // An unattended run: every box goes to the error output; questions are answered "Sim",
        // except the offer to look for a new version, which needs the network.
        tavir::setRespondedorMensagens([](const tavir::TPedidoMensagem &p) {
            escreve(p.titulo + QStringLiteral(": ") + p.texto);
            if (p.botoes == tavir::TBotoesMensagem::Ok)
                return tavir::TRespostaMensagem::Ok;
            return p.texto.startsWith(QStringLiteral("Deseja verificar se tem atualização")) ? tavir::TRespostaMensagem::Nao
                                                                                            : tavir::TRespostaMensagem::Sim;
        });

    tavir::TDMControleBaseDados controle;
    tavir::TDM dm(controle);
    dm.OnMensagem = [](tavir::TTipoMensagem tipo, const QString &texto) {
        tavir::MessageBox(nullptr, texto, tituloDe(tipo), iconeDe(tipo));
    };
    dm.OnPergunta = [](const QString &pergunta) {
        return tavir::Pergunta(nullptr, pergunta, QStringLiteral("Confirmação"));
    };
    dm.OnMensagemCheck = [](const tavir::TPedidoDialogoCheck &pedido, bool &marcado) {
        return tavir::MessageDlgCheck(nullptr, pedido, marcado);
    };
    // The splash shows once this copy is the only one and stays until the window's first show.
    dm.OnProgresso = [&dm](const QString &texto) {
        if (!tavir::frmSplash) {
            tavir::frmSplash = new tavir::TfrmSplash(dm.FileInfo);
            tavir::frmSplash->show();
        }
        tavir::frmSplash->setStatus(texto);
    };
    const bool iniciado = dm.DataModuleCreate();
    if (!iniciado) {
        delete tavir::frmSplash;
        tavir::frmSplash = nullptr;
        return 1;
    }
    informaFaltasDoLeiaute(dm);
    tavir::TDMConsulta consulta(dm);
    resolvePendencias(dm, [](const QString &texto) {
        tavir::MessageBox(nullptr, texto, QStringLiteral("Erro"), tavir::TIconeMensagem::Erro);
    });
    // The lookup lists load while the splash still shows.
    tavir::TDMCombos combos(&dm);
    combos.OnProgresso = dm.OnProgresso;
    try {
        combos.DataModuleCreate();
    } catch (const tavir::TavirError &e) {
        tavir::MessageBox(nullptr, e.message(), QStringLiteral("Erro"), tavir::TIconeMensagem::Erro);
        delete tavir::frmSplash;
        tavir::frmSplash = nullptr;
        return 1;
    }

    // The backup module serves the backup and restore windows for the whole run.
    tavir::TDMCopiaSeguranca copiaSeguranca(dm);
    tavir::TDMCopiaSeguranca::defineInstancia(&copiaSeguranca);

    // The database engine took SIGTERM for itself as it started.
    sinal.reinstala();
    if (encerramentoPedido || tavir::encerramentoPedido())
        return 0;

    int rc = 0;
    {
        tavir::TFrmPrincipal principal(dm);
        principal.ColecaoFormularios().SetDMFiltro(&combos);
        // The shared query module comes last, after the window.
        tavir::TDMConsultasPesquisa consultasPesquisa(dm);
        // Which states issue GNRE guides comes from the state settings, read afresh each time.
        consultasPesquisa.MecanismoGNREUF = [&dm](const QString &uf) { return tavir::mecanismoIdentificacaoGNRE(dm.Pastas(), uf); };
        // Which states take the delivery by web service or by the RUX program, from the same settings.
        dm.MecanismoTransmissaoUF = [&dm](const QString &uf) { return tavir::mecanismoTransmissao(dm.Pastas(), uf); };
        // Which states take a login and password for their services, from the same settings.
        tavir::TfrmContribuinte::MecanismoIdentificacao() = [&dm](const QString &uf) {
            try {
                return tavir::mecanismoIdentificacao(dm.Pastas(), uf);
            } catch (const tavir::TavirError &) {
                return QStringLiteral("N");
            }
        };
        // Reports print on the printer chosen in the window's printer setup.
        tavir::TfrmGenRelatorio::ImpressoraPrograma() = [&principal]() -> QPrinter & { return principal.Impressora(); };
        if (!captura.isEmpty())
            QObject::connect(&principal, &tavir::TFrmPrincipal::primeiraExibicaoConcluida, &principal, [&principal, &captura, &rc] {
                // After the first paint of the window.
                QTimer::singleShot(300, &principal, [&principal, &captura, &rc] {
                    if (!principal.grab().save(captura)) {
                        escreve(QStringLiteral("Não foi possível gravar a imagem da janela em ") + captura);
                        rc = 1;
                    }
                    principal.close();
                });
            });
        principal.show();
        janelaAberta = &principal;
        if (encerramentoPedido || tavir::encerramentoPedido())
            QTimer::singleShot(0, &principal, encerra);
        const int saida = app.exec();
        janelaAberta = nullptr;
        tavir::TTrabalhoEmCurso::aoTerminar({});
        if (rc == 0)
            rc = saida;
        tavir::TfrmGenRelatorio::ImpressoraPrograma() = []() -> QPrinter & {
            static QPrinter p(QPrinter::HighResolution);
            return p;
        };
    }
    return rc;
}

} // namespace

int main(int argc, char **argv)
{
    // From the first instant: a request to end is noted and the program ends in order.
    tavir::instalaSinaisEncerramento();
    QString captura;
    TComandoSemJanela comando;
    bool janela = true;
    using Tipo = TComandoSemJanela::Tipo;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--sem-janela") == 0)
            janela = false;
        else if (std::strcmp(argv[i], "--captura-tela") == 0 && i + 1 < argc)
            captura = QString::fromLocal8Bit(argv[++i]);
        else if (std::strcmp(argv[i], "--importar") == 0 || std::strcmp(argv[i], "--restaurar") == 0) {
            // A command without what it works on is refused: a script must not read it as done.
            if (i + 1 >= argc) {
                escreve(QStringLiteral("Erro: %1 pede o caminho do arquivo.").arg(QString::fromLocal8Bit(argv[i])));
                return 1;
            }
            const Tipo tipo = std::strcmp(argv[i], "--importar") == 0 ? Tipo::Importar : Tipo::Restaurar;
            comando = {tipo, QString::fromLocal8Bit(argv[i + 1]), 0};
            ++i;
        } else if (std::strcmp(argv[i], "--exportar") == 0 || std::strcmp(argv[i], "--copiar") == 0) {
            const QString nome = QString::fromLocal8Bit(argv[i]);
            bool numero = false;
            const int movimento = i + 2 < argc ? QString::fromLocal8Bit(argv[i + 1]).toInt(&numero) : 0;
            if (!numero || movimento <= 0) {
                escreve(QStringLiteral("Erro: %1 pede o número do movimento e a pasta de destino.").arg(nome));
                return 1;
            }
            const Tipo tipo = nome == QLatin1String("--exportar") ? Tipo::Exportar : Tipo::Copiar;
            comando = {tipo, QString::fromLocal8Bit(argv[i + 2]), movimento};
            i += 2;
        } else if (std::strcmp(argv[i], "--versao") == 0)
            return versao(argc, argv);
    }
    registraContextoValidacao(janela);
    // Whatever escapes the program's own handling ends it with a word and an exit code, never
    // with an abort.
    try {
        return janela ? comJanela(argc, argv, captura) : semJanela(argc, argv, comando);
    } catch (const tavir::TavirError &e) {
        escreve(QStringLiteral("Erro: ") + e.message());
    } catch (const std::exception &e) {
        escreve(QStringLiteral("Erro: ") + QString::fromLocal8Bit(e.what()));
    } catch (...) {
        escreve(QStringLiteral("Erro: falha inesperada."));
    }
    return 1;
}
