/*
 * Walks the capsules generated in the open period and has the RUX library wrap each one whose
 * state uses mechanism "T". executa loads the rows into memory, filters them by state and passes
 * them to processa, which checks the names and the capsule before it creates a folder or calls the
 * library. A row that processa rejects raises m_erros and the run goes on; a folder that cannot be
 * created ends the run. At the end m_midias and m_erros alone decide the closing message and the
 * TFim returned. All output goes through the optional callbacks of the environment.
 */
#include "media/geracao_midia_rux.h"

#include "database/datamodules/dm.h"
#include "media/ger_midia.h"
#include "platform/dataset/field.h"
#include "platform/dataset/sql_data_set.h"
#include "platform/errors/errors.h"
#include "platform/format/date_time.h"
#include "platform/outside/midia_rux.h"
#include "util/secret_settings.h"
#include "util/text_routines.h"
#include "webservices/configuracao_uf.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <utility>
#include <vector>

namespace tavir {

namespace {

const char kSenhaPadrao[] = "#q%Z?w=t)R";
const char kChavePadrao[] = "KR7XP#2mQ9-!&@PLUM";

//! Only digits may name a medium: the inscription becomes part of a path.
bool inscricaoValida(const QString &pIE)
{
    // Anchored at both ends, so an empty inscription, "12.345" or "../1" is refused instead of
    // reaching a path.
    static const QRegularExpression digitos(QStringLiteral("^[0-9]+$"));
    return digitos.match(pIE).hasMatch();
}

// The state becomes a folder level and part of the file name. Lower case is refused, not
// converted: "SP" passes, "sp" does not.
bool ufValida(const QString &pUF)
{
    static const QRegularExpression letras(QStringLiteral("^[A-Z]{2}$"));
    return letras.match(pUF).hasMatch();
}

} // namespace

const QString TGeracaoMidiaRUX::kMsgTreinamento =
    QStringLiteral("Inscrição de Treinamento/Teste não permite geração de Capsulas RUX para transmissão");
const QString TGeracaoMidiaRUX::kMsgSemDados = QStringLiteral("Não há dados para processar.");
const QString TGeracaoMidiaRUX::kMsgSemUfRux = QStringLiteral("Não existe UF(s) com transmissão via RUX.");
const QString TGeracaoMidiaRUX::kMsgSucesso = QStringLiteral("Mídia(s) gerada(s) com sucesso!");
const QString TGeracaoMidiaRUX::kMsgErros = QStringLiteral("Houve erro(s) na geração da mídia RUX!");

struct TGeracaoMidiaRUX::TLinha
{
    // IE and UF are trimmed when loaded. LocalGeracao and NomeArquivo stay as stored, because
    // joined they must give the exact path of the capsule.
    QString IE, UF, LocalGeracao, NomeArquivo;
};

QString TGeracaoMidiaRUX::senhaMidia() { return secretSetting(nomeConfiguracaoSenha(), QLatin1String(kSenhaPadrao)); }

QString TGeracaoMidiaRUX::chaveSoftware() { return secretSetting(nomeConfiguracaoChave(), QLatin1String(kChavePadrao)); }

TGeracaoMidiaRUX::TGeracaoMidiaRUX(TDM &pDM, TAmbienteGeracaoRUX pAmbiente) : m_dm(pDM), m_amb(std::move(pAmbiente))
{
}

// Defined here because the header only declares TBibliotecaMidiaRux, and destroying the unique_ptr
// needs the complete type.
TGeracaoMidiaRUX::~TGeracaoMidiaRUX() = default;

// The inscription is filled with zeros on the left: 123456789 becomes 00000123456789. The time
// uses hyphens because Windows allows no colon in a file name.
QString TGeracaoMidiaRUX::nomeMidia(const QString &pUF, const QDate &pInicioPeriodo, const QString &pIE,
                                    const QDateTime &pQuando)
{
    return QStringLiteral("DeSTDA") + pUF + pInicioPeriodo.toString(QStringLiteral("MMyyyy")) +
           completaEsquerdaNovo(pIE, QStringLiteral("0"), 14) + QLatin1Char('-') +
           pQuando.toString(QStringLiteral("dd-MM-yyyy_HH-mm-ss")) + QStringLiteral(".RUX");
}

// The callbacks are optional, and calling an empty std::function throws, so each one is tested
// before use.
void TGeracaoMidiaRUX::memo(const QString &pLinha)
{
    if (m_amb.Memo)
        m_amb.Memo(pLinha);
}

void TGeracaoMidiaRUX::mensagem(TTipoMensagem pTipo, const QString &pTexto)
{
    if (m_amb.Mensagem)
        m_amb.Mensagem(pTipo, pTexto);
}

bool TGeracaoMidiaRUX::criaPasta(const QString &pPasta, const QString &pBase)
{
    // mkpath also creates the missing parent folders. The message names pBase, even when the
    // folder that failed lies below it.
    if (QFileInfo(pPasta).isDir() || QDir().mkpath(pPasta))
        return true;
    mensagem(TTipoMensagem::Erro,
             QStringLiteral("Não foi possível criar o diretório em: \r\n") + pBase +
                 QStringLiteral("\r\nVerifique se existe permissão para executar este procedimento."));
    return false;
}

TGeracaoMidiaRUX::TFim TGeracaoMidiaRUX::executa()
{
    // The counters start again at zero, so the same object can run more than once; a library
    // already created is kept.
    m_midias = m_erros = m_posicao = m_maximo = 0;
    if (m_amb.Progresso)
        m_amb.Progresso(0, 0);
    const int movimento = m_dm.MovimentoAberto();

    // 2. A training or test inscription makes no media.
    TClientDataSet &ident = m_dm.cdsIdentificacaoDM;
    if (!ident.Active())
        ident.Open();
    // Filled only from a non-null T101_DT_INI of the located row. It gives the month and year in
    // the folder and in the name of each medium.
    QDate inicio;
    if (ident.Locate(QStringLiteral("T000_MOVIMENTO"), FbValue(movimento))) {
        // Tested before the queries and the folders, so a training inscription leaves nothing on
        // disk.
        if (TDM::IEFake(ident.FieldByName(QStringLiteral("T101_IE")).AsString(),
                        ident.FieldByName(QStringLiteral("T101_UF")).AsString())) {
            memo(kMsgTreinamento);
            mensagem(TTipoMensagem::Informacao, kMsgTreinamento + QLatin1Char('.'));
            return TFim::Treinamento;
        }
        const TField &dtIni = ident.FieldByName(QStringLiteral("T101_DT_INI"));
        if (!dtIni.IsNull())
            inicio = format::toQDate(dtIni.AsDateTime());
    }

    // 3. The progress counts every generation of the period's own and substitute states.
    TSQLDataSet conta(QStringLiteral("sqldsContaGeracaoRUX"));
    conta.setSQLConnection(&m_dm.sqlCon);
    // The two counts are added over the one-row table RDB$DATABASE. They include duplicates that
    // the next query removes, so m_maximo is an upper bound for the rows processed.
    conta.setCommandText(QStringLiteral(
        "select (select count(*) from GERACAO G join T101_IDENTIFICACAO I on I.T000_MOVIMENTO = G.MOVIMENTO "
        "and I.T101_UF = G.UF where G.MOVIMENTO = :MOV1) + "
        "(select count(*) from GERACAO G join T121_INSCRICOESSUBSTITUTAS S on S.T000_MOVIMENTO = G.MOVIMENTO "
        "and S.T121_UF = G.UF where G.MOVIMENTO = :MOV2) as QTD from RDB$DATABASE"));
    conta.ParamByName(QStringLiteral("MOV1")).setAsInteger(movimento);
    conta.ParamByName(QStringLiteral("MOV2")).setAsInteger(movimento);
    conta.Open();
    m_maximo = conta.FieldByName(QStringLiteral("QTD")).AsInteger();
    conta.Close();
    if (m_amb.Progresso)
        m_amb.Progresso(0, m_maximo);

    // 4. The rows, duplicates removed.
    TSQLDataSet consulta(QStringLiteral("sqldsGeracaoRUX"));
    consulta.setSQLConnection(&m_dm.sqlCon);
    // UNION, unlike UNION ALL, drops equal rows. The numbers in "order by" are column positions (2
    // is the state, 1 the inscription), so a change in the select list must be matched there.
    consulta.setCommandText(QStringLiteral(
        "select I.T101_IE as IE, G.UF, G.LOCAL_GERACAO, G.NOME_ARQUIVO from GERACAO G "
        "join T101_IDENTIFICACAO I on I.T000_MOVIMENTO = G.MOVIMENTO and I.T101_UF = G.UF where G.MOVIMENTO = :MOV1 "
        "union "
        "select S.T121_IE_ST as IE, G.UF, G.LOCAL_GERACAO, G.NOME_ARQUIVO from GERACAO G "
        "join T121_INSCRICOESSUBSTITUTAS S on S.T000_MOVIMENTO = G.MOVIMENTO and S.T121_UF = G.UF "
        "where G.MOVIMENTO = :MOV2 "
        "order by 2, 1, 3, 4"));
    consulta.ParamByName(QStringLiteral("MOV1")).setAsInteger(movimento);
    consulta.ParamByName(QStringLiteral("MOV2")).setAsInteger(movimento);
    consulta.Open();
    // The rows are copied out and the query is closed before any is processed, so no cursor stays
    // open while the library works and the window handles its events.
    std::vector<TLinha> linhas;
    for (consulta.First(); !consulta.Eof(); consulta.Next())
        linhas.push_back({consulta.FieldByName(QStringLiteral("IE")).AsString().trimmed(),
                          consulta.FieldByName(QStringLiteral("UF")).AsString().trimmed(),
                          consulta.FieldByName(QStringLiteral("LOCAL_GERACAO")).AsString(),
                          consulta.FieldByName(QStringLiteral("NOME_ARQUIVO")).AsString()});
    consulta.Close();
    if (linhas.empty()) {
        memo(kMsgSemDados);
        mensagem(TTipoMensagem::Informacao, kMsgSemDados);
        return TFim::SemDados;
    }

    // 5. The base folder of the media.
    const QString base = m_dm.Pastas().dados + QStringLiteral("/Dados/MidiaRUX/");
    // Created only once there are rows, so a run that ends in SemDados makes no folder.
    if (!criaPasta(base, base))
        return TFim::PastaNegada;

    memo(QString(78, QLatin1Char('-')) + QStringLiteral("INÍCIO") + QString(80, QLatin1Char('-')));
    for (const TLinha &l : linhas) {
        std::unique_ptr<TConfiguracaoUF> config;
        try {
            config = TConfiguracaoUF::ObterConfiguracaoUf(l.UF, m_dm.Pastas().leitura(QStringLiteral("config_uf.ini")));
        } catch (const TavirError &) {
            mensagem(TTipoMensagem::Erro, QStringLiteral("Erros ao resgatar valor do arquivo config_uf.ini."));
            continue;
        }
        // A row with another mechanism moves the progress but counts neither as a medium nor as an
        // error.
        if (config->MecanismoTransmissao == QLatin1String("T")) {
            memo(QString());
            memo(QStringLiteral("Validando cápsula TAVIR"));
            memo(QStringLiteral("UF: ") + l.UF);
            // The run stops here without the closing line or a final message, since criaPasta has
            // already shown the error.
            if (!processa(l, inicio, base))
                return TFim::PastaNegada;
        }
        ++m_posicao;
        if (m_amb.Progresso)
            m_amb.Progresso(m_posicao, m_maximo);
        if (m_amb.ProcessaEventos)
            m_amb.ProcessaEventos();
    }
    memo(QString());
    memo(QString(80, QLatin1Char('-')) + QStringLiteral("FIM") + QString(82, QLatin1Char('-')));

    // Each path of processa that returns true raises one of the two counters, so both at zero
    // means that no row went through it.
    if (m_erros == 0 && m_midias == 0) {
        memo(kMsgSemUfRux);
        mensagem(TTipoMensagem::Aviso, kMsgSemUfRux);
        return TFim::SemUfRux;
    }
    // One error is enough for ComErros, even when other media were made; Midias() and Erros() give
    // the split.
    if (m_erros == 0) {
        memo(kMsgSucesso);
        mensagem(TTipoMensagem::Informacao, kMsgSucesso);
        return TFim::Sucesso;
    }
    memo(kMsgErros);
    mensagem(TTipoMensagem::Erro, kMsgErros);
    return TFim::ComErros;
}

// True means that the run may go on, not that a medium was made. The folder comes after the
// checks, so a rejected row creates none.
bool TGeracaoMidiaRUX::processa(const TLinha &l, const QDate &pInicio, const QString &pBase)
{
    // The inscription and the state name the medium's folder and file: nothing but digits and
    // two letters may get there.
    if (!inscricaoValida(l.IE) || !ufValida(l.UF)) {
        memo(QStringLiteral("Situação: Midia não gerada. Inscrição estadual inválida: \"") + l.IE +
             QStringLiteral("\"."));
        ++m_erros;
        return true;
    }
    // Joined without a separator, so LocalGeracao must already end with one.
    const QString capsula = l.LocalGeracao + l.NomeArquivo;
    if (!QFileInfo(capsula).isFile()) {
        memo(QStringLiteral("Situação: Midia não gerada. Mídia TAVIR Não encontrada."));
        ++m_erros;
        return true;
    }
    QString motivo;
    // A missing or altered part gives false and counts as an error of this row; what the
    // verification raises passes through executa to its caller.
    if (!TdmGerMidia::validarCapsulaExterno(capsula, motivo)) {
        memo(QStringLiteral("Situação: Midia não gerada. Mídia Inválida."));
        ++m_erros;
        return true;
    }
    // Taken for each row, so every medium is named after its own time and not after the start of
    // the run.
    const QDateTime agora = m_amb.Relogio ? m_amb.Relogio() : QDateTime::currentDateTime();
    const QString pasta =
        pBase + pInicio.toString(QStringLiteral("MMyyyy")) + QLatin1Char('/') + l.UF + QLatin1Char('/');
    if (!criaPasta(pasta, pBase))
        return false;
    const QString saida = pasta + nomeMidia(l.UF, pInicio, l.IE, agora);

    QString versao = m_amb.VersaoPrograma;
    if (versao.isEmpty())
        versao = TDM::VersaoApp(QCoreApplication::applicationFilePath());
    const QStringList partes = TDM::Explode(versao, QStringLiteral("."));

    TArgumentosMidiaRux a;
    a.ListaEntrada = capsula + QStringLiteral(",zip,1;");
    a.ArquivoSaida = saida;
    a.Cliente = QStringLiteral("CL_PADRAO");
    a.Declaracao = QStringLiteral("STDA");
    a.DeclaracaoLeiaute = QStringLiteral("STDA v1");
    a.Senha = senhaMidia();
    a.Texto2 = QStringLiteral("01");
    a.VersaoMaior = partes.value(0);
    a.VersaoMenor = partes.value(1);
    a.Release = partes.value(2);
    a.UF = l.UF;
    a.ChaveSoftware = chaveSoftware();

    // Created at the first row that gets this far and shared by the later ones, so a run without a
    // valid RUX capsule never creates it.
    if (!m_biblioteca)
        m_biblioteca = std::make_unique<TBibliotecaMidiaRux>(m_amb.CaminhoBiblioteca);
    if (!m_biblioteca->carrega()) {
        memo(QStringLiteral("Situação: Midia não gerada. ") + m_biblioteca->erro());
        ++m_erros;
        return true;
    }
    QString msg;
    // Only the result 1 is taken as a failure, with its text in msg; any other result counts the
    // medium as made.
    if (m_biblioteca->GerarMidiaRuxEx(a, msg) == 1) {
        memo(QStringLiteral("Situação: ") + msg);
        ++m_erros;
        return true;
    }
    memo(QStringLiteral("Situação: Midia gerada com sucesso."));
    memo(QStringLiteral("Arquivo gerado: ") + saida);
    ++m_midias;
    return true;
}

} // namespace tavir
