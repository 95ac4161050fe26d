/*
 * Builds, extends, checks and unpacks a capsule, a zip holding documento.zip, resumo.txt and
 * controle.zip. Building compresses the record text, names the capsule after that archive's CRC,
 * writes the summary, has the signer sign a list of SHA-512 digests and writes the capsule last.
 * Checking runs the other way: unpack, verify the signature over the digest list, then compare
 * each listed part with its digest. The two sides share the entry names and digest keys, so a
 * change on one side must be made on the other. Callers set the process-wide clock and signer
 * set-up before starting an operation.
 */
#include "media/ger_midia.h"

#include "media/assinador.h"
#include "media/recibo_capsula.h"
#include "platform/errors/errors.h"
#include "platform/paths/app_paths.h"
#include "platform/processes/sinal_encerramento.h"
#include "platform/text/win1252.h"
#include "platform/zip/zip_archive.h"
#include "util/file_routines.h"
#include "util/fiscal_codes.h"
#include "util/string_cipher.h"
#include "util/text_routines.h"
#include "util/trabalho_segundo_plano.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tavir {

namespace {

// The selector passed to calculaHashArquivo. Building and checking must pass the same one, or no
// digest written into a capsule would match when it is checked.
constexpr int kSha512 = 1;

const QString kNaoEncontrados = QStringLiteral("Erro arquivo ou pasta não encontrados");
const QString kCorrompidos = QStringLiteral("Erro ao tentar lê o arquivo, os dados estão corrompidos.");

// Holds the replacement clock, empty until setRelogio gives one. As a static inside a function it
// is constructed on first use, whatever the order in which other static objects start.
TdmGerMidia::TRelogio &relogio()
{
    static TdmGerMidia::TRelogio r;
    return r;
}

// Holds the set-up step for the signer, kept like the clock above. An empty function means that no
// set-up is run.
std::function<void(TdmAssinador &)> &configuracao()
{
    static std::function<void(TdmAssinador &)> c;
    return c;
}

// The time in whole seconds, from the replacement clock when there is one. Milliseconds are
// dropped, so 10:20:30.750 becomes 10:20:30 and the value handed to callers equals the one printed
// in the summary, which has no fraction.
QDateTime agora()
{
    QDateTime t = relogio() ? relogio()() : QDateTime::currentDateTime();
    return t.addMSecs(-t.time().msec());
}

// Gives the zip writer the same clock as the summary. The lambda asks again at each call, so it
// follows a clock set after the writer was made.
zip::Clock relogioZip()
{
    return [] { return agora(); };
}

//! A bare file name: no separator, "..", ":" or control character.
bool nomeSimples(const QString &nome)
{
    // The test for ".." looks anywhere in the name, so "a..b" is refused too, while single dots
    // inside a name such as "doc.v2" pass. An empty name fails here, which also covers a summary
    // without a document name.
    if (nome.isEmpty() || nome == QLatin1String(".") || nome.contains(QLatin1String("..")))
        return false;
    for (const QChar c : nome)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.unicode() < 0x20 ||
            c.unicode() == 0x7f)
            return false;
    return true;
}

//! The standard names of the parts, so that entries spelled in another case are found.
QString nomePadrao(const QString &nome)
{
    static const QStringList kPartes = {QStringLiteral("documento.zip"),
                                        QStringLiteral("resumo.txt"),
                                        QStringLiteral("controle.zip"),
                                        QStringLiteral("controle_transmissao.zip"),
                                        QStringLiteral("documento.txt"),
                                        QStringLiteral("certificado_contribuinte.p7b"),
                                        QStringLiteral("assinatura_documento.txt"),
                                        QStringLiteral("controle.txt"),
                                        QStringLiteral("assinatura_controle.txt"),
                                        QStringLiteral("certificado_aplicacao.p7b"),
                                        QStringLiteral("controle_transmissao.txt"),
                                        QStringLiteral("assinatura_controle_transmissao.txt")};
    // Only the known parts are lowered: "Resumo.TXT" becomes "resumo.txt", and an unknown entry
    // keeps its spelling. Later steps look the parts up by their lower-case names, which would
    // miss them on a file system that distinguishes case.
    const QString baixo = nome.toLower();
    return kPartes.contains(baixo) ? baixo : nome;
}

QString erroTexto(const char *oque, const QString &arquivo, const QString &mensagem)
{
    return QString::fromUtf8(oque) + QStringLiteral(": \rArquivo (") + QDir::toNativeSeparators(arquivo) +
           QStringLiteral(") \rMensagem (") + mensagem + QLatin1Char(')');
}

