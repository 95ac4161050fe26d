/*
 * Keeps the control file of a media set and unpacks capsules into a data folder, from which the
 * index and the log are loaded. The control file has three record layouts, numbered 0 to 2 in
 * m_versaoControle; LerControle finds the number from the file, setVersaoControle sets it by hand,
 * and AbrirControle, GravarControle and lerCapsula depend on it. Records of the older layouts are
 * converted to TRegControle when read and cut back to their own size when written. Each public
 * operation holds an Operacao, which makes the component the current one and refuses a second
 * operation meanwhile. Failures come either as a message with a false result or as an exception.
 */
#include "media/legacy/ger_midia.h"

#include "platform/errors/errors.h"
#include "platform/paths/app_paths.h"
#include "platform/text/blanks.h"
#include "platform/text/win1252.h"
#include "platform/zip/zip_archive.h"
#include "util/check_drive.h"
#include "util/encript.h"
#include "util/file_routines.h"
#include "util/messages.h"
#include "util/text_routines.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cmath>
#include <type_traits>

namespace tavir::midia {

// lerCapsula reads this text with fromUtf8, so the source must stay in UTF-8.
const char *const kMensagemFormatoAntigo =
    "Mídia gravada no formato compactado antigo: esta versão do TAVIR não lê este formato.";

namespace {

// Not null only while an Operacao lives, so Atual() returns null between operations.
TGerMidia *g_atual = nullptr;
// The last measure taken by lerCapsula. It is shared by all components, and UltimoDrive() gives
// out a copy.
TGerMidia::TDadosDrive g_drive;

// The exact spelling of the files in the data folder. lerCapsula extracts under these names and
// then looks for them, which matters where the file system tells case apart.
const QString kTxt = QStringLiteral("Remessa.Txt");
const QString kInd = QStringLiteral("Remessa.Ind");
const QString kLog = QStringLiteral("Remessa.Log");
const QString kCtl = QStringLiteral("Remessa.Ctl");
const QString kZip = QStringLiteral("Remessa.Zip");
const QString kP7b = QStringLiteral("Assinatura.P7B");

// Free records written when a control file is created, and again each time it is found full.
constexpr int kRegistrosNovos = 64;
// In bytes; the free space must be above it, not equal to it, before a full control file may grow.
constexpr qint64 kEspacoMinimo = 10240;

// The sizes of the structures are the sizes on the media, so a new or wider field in one of them
// makes existing files unreadable.
int tamanhoRegistro(int pVersao)
{
    return pVersao == 2   ? int(sizeof(TRegControle))
           : pVersao == 1 ? int(sizeof(TRegControle_01))
                          : int(sizeof(TRegControleOld));
}

// Trimmed again after the cut, which can leave a blank at the end: "Remessa 01" at width 8 is cut
// to "Remessa " and ends as "REMESSA".
QString upperLimpo(const QString &valor, int largura)
{
    return aparaBrancos(aparaBrancos(valor).left(largura).toUpper());
}

// A file of the folder by name, case ignored (media come from systems that ignore it); the path
// under the given name when none is there.
QString arquivoNaPasta(const QString &pasta, const QString &nome)
{
    // Name filters ignore case unless QDir::CaseSensitive is given. Hidden and system files are
    // included, and the sort by name makes the choice stable when several match.
    const QStringList achados = QDir(pasta).entryList({nome}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    return pasta + QLatin1Char('/') + (achados.isEmpty() ? nome : achados.first());
}

QByteArray lerArquivo(const QString &pArquivo)
{
    QFile f(pArquivo);
    if (!f.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Arquivo não pode ser lido: ") + pArquivo);
    return f.readAll();
}

// QSaveFile writes to a temporary file and replaces the target only in commit(), so a failure on
// the way leaves the former content in place.
void gravarArquivo(const QString &pArquivo, const QByteArray &pBytes)
{
    QSaveFile f(pArquivo);
    if (!f.open(QIODevice::WriteOnly) || f.write(pBytes) != pBytes.size() || !f.commit())
        throw EInOutError(QStringLiteral("Arquivo não pode ser gravado: ") + pArquivo);
}

// The content of a control file in the clear: layout 2 is deciphered as a whole.
QByteArray conteudoControle(const QString &pArquivo, int pVersao)
{
    QByteArray bytes = lerArquivo(pArquivo);
    if (pVersao != 2)
        return bytes;
    QBuffer entrada(&bytes);
    entrada.open(QIODevice::ReadOnly);
    QBuffer saida;
    // A failed decipher raises, so no caller ever takes partial content for records.
    if (!TEncript().DecipherStream(entrada, saida))
        throw EInOutError(QStringLiteral("Arquivo de controle não pode ser decifrado: ") + pArquivo);
    return saida.data();
}

// The counterpart of conteudoControle. The buffer reads pConteudo itself, so the parameter is
// replaced only after EncipherStream has finished.
void gravarControle(const QString &pArquivo, int pVersao, QByteArray pConteudo)
{
    if (pVersao == 2) {
        QBuffer entrada(&pConteudo);
        entrada.open(QIODevice::ReadOnly);
        QBuffer saida;
        if (!TEncript().EncipherStream(entrada, saida))
            throw EInOutError(QStringLiteral("Arquivo de controle não pode ser cifrado: ") + pArquivo);
        pConteudo = saida.data();
    }
    gravarArquivo(pArquivo, pConteudo);
}

// Record fields hold single Windows-1252 bytes; a character that yields no byte becomes a blank.
char caractere(QChar c)
{
    const QByteArray b = text::toWin1252(QString(c));
    return b.isEmpty() ? ' ' : b.at(0);
}

// A layout-2 record cut to the layout's size, the filler byte of the older layouts zero.
QByteArray bytesNoLayout(const TRegControle &pReg, int pVersao)
{
    // The cut works because the older layouts begin with the same fields in the same places as
    // layout 2; ConvertCtrlOldToNew depends on this too.
    QByteArray bytes = bytesRegistro(pReg);
    if (pVersao == 2)
        return bytes;
    const int tamanho = tamanhoRegistro(pVersao);
    bytes.truncate(tamanho);
    bytes[tamanho - 1] = 0;
    return bytes;
}

// Empty text raises as well, so a caller with an optional field must test for empty first, as
// LerArquivoCtl does.
int inteiro(const QString &pTexto)
{
    bool ok = false;
    const int valor = pTexto.toInt(&ok);
    if (!ok)
        throw EConvertError(QLatin1Char('\'') + pTexto + QStringLiteral("' não é um número inteiro válido"));
    return valor;
}

// Without the range test 256 would be stored as 0 and -1 as 255.
std::uint8_t numeroByte(const QString &pTexto)
{
    const int valor = inteiro(pTexto);
    if (valor < 0 || valor > 255)
        throw EConvertError(QLatin1Char('\'') + pTexto + QStringLiteral("' não é um número válido para o campo"));
    return std::uint8_t(valor);
}

// The header's recording time: day first when a "/" is among its first three characters.
format::TDateTime dataHoraIndice(const QString &pTexto)
{
    const QString s = tiraEspacos(pTexto);
    // With "dd/mm/yyyy" the first three characters are "dd/", so the day is read at 0, the month
    // at 3 and the year at 6. With "yyyy-mm-dd" they hold no slash, and the year is read at 0, the
    // month at 5 and the day at 8. The time stands at 11, 14 and 17 in both forms.
    const bool diaPrimeiro = s.left(3).contains(QLatin1Char('/'));
    const int ano = inteiro(s.mid(diaPrimeiro ? 6 : 0, 4));
    const int mes = inteiro(s.mid(diaPrimeiro ? 3 : 5, 2));
    const int dia = inteiro(s.mid(diaPrimeiro ? 0 : 8, 2));
    return format::encodeDate(ano, mes, dia) +
           format::encodeTime(inteiro(s.mid(11, 2)), inteiro(s.mid(14, 2)), inteiro(s.mid(17, 2)), 0);
}

bool ehZip(const QString &pArquivo)
{
    QFile f(pArquivo);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray inicio = f.read(4);
    // The first mark opens the header of a member; the second is the end record, with which an
    // archive without members begins.
    return inicio == QByteArrayLiteral("PK\x03\x04") || inicio == QByteArrayLiteral("PK\x05\x06");
}

} // namespace

void numerosPeloCRC(const QString &pCRC, QString &pProtocolo, QString &pRecibo)
{
    // Ten digits hold any 32-bit value, and the zeros on the left keep the cut at fixed places.
    // "0001E240" is 123456, padded to "0000123456": protocol "000012", receipt "3456".
    const QString decimal =
        QString::number(quint64(std::llround(double(hexaParaNumero(pCRC))))).rightJustified(10, QLatin1Char('0'));
    pProtocolo = decimal.left(6);
    pRecibo = decimal.mid(6, 4);
}

// One media operation: the component is the current one for its duration; ExecutouOK starts
// false. A second operation while one runs is refused.
class TGerMidia::Operacao
{
public:
    Operacao(TGerMidia &pMidia, const QString &pArquivo)
    {
        // A throw here leaves the constructor, so the destructor does not run and the operation
        // already under way stays the current one. This also happens when a callback such as
        // OnErro starts another operation from inside one.
        if (g_atual)
            throw TavirError(QStringLiteral("Outra operação de mídia está em andamento."));
        g_atual = &pMidia;
        // The upper-case name is only a record of the work file; the operations open the path as
        // it was given.
        pMidia.m_nomeArqWrk = pArquivo.toUpper();
        pMidia.m_executouOK = false;
    }
    ~Operacao() { g_atual = nullptr; }
    Operacao(const Operacao &) = delete;
    Operacao &operator=(const Operacao &) = delete;
};

TGerMidia::TGerMidia(QObject *owner) : QObject(owner)
{
}

TGerMidia::~TGerMidia()
{
    // Keeps Atual() from returning a destroyed component when it is deleted during its own
    // operation.
    if (g_atual == this)
        g_atual = nullptr;
}

TGerMidia *TGerMidia::Atual()
{
    return g_atual;
}
TGerMidia::TDadosDrive TGerMidia::UltimoDrive()
{
    return g_drive;
}

void TGerMidia::setOrigem(QChar valor)
{
    valor = valor.toUpper();
    m_origem = (valor == QLatin1Char('I') || valor == QLatin1Char('U')) ? valor : QLatin1Char('I');
}

void TGerMidia::setSistemaSigla(const QString &valor)
{
    // Cut first and then filled, so the value always has the eight characters of the field. A
    // comparison must trim it: "zet" is kept as "ZET" and five blanks.
    m_sistemaSigla = completaBrancos(valor.left(8).toUpper(), 8);
}
void TGerMidia::setTipoVersao(QChar valor)
{
    m_tipoVersao = valor.toUpper();
}
void TGerMidia::setInformante(const QString &valor)
{
    m_informante = completaBrancos(valor.left(30), 30);
}
void TGerMidia::setUF(const QString &valor)
{
    m_uf = completaBrancos(valor.left(2).toUpper(), 2);
}
void TGerMidia::setArqControle(const QString &valor)
{
    m_arqControle = upperLimpo(valor, 8);
}
void TGerMidia::setDirRemessa(const QString &valor)
{
    m_dirRemessa = upperLimpo(valor, 8);
}

void TGerMidia::setDirDados(const QString &valor)
{
    // A folder that does not exist is stored as empty, and lerCapsula then falls back to "Dados"
    // in the program's folder.
    m_dirDados = (!valor.isEmpty() && QFileInfo(valor).isDir()) ? valor : QString();
}

void TGerMidia::setDirTXT(const QString &valor)
{
    QString dir = aparaBrancos(valor);
    // Just one separator is taken off the end: "/dados/txt/" becomes "/dados/txt".
    if (dir.endsWith(QLatin1Char('/')) || dir.endsWith(QLatin1Char('\\')))
        dir.chop(1);
    m_dirTxt = dir;
}

void TGerMidia::setVersaoControle(int pVersao)
{
    // The -1 that LerControle uses for "no layout known" cannot be set from here.
    if (pVersao < 0 || pVersao > 2)
        throw TavirError(QStringLiteral("Versão do arquivo de controle inválida: ") + QString::number(pVersao));
    m_versaoControle = pVersao;
}

// Only reports, through the handler or else a message box, and then returns; the caller must still
// end its work.
void TGerMidia::erro(const QString &pTexto) const
{
    if (OnErro)
        OnErro(pTexto);
    else
        showMessage(pTexto);
}

TLogRec TGerMidia::GetLogRec(int Index) const
{
    if (Index < 0 || Index >= LogCount())
        throw TavirError(QStringLiteral("Índice do Log de recepção inválido"));
    return m_log[size_t(Index)];
}

int TGerMidia::AddLogRec(const TLogRec &LogR)
{
    m_log.push_back(LogR);
    return LogCount() - 1;
}

// Reading a record also makes it the current one: CtrlReg and CtrlUltLido change with it, and
// GravarControle later compares with CtrlReg. Index starts at 0, while SeqRegistro starts at 1.
TRegControle TGerMidia::GetCtrlReg(int Index)
{
    if (Index < 0 || Index >= CtrlCount())
        throw TavirError(QStringLiteral("Índice do Arquivo de Controle inválido"));
    CtrlReg = m_ctrl[size_t(Index)];
    CtrlUltLido = Index;
    return CtrlReg;
}

// Adds to the list in memory only and returns the new record's index, from 0; the file is changed
// by GravarControle.
int TGerMidia::AddCtrlReg(const TRegControle &Reg)
{
    m_ctrl.push_back(Reg);
    return CtrlCount() - 1;
}

int TGerMidia::AddCtrlReg_01(const TRegControle_01 &Reg)
{
    m_ctrl01.push_back(Reg);
    return CtrlCount_01() - 1;
}

int TGerMidia::AddCtrlRegOld(const TRegControleOld &Reg)
{
    m_ctrlOld.push_back(Reg);
    return CtrlCountOld() - 1;
}

// --- Control file ----------------------------------------------------------------------------

bool TGerMidia::lerLayout(const QString &pArquivo, int pVersao)
{
    const QByteArray conteudo = conteudoControle(pArquivo, pVersao);
    // Every record with its size fields applied, up to the first free one.
    const auto carrega = [&conteudo](auto &lista) {
        using R = typename std::decay_t<decltype(lista)>::value_type;
        // Only the list of the layout being read is emptied; the lists of the other two stay as
        // they were.
        lista.clear();
        // The limit on pos leaves out an incomplete record at the end of the file.
        for (qsizetype pos = 0; pos + qsizetype(sizeof(R)) <= conteudo.size(); pos += sizeof(R)) {
            auto reg = registroDeBytes<R>(QByteArrayView(conteudo.constData() + pos, sizeof(R)));
            aplicaTamanhos(reg);
            // A blank Sistema marks the first free record, and nothing after it is loaded.
            if (textoVazio(textoCampo(reg.Sistema)))
                break;
            lista.push_back(reg);
        }
    };
    if (pVersao == 2)
        carrega(m_ctrl);
    else if (pVersao == 1)
        carrega(m_ctrl01);
    else
        carrega(m_ctrlOld);
    // The result is true whenever the method returns; an unreadable or undecipherable file raises
    // from conteudoControle.
    return true;
}

bool TGerMidia::LerControle(const QString &Arq)
{
    Operacao op(*this, Arq);
    // Cleared first, so after a failed read AbrirControle and GravarControle refuse to work
    // instead of using the layout of an earlier file.
    m_versaoControle = -1;
    const QFileInfo info(Arq);
    const QString pasta = info.absolutePath();
    // The control file's three names, newest last: a missing one falls through to the next; the
    // first two layouts are converted to the records of the newest.
    static const QLatin1String kNomes[] = {QLatin1String("CONTROLE"), QLatin1String("CTRL-01"), QLatin1String("CTRL-02")};
    constexpr int kVersoes = 3;
    const QString nome = info.fileName().toUpper();
    int versao = 0;
    // The position in kNomes is the layout number. A name outside the list leaves versao at 3, the
    // next loop is skipped and the result is false.
    while (versao < kVersoes && nome != kNomes[versao])
        ++versao;
    QString arquivo = Arq;
    // Asked for CONTROLE in a folder that holds only CTRL-02, the loop misses 0 and 1 and reads
    // the file as layout 2. It moves only towards newer names, so asking for CTRL-02 never finds
    // an older file.
    for (; versao < kVersoes; ++versao) {
        if (!QFileInfo(arquivo).isFile()) {
            if (versao + 1 < kVersoes)
                arquivo = arquivoNaPasta(pasta, kNomes[versao + 1]);
            continue;
        }
        if (!lerLayout(arquivo, versao))
            return false;
        // Set before the conversion, which picks its source list by this number.
        m_versaoControle = versao;
        if (versao + 1 < kVersoes)
            ConvertCtrlOldToNew();
        return true;
    }
    return false;
}

void TGerMidia::ConvertCtrlOldToNew()
{
    ClearCtrlReg();
    const auto converte = [this](const auto &antigo, std::size_t prefixo) {
        TRegControle reg;
        // The last byte of an older record is filler. It is left out of the copy so that it does
        // not overwrite what the newest layout keeps at that place.
        std::memcpy(static_cast<void *>(&reg), &antigo, prefixo);
        // The name is built from the record number: record 3 gets "3.zip".
        gravaCampo(reg.NomeCapsula, QString::number(antigo.SeqRegistro) + QStringLiteral(".zip"));
        AddCtrlReg(reg);
    };
    if (m_versaoControle == 1)
        for (const auto &r : m_ctrl01)
            converte(r, sizeof(TRegControle_01) - 1);
    else if (m_versaoControle == 0)
        for (const auto &r : m_ctrlOld)
            converte(r, sizeof(TRegControleOld) - 1);
}

// The other fields keep the defaults of TRegControle. The record counts as free through its
// Sistema, which must stay blank until a real record is written.
TRegControle TGerMidia::registroBranco(int pSeq) const
{
    TRegControle reg;
    reg.SeqRegistro = std::uint16_t(pSeq);
    reg.Origem = caractere(m_origem);
    reg.TipoVersao = caractere(m_tipoVersao);
    return reg;
}

// Returns the number, from 1, of a free record; 0 when the layout is unknown or the media is
// refused; -1 when the user gives up on emptying the media. The layout must be known beforehand,
// so for a new control file setVersaoControle comes first.
int TGerMidia::AbrirControle(const QString &Arq)
{
    Operacao op(*this, Arq);
    const int versao = m_versaoControle;
    if (versao < 0 || versao > 2)
        return 0;
    const int tamanho = tamanhoRegistro(versao);
    const QFileInfo info(Arq);
    const QString pasta = info.absolutePath();
    const auto blancos = [&](int primeiro, int quantos) {
        QByteArray bytes;
        for (int i = 0; i < quantos; ++i)
            bytes += bytesNoLayout(registroBranco(primeiro + i), versao);
        return bytes;
    };

    if (info.isFile()) {
        QByteArray conteudo = conteudoControle(Arq, versao);
        const int quantos = int(conteudo.size() / tamanho);
        for (int i = 0; i < quantos; ++i) {
            // Any layout can be looked at through the oldest record, because the fields tested
            // here stand at the same place in all three.
            const auto reg = registroDeBytes<TRegControleOld>(
                QByteArrayView(conteudo.constData() + qsizetype(i) * tamanho, tamanho));
            if (reg.QtdMidias > 1) {
                erro(QStringLiteral("Mídia com arquivo multi-volume não suporta arquivos adicionais"));
                return 0;
            }
            // Compares the raw bytes with eight blanks. The loop stops at the first free record,
            // so the checks cover the records in use before it.
            if (std::memcmp(reg.Sistema, "        ", 8) == 0)
                return i + 1;
            // Applies to layouts 0 and 1 only. A blank origin passes; a record marked U refuses a
            // component set to I.
            if (versao != 2 && reg.Origem != ' ' && reg.Origem != caractere(m_origem)) {
                erro(QStringLiteral("Mídia contém arquivo com origem diferente da gravação"));
                return 0;
            }
        }
        // The free space is measured now: a first open in a run has no earlier measure to go by.
        TCheckDrive drive;
        drive.setDrive(pasta);
        if (drive.ValidDrive() && drive.FreeBytes() > kEspacoMinimo) {
            // Drops an incomplete record at the end, so the new ones start on a record boundary.
            // With 64 records in use, numbers 65 to 128 are added and 65 is returned.
            conteudo.truncate(qsizetype(quantos) * tamanho);
            conteudo += blancos(quantos + 1, kRegistrosNovos);
            gravarControle(Arq, versao, conteudo);
            return quantos + 1;
        }
        erro(QStringLiteral("Arquivo de controle cheio, mídia não pode ter mais arquivos gravados"));
        return 0;
    }

    // A new control file needs an empty media: another file there is asked about until the user
    // removes it (Retry searches again) or cancels.
    static const QStringList nomesControle = {QStringLiteral("CONTROLE"),    QStringLiteral("CTRL-01"),
                                              QStringLiteral("CTRL-02"),     QStringLiteral("CONTROLE.DAT"),
                                              QStringLiteral("CTRL-01.DAT"), QStringLiteral("CTRL-02.DAT")};
    for (;;) {
        const QStringList arquivos = QDir(pasta).entryList(QDir::Files, QDir::Name);
        if (arquivos.isEmpty() || nomesControle.contains(arquivos.first().toUpper()))
            break;
        const QString pergunta = QStringLiteral("Mídia para gravação deve estar vazia.\r\rArquivo ") +
                                 arquivos.first() + QStringLiteral(" encontrado.");
        // Without a handler the question counts as cancelled, so the loop cannot run for ever.
        if (!OnRepetirCancelar || !OnRepetirCancelar(pergunta))
            return -1;
    }
    gravarControle(Arq, versao, blancos(1, kRegistrosNovos));
    return 1;
}

// Overwrites the record whose number is in Reg.SeqRegistro and never lengthens the file; the place
// must already exist, normally made by AbrirControle.
bool TGerMidia::GravarControle(const QString &Arq, const TRegControle &Reg)
{
    Operacao op(*this, Arq);
    const int versao = m_versaoControle;
    if (versao < 0 || versao > 2)
        return false;
    QString arquivo = Arq;
    // When the given file is missing, the name that belongs to the layout is tried in the same
    // folder. Layout 0 has no such second name.
    if (!QFileInfo(arquivo).isFile() && versao != 0)
        arquivo = arquivoNaPasta(QFileInfo(Arq).absolutePath(),
                                 versao == 2 ? QStringLiteral("CTRL-02") : QStringLiteral("CTRL-01"));
    if (!QFileInfo(arquivo).isFile()) {
        erro(QStringLiteral("Arquivo de controle inválido ou inexistente"));
        return false;
    }
    TRegControle reg = Reg;
    // Done on a copy and before the bytes are taken, so the size fields reach the file while the
    // caller's record stays as it was.
    completaTamanhos(reg);
    const QByteArray bytes = bytesNoLayout(reg, versao);
    const int tamanho = tamanhoRegistro(versao);
    const int seq = reg.SeqRegistro;

    // Layout 2 is enciphered as one stream, so a single record cannot be changed in place: the
    // whole file is deciphered, changed and written again. Record 3 starts after two full records,
    // at (3 - 1) * tamanho.
    if (versao == 2) {
        QByteArray conteudo = conteudoControle(arquivo, versao);
        if (seq < 1 || conteudo.size() / tamanho < seq)
            return false;
        conteudo.replace(qsizetype(seq - 1) * tamanho, tamanho, bytes);
        gravarControle(arquivo, versao, conteudo);
    } else {
        QFile f(arquivo);
        // ReadWrite keeps the existing content; opening with WriteOnly alone would empty the file
        // and lose the other records.
        if (!f.open(QIODevice::ReadWrite))
            throw EInOutError(QStringLiteral("Arquivo de controle não pode ser aberto: ") + arquivo);
        if (seq < 1 || f.size() / tamanho < seq)
            return false;
        if (!f.seek(qint64(seq - 1) * tamanho))
            throw EInOutError(QStringLiteral("Erro no Seek do ArqControle (") + QString::number(int(f.error())) +
                              QLatin1Char(')'));
        // flush() brings a failed device write to light here; otherwise it would only happen when
        // the file closes, where nobody tests it.
        if (f.write(bytes) != bytes.size() || !f.flush())
            throw EInOutError(QStringLiteral("Erro no Write do ArqControle (") + QString::number(int(f.error())) +
                              QLatin1Char(')'));
    }
    // Keeps the current record in memory equal to the file when it is the one just written. The
    // older layouts take it from the cut bytes, exactly as stored.
    if (versao == 2 && CtrlReg.SeqRegistro == seq)
        CtrlReg = reg;
    else if (versao == 1 && CtrlReg_01.SeqRegistro == seq)
        CtrlReg_01 = registroDeBytes<TRegControle_01>(bytes);
    else if (versao == 0 && CtrlRegOld.SeqRegistro == seq)
        CtrlRegOld = registroDeBytes<TRegControleOld>(bytes);
    return true;
}

TRegControle TGerMidia::LerArquivoCtl(const QString &Arq) const
{
    QString texto = TEncript().DecriptRecord(text::fromWin1252(lerArquivo(Arq)));
    QStringList campos;
    // Each turn removes the leading "|" and takes the text up to the next one: "|I|ZET|N|" gives
    // I, ZET and N. The loop ends when only bars or blanks remain, and a last field without a
    // closing bar is not taken.
    while (!aparaBrancos(texto).remove(QLatin1Char('|')).isEmpty() && campos.size() < 20) {
        texto.remove(texto.indexOf(QLatin1Char('|')), 1);
        const qsizetype fim = texto.indexOf(QLatin1Char('|'));
        if (fim < 0)
            break;
        campos << texto.left(fim);
        texto.remove(0, fim);
    }
    // Filled up to 20 because proximo() is called exactly 20 times below and does not test the
    // index.
    while (campos.size() < 20)
        campos << QString();
    const auto letra = [](const QString &s) { return s.isEmpty() ? ' ' : caractere(s.at(0)); };
    TRegControle reg;
    int n = 0;
    const auto proximo = [&]() -> const QString & { return campos[n++]; };
    const auto numero = [&](std::uint8_t &destino) {
        const QString &s = proximo();
        // An empty field keeps the record's default; text that is no number from 0 to 255 raises.
        if (!s.isEmpty())
            destino = numeroByte(s);
    };
    // Each call consumes the next field, so these lines must keep the order of the file; moving or
    // dropping one shifts all the fields after it.
    reg.Origem = letra(proximo());
    gravaCampo(reg.Sistema, proximo());
    reg.TipoVersao = letra(proximo());
    numero(reg.Versao);
    numero(reg.Release);
    gravaCampo(reg.DataHoraGravacao, proximo());
    numero(reg.QtdMidias);
    numero(reg.StatusGravacao);
    numero(reg.StatusRecibo);
    gravaCampo(reg.UnidadeReceptora, proximo());
    gravaCampo(reg.Recepcionista, proximo());
    gravaCampo(reg.DataHoraRecepcao, proximo());
    numero(reg.StatusRecepcao);
    gravaCampo(reg.DataHoraTransmissao, proximo());
    gravaCampo(reg.ProtocoloTransmissao, proximo());
    numero(reg.StatusTransmissao);
    gravaCampo(reg.NomeCapsula, proximo());
    gravaCampo(reg.SenhasCapsula, proximo());
    gravaCampo(reg.ArquivoAssociado, proximo());
    gravaCampo(reg.SistemaArquivo, proximo());
    return reg;
}

// --- Media set -------------------------------------------------------------------------------

bool TGerMidia::Ler(const QString &NomeRemessa)
{
    // The guard covers the whole read. m_executouOK becomes true only when lerCapsula finishes, so
    // an exception leaves it false.
    Operacao op(*this, NomeRemessa);
    m_mensagemErro.clear();
    m_executouOK = lerCapsula(NomeRemessa);
    return m_executouOK;
}

bool TGerMidia::lerCapsula(const QString &pNomeRemessa)
{
    // The storage check of the capsule's folder; its measure is kept for the control file.
    const QString pastaCapsula = QFileInfo(pNomeRemessa).absolutePath();
    TCheckDrive drive;
    drive.setDrive(pastaCapsula);
    if (!drive.ValidDrive()) {
        // With Silent a failure that would open a message raises instead, so that nothing waits
        // for a user.
        if (Silent)
            throw TavirError(QStringLiteral("Erro: Drive inválido, ou sem disquete."));
        m_mensagemErro = QStringLiteral("Unidade inválida ou sem disquete.");
        erro(m_mensagemErro);
        return false;
    }
    g_drive = {pastaCapsula, drive.FreeBytes(), drive.SizeBytes()};

    QString dados = textoVazio(m_dirDados) ? AppPaths::programDir() + QStringLiteral("/Dados") : m_dirDados;
    if (!dados.endsWith(QLatin1Char('/')))
        dados += QLatin1Char('/');
    QDir().mkpath(dados);

    // Raises with or without Silent, before anything in the data folder is deleted.
    if (!QFileInfo(pNomeRemessa).isFile())
        throw TavirError(QStringLiteral("Arquivo não encontrado: ") + pNomeRemessa);

    // Files left by an earlier capsule go first, so that finding a member after the extraction
    // proves it came from this one. With ApenasControle the old Remessa.Txt is kept, since it will
    // not be made again.
    QStringList apagar = {kP7b, kZip, kInd, kLog, kCtl};
    if (!ApenasControle)
        apagar << kTxt;
    for (const QString &nome : apagar)
        QFile::remove(dados + nome);

    QStringList membros = {kInd, kLog, kZip};
    // The index, the log and the inner zip are always required. Layout 2 adds the signature and
    // the control record, and in the other layouts "ZET" adds the signature. m_sistemaSigla still
    // has the value set before the read, because the header is taken over only later.
    if (m_versaoControle == 2)
        membros << kP7b << kCtl;
    else if (m_sistemaSigla.trimmed().toUpper() == QLatin1String("ZET"))
        membros << kP7b;

    // The kind comes from the file's first bytes: only zip capsules can be read.
    if (!ehZip(pNomeRemessa)) {
        m_mensagemErro = QString::fromUtf8(kMensagemFormatoAntigo);
        if (!Silent)
            erro(m_mensagemErro);
        return false;
    }

    // The members under their own spelling, whatever case the capsule gives them.
    const auto nomeMembro = [&membros](const QString &entrada) {
        for (const QString &m : membros)
            if (entrada.compare(m, Qt::CaseInsensitive) == 0)
                return m;
        return entrada;
    };
    try {
        zip::ZipReader capsula(pNomeRemessa);
        capsula.setPassword(PassGeral);
        capsula.extractTo(dados, membros, nomeMembro);
    } catch (const TavirError &e) {
        m_mensagemErro = QStringLiteral("Erro na descompactação: \rArquivo (") + pNomeRemessa +
                         QStringLiteral(") \rMensagem (") + e.message() + QLatin1Char(')');
        return false;
    }
    // All the missing names are gathered first, so one message lists them together.
    QStringList faltam;
    for (const QString &m : membros)
        if (!QFileInfo(dados + m).isFile())
            faltam << m;
    if (!faltam.isEmpty()) {
        m_mensagemErro =
            QStringLiteral("ERRO: \rArquivos não localizados na capsula: \r") + faltam.join(QStringLiteral("; "));
        return false;
    }

    const bool desempacotar = !ApenasControle && Desempacota;
    if (desempacotar) {
        QFile::remove(dados + kTxt);
        try {
            zip::ZipReader interno(dados + kZip);
            interno.setPassword(PassSist);
            // Whatever name the record text has inside the inner zip, it is written as
            // Remessa.Txt, the name that was removed above. This zip opens with PassSist, the
            // outer one with PassGeral.
            interno.extractTo(dados, {}, [](const QString &) { return kTxt; });
        } catch (const TavirError &e) {
            m_mensagemErro = QStringLiteral("Erro na descompactação: \rArquivo (") + dados + kZip +
                             QStringLiteral(") \rMensagem (") + e.message() + QLatin1Char(')');
            return false;
        }
    }

    QString indice = lerArquivoTexto(dados + kInd);
    indice.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    Indice = indice.split(QLatin1Char('\n'));
    // A line end after the last line gives one empty element, which is not a line of the index.
    if (!Indice.isEmpty() && Indice.last().isEmpty())
        Indice.removeLast();
    // The first line leaves Indice and becomes the header, so Indice keeps only the lines after
    // it. Filling it to 300 keeps at(199) and the last columns in range when the line is short or
    // absent.
    const QString cabecalho = completaBrancos(Indice.isEmpty() ? QString() : Indice.takeFirst(), 300);
    const auto coluna = [&cabecalho](int primeira, int ultima) {
        // Columns count from 1 and include both ends: coluna(10, 11) is mid(9, 2). The calls to
        // at() count from 0, so at(8) is column 9.
        return cabecalho.mid(primeira - 1, ultima - primeira + 1);
    };

    // Filled apart and copied to IndReg only after the check below, so a damaged capsule leaves
    // the previous IndReg in place.
    TRegInd ind;
    gravaCampo(ind.RISistSigla, coluna(1, 8));
    ind.RITipoVer = caractere(cabecalho.at(8));
    gravaCampo(ind.RIVersao, coluna(10, 11));
    gravaCampo(ind.RIRelease, coluna(12, 13));
    gravaCampo(ind.RIInformante, coluna(14, 43));
    gravaCampo(ind.RIUF, coluna(44, 45));
    gravaCampo(ind.RIDtHrGrav, coluna(46, 64));
    gravaCampo(ind.RITamanho, coluna(65, 72));
    gravaCampo(ind.RIQtdMid, coluna(73, 75));
    gravaCampo(ind.RIProtocolo, coluna(76, 81));
    gravaCampo(ind.RIRecibo, coluna(82, 85));
    gravaCampo(ind.RIReservado, coluna(86, 100));
    gravaCampo(ind.RIUnidadeReceptora, coluna(101, 120));
    gravaCampo(ind.RIRecepcionista, coluna(121, 140));
    gravaCampo(ind.RIDataHoraRecepcao, coluna(141, 159));
    ind.RIStatusRecepcao = caractere(cabecalho.at(159));
    gravaCampo(ind.RIDataHoraTransmissao, coluna(161, 179));
    gravaCampo(ind.RIProtocoloTransmissao, coluna(180, 199));
    ind.RIStatusTransmissao = caractere(cabecalho.at(199));
    gravaCampo(ind.RINomeCapsula, coluna(201, 300));

    // The inner archive's CRC in decimal, ten digits: the first six are the protocol, the last
    // four the receipt the header carries.
    const auto numerosCRC = [&](QString &protocolo, QString &recibo) {
        const QString crc = calculaCRCArquivo(dados + kZip);
        numerosPeloCRC(crc, protocolo, recibo);
        return crc;
    };
    // The numbers worked out from the inner zip must equal those in the header, or the zip changed
    // after the header was written. With ApenasControle or without Desempacota this comparison is
    // not made.
    if (desempacotar) {
        CRC = numerosCRC(Protocolo, Recibo);
        if (Protocolo != coluna(76, 81) || Recibo != coluna(82, 85)) {
            m_mensagemErro = QStringLiteral("Erro na leitura da remessa ") + pNomeRemessa + QStringLiteral(". ") +
                             QLatin1Char('\r') + QStringLiteral("Remessa corrompida, leitura interrompida.");
            if (Silent)
                throw TavirError(m_mensagemErro);
            erro(m_mensagemErro);
            return false;
        }
    }

    IndReg = ind;
    setSistemaSigla(coluna(1, 8));
    setTipoVersao(cabecalho.at(8));
    setInformante(coluna(14, 43));
    setUF(coluna(44, 45));
    // A blank or non-numeric column raises in inteiro, here and in the next three conversions.
    Versao = inteiro(tiraEspacos(coluna(10, 11)));
    Release = inteiro(tiraEspacos(coluna(12, 13)));
    TamanhoZip = inteiro(tiraEspacos(coluna(65, 72)));
    QtdMidias = inteiro(tiraEspacos(coluna(73, 75)));
    // Local on purpose: only the CRC is wanted here, while Protocolo and Recibo below take the
    // header's own text, also when nothing was unpacked.
    QString protocolo, recibo;
    CRC = numerosCRC(protocolo, recibo);
    DtHrGrav = dataHoraIndice(coluna(46, 64));
    Protocolo = coluna(76, 81);
    Recibo = coluna(82, 85);
    NomeCapsula = coluna(201, 300);

    ClearLogRec();
    const QByteArray log = lerArquivo(dados + kLog);
    // The log is a run of fixed-size records; an incomplete one at the end is ignored, and an
    // empty log leaves the list empty.
    for (qsizetype pos = 0; pos + qsizetype(sizeof(TLogRec)) <= log.size(); pos += sizeof(TLogRec))
        AddLogRec(registroDeBytes<TLogRec>(QByteArrayView(log.constData() + pos, sizeof(TLogRec))));
    return true;
}

} // namespace tavir::midia
