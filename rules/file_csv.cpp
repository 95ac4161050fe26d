#include "rules/file_csv.h"
#include "rules/file_csv_p.h"
#include "rules/hash_texto.h"

#include "platform/crc/crc32.h"
#include "platform/text/win1252.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif


namespace tavir {

namespace {

using internal::kCR;
using internal::kLF;

char byteSeparador(QChar pSeparator)
{
    const int b = text::unicodeToWin1252(pSeparator.unicode());
    return static_cast<char>(b < 0 ? '?' : b);
}

// Past the block: room for the byte that ends its split, and then the bytes a field read a word
// at a time may take past its end (zeros, never written).
constexpr qsizetype kFolgaBloco = 16;
static_assert(kFolgaBloco >= 1 + kFolgaPalavra);

// Whether the split stops at the byte: the separator, a control byte (the breaks among them), a
// byte from 0x7F to 0x9D.
inline bool paraNoByte(char c, char pSep)
{
    const auto b = static_cast<unsigned char>(c);
    return c == pSep || b < 0x20 || (b >= 0x7F && b <= 0x9D);
}

// A bit for each byte of d[0, tam) the split stops at, 64 a word in marcas, and one for the end,
// whose byte becomes a break.
void marcaBytes(char *d, qsizetype tam, char sep, quint64 *marcas)
{
    qsizetype q = 0;
#ifdef __SSE2__
    // Sixty-four bytes a word: the separators, the control bytes (the breaks among them) and the
    // bytes 0x7F to 0x9D.
    const __m128i s = _mm_set1_epi8(sep);
    const __m128i controle = _mm_set1_epi8(0x1F);
    const __m128i inicioFaixa = _mm_set1_epi8(static_cast<char>(0x7F));
    const __m128i larguraFaixa = _mm_set1_epi8(0x9D - 0x7F);
    auto mascara16 = [&](const char *p) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i baixo = _mm_cmpeq_epi8(_mm_min_epu8(v, controle), v);
        const __m128i t = _mm_sub_epi8(v, inicioFaixa);
        const __m128i faixa = _mm_cmpeq_epi8(_mm_min_epu8(t, larguraFaixa), t);
        const __m128i todos = _mm_or_si128(_mm_cmpeq_epi8(v, s), _mm_or_si128(baixo, faixa));
        return static_cast<quint64>(static_cast<unsigned>(_mm_movemask_epi8(todos)));
    };
    for (; q + 64 <= tam; q += 64)
        marcas[q >> 6] = mascara16(d + q) | mascara16(d + q + 16) << 16 | mascara16(d + q + 32) << 32 |
                         mascara16(d + q + 48) << 48;
#endif
    quint64 ultima = 0;
    for (qsizetype i = q; i < tam; ++i)
        if (paraNoByte(d[i], sep))
            ultima |= quint64{1} << (i - q);
    // The end of the block stops the split as a break would; the separator is never that byte.
    marcas[q >> 6] = ultima | quint64{1} << (tam - q);
    d[tam] = sep == kLF ? kCR : kLF;
}

// Blanks as the line reader trims them: every character at or below the space.
bool ehVaziaAposTrim(QStringView s)
{
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c.unicode() <= 0x20; });
}

} // namespace

EQuantidadeMaximaCampos::EQuantidadeMaximaCampos(int pMaximo, qint64 pIndice)
    : TavirError(QStringLiteral("Quantidade máxima de campos no registro é: %1\r\n. Indice procurado: %2")
                     .arg(pMaximo)
                     .arg(pIndice)),
      m_maximo(pMaximo), m_indice(pIndice)
{
}

// --- TFileCSV -----------------------------------------------------------------------------------

TFileCSV::TFileCSV(QChar pSeparator, int pMaxFields)
    : fSeparator(pSeparator), fMaxFields(std::max(pMaxFields - 1, 0)),
      fFields(static_cast<size_t>(std::max(pMaxFields, 1)))
{
}

TFileCSV::~TFileCSV() = default;

void TFileCSV::copyFieldsTo(TArrStr &pDest) const
{
    pDest = fFields;
    for (size_t i = static_cast<size_t>(fFieldCount) + 1; i < pDest.size(); ++i)
        pDest[i].clear();
    if (!pDest.empty())
        pDest[0].clear();
}

QString TFileCSV::getFieldValue(int pIndex) const
{
    if (pIndex < 0 || pIndex > fMaxFields)
        erroQuantidadeCampos(pIndex);
    // Positions past the current line keep nothing of an earlier line.
    if (pIndex == 0 || pIndex > fFieldCount)
        return QString();
    return fFields[static_cast<size_t>(pIndex)];
}

void TFileCSV::idRegistroLido(const QString &) {}

void TFileCSV::pontoAcompanhamento()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