//! Writes the archive with the files in order (entry name, source file); a full disk is told by
//! its cause, under the name the user knows (pMostrado; the archive's own when empty).
void compactarArquivos(const QString &arquivo, const QList<std::pair<QString, QString>> &arquivos, const QString &pMostrado = {})
{
    // Declared outside the try block so that it exists before the first write and can still be
    // asked in the catch block.
    const TVigiaDiscoCheio vigiaDisco;
    try {
        zip::ZipWriter w(arquivo, relogioZip());
        for (const auto &[entrada, origem] : arquivos)
            w.addFile(origem, entrada);
        // Closing inside the try block lets a failure while the archive is being finished get the
        // same translation as a failure while adding a file.
        w.close();
    } catch (const TavirError &e) {
        // A full disk becomes EDiscoCheio with advice for the user, and the technical message goes
        // to the log and into the exception. Other causes become an EZipError that names the
        // archive.
        if (vigiaDisco.visto()) {
            qWarning("%s", qPrintable(QStringLiteral("Compactação sem espaço em disco: ") + e.message()));
            throw EDiscoCheio(QStringLiteral("Não há espaço em disco para gravar o arquivo \"%1\". Libere espaço no disco e gere o "
                                             "documento novamente.")
                                  .arg(QDir::toNativeSeparators(pMostrado.isEmpty() ? arquivo : pMostrado)),
                              ENOSPC, e.message());
        }
        throw zip::EZipError(erroTexto("Erro na compactação", arquivo, e.message()));
    }
    if (!QFileInfo::exists(arquivo))
        throw zip::EZipError(QStringLiteral("ERRO: \rArquivo ZIP não encontrado no local de destino."));
}

//! Unpacks the whole archive into the folder under the parts' standard names.
void descompactarArquivo(const QString &arquivo, const QString &pasta)
{
    try {
        zip::ZipReader r(arquivo);
        r.extractTo(pasta, {}, nomePadrao);
    } catch (const TavirError &e) {
        throw zip::EZipError(erroTexto("Erro na descompactação", arquivo, e.message()));
    }
}

//! One entry of an archive into memory.
QByteArray descompactarEntrada(const QString &arquivo, const QString &entrada)
{
    try {
        zip::ZipReader r(arquivo);
        return r.readEntry(entrada);
    } catch (const TavirError &e) {
        throw zip::EZipError(erroTexto("Erro na descompactação", arquivo, e.message()));
    }
}

//! Lines ended by CR LF, in Windows-1252.
void gravaLinhas(const QString &arquivo, const QStringList &linhas)
{
    QFile f(arquivo);
    QByteArray bytes;
    for (const QString &l : linhas)
        bytes += text::toWin1252(l) + "\r\n";
    // QFile buffers its writes, so a write can report full success before the bytes reach the
    // system. The flush brings such a late failure out here, before the file is digested or
    // archived.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size() || !f.flush())
        throw EInOutError(
            QStringLiteral("Não foi possível gravar o arquivo %1").arg(QDir::toNativeSeparators(arquivo)));
}

QStringList linhasDe(const QByteArray &bytes)
{
    QString t = text::fromWin1252(bytes);
    // The CR LF pairs must be replaced before the lone CRs. In the other order each pair would
    // turn into two line breaks and add an empty line.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList l = t.split(QLatin1Char('\n'));
    // Splitting text that ends in a line break leaves one empty piece: "a\r\nb\r\n" gives "a", "b"
    // and "". Only that last piece is dropped, so blank lines inside the text stay, and empty
    // input gives an empty list.
    if (!l.isEmpty() && l.last().isEmpty())
        l.removeLast();
    return l;
}

//! The "key=value" lines by key in lower case (the first of each key).
QHash<QString, QString> chaves(const QStringList &linhas)
{
    QHash<QString, QString> m;
    for (const QString &l : linhas) {
        // Splits at the first "=", so the value may itself contain that sign, and keeps the
        // value's spaces. A line that starts with "=" or has none is skipped.
        const qsizetype p = l.indexOf(QLatin1Char('='));
        if (p > 0 && !m.contains(l.left(p).trimmed().toLower()))
            m.insert(l.left(p).trimmed().toLower(), l.mid(p + 1));
    }
    return m;
}

//! A private work folder for a build's parts; it goes with the object on every path.
class PastaTrabalho
{
public:
    // The XXXXXX is replaced by QTemporaryDir with a unique ending, so builds running at the same
    // time get different folders.
    PastaTrabalho() : m_dir(AppPaths::privateScratchDir() + QStringLiteral("/capsula-XXXXXX"))
    {
        if (!m_dir.isValid())
            throw EInOutError(
                QStringLiteral("Não foi possível criar a pasta de trabalho da cápsula: %1").arg(m_dir.errorString()));
    }
    QString arquivo(const QString &nome) const { return m_dir.filePath(nome); }

private:
    QTemporaryDir m_dir;
};

//! Writes an archive under a temporary name beside `destino` and renames it when whole.
void gravaCapsula(const QString &destino, const QList<std::pair<QString, QString>> &arquivos)
{
    // The temporary file sits in the destination's own folder because a rename cannot cross file
    // systems. Until the rename, an existing capsule of that name stays whole.
    const QFileInfo info(destino);
    QTemporaryFile tmp(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                       QStringLiteral(".parcial-XXXXXX"));
    if (!tmp.open())
        throw EInOutError(QStringLiteral("Não foi possível gravar a cápsula em %1")
                              .arg(QDir::toNativeSeparators(info.absolutePath())));
    const QString parcial = tmp.fileName();
    // The temporary file only reserves a unique name. It is closed so that the zip writer can open
    // that path itself.
    tmp.close();
    // Removal passes from QTemporaryFile to the guard below, which is dismissed once the file has
    // taken its final name.
    tmp.setAutoRemove(false);
    auto remove = qScopeGuard([&] { QFile::remove(parcial); });
    // The final name goes along so that a message about a full disk shows the capsule's name and
    // not the temporary one.
    compactarArquivos(parcial, arquivos, destino);
    // On POSIX systems rename replaces an existing file in one step, so a reader finds either the
    // old capsule or the complete new one. Adding transmission data relies on this, since it
    // writes over the capsule it has just read.
    if (std::rename(QFile::encodeName(parcial).constData(), QFile::encodeName(destino).constData()) != 0)
        throw EInOutError(QStringLiteral("Não foi possível gravar a cápsula %1: %2")
                              .arg(QDir::toNativeSeparators(destino), motivoSistema()));
    remove.dismiss();
}

