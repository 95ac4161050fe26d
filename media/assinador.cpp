/*
 * Runs an external signer program for one request at a time and turns its answer into a result. A
 * public method writes an enciphered request file through Request, then executaAssinador starts
 * the program and waits on a message link, first for a sign of life and then for the answer.
 * processaRetorno splits that answer into success flag, message and certificate. The methods share
 * the member state of the single instance, and the wait runs the event loop, which is why an
 * overlapping request is refused.
 */
#include "media/assinador.h"

#include "platform/errors/errors.h"
#include "platform/paths/app_paths.h"
#include "platform/text/win1252.h"
#include "platform/winmsg/signer_link.h"
#include "platform/zip/zip_archive.h"
#include "util/cripto_ini_file.h"
#include "util/file_routines.h"
#include "util/text_routines.h"

#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>

namespace tavir {

namespace {

// The single instance. obtemInstancia creates it on demand and liberaInstancia destroys it, after
// which pointers handed out earlier are no longer valid.
std::unique_ptr<TdmAssinador> g_instancia;

const QString kSecao = QStringLiteral("ASSINADOR");
const QString kRequisicao = QStringLiteral("ParametroAssinador.INI");
// The limit follows from the section names ARQ01 to ARQ99 written in assinarArquivos.
constexpr int kMaxArquivos = 99;

//! The signer's answer in upper case, accented letters included ("AÇÃO", not "AçãO").
QString maiusculas(const QString &text) { return text.toUpper(); }

QString comBarra(const QString &folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

} // namespace

//! One request: its private folder (0700) and the enciphered request file in it; both go when
//! the request ends.
class TdmAssinador::Request
{
public:
    explicit Request(const QString &prefixo = QStringLiteral("assinador"))
        : m_dir(AppPaths::privateScratchDir() + QLatin1Char('/') + prefixo + QStringLiteral("-XXXXXX")),
          m_file(m_dir.isValid() ? m_dir.filePath(kRequisicao) : QString())
    {
        // m_file is empty when the folder could not be made, so this test has to come before the
        // request file is opened.
        if (!m_dir.isValid())
            throw EInOutError(
                QStringLiteral("Não foi possível criar a pasta do pedido de assinatura: %1").arg(m_dir.errorString()));
        QFile::remove(m_file);
        m_ini = std::make_unique<TCriptoIniFile>(m_file);
    }

