/*
 * Holds the byte-level work behind the fixed-width media records: blank records, texts read from
 * and written to their areas, and size bytes. A constructor only has to blank the text areas,
 * because numbers and sizes get their initial values in the header, and registroDeBytes copies a
 * file's bytes over such a record. aplicaTamanhos then turns a short size into NULs inside the
 * area, which is where textoArea stops; without that step the size bytes have no effect on the
 * text read. gravaArea leaves the size byte alone, and completaTamanhos puts the widths back.
 */
#include "media/legacy/registros_midia.h"

#include "platform/text/win1252.h"

#include <QtGlobal>

#include <algorithm>

// bytesRegistro and registroDeBytes copy a struct as one block, so the two-byte SeqRegistro must
// have its low byte first in memory: 1 lies as 01 00.
static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "the media records are read and written as they lie in memory");

namespace tavir::midia {

namespace {

void branco(char *area, std::size_t largura)
{
    std::memset(area, ' ', largura);
}

// A size below the width ends the text at that position.
void corta(std::uint8_t tamanho, char *area, std::size_t largura)
{
    // Size 3 in an area of 8 turns bytes 3 to 7 into NUL. Size 0 empties the area, and a size at
    // or above the width changes nothing, so the subtraction can't wrap.
    if (tamanho < largura)
        std::memset(area + tamanho, 0, largura - tamanho);
}

// The fields every control layout shares, blank.
template <typename R> void brancoComum(R &reg)
{
    branco(reg.Sistema, sizeof reg.Sistema);
    branco(reg.DataHoraGravacao, sizeof reg.DataHoraGravacao);
    branco(reg.UnidadeReceptora, sizeof reg.UnidadeReceptora);
    branco(reg.Recepcionista, sizeof reg.Recepcionista);
    branco(reg.DataHoraRecepcao, sizeof reg.DataHoraRecepcao);
}

template <typename R> void cortaComum(R &reg)
{
    corta(reg.t1, reg.Sistema, sizeof reg.Sistema);
    corta(reg.t2, reg.DataHoraGravacao, sizeof reg.DataHoraGravacao);
    corta(reg.t3, reg.UnidadeReceptora, sizeof reg.UnidadeReceptora);
    corta(reg.t4, reg.Recepcionista, sizeof reg.Recepcionista);
    corta(reg.t5, reg.DataHoraRecepcao, sizeof reg.DataHoraRecepcao);
}

} // namespace

TRegControle::TRegControle()
{
    brancoComum(*this);
    branco(DataHoraTransmissao, sizeof DataHoraTransmissao);
    branco(ProtocoloTransmissao, sizeof ProtocoloTransmissao);
    branco(NomeCapsula, sizeof NomeCapsula);
    branco(SenhasCapsula, sizeof SenhasCapsula);
    branco(ArquivoAssociado, sizeof ArquivoAssociado);
    branco(SistemaArquivo, sizeof SistemaArquivo);
}

TRegControle_01::TRegControle_01()
{
    brancoComum(*this);
    branco(DataHoraTransmissao, sizeof DataHoraTransmissao);
    branco(ProtocoloTransmissao, sizeof ProtocoloTransmissao);
}

TRegControleOld::TRegControleOld()
{
    brancoComum(*this);
}

TRegInd::TRegInd()
{
    // This fills the size bytes too, leaving 32 where the header had set the widths. Each size
    // therefore has to be set again below, and must match its array in the header.
    std::memset(reinterpret_cast<char *>(this), ' ', sizeof *this);
    t1 = 8;
    t2 = 2;
    t3 = 2;
    t4 = 30;
    t5 = 2;
    t6 = 19;
    t7 = 8;
    t8 = 3;
    t9 = 6;
    t10 = 4;
    t11 = 15;
    t12 = 20;
    t13 = 20;
    t14 = 19;
    t15 = 19;
    t16 = 20;
    t17 = 100;
}

TLogRec::TLogRec()
{
    std::memset(LRUnidReceptora, ' ', sizeof LRUnidReceptora);
    std::memset(LRRecepcionista, ' ', sizeof LRRecepcionista);
    std::memset(LRDtHrRecepcao, ' ', sizeof LRDtHrRecepcao);
}

QString textoArea(const char *area, std::size_t largura)
{
    // Finding no NUL is a normal case: the text then takes the full width.
    const char *fim = static_cast<const char *>(std::memchr(area, 0, largura));
    return text::fromWin1252(QByteArrayView(area, fim ? fim - area : qsizetype(largura)));
}

void gravaArea(char *area, std::size_t largura, const QString &texto)
{
    const QByteArray bytes = text::toWin1252(texto);
    // The limit counts Windows-1252 bytes, so the text is converted before it is cut. "TAVIR" in
    // an area of 8 copies five bytes and gets three blanks; a text that fills the area gets no
    // terminator.
    const std::size_t n = std::min<std::size_t>(largura, std::size_t(bytes.size()));
    std::memcpy(area, bytes.constData(), n);
    std::memset(area + n, ' ', largura - n);
}

QString textoLog(std::uint8_t tamanho, const char *area, std::size_t largura)
{
    // A length byte can say up to 255, while the log's areas are 19 or 20 wide, so the limit keeps
    // the read inside the area.
    return text::fromWin1252(QByteArrayView(area, qsizetype(std::min<std::size_t>(tamanho, largura))));
}

void aplicaTamanhos(TRegControle &reg)
{
    cortaComum(reg);
    corta(reg.t6, reg.DataHoraTransmissao, sizeof reg.DataHoraTransmissao);
    corta(reg.t7, reg.ProtocoloTransmissao, sizeof reg.ProtocoloTransmissao);
    corta(reg.t8, reg.NomeCapsula, sizeof reg.NomeCapsula);
    corta(reg.t9, reg.SenhasCapsula, sizeof reg.SenhasCapsula);
    corta(reg.t10, reg.ArquivoAssociado, sizeof reg.ArquivoAssociado);
    corta(reg.t11, reg.SistemaArquivo, sizeof reg.SistemaArquivo);
}

void aplicaTamanhos(TRegControle_01 &reg)
{
    cortaComum(reg);
    corta(reg.t6, reg.DataHoraTransmissao, sizeof reg.DataHoraTransmissao);
    corta(reg.t7, reg.ProtocoloTransmissao, sizeof reg.ProtocoloTransmissao);
}

void aplicaTamanhos(TRegControleOld &reg)
{
    cortaComum(reg);
}

void completaTamanhos(TRegControle &reg)
{
    // A default record supplies the widths, and its name hides the function branco here. Only
    // sizes are copied: NULs already left in an area stay, and its text still ends there.
    const TRegControle branco;
    reg.t1 = branco.t1;
    reg.t2 = branco.t2;
    reg.t3 = branco.t3;
    reg.t4 = branco.t4;
    reg.t5 = branco.t5;
    reg.t6 = branco.t6;
    reg.t7 = branco.t7;
    reg.t8 = branco.t8;
    reg.t9 = branco.t9;
    reg.t10 = branco.t10;
    reg.t11 = branco.t11;
}

} // namespace tavir::midia