//! Deletes a certificate the signer left, unless it is one of the files a caller gave.
void apagaCertificadoAssinador(const QString &pkcs7, const QStringList &preservar)
{
    if (pkcs7.isEmpty())
        return;
    // Both sides are made absolute before the comparison, so a relative path given by a caller
    // still protects its file from removal.
    const QString alvo = QFileInfo(pkcs7).absoluteFilePath();
    for (const QString &p : preservar)
        if (!p.isEmpty() && QFileInfo(p).absoluteFilePath() == alvo)
            return;
    QFile::remove(pkcs7);
}

// Failures are swallowed because this runs from scope guards, where an exception leaving a
// destructor would end the program. A folder that cannot be deleted therefore does not change the
// result of the operation.
void removeExtracao(const QString &capsula)
{
    try {
        DelTree(TdmGerMidia::pastaExtracao(capsula));
    } catch (const TavirError &) {
    }
    // rmdir removes only an empty folder, so Temp stays while another capsule's extraction is
    // still in it.
    QDir().rmdir(QFileInfo(capsula).absolutePath() + QStringLiteral("/Temp"));
}

//! The first line starting "key=" in the summary (key compared without regard to case).
QString valorResumo(const QStringList &resumo, const QString &chave)
{
    // The "=" is part of the prefix, so asking for "nome" does not match a line that starts with
    // "nome_documento_original=". A key that is not found gives an empty text.
    const QString prefixo = chave + QLatin1Char('=');
    for (const QString &l : resumo)
        if (l.startsWith(prefixo, Qt::CaseInsensitive))
            return l.mid(prefixo.size());
    return QString();
}

} // namespace

// One shared text for the interruption, returned by reference to a static that lives until the
// program ends.
const QString &geracaoInterrompida()
{
    static const QString texto = QStringLiteral("A geração do documento foi interrompida: o sistema pediu o encerramento do TAVIR.");
    return texto;
}

// Applies to every later operation in the process. An empty function brings back the system clock.
void TdmGerMidia::setRelogio(TRelogio pRelogio)
{
    relogio() = std::move(pRelogio);
}

// Takes effect the next time a signer is requested; an instance already handed out is not touched
// until then.
void TdmGerMidia::setConfiguracaoAssinador(std::function<void(TdmAssinador &)> pConfiguracao)
{
    configuracao() = std::move(pConfiguracao);
}

// Frees the present instance first, so the new one is made for pSistema and carries no verdict or
// message from an earlier request. References obtained before this call are no longer valid after
// it.
TdmAssinador &TdmGerMidia::novoAssinador(const QString &pSistema)
{
    TdmAssinador::liberaInstancia();
    return assinadorAtual(pSistema);
}

// Keeps the present instance when there is one. The set-up step runs at every call, not just when
// the instance is made, so it must bear being repeated on the same object.
TdmAssinador &TdmGerMidia::assinadorAtual(const QString &pSistema)
{
    TdmAssinador *a = TdmAssinador::obtemInstancia(pSistema);
    if (configuracao())
        configuracao()(*a);
    return *a;
}

// Only the last extension is removed: "/m/doc.v2-000000-0042.cap" gives
// "/m/Temp/doc.v2-000000-0042". The path is computed from the capsule's name alone, which lets
// extraction and removal find the same folder without passing it around.
QString TdmGerMidia::pastaExtracao(const QString &pCapsula)
{
    const QFileInfo info(pCapsula);
    return info.absolutePath() + QStringLiteral("/Temp/") + info.completeBaseName();
}

// Turns the CRC into a decimal number of ten digits and cuts it into six and four. Hexadecimal 2A
// is 42, padded to "0000000042", giving protocol "000000" and receipt "0042". The largest 32-bit
// value, 4294967295, has exactly ten digits and gives "429496" and "7295", so no digit is lost.
void TdmGerMidia::protocoloRecibo(const QString &pCrc, QString &pProtocolo, QString &pRecibo)
{
    const quint64 n = quint64(hexaParaReal(pCrc));
    const QString digitos = QStringLiteral("%1").arg(n, 10, 10, QLatin1Char('0'));
    pProtocolo = digitos.mid(0, 6);
    pRecibo = digitos.mid(6, 4);
}

