// The main data module's media, capsule, version and dialog operations.

#include "database/datamodules/dm_midia.h"

#include "database/datamodules/dm.h"

#include "media/legacy/ger_midia.h"
#include "platform/errors/errors.h"
#include "platform/paths/app_paths.h"
#include "platform/zip/zip_archive.h"
#include "util/file_routines.h"
#include "util/file_version_information.h"
#include "util/secret_settings.h"
#include "util/senha_midia.h"
#include "util/text_routines.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace tavir {

namespace {

// The password of the RUX capsules: a secret setting whose default is the RUX software key.
const char kSenhaCapsula[] = "SenhaCapsulaRUX";
const char kSenhaCapsulaPadrao[] = "KR7XP#2mQ9-!&@PLUM";
// The media pass code: no built-in value, empty until set.
const char kSenhaMidia[] = "SenhaMidia";

// Removes the files of the folder with one of these names, case ignored.
void removeNomes(const QString &pasta, const QStringList &nomes)
{
    const QDir dir(pasta);
    // Hidden and system files are asked for explicitly, as a plain file listing would leave them
    // out and they would stay in the folder.
    for (const QString &arquivo : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        for (const QString &nome : nomes)
            if (arquivo.compare(nome, Qt::CaseInsensitive) == 0)
                QFile::remove(dir.filePath(arquivo));
}

// The settings a media set of this program is read or generated with, the folder of its files
// given.
void configuraGerMidia(midia::TGerMidia &g, const QString &pasta)
{
    // Common values for generating and reading. Callers set their own afterwards, such as
    // Informante and NumCopias in ConfiguraGerMidia, so this has to run before those assignments.
    g.setArqControle(QStringLiteral("CTRL-02"));
    g.setDirRemessa(QStringLiteral("REMESSA"));
    g.ArqBrasao = pasta + QStringLiteral("/Brasao.bmp");
    g.setDirTXT(pasta);
    g.Versao = VersaoPrograma;
    g.Release = ReleasePrograma;
    g.setTipoVersao(TipoVersaoPrograma);
    g.setOrigem(QLatin1Char('I'));
    g.setInformante(QString());
    g.NumCopias = 2;
    g.MultiFile = true;
    g.MultiMidia = false;
    g.setSistemaSigla(QStringLiteral("TAVIR"));
    g.SistemaNome = QStringLiteral("TAVIR - TAVIR");
}

// The media pass code setting and the two passwords it gives.
bool senhasMidia(midia::TGerMidia &g, QString &mensagem)
{
    // PassCompleta has to be filled first, since the other two passwords are taken from it. Both
    // callers stop when this returns false and pass mensagem on.
    g.PassCompleta = secretSetting(QLatin1String(kSenhaMidia), QString());
    return extraiSenhasMidia(g.PassGeral, g.PassSist, g.PassCompleta, mensagem);
}

} // namespace

// Prepares the generator for writing a media set. On false, pMensagem holds the reason, but the
// settings made up to then remain in the generator.
bool ConfiguraGerMidia(TDM &pDM, const QString &pIE, const QString &pAnoMes, QString &pMensagem,
                       const QString &pPathPKCS7)
{
    pMensagem.clear();
    midia::TGerMidia &g = pDM.GerMidia();
    QString pasta = pDM.PathDados;
    // Paths are joined below with their own slash, so all trailing ones go first: "dados//"
    // becomes "dados".
    while (pasta.endsWith(QLatin1Char('/')))
        pasta.chop(1);
    g.setVersaoControle(2);
    configuraGerMidia(g, pasta);
    g.setDirDados(pasta);
    g.UsaRecibo = true;
    g.SistemaArquivo.clear();
    g.PathPKCS7 = pPathPKCS7;
    // Inscription "12.345-6" and period "05/2019" give "123456/052019"; left in, the slash of the
    // period would make one more folder level.
    g.setInformante(pIE);
    // The IE and the period name folders: only their letters and digits.
    g.DirDefaultGeracao = pasta + QStringLiteral("/MidiaTAVIR/") + somenteAlfanumericos(pIE) + QLatin1Char('/') +
                          somenteAlfanumericos(pAnoMes);
    g.ShowDialogPath = true;
    g.NumCopias = 1;
    if (!senhasMidia(g, pMensagem))
        return false;
    g.RelRecibo.clear();
    return true;
}

// Starting values for a quiet generator that handles one file and does not unpack. Version,
// control file and unpacking are replaced when a media set is read, and the caller owns the
// object.
std::unique_ptr<midia::TGerMidia> TDM::criaGerMidia()
{
    auto g = std::make_unique<midia::TGerMidia>();
    g->setOrigem(QLatin1Char('I'));
    g->setTipoVersao(QLatin1Char(' '));
    g->Versao = 0;
    g->Release = 0;
    g->setArqControle(QStringLiteral("CTRL-01"));
    g->Silent = true;
    g->MultiFile = false;
    g->MultiMidia = false;
    g->Desempacota = false;
    g->UsaRecibo = false;
    g->ImprimirProtocolo = true;
    return g;
}

// Reads a media set and leaves its text, and on request its index, beside pArquivo. pSerial, pHash
// and pLinha are assigned only when their index lines are found; otherwise they keep the caller's
// values.
void TDM::ExtraiArquivoGermidia(const QString &pArquivo, QString &pSerial, QString &pLinha, bool pManterIndice,
                                QString &pHash)
{
    const QString pasta = QFileInfo(pArquivo).absolutePath();
    // Results of an earlier read go first, so that after a failure an old file cannot be taken for
    // the new one.
    removeNomes(pasta, {QStringLiteral("Remessa.Txt"), QStringLiteral("Remessa.Txt_old")});

    // The set is unpacked away from the media's folder, which may hold the user's own files of
    // the members' names; the private folder goes with everything in it at the end.
    QTemporaryDir privado(AppPaths::privateScratchDir() + QStringLiteral("/germidia-XXXXXX"));
    if (!privado.isValid())
        throw EInOutError(QStringLiteral("Não foi possível criar uma pasta temporária para ler a mídia."));
    const QString dados = privado.path() + QLatin1Char('/');

    midia::TGerMidia &g = *m_gerMidia;
    configuraGerMidia(g, pasta);
    // Only the data folder is private; the text folder given above stays the media's own.
    g.setDirDados(privado.path());
    g.UsaRecibo = false;
    g.ApenasControle = false;
    g.Desempacota = true;
    QString mensagem;
    if (!senhasMidia(g, mensagem))
        throw TavirError(mensagem);

    if (!g.Ler(pArquivo))
        throw TavirError(g.MensagemErro().isEmpty() ? QStringLiteral("Não foi possível ler a mídia ") + pArquivo
                                                    : g.MensagemErro());
    // The copies have to be made before the function ends, when the private folder is removed.
    copiaArquivo(dados + QStringLiteral("Remessa.Txt"), pasta + QStringLiteral("/REMESSA.TXT"));
    if (pManterIndice)
        copiaArquivo(dados + QStringLiteral("Remessa.Ind"), pasta + QStringLiteral("/REMESSA.IND"));

    // From the last line to the first: the first matching line in index order is the one kept.
    for (qsizetype i = g.Indice.size() - 1; i >= 0; --i) {
        const QString &linha = g.Indice.at(i);
        if (linha.left(5) == QLatin1String("|9995"))
            pLinha = linha;
        if (linha.left(7) == QLatin1String("|AS_DOC")) {
            // The line starts with a bar, so piece 0 is empty and piece 1 is the record name; 3
            // and 9 are the second and eighth fields after it. A shorter line gives empty strings.
            const QStringList partes = linha.split(QLatin1Char('|'));
            pSerial = partes.value(3);
            pHash = partes.value(9);
        }
    }
    g.CtrlReg = g.LerArquivoCtl(dados + QStringLiteral("Remessa.Ctl"));
}

void TDM::ExtrairCapsulaTAVIR(const QString &pCapsula, const QString &pPasta, QString &pArquivo, bool pApagarPasta)
{
    try {
        // An empty pPasta means a folder under the temporary directory. The closing slash is
        // needed because the file name is appended directly to pasta.
        QString pasta = pPasta.isEmpty() ? AppPaths::tempDir() + QStringLiteral("/CapRUX/") : pPasta;
        if (!pasta.endsWith(QLatin1Char('/')))
            pasta += QLatin1Char('/');
        // Opened first: every name and size is checked before the folder is touched.
        zip::ZipReader capsula(pCapsula);
        capsula.setPassword(secretSetting(QLatin1String(kSenhaCapsula), QLatin1String(kSenhaCapsulaPadrao)));
        // The folder is emptied only on request. Otherwise "*.tavir" files already in it are
        // listed below along with the extracted ones.
        if (pApagarPasta && QFileInfo(pasta).isDir())
            apagaDiretorio(pasta);
        criaDiretorio(pasta);
        capsula.extractTo(pasta);
        QStringList capsulas;
        listaArquivos(pasta, capsulas, QStringLiteral("/*.tavir"));
        if (capsulas.isEmpty())
            throw TavirError(QStringLiteral("Nenhum arquivo \"*.tavir\" na cápsula ") + pCapsula + QLatin1Char('.'));
        // Only the first file listed is returned; any others stay in the folder.
        pArquivo = pasta + capsulas.first();
    } catch (const TavirError &e) {
        // Every failure, including the one raised above for a capsule with no matching file, gets
        // this prefix and keeps its place of origin.
        throw TavirError(QStringLiteral("Erro desconhecido ao ajustar zip.\r") + e.message(), e.where());
    }
}

// One call gives both numbers and this returns the receipt; GerarProtocoloPeloCRC returns the
// other, so equal CRCs give a matching pair.
QString TDM::GerarReciboPeloCRC(const QString &pCRC)
{
    QString protocolo, recibo;
    midia::numerosPeloCRC(pCRC, protocolo, recibo);
    return recibo;
}

QString TDM::GerarProtocoloPeloCRC(const QString &pCRC)
{
    QString protocolo, recibo;
    midia::numerosPeloCRC(pCRC, protocolo, recibo);
    return protocolo;
}

QString TDM::VersaoApp(const QString &pArquivo)
{
    TFileVersionInformation info;
    info.GetInfo(pArquivo);
    // A file that carries no version gives an empty string rather than a row of dots.
    if (info.FileVersion().trimmed().isEmpty())
        return QString();
    return QStringList{info.FileMajorVersion(), info.FileMinorVersion(), info.FileReleaseVersion(),
                       info.FileBuildVersion()}
        .join(QLatin1Char('.'));
}

QString TDM::versaoArquivoCaminho(const QString &pArquivo)
{
    try {
        if (!QFileInfo::exists(pArquivo))
            return QStringLiteral("0.0.0.0");
        const QString versao = VersaoApp(pArquivo);
        return versao.trimmed().isEmpty() ? QStringLiteral("1.0.0.0") : versao;
    } catch (const TavirError &e) {
        throw TavirError(QStringLiteral("Problema ao verificar arquivos básicos da configuração do sistema.\r") +
                         e.message());
    }
}

QString TDM::getVersaoFormatada()
{
    // If the program file carries no version, VersaoApp returns an empty text and formataVersao
    // raises.
    return formataVersao(VersaoApp(QCoreApplication::applicationFilePath()));
}

QString TDM::formataVersao(const QString &pVersao)
{
    const QString erro =
        QStringLiteral("Não foi possível formatar a versão! Verifique se a versão do sistema é valida.");
    QString texto = pVersao;
    if (!texto.contains(QLatin1Char('.'))) {
        // The edit mask 9.9.9.99: one digit each for the first three parts, two for the last.
        const QString d = texto.leftJustified(5, QLatin1Char(' '));
        texto = d.mid(0, 1) + QLatin1Char('.') + d.mid(1, 1) + QLatin1Char('.') + d.mid(2, 1) + QLatin1Char('.') +
                d.mid(3, 2);
    }
    const QStringList partes = texto.split(QLatin1Char('.'));
    if (partes.size() < 4)
        throw TavirError(erro);
    int numeros[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        numeros[i] = partes.at(i).trimmed().toInt(&ok);
        if (!ok || numeros[i] < 0)
            throw TavirError(erro);
    }
    // The widths are minimums: 7 becomes "07", while 123 is written in full.
    return QStringLiteral("%1.%2.%3.%4")
        .arg(numeros[0], 2, 10, QLatin1Char('0'))
        .arg(numeros[1], 2, 10, QLatin1Char('0'))
        .arg(numeros[2], 2, 10, QLatin1Char('0'))
        .arg(numeros[3], 3, 10, QLatin1Char('0'));
}

// Empty pieces at the start and in the middle are kept, but not one at the end: "a;;b;" gives "a",
// "" and "b". An empty text gives an empty list.
QStringList TDM::Explode(const QString &pTexto, const QString &pSeparador)
{
    QStringList pecas;
    // An empty separator is found at every position without moving inicio forward, so the loop
    // below would not end.
    if (pSeparador.isEmpty()) {
        if (!pTexto.isEmpty())
            pecas << pTexto;
        return pecas;
    }
    qsizetype inicio = 0;
    for (qsizetype p = pTexto.indexOf(pSeparador); p >= 0; p = pTexto.indexOf(pSeparador, inicio)) {
        pecas << pTexto.mid(inicio, p - inicio);
        inicio = p + pSeparador.size();
    }
    if (inicio < pTexto.size())
        pecas << pTexto.mid(inicio);
    return pecas;
}

// The OnMensagemCheck handler shows the dialog and decides the result. Without one nothing is
// shown: the answer is pBotaoPadrao or, if that is mrNone, OK or Yes when the dialog offers them.
int TDM::MessageDlgCheck(const QString &pMensagem, TTipoDialogo pTipo, const std::function<void(bool)> &pCallback,
                         const QString &pTextoCheck, bool pMostraCheck, bool /*pPortugues*/, int pBotaoPadrao,
                         int pIndiceAjuda, TBotoesDialogo pBotoes)
{
    const TPedidoDialogoCheck pedido{pMensagem, pTipo, pBotoes, pTextoCheck, pMostraCheck, pBotaoPadrao, pIndiceAjuda};
    bool marcado = false;
    int resultado = pBotaoPadrao;
    if (OnMensagemCheck)
        resultado = OnMensagemCheck(pedido, marcado);
    else if (resultado == mrNone)
        resultado = (pBotoes & mbOK) ? mrOk : (pBotoes & mbYes) ? mrYes : mrNone;
    // The callback hears only of a ticked box that was shown; an unticked one is not reported.
    // Without a handler marcado stays false, so there is no call.
    if (pMostraCheck && marcado && pCallback)
        pCallback(true);
    return resultado;
}

} // namespace tavir
