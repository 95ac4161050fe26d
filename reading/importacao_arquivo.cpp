// A record file validated and imported into a new period, with no window. The new period is
// marked incomplete from its first row until its last write, so a failed or killed import never
// leaves half a period, and a period it replaces goes only once the new one is whole.

#include "reading/importacao_arquivo.h"

#include "database/datamodules/contexto_aplicacao.h"
#include "database/datamodules/datasets_leiaute.h"
#include "database/datamodules/dm.h"
#include "database/datamodules/trabalho_sql.h"
#include "database/tabela_auto_incremento.h"
#include "import/contexto_importacao.h"
#include "import/controle_transacao.h"
#include "import/gravacao_adiada.h"
#include "layout/contexto_zet.h"
#include "layout/tabela.h"
#include "periods/gravacao_p.h"
#include "periods/perfis_contribuinte.h"
#include "periods/registros_periodo.h"
#include "periods/substituicao_movimento.h"
#include "platform/dataset/client_data_set.h"
#include "platform/dataset/field.h"
#include "platform/errors/errors.h"
#include "platform/firebird/fb_attachment.h"
#include "platform/firebird/fb_error.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"
#include "reading/cfop_diario.h"
#include "reading/despacho_blocos.h"
#include "reading/identificacao_arquivo.h"
#include "reading/indicadores_contribuinte.h"
#include "reading/validacao_importacao.h"
#include "rules/criticas_zet.h"
#include "rules/file_csv.h"
#include "rules/interface_registro.h"
#include "rules/validador_zet.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <limits>
#include <optional>