// The order of the steps is fixed by what each one needs: the CRC gives the name, the name goes
// into the summary, the summary is digested, the digests are signed, and the signature goes into
// the capsule. The output parameters are filled only at the end, so an exception leaves the
// caller's values as they were.
void TdmGerMidia::gerarMidia(const QString &pSiglaSistema, const QString &pVersaoSistema,
                             const QString &pReleaseSistema, const QString &pVersaoRegras,
                             const QString & /*pTipoAutenticacao*/, const QString &pDirMidia,
                             const QString &pCertificadoContribuinte, const QString &pCertificadoAplicacao,
                             const QString &pDocumentoTxt, const QString &pAssinaturaDocumentoTxt,
                             const QString &pNomeCapsula, const QString &pExtensaoCapsula, QString &pNomeArqCapsula,
                             QString &pCrcZipDocumento, QString &pProtocolo, QString &pRecibo,
                             QDateTime &pDataHoraGeracao, const TOnGerarResumo &pOnGerarResumo,
                             const QString &pContri_subst_na_uf)
{
    // The values are also kept in an object because the summary's callback receives it and can
    // read them there.
    TdmGerMidia m;
    m.fSiglaSistema = pSiglaSistema;
    m.fVersaoSistema = pVersaoSistema;
    m.fReleaseSistema = pReleaseSistema;
    m.fVersaoRegras = pVersaoRegras;
    m.fDirMidia = pDirMidia;
    m.fNomeCapsula = pNomeCapsula;
    m.fExtencaoCapsula = pExtensaoCapsula;
    m.fContri_Subst_Na_Uf = pContri_subst_na_uf;
    m.fOnGerarResumo = pOnGerarResumo;

    // A blank path and a missing file get different messages. A folder counts as missing, since
    // isFile is false for it.
    const auto exige = [](const QString &arquivo, const char *rotulo) {
        if (arquivo.trimmed().isEmpty())
            throw EInOutError(QString::fromUtf8(rotulo) + QStringLiteral(" em branco."));
        if (!QFileInfo(arquivo).isFile())
            throw EInOutError(QString::fromUtf8(rotulo) + QStringLiteral(" inexistente."));
    };
    // An empty taxpayer certificate path alone decides that the document is unsigned. The
    // signature path is then ignored, and neither the two files nor their digests enter the
    // capsule.
    const bool assinado = !pCertificadoContribuinte.isEmpty();
    if (assinado)
        exige(pCertificadoContribuinte, "Certificado do contribuinte");
    exige(pCertificadoAplicacao, "Certificado da aplicação");
    exige(pDocumentoTxt, "Documento texto");
    if (assinado)
        exige(pAssinaturaDocumentoTxt, "Assinatura do documento texto");
    // The names become a file in the media folder and the summary's document name.
    if (!nomeSimples(pNomeCapsula) || !nomeSimples(pExtensaoCapsula))
        throw EInOutError(QStringLiteral("Nome de cápsula inválido: %1.%2").arg(pNomeCapsula, pExtensaoCapsula));
    // The folder must already exist; it is not created. Testing it here avoids compressing and
    // signing a document that could not be stored.
    if (!QFileInfo(pDirMidia).isDir())
        throw EInOutError(
            QStringLiteral("Diretório de mídia inexistente: %1").arg(QDir::toNativeSeparators(pDirMidia)));

    // The parts; the given files are read where they are, the small ones copied in first.
    PastaTrabalho w;
    TArquivosGerMidia &a = m.fArquivos;
    a.fDocumentoTxt = pDocumentoTxt;
    // The copy fixes the bytes that are digested and archived later. The signing step leaves a
    // certificate file of its own in the temporary folder, and without a copy a caller's file at
    // that path could change between the two uses.
    a.fCertificadoAplicacao = w.arquivo(QStringLiteral("certificado_aplicacao.p7b"));
    if (!copiaArquivo(pCertificadoAplicacao, a.fCertificadoAplicacao))
        throw EInOutError(QStringLiteral("Arquivo %1 não pode ser criado").arg(a.fCertificadoAplicacao));
    if (assinado) {
        a.fCertificadoContribuinte = w.arquivo(QStringLiteral("certificado_contribuinte.p7b"));
        a.fAssinaturaDocumentoTxt = w.arquivo(QStringLiteral("assinatura_documento.txt"));
        if (!copiaArquivo(pCertificadoContribuinte, a.fCertificadoContribuinte) ||
            !copiaArquivo(pAssinaturaDocumentoTxt, a.fAssinaturaDocumentoTxt))
            throw EInOutError(QStringLiteral("Não foi possível copiar os arquivos de assinatura do documento"));
    }
    a.fDocumentoZip = w.arquivo(QStringLiteral("documento.zip"));
    a.fResumoTxt = w.arquivo(QStringLiteral("resumo.txt"));
    a.fControleZip = w.arquivo(QStringLiteral("controle.zip"));
    a.fControleTxt = w.arquivo(QStringLiteral("controle.txt"));
    a.fAssinaturaControleTxt = w.arquivo(QStringLiteral("assinatura_controle.txt"));

    // The entry is called "documento.txt" whatever the caller's file is called; the checking side
    // looks for that name.
    QList<std::pair<QString, QString>> documento{{QStringLiteral("documento.txt"), a.fDocumentoTxt}};
    if (assinado)
        documento << std::pair{QStringLiteral("certificado_contribuinte.p7b"), a.fCertificadoContribuinte}
                  << std::pair{QStringLiteral("assinatura_documento.txt"), a.fAssinaturaDocumentoTxt};
    // The heavy steps (the document zipped, its identification lines read, the digests, the capsule
    // written) go on a worker thread while the window turns; the summary's callback and the
    // signing request stay here.
    QStringList identificacao;
    // Between the heavy steps a request to end stops the capsule before it is written; the
    // working folder goes with the failure.
    const auto pontoSeguro = [] { paraSeEncerramentoPedido(geracaoInterrompida()); };
    // The lambda works on local variables by reference, and the code after it uses the CRC and the
    // lines found. The call must therefore return only when the work is over.
    executaEmSegundoPlano(QStringLiteral("Gerando a cápsula..."), [&](TAcompanhamento &pA) {
        pontoSeguro();
        pA.setTexto(QStringLiteral("Compactando o documento..."));
        compactarArquivos(a.fDocumentoZip, documento);
        // The capsule's name and the digest of documento.zip both depend on these bytes, so the
        // archive must not be written again after this point.
        m.fCrcZipDocumento = calculaCRCArquivo(a.fDocumentoZip);
        pontoSeguro();
        pA.setTexto(QStringLiteral("Lendo a identificação do documento..."));
        QFile doc(a.fDocumentoTxt);
        if (!doc.open(QIODevice::ReadOnly))
            throw EInOutError(QStringLiteral("Arquivo %1 não pode ser aberto").arg(a.fDocumentoTxt));
        static const QByteArrayList kIds = {"0000", "0001", "0002", "0005", "0100"};
        // Reading line by line keeps memory use to one line plus the few that are kept, however
        // long the document is.
        while (!doc.atEnd()) {
            QByteArray linha = doc.readLine();
            while (linha.endsWith('\n') || linha.endsWith('\r'))
                linha.chop(1);
            // Takes the text between the first two bars: in "|0000|x|" p is 0 and q is 5, so the
            // four characters from position 1 give "0000". With one bar or none q is -1, which is
            // not greater than p, and the line is skipped.
            const qsizetype p = linha.indexOf('|');
            const qsizetype q = p < 0 ? -1 : linha.indexOf('|', p + 1);
            if (q > p && kIds.contains(linha.mid(p + 1, q - p - 1)))
                identificacao << text::fromWin1252(linha);
        }
    });
    protocoloRecibo(m.fCrcZipDocumento, m.fProtocolo, m.fRecibo);
    // With name "DOC", protocol "000000" and receipt "0042" the capsule is called
    // "DOC-000000-0042". The summary stores this name with ".txt", and the extracted text later
    // gets it.
    m.fNomeCapsula = pNomeCapsula + QLatin1Char('-') + m.fProtocolo + QLatin1Char('-') + m.fRecibo;
    m.fNomeArqCapsula = QDir(pDirMidia).absoluteFilePath(m.fNomeCapsula + QLatin1Char('.') + pExtensaoCapsula);

    // The summary: its keys, then the identification lines of the record text, read line by line.
    m.fDataHoraGeracao = agora();
    QStringList resumo{QStringLiteral("sigla_sistema=") + pSiglaSistema,
                       QStringLiteral("versao_sistema=") + pVersaoSistema,
                       QStringLiteral("release_sistema=") + pReleaseSistema,
                       QStringLiteral("versao_regras=") + pVersaoRegras,
                       QStringLiteral("nome_documento_original=") + m.fNomeCapsula + QStringLiteral(".txt"),
                       QStringLiteral("data_hora_geracao=") +
                           m.fDataHoraGeracao.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")),
                       QStringLiteral("contribuinte_substituto_na_uf=") + pContri_subst_na_uf};
    resumo << identificacao;
    // The callback runs when the protocol, receipt, capsule name and time are already set, and
    // before the summary is written. Whatever the list holds when it returns is therefore covered
    // by hash_resumo.
    if (m.fOnGerarResumo)
        m.fOnGerarResumo(m, resumo);
    gravaLinhas(a.fResumoTxt, resumo);

    // The control digests, signed with the application certificate.
    executaEmSegundoPlano(QStringLiteral("Gerando a cápsula..."), [&](TAcompanhamento &pA) {
        pontoSeguro();
        pA.setTexto(QStringLiteral("Calculando os resumos de controle..."));
        // Each key here is looked up again by Verificacao::verifica. The digests are taken from
        // the files on disk, so those files must not change between this step and the writing of
        // the capsule.
        QStringList controle{QStringLiteral("hash_documento_txt=") + calculaHashArquivo(kSha512, a.fDocumentoTxt),
                             QStringLiteral("hash_documento_zip=") + calculaHashArquivo(kSha512, a.fDocumentoZip)};
        if (assinado)
            controle << QStringLiteral("hash_certificado_contribuinte=") +
                            calculaHashArquivo(kSha512, a.fCertificadoContribuinte)
                     << QStringLiteral("hash_assinatura_documento=") +
                            calculaHashArquivo(kSha512, a.fAssinaturaDocumentoTxt);
        controle << QStringLiteral("hash_resumo=") + calculaHashArquivo(kSha512, a.fResumoTxt)
                 << QStringLiteral("hash_certificado_aplicacao=") + calculaHashArquivo(kSha512, a.fCertificadoAplicacao);
        gravaLinhas(a.fControleTxt, controle);
    });
    {
        // The signer is used outside the worker because its request waits on the local event loop.
        // A refusal ends the build with the signer's final message, before anything has been
        // written to the media folder.
        TdmAssinador &assinador = novoAssinador(pSiglaSistema);
        QString pkcs7;
        if (!assinador.assinarArquivoApp(a.fControleTxt, a.fAssinaturaControleTxt, pkcs7))
            throw TavirError(assinador.MensagemFinal());
        // The certificate left by the signer is not needed, as the capsule carries the copy made
        // earlier. It is kept when it is the very file the caller passed in.
        apagaCertificadoAssinador(pkcs7, {pCertificadoAplicacao, pCertificadoContribuinte});
    }
    executaEmSegundoPlano(QStringLiteral("Gerando a cápsula..."), [&](TAcompanhamento &pA) {
        pontoSeguro();
        pA.setTexto(QStringLiteral("Gravando a cápsula..."));
        // The control files go into an archive of their own, so the signed list can hold the
        // digest of documento.zip without having to cover itself.
        compactarArquivos(a.fControleZip, {{QStringLiteral("controle.txt"), a.fControleTxt},
                                           {QStringLiteral("assinatura_controle.txt"), a.fAssinaturaControleTxt},
                                           {QStringLiteral("certificado_aplicacao.p7b"), a.fCertificadoAplicacao}});
        // The first and only write to the media folder. A failure or a request to end before this
        // line leaves no capsule behind.
        gravaCapsula(m.fNomeArqCapsula, {{QStringLiteral("documento.zip"), a.fDocumentoZip},
                                         {QStringLiteral("resumo.txt"), a.fResumoTxt},
                                         {QStringLiteral("controle.zip"), a.fControleZip}});
    });

    pNomeArqCapsula = m.fNomeArqCapsula;
    pCrcZipDocumento = m.fCrcZipDocumento;
    pProtocolo = m.fProtocolo;
    pRecibo = m.fRecibo;
    pDataHoraGeracao = m.fDataHoraGeracao;
}