void TFileCSV::erroQuantidadeCampos(qint64 pIndice) const { throw EQuantidadeMaximaCampos(fMaxFields, pIndice); }

ELinhaMuitoLonga::ELinhaMuitoLonga(qint64 pMaximo)
    : TavirError(QStringLiteral("A linha tem mais de %1 bytes sem quebra de linha: nenhum registro do leiaute é tão "
                                "longo.")
                     .arg(pMaximo))
{
}

void TFileCSV::iniciaLinha()
{
    fFieldCount = 0;
    fByteProibido = -1;
    fLinhaTextoUtf8 = false;
    fFirstCharLine = QChar();
    FLastCharLine = QChar();
    fFalhaLinha = nullptr;
}

void TFileCSV::relancaFalhaLinha()
{
    if (fFalhaLinha) {
        std::exception_ptr e = fFalhaLinha;
        fFalhaLinha = nullptr;
        std::rethrow_exception(e);
    }
}

bool TFileCSV::contaCampoAlemDoLimite()
{
    if (fFalhaLinha)
        return false;
    if (fFieldCount >= fMaxFields) {
        fFalhaLinha = std::make_exception_ptr(EQuantidadeMaximaCampos(fMaxFields, fFieldCount + 1));
        return false;
    }
    ++fFieldCount;
    return true;
}

// --- TFileTextCSV -------------------------------------------------------------------------------

TFileTextCSV::TFileTextCSV(const QString &pFileName, QChar pSeparator, int pMaxFields, QIODevice::OpenMode pMode)
    : TFileCSV(pSeparator, pMaxFields), fFile(std::make_unique<QFile>(pFileName)), fFileName(pFileName),
      fBufferBytes(TamanhoBloco + kFolgaBloco, '\0'), fSepByte(byteSeparador(pSeparator))
{
    fMarcas = std::make_unique_for_overwrite<quint64[]>(static_cast<size_t>(TamanhoBloco / 64 + 1));
    // The reader keeps its own block; the device's buffer would only copy every byte twice.
    if (!fFile->open(pMode | QIODevice::Unbuffered))
        throw EInOutError(QStringLiteral("Não foi possível abrir o arquivo %1: %2").arg(pFileName, fFile->errorString()));
    fSize = static_cast<quint64>(std::max<qint64>(fFile->size(), 0));
    lerBloco(false);
}

TFileTextCSV::~TFileTextCSV() = default;