    QString folder() const { return m_dir.path(); }
    const QString &file() const { return m_file; }
    void write(const QString &section, const QString &key, const QString &value)
    {
        m_ini->WriteString(section, key, value);
    }
    //! The "ASSINADOR" keys in their order; PKCS7 and PFXAPP only when given.
    void header(const QString &tipo, const QString &sistema, const QString &pkcs7, const QString &pfx, int quantidade)
    {
        write(kSecao, QStringLiteral("TIPOCHAMADA"), tipo);
        write(kSecao, QStringLiteral("SISTEMA"), sistema);
        if (!pkcs7.isEmpty())
            write(kSecao, QStringLiteral("PKCS7"), pkcs7);
        if (!pfx.isEmpty())
            write(kSecao, QStringLiteral("PFXAPP"), pfx);
        write(kSecao, QStringLiteral("QTD_ARQUIVOS_ASSINAR"), QString::number(quantidade));
        if (const auto &janela = TdmAssinador::JanelaChamadora())
            if (const quintptr id = janela())
                write(kSecao, QStringLiteral("JANELA"), QString::number(id));
    }
    //! A file section: the file to sign, the signed file, the signature, the signature
    //! information and the capsule name (missing parts empty).
    void fileSection(const QString &section, const QStringList &parts)
    {
        // Assigned by position, and all five keys are written each time. The list {text, empty,
        // signature} fills the first and third and leaves the signed file, the information file
        // and the capsule empty; parts beyond the fifth are ignored.
        static const char *const keys[] = {"ARQUIVO_ASSINAR", "ARQUIVO_ASSINADO", "ARQUIVO_ASSINATURA",
                                           "ARQUIVO_INFORMACOES_ASSINATURA", "ARQUIVO_CAPSULA"};
        for (int k = 0; k < 5; ++k)
            write(section, QLatin1String(keys[k]), parts.value(k));
    }
    //! Writes the file and returns its check value.
    QString close()
    {
        // The check value is taken once all keys are in place and is handed to the signer beside
        // the file, so nothing may be written afterwards. The reset enforces this by dropping the
        // ini object.
        const QString check = m_ini->getCrcIni();
        m_ini->UpdateFile();
        m_ini.reset();
        return check;
    }

private:
    // Members are destroyed in reverse order: the ini object goes first and the folder, with the
    // file in it, last.
    QTemporaryDir m_dir;
    QString m_file;
    std::unique_ptr<TCriptoIniFile> m_ini;
};

// Returns a reference to the stored function, so the application installs its handler by assigning
// to the result. Leaving it empty is allowed; the request then carries no window id.
std::function<quintptr()> &TdmAssinador::JanelaChamadora()
{
    static std::function<quintptr()> f;
    return f;
}

// Installed by assignment like JanelaChamadora. It is called with true when a run begins and with
// false when it ends, also when the run ends with an exception.
std::function<void(bool)> &TdmAssinador::AoEsperarAssinador()
{
    static std::function<void(bool)> f;
    return f;
}

// pSistema counts only when the instance is created. Later calls return the existing object with
// the system name it was built with, until liberaInstancia has been called.
TdmAssinador *TdmAssinador::obtemInstancia(const QString &pSistema)
{
    if (!g_instancia)
        g_instancia.reset(new TdmAssinador(pSistema));
    return g_instancia.get();
}

void TdmAssinador::liberaInstancia()
{
    g_instancia.reset();
}

// The folders and the signer's path are read once, so a later change of the application paths does
// not reach an instance that already exists.
TdmAssinador::TdmAssinador(const QString &sistema)
    : m_sistema(sistema), fDirApp(comBarra(AppPaths::installDir())), fDirTmp(comBarra(AppPaths::tempDir())),
      fDirRegras(comBarra(AppPaths::rulesDir())), m_programa(AppPaths::readPath(AppPaths::signerName()))
{
}

TdmAssinador::~TdmAssinador() = default;

// Only tests the flag; executaAssinador sets it and clears it again. An exception thrown while the
// request is still being prepared therefore leaves no request marked as running.
void TdmAssinador::comeca()
{
    // The wait turns the event loop; a request started from an event handled there is refused.
    if (m_ocupado)
        throw TavirError(
            QStringLiteral("Já existe um pedido ao módulo assinador em andamento; aguarde o seu término."));
}

// Records the failure before throwing, so a success flag from an earlier request cannot survive.
// It does not return; the scope guards in executaAssinador stop the process and release the
// request.
void TdmAssinador::falha(const QString &message)
{
    m_assinaturaOk = false;
    m_mensagemRetorno = message;
    throw TavirError(message);
}

bool TdmAssinador::assinarArquivos(const QStringList &pArqGerados, QString &pPathPKCS7)
{
    comeca();
    // Section names carry two digits: the hundredth file would land in ARQ00.
    if (pArqGerados.size() > kMaxArquivos)
        throw TavirError(QStringLiteral("O módulo assinador aceita no máximo %1 arquivos por pedido; foram pedidos %2.")
                             .arg(kMaxArquivos)
                             .arg(pArqGerados.size()));
    m_retornaCertificado = true;
    m_processoFinalizado = false;
    pPathPKCS7 = fDirTmp + QStringLiteral("Assinatura.P7B");
    if (!AppPaths::makeFolder(fDirTmp))
        throw EInOutError(QStringLiteral("Não foi possível criar a pasta %1.").arg(fDirTmp));
    Request req;
    req.header(QStringLiteral("ASSINAR"), m_sistema, pPathPKCS7, QString(), int(pArqGerados.size()));
    // Numbers start at 1 and are padded to two digits: index 0 gives ARQ01 and index 11 gives
    // ARQ12. The split undoes the join made by the list of generated files.
    for (qsizetype i = 0; i < pArqGerados.size(); ++i)
        req.fileSection(QStringLiteral("ARQ%1").arg(i + 1, 2, 10, QLatin1Char('0')),
                        pArqGerados[i].split(QLatin1Char('|')));
    const QString check = req.close();
    executaAssinador(req.file(), check);
    return m_assinaturaOk;
}

// Returns Base64 text of a zip that holds the text and its signature, or an empty string when the
// signer refuses. A failure to reach the signer raises instead.
QString TdmAssinador::assinarString(const QString &pConteudo)
{
    comeca();
    m_retornaCertificado = true;
    m_processoFinalizado = false;
    // The work folder is private and removed on every path, with the request in it.
    Request req(QDateTime::currentDateTime().toString(QStringLiteral("ddMMyyyy-HHmmss")));
    const QDir work(req.folder());
    const QString texto = work.filePath(QStringLiteral("Arq01.txt"));
    const QString assinatura = work.filePath(QStringLiteral("Assinatura.txt"));
    QStringList lines;
    if (!pConteudo.isEmpty()) {
        static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
        lines = pConteudo.split(breaks);
        // A final line break does not count as a further line. Both "a\nb" and "a\nb\n" become two
        // lines, so the file to be signed has the same bytes for either, with CRLF endings.
        if (lines.last().isEmpty())
            lines.removeLast();
    }
    QFile out(texto);
    if (!out.open(QIODevice::WriteOnly))
        throw EInOutError(QStringLiteral("Não foi possível gravar o arquivo %1").arg(texto), out.errorString());
    for (const QString &line : lines)
        out.write(text::toWin1252(line) + "\r\n");
    // The signer is another process, so the text has to be completely on disk before it starts.
    out.close();

    req.header(QStringLiteral("ASSINAR"), m_sistema, work.filePath(QStringLiteral("Assinatura.P7B")), QString(), 1);
    req.fileSection(QStringLiteral("Arq01"), {texto, QString(), assinatura});
    const QString check = req.close();
    executaAssinador(req.file(), check);
    if (!m_assinaturaOk)
        return QString();

    const QString arquivo = work.filePath(QStringLiteral("Arq01.zip"));
    zip::ZipWriter zip(arquivo);
    zip.addFile(texto);
    zip.addFile(assinatura);
    // Finishes the archive, which must happen before it is read back below.
    zip.close();
    // Declared after the request, so it is destroyed first: the file is closed before the work
    // folder is removed.
    QFile packed(arquivo);
    if (!packed.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Não foi possível ler o arquivo %1").arg(arquivo), packed.errorString());
    const QByteArray bytes = packed.readAll();
    return QString::fromLatin1(codificaBase64(bytes.constData(), bytes.size()));
}

QString TdmAssinador::certificadoAplicacao() const
{
    // The data folder's copy (an update brought a newer one) wins; else the one the installation
    // ships beside its rules.
    const QString dados = fDirRegras + QStringLiteral("TAVIR.PFX");
    return QFileInfo::exists(dados) ? dados : AppPaths::readPath(QStringLiteral("RegrasValidacao/TAVIR.PFX"));
}

bool TdmAssinador::assinarArquivoApp(const QString &pNomeArquivo, const QString &pArqAssinatura, QString &pPathPKCS7)
{
    comeca();
    m_retornaCertificado = true;
    m_processoFinalizado = false;
    pPathPKCS7 = fDirTmp + QStringLiteral("TAVIR.P7B");
    if (!AppPaths::makeFolder(fDirTmp))
        throw EInOutError(QStringLiteral("Não foi possível criar a pasta %1.").arg(fDirTmp));
    Request req;
    // Differs from the taxpayer's signing by naming the application's certificate file, which
    // makes header write PFXAPP.
    req.header(QStringLiteral("ASSINAR"), m_sistema, pPathPKCS7, certificadoAplicacao(), 1);
    req.fileSection(QStringLiteral("ARQ01"), {pNomeArquivo, QString(), pArqAssinatura});
    const QString check = req.close();
    executaAssinador(req.file(), check);
    return m_assinaturaOk;
}

bool TdmAssinador::obterCertificadoApp(QString &pPathPKCS7)
{
    comeca();
    m_processoFinalizado = false;
    m_retornaCertificado = true;
    // The same path that assinarArquivoApp hands out, so the results of both calls name one file
    // and not two independent ones.
    pPathPKCS7 = fDirTmp + QStringLiteral("TAVIR.P7B");
    if (!AppPaths::makeFolder(fDirTmp))
        throw EInOutError(QStringLiteral("Não foi possível criar a pasta %1.").arg(fDirTmp));
    Request req;
    // The request asks for a certificate and signs nothing, hence a file count of 0 and no file
    // section.
    req.header(QStringLiteral("OBTERCERT64"), m_sistema, pPathPKCS7, certificadoAplicacao(), 0);
    const QString check = req.close();
    executaAssinador(req.file(), check);
    return m_assinaturaOk;
}

bool TdmAssinador::validarAssinaturaHash(const QString &pNomeArquivo, const QString &pArqAssinatura)
{
    comeca();
    m_retornaCertificado = false;
    m_processoFinalizado = false;
    if (!AppPaths::makeFolder(fDirTmp))
        throw EInOutError(QStringLiteral("Não foi possível criar a pasta %1.").arg(fDirTmp));
    Request req;
    // The two file names go into the main section and not into a numbered one, so the count is 0.
    // Neither certificate path is given, and header leaves both keys out.
    req.header(QStringLiteral("VALIDARASSINATURAHASH"), m_sistema, QString(), QString(), 0);
    req.write(kSecao, QStringLiteral("ARQUIVO_VALIDAR"), pNomeArquivo);
    req.write(kSecao, QStringLiteral("ARQUIVO_ASSINATURA"), pArqAssinatura);
    const QString check = req.close();
    executaAssinador(req.file(), check);
    return m_assinaturaOk;
}

void TdmAssinador::processaRetorno(const QString &retorno)
{
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    const QStringList lines = retorno.split(breaks);
    m_assinaturaOk = maiusculas(aparaBrancos(lines.value(0))) == u"TRUE";
    m_mensagemRetorno = aparaBrancos(lines.value(1));
    fMensagemFinal = maiusculas(m_mensagemRetorno);
    m_certificadoBase64.clear();
    if (m_assinaturaOk) {
        qsizetype last = lines.size();
        // The line break that ends the text starts no further line.
        if (last > 2 && lines[last - 1].isEmpty())
            --last;
        for (qsizetype i = 2; i < last; ++i)
            m_certificadoBase64 += lines[i] + QStringLiteral("\r\n");
    }
    // Set last, because this flag ends both waiting phases and tells the caller that the result
    // fields are complete.
    m_processoFinalizado = true;
}

// Waits for at most one interval while events keep being handled. The test up front matters
// because a signal can arrive while no loop is running; its wake-up call would then find no loop
// and be lost.
void TdmAssinador::espera(bool leaveOnLink)
{
    ++m_totalEsperas;
    // What would end the wait already happened.
    if (m_processoFinalizado || m_saiu || (leaveOnLink && m_ligado))
        return;
    QEventLoop loop;
    m_loop = &loop;
    m_sairNoLigado = leaveOnLink;
    QTimer::singleShot(m_intervalo, &loop, &QEventLoop::quit);
    loop.exec();
    m_loop = nullptr;
}

void TdmAssinador::executaAssinador(const QString &requestFile, const QString &checkValue)
{
    m_ocupado = true;
    m_qtdTimePass = 0;
    m_totalEsperas = 0;
    m_ligado = false;
    m_saiu = false;
    if (AoEsperarAssinador())
        AoEsperarAssinador()(true);
    // Declared before the link and the process, so it runs after they have been stopped and
    // destroyed. A new request is accepted only when the old signer process is gone.
    const auto fim = qScopeGuard([this] {
        m_ocupado = false;
        m_loop = nullptr;
        if (AoEsperarAssinador())
            AoEsperarAssinador()(false);
    });
    // m_loop is set only inside espera; elsewhere, for instance while the link is being drained,
    // there is nothing to wake.
    const auto acorda = [this] {
        if (m_loop)
            m_loop->quit();
    };

    winmsg::LinkServer link;
    const QString token = link.open();
    connect(&link, &winmsg::LinkServer::heartbeat, this, [this, acorda] {
        m_ligado = true;
        // Restarts the count in both phases. Only phase 1 is woken by a heartbeat; in phase 2 the
        // wait goes on to the end of its interval.
        m_qtdTimePass = 0;
        if (m_sairNoLigado)
            acorda();
    });
    connect(&link, &winmsg::LinkServer::answer, this, [this, acorda](const QString &text) {
        // Only an answer after this request's signer announced itself counts.
        if (!m_ligado || m_processoFinalizado)
            return;
        processaRetorno(text);
        acorda();
    });
    connect(&link, &winmsg::LinkServer::peerLost, this, [this, acorda] {
        m_saiu = true;
        acorda();
    });

    // An argument vector: no shell and no quoting between the program and its arguments.
    QProcess process;
    process.setProgram(m_programa);
    process.setArguments({QStringLiteral("0"), token, requestFile, checkValue});
    // Nothing here reads the signer's standard output, so it is discarded and does not pile up in
    // the process object's buffer.
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    connect(&process, &QProcess::finished, this, [this, acorda] {
        m_saiu = true;
        acorda();
    });
    // Runs first on every way out. The signals are disconnected before the process is stopped, so
    // its end is not taken for an event of the request. It gets up to two seconds to end by
    // itself, then it is killed and awaited for up to two more.
    const auto para = qScopeGuard([&process, &link] {
        link.close();
        process.disconnect();
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(2000)) {
                process.kill();
                process.waitForFinished(2000);
            }
        }
    });
    process.start();
    if (!process.waitForStarted(10000))
        falha(QStringLiteral("Módulo assinador não pode ser carregado"));
    // The process id is known only after the start, so the link can be limited to this signer no
    // earlier than here.
    link.acceptOnly(process.processId());