// Signs the transmission data, then rebuilds the outer archive around the existing parts. Those
// parts are carried over byte for byte, so the digests signed at generation still match. The new
// data has a signature of its own and is not in the original digest list.
void TdmGerMidia::adicionarInformacoesTransmissao(const QString &pCapsula, const QString &pProtocolo,
                                                  const QString &pSessao, const QString &pDataTransmissao)
{
    PastaTrabalho w;
    const QString txt = w.arquivo(QStringLiteral("controle_transmissao.txt"));
    const QString assinatura = w.arquivo(QStringLiteral("assinatura_controle_transmissao.txt"));
    const QString zip = w.arquivo(QStringLiteral("controle_transmissao.zip"));
    QStringList linhas{QStringLiteral("protocolo_transmissao=") + pProtocolo,
                       QStringLiteral("sessao_transmissao=") + pSessao};
    // Without a time the key is left out altogether, and the reading side takes its absence to
    // mean an empty date and hour.
    if (!pDataTransmissao.trimmed().isEmpty())
        linhas << QStringLiteral("Data_hora_transmissao=") + pDataTransmissao;
    gravaLinhas(txt, linhas);
    {
        TdmAssinador &assinador = novoAssinador(QStringLiteral("TAVIR"));
        QString pkcs7;
        if (!assinador.assinarArquivoApp(txt, assinatura, pkcs7))
            throw TavirError(assinador.MensagemFinal());
        // The caller gave no certificate here, so there is none to preserve.
        apagaCertificadoAssinador(pkcs7, {});
    }
    compactarArquivos(zip, {{QStringLiteral("controle_transmissao.txt"), txt},
                            {QStringLiteral("assinatura_controle_transmissao.txt"), assinatura}});

    // The capsule again with its parts and the new transmission data in place of any earlier.
    const QString partes = w.arquivo(QStringLiteral("capsula"));
    descompactarArquivo(pCapsula, partes);
    QList<std::pair<QString, QString>> arquivos;
    // Only these three parts are taken from the old capsule. A missing one stops the operation
    // while the capsule on disk is still unchanged.
    for (const char *nome : {"documento.zip", "resumo.txt", "controle.zip"}) {
        const QString p = QDir(partes).filePath(QLatin1String(nome));
        if (!QFileInfo::exists(p))
            throw EInOutError(QStringLiteral("A cápsula %1 não contém %2")
                                  .arg(QDir::toNativeSeparators(pCapsula), QLatin1String(nome)));
        arquivos << std::pair{QString::fromLatin1(nome), p};
    }
    arquivos << std::pair{QStringLiteral("controle_transmissao.zip"), zip};
    // Writes over the capsule that was read. Its parts already lie in the work folder, so nothing
    // is read from the old file any more.
    gravaCapsula(pCapsula, arquivos);
}