quint64 TFileTextCSV::FileSizeEx(const QString &pFileName)
{
    QFile f(pFileName);
    if (!f.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Não foi possível abrir o arquivo %1: %2").arg(pFileName, f.errorString()));
    return static_cast<quint64>(std::max<qint64>(f.size(), 0));
}

void TFileTextCSV::antesDeLerBloco() {}

void TFileTextCSV::lerBloco(bool pCederVez)
{
    antesDeLerBloco();
    const qint64 lidos = fFile->read(fBufferBytes.data(), TamanhoBloco);
    if (lidos < 0)
        throw EInOutError(QStringLiteral("Não foi possível ler o arquivo %1: %2").arg(fFileName, fFile->errorString()));
    fTamBuf = lidos;
    fBufP = 0;
    fBufwIni = 0;
    // Only the blocks read in order tell the file's encoding (not those a seek reads again).
    if (lidos > 0 && fFilePosition == static_cast<quint64>(fDetectorUtf8.bytesLidos()))
        fDetectorUtf8.alimenta(QByteArrayView(fBufferBytes.constData(), lidos));
    if (fSomando && lidos > 0 && fFilePosition == fBytesSomados) {
        fSomaBytes = crc::ofBytes(fBufferBytes.constData(), lidos, fSomaBytes);
        fBytesSomados += static_cast<quint64>(lidos);
    }
    // A UTF-8 byte-order mark is no text of the first line (the detector has seen it).
    if (fFilePosition == 0 && lidos >= 3 && std::memcmp(fBufferBytes.constData(), "\xEF\xBB\xBF", 3) == 0)
        fBufP = fBufwIni = 3;
    fFilePosition += static_cast<quint64>(lidos);
    // A file cut short while it is read ends where the data ends.
    fUltimoBlocoLido = fFilePosition >= fSize || lidos == 0;
    marcaBloco();
    if (pCederVez)
        protegido([this] { pontoAcompanhamento(); });
}

void TFileTextCSV::readBufferTo() { lerBloco(false); }

void TFileTextCSV::marcaBloco() { marcaBytes(fBufferBytes.data(), fTamBuf, fSepByte, fMarcas.get()); }

void TFileTextCSV::ligaSomaBytes()
{
    if (fSomando)
        return;
    fSomando = true;
    // The first block, read when the file was opened, counts when nothing moved the reader since.
    if (fBytesSomados == 0 && fFilePosition == static_cast<quint64>(fTamBuf) && fTamBuf > 0) {
        fSomaBytes = crc::ofBytes(fBufferBytes.constData(), fTamBuf, 0);
        fBytesSomados = static_cast<quint64>(fTamBuf);
    }
}

bool TFileTextCSV::proximoBloco()
{
    if (fUltimoBlocoLido)
        return false;
    lerBloco(true);
    return fTamBuf > 0;
}

bool TFileTextCSV::Eof() const { return fSize == 0 || (fUltimoBlocoLido && fBufP >= fTamBuf); }

void TFileTextCSV::decodifica(const char *pBegin, qsizetype pLen, QString &pDestino)
{
    text::assignFromWin1252(pDestino, QByteArrayView(pBegin, pLen));
}

void TFileTextCSV::armazenaCampo(int pPos, const char *pBegin, qsizetype pLen)
{
    decodifica(pBegin, pLen, fFields[static_cast<size_t>(pPos)]);
}

QString TFileTextCSV::valorCampoLinha(int pPos) const { return fFields[static_cast<size_t>(pPos)]; }

QString TFileTextCSV::Line() const
{
    QString linha(fSeparator);
    for (int i = 1; i <= fFieldCount; ++i) {
        linha += valorCampoLinha(i);
        linha += fSeparator;
    }
    return linha;
}

void TFileTextCSV::registroLido(const char *pBegin, qsizetype pLen)
{
    decodifica(pBegin, pLen, fFields[1]);
    protegido([this] { idRegistroLido(fFields[1]); });
}

void TFileTextCSV::armazena(int pPos, const char *pBegin, qsizetype pLen)
{
    if (pPos == 1) {
        registroLido(pBegin, pLen);
    } else {
        protegido([&] { armazenaCampo(pPos, pBegin, pLen); });
    }
}

bool TFileTextCSV::fimCampo(qsizetype pIni, qsizetype pFim)
{
    const char *d = fBufferBytes.constData();
    const bool guarda = contaCampo();
    if (fTemParcial) {
        fTemParcial = false;
        if (guarda) {
            fPartialFieldValue.append(d + pIni, pFim - pIni);
            armazena(fFieldCount, fPartialFieldValue.constData(), fPartialFieldValue.size());
        }
        return false;
    }
    if (!guarda)
        return false;
    if (fFieldCount == 1) {
        registroLido(d + pIni, pFim - pIni);
        return false;
    }
    return true;
}

void TFileTextCSV::consomeQuebra()
{
    // At a CR or LF: one break is CR LF, a lone CR or a lone LF.
    const char c = fBufferBytes.constData()[fBufP++];
    if (c != kCR)
        return;
    if (fBufP >= fTamBuf && !proximoBloco())
        return;
    if (fBufferBytes.constData()[fBufP] == kLF)
        ++fBufP;
}

void TFileTextCSV::splitLine()
{
    // Every position up to MaxFields goes to armazenaCampo.
    struct Sink
    {
        TFileTextCSV &leitor;
        int prontoAte() const { return leitor.fMaxFields; }
        bool operator()(int pPos, const char *pBegin, qsizetype pLen) const
        {
            leitor.protegido([&] { leitor.armazenaCampo(pPos, pBegin, pLen); });
            return !leitor.fFalhaLinha;
        }
    };
    splitLineCom(Sink{*this});
}

void TFileTextCSV::ReadLn()
{
    iniciaLinha();
    fTemParcial = false;
    if (fBufP >= fTamBuf && !fUltimoBlocoLido)
        proximoBloco();
    const qint64 inicio = static_cast<qint64>(fFilePosition) - (fTamBuf - fBufP);
    fOffset = std::max<qint64>(inicio - 1, 0);
    if (Eof()) {
        relancaFalhaLinha();
        return;
    }
    splitLine();
    ++fRecNo;
    if (fDetectorUtf8.ehUtf8() && !fUtf8Indicado) [[unlikely]] {
        const qint64 fimLinha = static_cast<qint64>(fFilePosition) - (fTamBuf - fBufP);
        fLinhaTextoUtf8 = fUtf8Indicado = fDetectorUtf8.primeiroMultibyte() < fimLinha;
    }
    relancaFalhaLinha();
}

bool TFileTextCSV::SeekReg(quint64 pOffSet)
{
    iniciaLinha();
    fTemParcial = false;
    if (pOffSet == 0) {
        fRecNo = 0;
        fOffset = 0;
        fRegSize = 0;
    }
    auto fim = [this] {
        fTamBuf = 0;
        fBufP = 0;
        fUltimoBlocoLido = true;
        marcaBloco();
        return false;
    };
    if (pOffSet >= fSize || !fFile->seek(static_cast<qint64>(pOffSet)))
        return fim();
    fFilePosition = pOffSet;
    lerBloco(false);
    if (pOffSet > 0) {
        // The rest of the line holding pOffSet, then exactly one line break.
        for (;;) {
            const char *d = fBufferBytes.constData();
            while (fBufP < fTamBuf && d[fBufP] != kCR && d[fBufP] != kLF)
                ++fBufP;
            if (fBufP < fTamBuf)
                break;
            if (fUltimoBlocoLido || (lerBloco(false), fTamBuf == 0))
                return fim();
        }
        const char c = fBufferBytes.constData()[fBufP++];
        if (c == kCR) {
            if (fBufP >= fTamBuf && !fUltimoBlocoLido)
                lerBloco(false);
            if (fBufP < fTamBuf && fBufferBytes.constData()[fBufP] == kLF)
                ++fBufP;
        }
        if (fBufP >= fTamBuf && !fUltimoBlocoLido)
            lerBloco(false);
    }
    fBufwIni = fBufP;
    const qint64 inicio = static_cast<qint64>(fFilePosition) - (fTamBuf - fBufP);
    fOffset = std::max<qint64>(inicio - 1, 0);
    if (Eof())
        return fim();
    relancaFalhaLinha();
    return true;
}

bool TFileTextCSV::LocateReg(quint64 pOffSet)
{
    if (!SeekReg(pOffSet))
        return false;
    ReadLn();
    return true;
}

// --- TFileStringsCSV ----------------------------------------------------------------------------

TFileStringsCSV::TFileStringsCSV(const QStringList &pLista, QChar pSeparator, int pMaxFields)
    : TFileCSV(pSeparator, pMaxFields), fLista(&pLista)
{
    quint64 total = 0;
    for (const QString &linha : pLista)
        total += static_cast<quint64>(linha.size()) + 2;
    fSize = total;
}

TFileStringsCSV::~TFileStringsCSV() = default;

bool TFileStringsCSV::Eof() const { return fRecNo >= fLista->size(); }

QString TFileStringsCSV::Line() const
{
    if (fRecNo < 1 || fRecNo > fLista->size())
        return QString();
    return fLista->at(fRecNo - 1);
}

void TFileStringsCSV::armazenaCampo(int pPos, const QChar *pBegin, qsizetype pLen)
{
    QString &destino = fFields[static_cast<size_t>(pPos)];
    destino.resize(pLen);
    std::copy(pBegin, pBegin + pLen, destino.data());
}

void TFileStringsCSV::armazena(int pPos, const QChar *pBegin, qsizetype pLen)
{
    if (pPos == 1) {
        fFields[1] = QString(pBegin, pLen);
        protegido([this] { idRegistroLido(fFields[1]); });
    } else {
        protegido([&] { armazenaCampo(pPos, pBegin, pLen); });
    }
}

void TFileStringsCSV::splitLine(const QString &pLinha)
{
    iniciaLinha();
    fRegSize = pLinha.size();
    if (ehVaziaAposTrim(pLinha))
        return;
    fFirstCharLine = pLinha.front();
    FLastCharLine = pLinha.back();
    const QChar *d = pLinha.constData();
    const qsizetype n = pLinha.size();
    // The pipe is tested here whatever the separator is.
    qsizetype ini = pLinha.front() == QLatin1Char('|') ? 1 : 0;
    for (qsizetype i = ini; i < n; ++i) {
        if (d[i] != fSeparator) {
            // As the file's reader: the first character a record file may not carry, read as its byte.
            const char16_t u = d[i].unicode();
            if (u < 0xA0 && fByteProibido < 0 && byteProibido(static_cast<unsigned char>(u))) {
                fByteProibido = u;
                fCampoByteProibido = fFieldCount + 1;
            }
            continue;
        }
        if (contaCampo())
            armazena(fFieldCount, d + ini, i - ini);
        ini = i + 1;
    }
    if (ini < n && !ehVaziaAposTrim(QStringView(d + ini, n - ini)) && contaCampo())
        armazena(fFieldCount, d + ini, n - ini);
}

void TFileStringsCSV::ReadLn()
{
    if (Eof()) {
        iniciaLinha();
        return;
    }
    ++fRecNo;
    splitLine(fLista->at(fRecNo - 1));
    if (fRecNo % 1024 == 0)
        protegido([this] { pontoAcompanhamento(); });
    relancaFalhaLinha();
}

bool TFileStringsCSV::LocateReg(qint64 pLineNum)
{
    if (pLineNum < 0 || pLineNum >= fLista->size()) {
        iniciaLinha();
        return false;
    }
    fRecNo = pLineNum + 1;
    splitLine(fLista->at(pLineNum));
    relancaFalhaLinha();
    return true;
}

} // namespace tavir