    // Phase 1: until the signer announces itself.
    while (!m_processoFinalizado) {
        espera(true);
        if (m_processoFinalizado || m_ligado)
            break;
        if (m_saiu) {
            // The signer may exit right after answering, with the answer still waiting in the
            // link. Draining delivers it, and only if none turns up is the exit an error.
            link.drain();
            if (!m_processoFinalizado)
                falha(QStringLiteral("Módulo assinador não está respondendo"));
            break;
        }
        // Tested before the increment: six silent intervals raise the count to 6, and the seventh
        // ends the request.
        if (m_qtdTimePass > 5)
            falha(QStringLiteral("Módulo assinador não pode ser carregado"));
        ++m_qtdTimePass;
    }
    // Phase 2: until the answer; every heartbeat starts the count again.
    m_qtdTimePass = 0;
    while (!m_processoFinalizado) {
        espera(false);
        if (m_processoFinalizado)
            break;
        if (m_saiu) {
            link.drain();
            if (m_processoFinalizado)
                break;
            falha(QStringLiteral("Módulo assinador não está respondendo"));
        }
        // Counted before the test, so the sixth interval in a row without a heartbeat fails, one
        // sooner than in phase 1. A heartbeat during the wait sets the count to 0, and this line
        // makes it 1.
        ++m_qtdTimePass;
        if (m_qtdTimePass > 5)
            falha(QStringLiteral("Módulo assinador não está respondendo"));
    }
}

// Breaks the Base64 text into lines of 76 characters with CRLF between them and none at the end.
// 60 bytes give 80 characters, hence lines of 76 and 4; 57 bytes give exactly one line. Empty
// input gives an empty result.
QByteArray codificaBase64(const char *buffer, qsizetype size)
{
    const QByteArray plain = QByteArray(buffer, size).toBase64();
    QByteArray out;
    // Two extra bytes for every 76 characters are one per 38, and the added 2 covers the rounding.
    // For 80 characters this reserves 84, of which 82 are used.
    out.reserve(plain.size() + plain.size() / 38 + 2);
    for (qsizetype i = 0; i < plain.size(); i += 76) {
        if (i)
            out += "\r\n";
        out += plain.mid(i, 76);
    }
    return out;
}

} // namespace tavir