// Returns the summary and, when the capsule has been transmitted, completes its 9995 line with the
// delivery data. Only the list in memory changes; the capsule keeps the summary that was digested.
// No signature or digest is checked here.
void TdmGerMidia::extrairDocumentoResumo(const QString &pCapsula, QStringList &pResumo, const QString &pEntrega)
{
    pResumo = linhasDe(descompactarEntrada(pCapsula, QStringLiteral("resumo.txt")));
    const QString pasta = pastaExtracao(pCapsula);
    // Files left by an earlier extraction are removed first, so a transmission archive from an
    // older state of the capsule cannot be taken for a present one.
    if (QFileInfo::exists(pasta))
        DelTree(pasta);
    descompactarArquivo(pCapsula, pasta);
    const QString transmissao = pasta + QStringLiteral("/controle_transmissao.zip");
    if (!QFileInfo::exists(transmissao))
        return;
    QByteArray dados;
    try {
        zip::ZipReader r(transmissao);
        dados = r.readEntry(QStringLiteral("controle_transmissao.txt"));
    } catch (const TavirError &) {
        // Transmission data that cannot be read is treated like a capsule without any: the summary
        // goes back as it was stored.
        return;
    }
    // Set only once transmission data has been read, so the two returns above leave the extraction
    // folder in place. From here on the folder goes even when a bad date raises an exception.
    auto remove = qScopeGuard([&] { removeExtracao(pCapsula); });
    // The keys are lowered on reading, which is why the time written as "Data_hora_transmissao" is
    // found below under its lower-case name.
    const QHash<QString, QString> c = chaves(linhasDe(dados));
    TReciboCapsulaTAVIR recibo;
    // Starts from the receipt line already in the summary, so its generation fields survive and
    // only the transmission fields are set.
    recibo.unserialize(obtemLinhaRegistro(pResumo, QStringLiteral("9995"), QString()));
    recibo.setValor(TReciboCapsulaTAVIR::Transmissao_ENTREGA, pEntrega);
    recibo.setValor(TReciboCapsulaTAVIR::Transmissao_PROTOCOLO, c.value(QStringLiteral("protocolo_transmissao")));
    // A capsule sent without a transmission time carries no such key: the time stays empty.
    const QString quando = c.value(QStringLiteral("data_hora_transmissao")).trimmed();
    QString data, hora;
    if (!quando.isEmpty()) {
        // Tries the full form, then one without seconds, then a date alone. "05/03/2024 14:07"
        // gives hour "14:07:00" and "05/03/2024" gives "00:00:00". Text that fits none of them
        // raises EConvertError.
        QDateTime t = QDateTime::fromString(quando, QStringLiteral("dd/MM/yyyy HH:mm:ss"));
        if (!t.isValid())
            t = QDateTime::fromString(quando, QStringLiteral("dd/MM/yyyy HH:mm"));
        if (!t.isValid())
            t = QDateTime(QDate::fromString(quando, QStringLiteral("dd/MM/yyyy")), QTime(0, 0));
        if (!t.isValid())
            throw EConvertError(QStringLiteral("'%1' não é uma data e hora válida").arg(quando));
        data = t.toString(QStringLiteral("dd/MM/yyyy"));
        hora = t.toString(QStringLiteral("HH:mm:ss"));
    }
    recibo.setValor(TReciboCapsulaTAVIR::Transmissao_DATA, data);
    recibo.setValor(TReciboCapsulaTAVIR::Transmissao_HORA, hora);
    // The versions come from the receipt itself, so the line is written for the software and rules
    // that generated the capsule and not for those running now.
    const QString linha = recibo.serialize(recibo.valor(TReciboCapsulaTAVIR::Geracao_VERSAO_DO_SOFTWARE),
                                           recibo.valor(TReciboCapsulaTAVIR::Geracao_VERSAO_DA_REGRA));
    substituiLinhaRegistro(pResumo, QStringLiteral("9995"), linha);
}

