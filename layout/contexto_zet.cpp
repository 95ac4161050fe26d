/*
 * Holds the parts of a layout together with the run-time values of a validation, and creates,
 * empties, copies and destroys them as one unit. Except for the order matrix, the parts are built
 * with a pointer to this context, so its address must stay stable and copying goes through Assign.
 * The run-time values depend on the other parts: they are built last and released first.
 * Configuration critiques gather in one shared list, which rebuilding the run-time values empties.
 * Progress messages go to an optional log and an optional callback, and a log that cannot be
 * opened does not stop the work.
 */
#include "layout/contexto_zet.h"

#include "layout/bloco.h"
#include "layout/campo_zet.h"
#include "layout/matriz_ordem_zet.h"
#include "layout/perfil.h"
#include "layout/regras_geracao.h"
#include "layout/registro_zet.h"
#include "layout/tabela.h"
#include "layout/tabela_referencia.h"
#include "platform/errors/errors.h"
#include "platform/paths/app_paths.h"
#include "platform/text/win1252.h"
#include "rules/rt_contexto.h"

#include <QDateTime>
#include <QFile>
#include <QLoggingCategory>

namespace tavir {

Q_LOGGING_CATEGORY(lcLayout, TAVIR_LOG_CATEGORY)

TContextoZET::TContextoZET()
    : m_campos(std::make_unique<TCamposZET>(this)), m_matrizOrdem(std::make_unique<TMatrizOrdemZET>()),
      m_registros(std::make_unique<TRegistrosZET>(this)), m_blocos(std::make_unique<TBlocos>(this)),
      m_perfis(std::make_unique<TPerfis>(this)),
      m_tabelasReferencia(std::make_unique<TTabelasReferencia>(this)), m_tabelas(std::make_unique<TTabelas>(this)),
      m_regrasGeracao(std::make_unique<TcaRegrasGeracao>(this))
{
    // Built in the body, not in the initializer list: members initialize in declaration order, and
    // m_contextoRunTime is declared before the tables, the generation rules and the critiques, so
    // it would receive a context still missing them.
    m_contextoRunTime = std::make_unique<TrtContexto>(this);
}

TContextoZET::~TContextoZET()
{
    // The run-time twins let go of the layout objects first; the record types refer to the
    // fields, so they go before them.
    m_contextoRunTime.reset();
    // Tables and generation rules refer to record types and fields, and record types to fields.
    m_tabelas.reset();
    m_regrasGeracao.reset();
    m_registros.reset();
    m_campos.reset();
    // The validator is not owned, so only the pointer is dropped. The parts not reset above are
    // destroyed after this body, in reverse order of declaration.
    Validador = nullptr;
}

// IdLayout, VersaoLayout, ExpressoesTraduzidas, ValidacaoEmMemoria, ArquivoSendoValidado and the
// cached CFOP column keep their values, so a caller reusing the context must set those that
// change.
void TContextoZET::Clear()
{
    m_contextoRunTime->clear();
    m_tabelas->Clear();
    m_campos->Clear();
    m_matrizOrdem->clear();
    m_registros->Clear();
    m_tabelasReferencia->clear();
    m_blocos->Clear();
    m_tabelasReferencia->clear();
    m_perfis->Clear();
    m_regrasGeracao->Clear();
    m_erros.Clear();
    // The progress receiver is dropped too; attach it again after Clear if messages are still
    // wanted.
    OnMensagemAcompanhamento = nullptr;
    MaxQtdErr = 0;
    m_dadosAplicacao.TipoValidacao = QChar();
    m_dadosAplicacao.PerfilValidacao = QChar();
    m_dadosAplicacao.Obrigatoriedade = QChar();
    QtdLista = 0;
    // The start date becomes the current moment, not zero.
    DataIncio = format::fromQDateTime(QDateTime::currentDateTime());
    for (QString *texto : {&ArquivoValidar, &ArquivoErro, &ArquivoLog, &CaminhoAplicacao, &FlagLog, &LinkXML,
                           &FlagRef, &CamRef, &FlagAtualizarXML, &VersaoValidador, &VersaoMinZetXML,
                           &VersaoMinPrumoXML, &VersaoXML, &CaminhoLocalXML, &SeparadorLayout, &DescricaoLayout})
        texto->clear();
}

void TContextoZET::Assign(const TContextoZET &Source)
{
    // Without this test, self-assignment would empty the source in Clear before anything was
    // copied.
    if (&Source == this)
        return;
    Clear();
    m_perfis->assign(*Source.m_perfis);
    // Fields are copied before the record types that refer to them, and tables and generation
    // rules come after both; keep this order.
    m_campos->Assign(*Source.m_campos);
    m_matrizOrdem->assign(*Source.m_matrizOrdem);
    m_blocos->assign(*Source.m_blocos);
    m_registros->Assign(*Source.m_registros);
    m_tabelasReferencia->assign(*Source.m_tabelasReferencia);
    m_tabelas->Assign(*Source.m_tabelas);
    m_regrasGeracao->Assign(*Source.m_regrasGeracao);
    m_erros.assign(Source.m_erros);
    OnMensagemAcompanhamento = Source.OnMensagemAcompanhamento;
    MaxQtdErr = Source.MaxQtdErr;
    m_dadosAplicacao.TipoValidacao = Source.m_dadosAplicacao.TipoValidacao;
    m_dadosAplicacao.Obrigatoriedade = Source.m_dadosAplicacao.Obrigatoriedade;
    m_dadosAplicacao.PerfilValidacao = Source.m_dadosAplicacao.PerfilValidacao;
    m_dadosAplicacao.ExecutandoCalculosAutomaticos = Source.m_dadosAplicacao.ExecutandoCalculosAutomaticos;
    ArquivoValidar = Source.ArquivoValidar;
    ArquivoErro = Source.ArquivoErro;
    ArquivoLog = Source.ArquivoLog;
    CaminhoAplicacao = Source.CaminhoAplicacao;
    FlagLog = Source.FlagLog;
    LinkXML = Source.LinkXML;
    QtdLista = Source.QtdLista;
    FlagRef = Source.FlagRef;
    CamRef = Source.CamRef;
    DataIncio = Source.DataIncio;
    FlagAtualizarXML = Source.FlagAtualizarXML;
    VersaoValidador = Source.VersaoValidador;
    VersaoMinZetXML = Source.VersaoMinZetXML;
    VersaoMinPrumoXML = Source.VersaoMinPrumoXML;
    VersaoXML = Source.VersaoXML;
    CaminhoLocalXML = Source.CaminhoLocalXML;
    m_indiceCOP = Source.m_indiceCOP;
    SeparadorLayout = Source.SeparadorLayout;
    DescricaoLayout = Source.DescricaoLayout;
    IdLayout = Source.IdLayout;
    VersaoLayout = Source.VersaoLayout;
    ExpressoesTraduzidas = Source.ExpressoesTraduzidas;
}

void TContextoZET::limpaValoresUltimaValidacao()
{
    // Releasing the old values first keeps two sets from existing at once. References obtained
    // earlier from ContextoRunTime() become invalid here.
    m_contextoRunTime.reset();
    m_contextoRunTime = std::make_unique<TrtContexto>(this);
}

void TContextoZET::reconstroiContextoRunTime()
{
    // Building the run-time values empties the critiques; those of the load stay for the caller.
    TCriticasContexto criticas;
    criticas.assign(m_erros);
    limpaValoresUltimaValidacao();
    m_erros.assign(criticas);
}

void TContextoZET::verificaInterrupcao() const
{
    // The callback is tested first because calling an empty std::function throws.
    if (OnVerificaInterrupcao && OnVerificaInterrupcao())
        throw EAbort();
}

void TContextoZET::atualizaIndiceCOP()
{
    // The column is cached: it stays 0 until the first call, and changing VersaoXML has no effect
    // on it until this runs again.
    m_indiceCOP = indiceCOPDaVersao(VersaoXML);
}

void TContextoZET::erroConfiguracao(TTipoCriticaContexto pTipo, const QString &pMensagem)
{
    // ArquivoSendoValidado is read at this moment, so the loader must set it before reading each
    // part.
    m_erros.addCritica(pTipo, pMensagem, ArquivoSendoValidado);
}

QString TContextoZET::arquivoLogPadrao() { return AppPaths::privateScratchDir() + QStringLiteral("/log.txt"); }

QString TContextoZET::arquivoDesenvolvimento()
{
    return AppPaths::privateScratchDir() + QStringLiteral("/desenvolvimento.zet.liberado");
}

void TContextoZET::Log(const QString &pMsg)
{
    try {
        QFile arquivo(ArquivoLog.isEmpty() ? arquivoLogPadrao() : ArquivoLog);
        // Append keeps earlier lines and creates a missing file. The file is opened for each
        // message and closed when the QFile goes out of scope.
        if (!arquivo.open(QIODevice::WriteOnly | QIODevice::Append)) {
            qCDebug(lcLayout) << "log do contexto indisponível:" << arquivo.fileName() << arquivo.errorString();
            return;
        }
        // The file is not in text mode, so the line ending is written out explicitly.
        arquivo.write(text::toWin1252(pMsg + QStringLiteral("\r\n")));
    } catch (const TavirError &e) {
        qCDebug(lcLayout) << "log do contexto indisponível:" << e.message();
    }
}

void TContextoZET::notificaMensagem(const QString &pMsg)
{
    // The comparison is case-sensitive: "y" leaves the log off. Logging comes first, so the
    // message is recorded even when the callback raises EAbort.
    if (FlagLog == QLatin1String("Y"))
        Log(pMsg);
    if (OnMensagemAcompanhamento)
        OnMensagemAcompanhamento(pMsg);
}

bool TContextoZET::ambienteDesenvolvimento()
{
    try {
        // Only the existence of the marker counts; its contents are not read.
        return QFile::exists(arquivoDesenvolvimento());
    } catch (const TavirError &) {
        // A scratch folder that cannot be determined counts as no development environment.
        return false;
    }
}

} // namespace tavir