namespace tavir {

namespace {

// The kind of a failure as the error message names it.
QString tipoDe(const std::exception &e)
{
    if (dynamic_cast<const EImportacaoRegistro *>(&e))
        return QStringLiteral("EImportacaoRegistro");
    if (dynamic_cast<const EImportacao *>(&e))
        return QStringLiteral("EImportacao");
    if (dynamic_cast<const EDatabaseError *>(&e))
        return QStringLiteral("EDatabaseError");
    if (dynamic_cast<const EConvertError *>(&e))
        return QStringLiteral("EConvertError");
    return QStringLiteral("Exception");
}

// A full disk by its cause: the failure's own code, or a full-disk report of the engine during
// the import (a record's writer or the validator may have wrapped the engine's error in its own).
bool discoCheio(const std::exception &e, const FbDiskFullWatch &pVigia)
{
    return isDiskFullError(e) || pVigia.seen();
}

QString erroGravacao(const std::exception &e, const FbDiskFullWatch &pVigia)
{
    if (dynamic_cast<const EImportacaoInterrompida *>(&e))
        return mensagemDe(e);
    if (discoCheio(e, pVigia)) {
        // The engine's text is for the log; the user is told what to do.
        qWarning("%s", qPrintable(QStringLiteral("Importação sem espaço em disco: ") + mensagemDe(e)));
        return QStringLiteral("Não há espaço em disco para gravar as informações do arquivo. Libere espaço no disco da "
                              "pasta de dados e importe o arquivo novamente.");
    }
    return QStringLiteral("Erro na gravação das informações:") + tipoDe(e) + QLatin1Char('(') + mensagemDe(e) + QLatin1Char(')');
}

// The period of the same taxpayer, fiscal period and obligation already in the database, or 0.
int movimentoExistente(TDM &dm, const QString &pPeriodo, const QString &pIE, const QString &pObrigatoriedade)
{
    FbTransaction tr(dm.sqlCon.attachment(), FbTransaction::Scope::Autonomous);
    FbStatement stmt(tr, QStringLiteral("select MV.MOVIMENTO, MV.PERIODO_FISCAL, IDEN.T101_IE from movimento MV inner join "
                                        "T101_IDENTIFICACAO IDEN on IDEN.t000_movimento = MV.movimento where MV.PERIODO_FISCAL = "
                                        ":Periodo and IDEN.T101_IE = :Inscricao and MV.OBRIGATORIEDADE = :Obrigatoriedade"));
    stmt.setParameter(QStringLiteral("Periodo"), pPeriodo);
    stmt.setParameter(QStringLiteral("Inscricao"), pIE);
    stmt.setParameter(QStringLiteral("Obrigatoriedade"), pObrigatoriedade);
    FbResultSet rs = stmt.openCursor(tr);
    const int m = rs.next() ? rs.asInteger(0) : 0;
    rs.close();
    tr.commit();
    return m;
}

const QString kAvisoSubstituicao = QStringLiteral(
    "A T E N Ç Ã O\r\rJá existe na base do TAVIR um movimento deste mesmo período para este\rcontribuinte, o processo de  "
    "\"Importação\"  substitui as informações  \rdeste  movimento,  caso  queira  resguardar  estas informações para \r"
    "posterior recuperação cancele  a  \"Importação\",  faça  uma cópia de \rsegurança  do  movimento  em  questão  e  "
    "retorne  para a função de \r\"Importação\".\r");

// The first row of the new period's identification opens the dataset of every table under it
// (about fifty), whose statements are prepared on their first opening: that would hold a window's
// event loop for half a second under the block 0 importer. Opened here first, one at a time with
// a turn between them, they are only run again there.
void preparaDataSetsIdentificacao(TDM &dm, int pMovimento, const std::function<void()> &pCedeVez)
{
    TClientDataSet *identificacao = dm.FindClientDataSet(QStringLiteral("cdsIdentificacao"));
    const TTabela *tabela = identificacao ? dm.tabelaDoDataSet(*identificacao) : nullptr;
    if (!tabela)
        return;
    for (int i = 0; i < tabela->CountFilhas(); ++i) {
        TClientDataSet *filho = dm.FindClientDataSet(leiaute::nomeDataSet(*tabela->getFilha(i)));
        if (!filho || filho->Params().Count() < 2)
            continue;
        filho->Close();
        filho->Params().Items(0).setValue(FbValue(pMovimento));
        filho->Params().Items(1).setValue(FbValue());
        filho->Open();
        pCedeVez();
    }
}

// The layout and the validator of a run, kept together: the critiques read their records and
// fields through the validator's layout, also after the run.
struct TLeituraArquivo
{
    TContextoZET Contexto;
    TValidadorZET Validador;
};

} // namespace

void TImportacaoArquivo::concluiDerivados(int m, bool pCalculos, TOperacoesMovimento &motor, QString &pPerfil,
                                          QStringList &pAvisos, const std::function<void(const QString &)> &pProgresso)
{
    const auto passo = [&](const std::function<void()> &f) {
        f();
        if (pProgresso)
            pProgresso(QStringLiteral("Atualizando Movimento"));
    };
    int contribuinte = 0;
    QDate inicio;
    {
        FbTransaction tr(m_dm.sqlCon.attachment(), FbTransaction::Scope::Autonomous);
        internal::Gravacao g(tr, {});
        const internal::Colunas mov = g.linha(QStringLiteral("select CONTRIBUINTE, DATA_INICIAL from MOVIMENTO where MOVIMENTO = :M"),
                                              {{QStringLiteral("M"), m}});
        tr.commit();
        if (mov.size() < 2) {
            // Removed since: nothing is owed.
            TSubstituicaoMovimento(m_dm).concluiDerivados(m);
            return;
        }
        contribuinte = mov[0].second.isNull() ? 0 : mov[0].second.toInt();
        inicio = mov[1].second.isNull() ? QDate() : mov[1].second.toDate();
    }
    passo([&] {
        if (precisaDefinirCFOPs(m_dm, m))
            DefineCFOPs(m_dm, m);
    });
    // The taxpayer's profile for the period.
    passo([&] {
        TOperacoesPerfil perfis(m_dm);
        perfis.OnErro = [&](const QString &t) { pAvisos << t; };
        perfis.setarPerfilSTDA(contribuinte, inicio.toString(QStringLiteral("MMyyyy")), pPerfil);
    });
    passo([&] {
        // The period the import opened closes; at a later start it is no longer open, and closes by
        // its number.
        if (m_dm.MovimentoAberto() == m) {
            motor.FecharMovimento();
            return;
        }
        FbTransaction tr(m_dm.sqlCon.attachment(), FbTransaction::Scope::Connection);
        internal::Gravacao g(tr, {});
        internal::mudaSituacao(m_dm, g, m, QLatin1Char('F'));
        tr.commit();
    });
    passo([&] { motor.AtualizaSaldoCredorPeriodoAnterior(m); });
    passo([&] { m_dm.AtualizarDadosG620(m); });
    // The automatic calculations run again before the next form that needs them.
    // A period read from a capsule is delivered as it is: its calculations stay off.
    passo([&] { TDadosMovimento::AtualizaCalculoAutomatico(m_dm, m, pCalculos ? QLatin1Char('S') : QLatin1Char('N')); });
    TSubstituicaoMovimento(m_dm).concluiDerivados(m);
}

int TImportacaoArquivo::retomaDerivados()
{
    TOperacoesMovimento motor(m_dm);
    std::exception_ptr primeira;
    int feitos = 0;
    for (const auto &[m, calculos] : TSubstituicaoMovimento(m_dm).derivadosPendentes()) {
        try {
            QString perfil;
            QStringList avisos;
            concluiDerivados(m, calculos, motor, perfil, avisos, {});
            for (const QString &a : std::as_const(avisos))
                qWarning("%s", qPrintable(QStringLiteral("Movimento %1: %2").arg(m).arg(a)));
            ++feitos;
        } catch (const std::exception &e) {
            qWarning("%s", qPrintable(QStringLiteral("Movimento %1 não concluído: %2").arg(m).arg(mensagemDe(e))));
            if (!primeira)
                primeira = std::current_exception();
        }
    }
    if (primeira)
        std::rethrow_exception(primeira);
    return feitos;
}

TResultadoImportacaoArquivo TImportacaoArquivo::Executa(const TOpcoesImportacaoArquivo &pOpcoes)
{
    // The period the import builds opens and closes inside it: the ribbon keeps the state before
    // the import ("Abrir Documento", not "Fechar Documento") and follows once it ends.
    const TDM::TAvisoMovimentoSuspenso semAvisos(m_dm);
    TResultadoImportacaoArquivo res;
    const FbDiskFullWatch vigiaDisco;
    const auto progresso = [&](const QString &t) {
        if (pOpcoes.Progresso)
            pOpcoes.Progresso(t);
    };
    const auto pergunta = [&](const QString &p) { return !pOpcoes.Pergunta || pOpcoes.Pergunta(p); };

    // The file's identification and the rules.
    TIdentificacaoArquivo ident;
    const auto leitura = std::make_shared<TLeituraArquivo>();
    TContextoZET &contexto = leitura->Contexto;
    QString obrigatoriedade;
    try {
        TLeitorIdentificacao leitor;
        ident = leitor.LeIdentificacaoArquivo(pOpcoes.Arquivo);
        // The kind of document is the caller's or the one block 9 of the file names; a file that
        // names none is refused, not imported as some other kind.
        obrigatoriedade = pOpcoes.Obrigatoriedade.isEmpty() ? ident.Obrigatoriedade : pOpcoes.Obrigatoriedade;
        if (obrigatoriedade.isEmpty())
            throw TavirError(QStringLiteral("Não foi possível identificar o tipo de documento."));
        obrigatoriedade = obrigatoriedade.trimmed();
        if (obrigatoriedade.isEmpty())
            throw TavirError(QStringLiteral("Tipo de documento não informado."));
        progresso(QStringLiteral("Carregando Regras de Validação..."));
        const QString pasta = pOpcoes.PastaRegras.isEmpty() ? m_dm.DiretorioRegras : pOpcoes.PastaRegras;
        if (!QFileInfo::exists(QDir(pasta).filePath(QStringLiteral("contexto.rgv"))))
            throw TavirError(QStringLiteral("Os arquivos de validação XML não estão no diretório informado"));
        if (!contexto.carregarContextoTxt(pasta))
            throw TavirError(QStringLiteral("As regras de validação não puderam ser carregadas de %1.").arg(pasta));
    } catch (const std::exception &e) {
        res.Erro = mensagemDe(e);
        return res;
    }
    TDadosAplicacao &dados = contexto.DadosAplicacao();
    const QString resultante = TOperacoesMovimento::calculaPerfilResultante(pOpcoes.PerfilContribuinte, obrigatoriedade);
    TValidadorZET &validador = leitura->Validador;
    // The import pass keeps no more accumulators than the validation pass either.
    preparaValidacaoImportacao(contexto, validador, pOpcoes.Arquivo,
                               {.Obrigatoriedade = obrigatoriedade.front(),
                                .PerfilValidacao = resultante.trimmed().isEmpty() ? QChar() : resultante.front(),
                                .InicioPeriodo = ident.DataIniPeriodo,
                                .SoValidar = pOpcoes.SoValidar});

    // The reader's place, reported as the validator publishes it (about once a second).
    TProgressoLeitura lugar;
    if (pOpcoes.ProgressoLeitura)
        validador.OnAtualizaJanela = [&](TInterfaceRegistro *ir, qint64 pBytes) {
            const TFileCSV *arq = validador.ArquivoCSV();
            lugar.BytesLidos = pBytes;
            lugar.Tamanho = arq ? static_cast<qint64>(arq->Size()) : 0;
            lugar.Linha = validador.RecNoLinhaAtual().value_or(0);
            lugar.IdRegistro = ir && lugar.Linha > 0 ? ir->IdRegistro() : QString();
            pOpcoes.ProgressoLeitura(lugar);
        };
    // Between records, a turn for the caller every 50 ms or so (the clock is read every 64 records).
    QString interrupcao;
    QElapsedTimer relogioVez;
    relogioVez.start();
    unsigned registrosDesdeVez = 0;
    const auto cedeVezSeDemorou = [&] {
        if (!pOpcoes.CedeVez || relogioVez.elapsed() < 50)
            return;
        relogioVez.restart();
        try {
            pOpcoes.CedeVez();
        } catch (const EImportacaoInterrompida &e) {
            // The validator would make a critique of it, the import pass a write error: kept here.
            if (interrupcao.isEmpty())
                interrupcao = e.message();
            throw;
        }
    };
    const auto cedeVez = [&] {
        if ((++registrosDesdeVez & 63u) == 0)
            cedeVezSeDemorou();
    };
    // The critiques of the validation pass go with the result; the events, which see this
    // call's locals, are let go first.
    const auto guardaCriticas = [&] {
        validador.OnLeuRegistro = {};
        validador.OnAtualizaJanela = {};
        validador.OnRecuperaDadosAplicacao = {};
        res.CriticasValidador = std::shared_ptr<const TCriticasZET>(leitura, validador.Criticas());
    };

    // The validation pass: no record reaches an importer. A plain validation notes what a
    // delivery of the file needs, up to the first critique.
    std::optional<TContextoImportacao> semImportacao;
    std::optional<TDespachoBlocos> validacao;
    if (pOpcoes.SoValidar) {
        semImportacao.emplace();
        validacao.emplace(*semImportacao);
        validador.OnLeuRegistro = [&](TInterfaceRegistro *ir) {
            if (ir && validador.QtdErrosValidacao() == 0)
                validacao->LeuRegistroValidacao(*ir, nullptr);
            cedeVez();
        };
    } else if (pOpcoes.CedeVez) {
        validador.OnLeuRegistro = [&](TInterfaceRegistro *) { cedeVez(); };
    }
    // The import pass reads the validated file again without checking it: this pass keeps the
    // sum of the bytes it checked, which that one's must equal.
    validador.setSomaBytesLidos(!pOpcoes.SoValidar);
    progresso(QStringLiteral("Lendo arquivo..."));
    try {
        res.Valido = validador.validarArquivo(&contexto, pOpcoes.Arquivo, false);
    } catch (const std::exception &e) {
        res.Erro = mensagemDe(e);
        guardaCriticas();
        return res;
    }
    if (!interrupcao.isEmpty()) {
        // An interruption is no finding of the file: its critique is not reported.
        guardaCriticas();
        res.CriticasValidador.reset();
        res.Valido = false;
        res.Interrompido = true;
        res.Erro = interrupcao;
        return res;
    }
    if (pOpcoes.SoValidar) {
        res.ItemEntrada = validacao->ItemEntrada;
        res.ItemSaida = validacao->ItemSaida;
        res.Caldrim = validacao->Caldrim;
    }
    if (!res.Valido || pOpcoes.SoValidar) {
        guardaCriticas();
        if (res.Valido)
            progresso(QStringLiteral("Arquivo processado."));
    }
    if (!res.Valido) {
        for (int i = 0; i < validador.Criticas()->Count(); ++i) {
            const TCritica *c = validador.Criticas()->getItem(i);
            res.Criticas << QStringLiteral("Linha %1, registro %2, campo %3: %4")
                                .arg(c->NumLinhaArquivo())
                                .arg(c->IdRegistro(), c->NomeCampo(), c->MensagemErro());
        }
        return res;
    }
    if (pOpcoes.SoValidar)
        return res;
    const TArquivoValidado validado(validador, pOpcoes.Arquivo);

    // The taxpayer and a period that the file replaces.
    // editar: the existing taxpayer is rewritten from the file; atualizar: its indicators are too
    // (always for a taxpayer the import creates).
    bool editarContribuinte = false;
    bool atualizarContribuinte = true;
    try {
        TClientDataSet &contribuintes = m_dm.cdsContribuinte;
        contribuintes.Close();
        contribuintes.Open();
        if (contribuintes.Locate(QStringLiteral("IE"), FbValue(ident.InscEstadual), loCaseInsensitive))
            editarContribuinte = atualizarContribuinte = pergunta(QStringLiteral("O Contribuinte: \"%1\" já existe na tabela de Contribuintes cadastrados do "
                                                            "aplicativo.\rDeseja atualizar seus dados?")
                                                 .arg(ident.Contribuinte));
        const QString mmyyyy = ident.DataIniPeriodo.toString(QStringLiteral("MMyyyy"));
        res.MovimentoSubstituido = movimentoExistente(m_dm, mmyyyy, ident.InscEstadual, obrigatoriedade);
    } catch (const std::exception &e) {
        res.Erro = erroGravacao(e, vigiaDisco);
        return res;
    }
    if (res.MovimentoSubstituido > 0 && !pergunta(kAvisoSubstituicao)) {
        res.Cancelado = true;
        return res;
    }
    // Changed while the questions waited: nothing is written.
    if (!validado.mesmoTamanho()) {
        res.Erro = TArquivoValidado::mensagem();
        return res;
    }

    TOperacoesMovimento motor(m_dm, pOpcoes.Ambiente);
    TSubstituicaoMovimento substituicao(m_dm, pOpcoes.Ambiente);
    try {
        motor.FecharMovimento();
        res.Movimento = substituicao.iniciaMovimentoNovo(res.MovimentoSubstituido);
    } catch (const std::exception &e) {
        res.Erro = erroGravacao(e, vigiaDisco);
        res.Movimento = 0;
        return res;
    }
    const int m = res.Movimento;
    // The new period's counters, which only this import draws, move on in the import's
    // transaction rather than in a committed transaction per draw.
    struct TChavesNaTransacao
    {
        TTabelaAutoIncremento &g;
        QString antes;
        ~TChavesNaTransacao() { g.setPrefixoNaTransacao(antes); }
    };
    std::optional<TChavesNaTransacao> chavesNaTransacao;
    chavesNaTransacao.emplace(TChavesNaTransacao{m_dm.GeradorChaves(), m_dm.GeradorChaves().PrefixoNaTransacao()});
    m_dm.GeradorChaves().setPrefixoNaTransacao(trabalho::p7(m));

    // The import pass and the writers of the collected blocks, in the import transaction. The
    // records' statements need the control columns of every table, as the data module's layout has.
    leiaute::completaCamposControle(contexto.Tabelas());
    TControleTransacao transacao(m_dm.sqlCon);
    TContextoImportacao ci;
    ci.DataModule = &m_dm;
    ci.ControleBase = m_dm.ControleBaseDados;
    ci.setContexto(&contexto);
    ci.setControleTransacao(&transacao);
    ci.AtualizaProgressoImportacao = [&](const QString &t, bool &) { progresso(t); };
    TImportaBloco0 &b0 = ci.Bloco0();
    b0.setDataModule(&m_dm);
    b0.setControleDB(m_dm.ControleBaseDados);
    b0.setContexto(m_dm.Contexto());
    b0.setExecutandoLerCapsula(pOpcoes.LeituraCapsula);
    b0.setEditarContribuinte(editarContribuinte);
    b0.setPerfilContribuinte(pOpcoes.PerfilContribuinte);
    b0.setPerfilMovimento(resultante.left(1));
    b0.setObrigatoriedadeMovimento(obrigatoriedade);
    b0.MovimentoReservado = m;
    b0.AdiaEdicaoContribuinte = true;
    // Recorded at once, beside the import's transaction: a rollback of the taxpayer row must not
    // take the record with it, or the removal would leave the taxpayer's drawn key counted.
    b0.AoCriarContribuinte = [&](int c) {
        FbTransaction tr(m_dm.sqlCon.attachment(), FbTransaction::Scope::Autonomous);
        substituicao.registraContribuinteCriado(tr, m, c);
        tr.commit();
    };
    ci.ParaCadaImportador([&](TImportaBlocoGenerico &i) {
        i.setDataModule(&m_dm);
        i.setControleDB(m_dm.ControleBaseDados);
        i.setMovimento(m);
    });

    TDespachoBlocos despacho(ci);
    int contribuinteDoMovimento = 0;
    QString falha;
    // The rows of the import pass are written by a thread of their own while the pass reads on;
    // anything else on the connection waits for them first.
    std::optional<TGravacaoAdiada> adiada;
    // A failure of a record's handling as the import reports it: the line the import stood at
    // and that record, for a row refused after the import moved on the line it was handed over at.
    const auto notaFalha = [&](const std::exception &e, const QString &pIdTratado) {
        if (!falha.isEmpty())
            return;
        // A row handed over before this failure and refused since came first: writing each row
        // at once, the import would have ended there.
        if (adiada && !adiada->Falha()) {
            try {
                adiada->espera();
            } catch (const std::exception &) {
            }
        }
        if (const EImportacaoRegistroAdiado *a = adiada ? adiada->Falha() : nullptr) {
            res.LinhasImportadas = a->LinhaTratada();
            falha = QStringLiteral("Falha no processamento do evento de leitura do registro (") + a->IdTratado() + QStringLiteral(")\r\n")
                    + a->message();
            return;
        }
        falha = QStringLiteral("Falha no processamento do evento de leitura do registro (") + pIdTratado + QStringLiteral(")\r\n")
                + mensagemDe(e);
    };
    despacho.Obrigatoriedade = obrigatoriedade.front();
    despacho.FiltraObrigatoriedade = !pOpcoes.LeituraCapsula;
    validador.OnLeuRegistro = [&](TInterfaceRegistro *ir) {
        cedeVez();
        if (!ir || validador.QtdErrosValidacao() > 0)
            return;
        const qint64 linha = validador.RecNoLinhaAtual().value_or(0);
        res.LinhasImportadas = linha;
        try {
            if (adiada)
                adiada->tratando(linha, ir->IdRegistro());
            if (pOpcoes.AntesDeImportar)
                pOpcoes.AntesDeImportar(*ir, linha);
            despacho.LeuRegistro(*ir, linha);
        } catch (const std::exception &e) {
            // The validator keeps it as a critique of the line; the import reports it as it was.
            notaFalha(e, ir->IdRegistro());
            throw;
        }
    };
    // A critique of the import pass ends it.
    validador.OnErroValidacao = [](TFileCSV *, TCampoZET *, TRegistroZET *, TCritica *pCritica, TInterfaceRegistro *) {
        throw TavirError(pCritica ? pCritica->MensagemErro() : QStringLiteral("Arquivo inválido."));
    };

    const auto descarta = [&](const std::exception &e) {
        // What the writing thread still holds goes with the transaction.
        ci.ParaCadaImportador([](TImportaBlocoGenerico &i) { i.setGravacaoAdiada(nullptr); });
        adiada.reset();
        res.Interrompido = !interrupcao.isEmpty();
        res.Erro = res.Interrompido ? interrupcao : erroGravacao(e, vigiaDisco);
        try {
            if (transacao.EmTransacao())
                transacao.rollbackTransaction();
            ci.ParaCadaImportador([](TImportaBlocoGenerico &i) { i.EncerraChaves(); });
        } catch (const std::exception &) {
        }
        try {
            try {
                substituicao.descartaMovimentoNovo(m);
            } catch (const std::exception &f) {
                if (!discoCheio(f, vigiaDisco) && !discoCheio(e, vigiaDisco))
                    throw;
                // The engine keeps the pages it could not write and tries them again at every
                // write: a new attachment starts without them, and the removal frees the space.
                // The removal's own failure as it came: the full disk may be the import's cause, not its.
                qWarning("%s", qPrintable(QStringLiteral("Remoção do movimento %1 após falta de espaço em disco falhou, repetida numa nova "
                                                         "conexão: %2")
                                              .arg(m)
                                              .arg(mensagemDe(f))));
                m_dm.sqlCon.Close();
                m_dm.sqlCon.Open();
                substituicao.descartaMovimentoNovo(m);
            }
        } catch (const std::exception &f) {
            // The mark stays: the next start removes the period.
            res.Avisos << (discoCheio(f, vigiaDisco) ? QStringLiteral("O movimento incompleto será removido na próxima vez que o TAVIR for iniciado.")
                                         : mensagemDe(f));
        }
        res.Movimento = 0;
    };

    try {
        lugar.Passo = TProgressoLeitura::TPasso::Importacao;
        progresso(QStringLiteral("Importando..."));
        if (pOpcoes.CedeVez)
            preparaDataSetsIdentificacao(m_dm, m, cedeVezSeDemorou);
        dados.ExecutandoCalculosAutomaticos = true;
        // The validation pass checked these very bytes: this pass only reads them into the
        // records, and its sum of them must be the validated one.
        bool valido = false;
        if (pOpcoes.GravacaoAdiada) {
            adiada.emplace(m_dm.sqlCon.attachment());
            ci.ParaCadaImportador([&](TImportaBlocoGenerico &i) { i.setGravacaoAdiada(&*adiada); });
        }
        try {
            valido = validador.validarArquivo(&contexto, pOpcoes.Arquivo, true);
            // The rows still being written belong to the pass: a refusal is the failure of the
            // record they came from.
            if (adiada && falha.isEmpty() && interrupcao.isEmpty()) {
                try {
                    adiada->espera();
                } catch (const std::exception &e) {
                    notaFalha(e, QString());
                }
            }
        } catch (const std::exception &) {
            dados.ExecutandoCalculosAutomaticos = false;
            if (!falha.isEmpty())
                throw TavirError(falha);
            throw;
        }
        ci.ParaCadaImportador([](TImportaBlocoGenerico &i) { i.setGravacaoAdiada(nullptr); });
        adiada.reset();
        dados.ExecutandoCalculosAutomaticos = false;
        if (!falha.isEmpty())
            throw TavirError(falha);
        if (!valido) {
            const TCritica *c = validador.Criticas()->Count() > 0 ? validador.Criticas()->getItem(0) : nullptr;
            throw TavirError(c ? QStringLiteral("Linha %1, registro %2: %3").arg(c->NumLinhaArquivo()).arg(c->IdRegistro(), c->MensagemErro())
                               : QStringLiteral("O arquivo não passou na validação durante a importação."));
        }
        validado.confereLeitura(validador);
        if (!b0.MovimentoCriado() || m_dm.MovimentoAberto() != m)
            throw TavirError(QStringLiteral("O arquivo não criou o movimento: o bloco 0 não foi importado."));
        res.RegistrosNaoIncorporados = despacho.RegistrosNaoIncorporados.mid(2).trimmed();

        if (!transacao.EmTransacao())
            transacao.startTransaction();
        TClientDataSet &movimentos = m_dm.cdsMovimento;
        movimentos.Close();
        movimentos.Open();
        if (movimentos.Locate(QStringLiteral("MOVIMENTO"), FbValue(m))) {
            movimentos.Edit();
            movimentos.FieldByName(QStringLiteral("COMMOVIMENTO")).setAsString(despacho.IndicadorConteudo);
            movimentos.Post();
        }
        const struct
        {
            const char *texto;
            void (TContextoImportacao::*grava)();
        } passos[] = {{"Importando Bloco A", &TContextoImportacao::GravaBlocoA}, {"Importando Bloco B", &TContextoImportacao::GravaBlocoB},
                      {"Importando Bloco D", &TContextoImportacao::GravaBlocoD}, {"Importando Bloco I", &TContextoImportacao::GravaBlocoI},
                      {"Importando Bloco J", &TContextoImportacao::GravaBlocoJ}, {"Importando Bloco Z", &TContextoImportacao::GravaBlocoZ},
                      {"Importando Bloco 9", &TContextoImportacao::GravaBloco9}};
        for (const auto &p : passos) {
            progresso(QString::fromUtf8(p.texto));
            (ci.*p.grava)();
        }
        progresso(QStringLiteral("Atualizando Movimento"));
        // The counters stand at the last keys used before they are stored.
        ci.ParaCadaImportador([](TImportaBlocoGenerico &i) { i.EncerraChaves(); });
        ci.NumMovimento = m;
        ci.sincronizaContadoresTabelasContexto();
        // New participants and natures continue after the greatest codes the file brought (the
        // period's own codes count too).
        cedeVezSeDemorou();
        registros::atualizaIncrementoParticipante(m_dm.sqlCon, m_dm.GeradorChaves(), m, despacho.MaxCodPar);
        cedeVezSeDemorou();
        registros::atualizaIncrementoNatureza(m_dm.sqlCon, m_dm.GeradorChaves(), m, despacho.MaxNatOper);
        cedeVezSeDemorou();
        transacao.commitTransaction();
        progresso(QStringLiteral("Atualizando Movimento"));

        // The last writes, with the swap: the period is whole only once they are in.
        const QString ie = ident.InscEstadual;
        substituicao.concluiMovimentoNovo(m, [&](FbTransaction &tr) {
            b0.ConcluiContribuinte(editarContribuinte);
            // A taxpayer whose profile for the period has the incentive indicator 0 has the
            // incentive quadro.
            internal::Gravacao g(tr, {});
            const internal::Colunas mov =
                g.linha(QStringLiteral("select CONTRIBUINTE, DATA_INICIAL, DATA_FINAL, IND_QAF from MOVIMENTO where MOVIMENTO = :M"),
                        {{QStringLiteral("M"), m}});
            if (mov.size() < 4)
                throw TavirError(QStringLiteral("O movimento %1 não foi encontrado.").arg(m));
            contribuinteDoMovimento = mov[0].second.isNull() ? 0 : mov[0].second.toInt();
            const FbValue codBf = g.valor(QStringLiteral("select COD_BF_ICMS from PERFIL where CONTRIBUINTE = :C and DATA_INICIAL = :I "
                                                         "and DATA_FINAL = :F order by CODIGO_PERFIL"),
                                          {{QStringLiteral("C"), mov[0].second}, {QStringLiteral("I"), mov[1].second},
                                           {QStringLiteral("F"), mov[2].second}});
            if (!codBf.isNull() && codBf.toInt() == 0 && !mov[1].second.isNull() && !mov[2].second.isNull())
                motor.IncluirQAF(g, m, mov[1].second.toDate(), mov[2].second.toDate(), mov[3].second.isNull() ? QString() : mov[3].second.toText());
            AtualizaIndicadoresContribuinte(m_dm, tr, m, despacho.Reg0030, atualizarContribuinte, ie);
            if (!pOpcoes.LeituraCapsula)
                tr.execute(QStringLiteral("update T101_IDENTIFICACAO set T101_IND_ED = 1 where T000_MOVIMENTO = :M"), {{QStringLiteral("M"), m}});
            // With the swap: the period's derived values are owed until they are made.
            substituicao.marcaDerivadosPendentes(tr, m, !pOpcoes.LeituraCapsula);
            if (pOpcoes.UltimasGravacoes)
                pOpcoes.UltimasGravacoes(tr, m, despacho);
        });
    } catch (const std::exception &e) {
        descarta(e);
        return res;
    }
    chavesNaTransacao.reset();

    // The values derived from the period, which the mark of the last transaction keeps owed until
    // they are made: a failure is a failed import, and they are made again at the next start.
    progresso(QStringLiteral("Concluindo o movimento..."));
    try {
        concluiDerivados(m, !pOpcoes.LeituraCapsula, motor, res.PerfilPeriodo, res.Avisos, progresso);
    } catch (const std::exception &e) {
        res.Erro = QStringLiteral("O movimento %1 foi gravado, mas não foi concluído: %2\r\nA conclusão será feita na próxima vez que "
                                  "o TAVIR for iniciado.")
                       .arg(m)
                       .arg(mensagemDe(e));
        return res;
    }
    res.Importado = true;
    // The data module shows what the database now holds.
    try {
        for (TClientDataSet *cds : {&m_dm.cdsMovimento, &m_dm.cdsContribuinte}) {
            cds->Close();
            cds->Open();
        }
    } catch (const std::exception &e) {
        res.Avisos << mensagemDe(e);
    }
    progresso(QStringLiteral("Arquivo processado."));
    return res;
}

} // namespace tavir