//! Unpacks a capsule into its extraction folder and checks its parts against the signed digests.
class TdmGerMidia::Verificacao
{
public:
    // Only works out the paths. extrai must run before verifica, which reads the summary and the
    // unpacked files.
    explicit Verificacao(const QString &capsula) : m_capsula(capsula), m_pasta(pastaExtracao(capsula)) {}

    //! The summary in memory and every entry in the extraction folder.
    void extrai()
    {
        {
            QStringList nomes;
            try {
                zip::ZipReader r(m_capsula);
                nomes = r.entryNames();
                // The names are compared without regard to case, then the entry is read by its own
                // spelling. A capsule without a summary leaves the list empty here, and verifica
                // reports the missing file.
                for (const QString &n : nomes)
                    if (n.compare(QLatin1String("resumo.txt"), Qt::CaseInsensitive) == 0)
                        resumo = linhasDe(r.readEntry(n));
            } catch (const TavirError &e) {
                throw zip::EZipError(erroTexto("Erro na descompactação", m_capsula, e.message()));
            }
        }
        // Leftovers of an earlier extraction could otherwise stand in for parts that this capsule
        // lacks.
        if (QFileInfo::exists(m_pasta))
            DelTree(m_pasta);
        descompactarArquivo(m_capsula, m_pasta);
    }

    //! The verdict, with the message of a failing one.
    bool verifica(QString &msg)
    {
        msg.clear();
        const QString controleZip = arquivo(QStringLiteral("controle.zip"));
        const QString documentoZip = arquivo(QStringLiteral("documento.zip"));
        const QString resumoTxt = arquivo(QStringLiteral("resumo.txt"));
        if (!existe(controleZip) || !existe(documentoZip) || !existe(resumoTxt))
            return falha(msg, kNaoEncontrados);
        // The inner archives are unpacked below the extraction folder, so removing that folder
        // takes them along.
        const QString pastaControle = arquivo(QStringLiteral("Controle"));
        descompactarArquivo(controleZip, pastaControle);
        const QString controleTxt = pastaControle + QStringLiteral("/controle.txt");
        const QString assinaturaControle = pastaControle + QStringLiteral("/assinatura_controle.txt");
        if (!existe(controleTxt) || !existe(assinaturaControle))
            return falha(msg, kNaoEncontrados);
        // The signature over the list comes first, because the digests prove nothing about the
        // parts until the list itself is verified. An invalid signature raises an exception,
        // unlike a missing or altered part, which gives false and a message.
        if (!assinadorAtual(QStringLiteral("TAVIR")).validarAssinaturaHash(controleTxt, assinaturaControle))
            throw TavirError(QStringLiteral("Assinatura do controle inválida"));
        const QString pastaDocumento = arquivo(QStringLiteral("Documento"));
        descompactarArquivo(documentoZip, pastaDocumento);

        QHash<QString, QString> controle;
        bool assinado = false;
        try {
            QFile f(controleTxt);
            if (!f.open(QIODevice::ReadOnly))
                throw EInOutError(QStringLiteral("Arquivo %1 não pode ser aberto").arg(controleTxt));
            controle = chaves(linhasDe(f.readAll()));
            TReciboCapsulaTAVIR recibo;
            recibo.unserialize(obtemLinhaRegistro(resumo, QStringLiteral("9995"), QString()));
            // The receipt in the summary tells whether the document was signed: one hash, the
            // accountant's or the responsible person's, is enough. The signature and the taxpayer
            // certificate are then required as well.
            assinado = !recibo.valor(TReciboCapsulaTAVIR::AssinaturaContabilista_HASH).isEmpty() ||
                       !recibo.valor(TReciboCapsulaTAVIR::AssinaturaResponsavel_HASH).isEmpty();
            // Kept for extrairDocumentoTexto, which uses it as a file name. It comes from inside
            // the capsule, so the test that follows keeps it from pointing to another folder.
            nomeDocumento = valorResumo(resumo, QStringLiteral("nome_documento_original"));
            // The name the record text is copied under beside the capsule.
            if (!nomeSimples(nomeDocumento) || !nomeDocumento.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive))
                throw EConvertError(QStringLiteral("Nome de documento inválido: %1").arg(nomeDocumento));
        } catch (const TavirError &e) {
            return falha(msg, QStringLiteral("Erro na leitura no arquivo de capsula: Mensagem (") + e.message() +
                                  QLatin1Char(')'));
        }

        QList<std::pair<QString, QString>> partes{{resumoTxt, QStringLiteral("hash_resumo")},
                                                  {pastaControle + QStringLiteral("/certificado_aplicacao.p7b"),
                                                   QStringLiteral("hash_certificado_aplicacao")}};
        if (assinado)
            partes << std::pair{pastaDocumento + QStringLiteral("/assinatura_documento.txt"),
                                QStringLiteral("hash_assinatura_documento")}
                   << std::pair{pastaDocumento + QStringLiteral("/certificado_contribuinte.p7b"),
                                QStringLiteral("hash_certificado_contribuinte")};
        partes << std::pair{pastaDocumento + QStringLiteral("/documento.txt"), QStringLiteral("hash_documento_txt")}
               << std::pair{documentoZip, QStringLiteral("hash_documento_zip")};
        // All parts are looked for before the first digest is computed, so a missing file is
        // reported as not found and not as corrupted, and no time goes into hashing an incomplete
        // capsule.
        for (const auto &[p, chave] : partes)
            if (!existe(p))
                return falha(msg, kNaoEncontrados);
        // A key absent from the list gives an empty text, which does not equal a digest, so a part
        // the signed list does not mention is reported as corrupted.
        for (const auto &[p, chave] : partes)
            if (controle.value(chave) != calculaHashArquivo(kSha512, p))
                return falha(msg, kCorrompidos);
        return true;
    }

    QString arquivo(const QString &nome) const { return m_pasta + QLatin1Char('/') + nome; }

    QStringList resumo;
    QString nomeDocumento;

private:
    static bool existe(const QString &p) { return QFileInfo(p).isFile(); }
    static bool falha(QString &msg, const QString &texto)
    {
        msg = texto;
        return false;
    }

    QString m_capsula;
    QString m_pasta;
};

// The guard is set before the extraction, so the folder goes whatever the outcome. False comes
// with a message in pMsg for missing, unreadable or altered content; a damaged archive or an
// invalid control signature arrives as an exception.
bool TdmGerMidia::validarCapsulaExterno(const QString &pCapsula, QString &pMsg)
{
    auto remove = qScopeGuard([&] { removeExtracao(pCapsula); });
    Verificacao v(pCapsula);
    v.extrai();
    return v.verifica(pMsg);
}

// Gives the path of the record text copied beside the capsule, and only after the whole check has
// passed. A failed check raises an exception with its message, while a failure to rename or copy
// the text gives an empty path.
QString TdmGerMidia::extrairDocumentoTexto(const QString &pCapsula)
{
    auto remove = qScopeGuard([&] { removeExtracao(pCapsula); });
    Verificacao v(pCapsula);
    v.extrai();
    QString msg;
    if (!v.verifica(msg))
        throw TavirError(msg);
    const QString texto = v.arquivo(QStringLiteral("Documento/documento.txt"));
    if (!QFileInfo(texto).isFile())
        return QString();
    const QString renomeado = v.arquivo(QStringLiteral("Documento/")) + v.nomeDocumento;
    // The copy goes outside the Temp folder, because the guard deletes the extraction as soon as
    // this method returns.
    const QString copia = QFileInfo(pCapsula).absolutePath() + QLatin1Char('/') + v.nomeDocumento;
    try {
        // The copy is attempted only when the rename worked, since it reads the file under its new
        // name.
        if (!QFile::rename(texto, renomeado) || !copiaArquivo(renomeado, copia))
            return QString();
    } catch (const TavirError &) {
        return QString();
    }
    return copia;
}

} // namespace tavir
