// A file written in UTF-8 told from one in Windows-1252, whole or cut in blocks anywhere.

#include "platform/text/utf8.h"

#include <QByteArray>

#include <gtest/gtest.h>

using tavir::text::DetectorUtf8;
using Estado = DetectorUtf8::Estado;

namespace {

struct Caso
{
    const char *nome;
    QByteArray bytes;
    Estado esperado;
    qint64 primeiro; //!< offset of the first multi-byte sequence, -1 for none
    //! The verdict holds wherever the bytes are cut in two blocks (not where a later block disagrees).
    bool emBlocos = true;
};

} // namespace

TEST(DetectorUtf8, TellsUtf8FromWindows1252InAnyCutOfTheBlocks)
{
    const QByteArray linha("|0000|LFPD|01052024|");
    const Caso casos[] = {
        {"só ASCII", linha + "\r\n" + linha, Estado::Indeciso, -1},
        {"É em UTF-8", linha + "|COM\xC3\x89RCIO|", Estado::Utf8, linha.size() + 4},
        {"Á em UTF-8 (o byte 81)", "|JO\xC3\x81O|", Estado::Utf8, 3},
        {"marca no início", "\xEF\xBB\xBF" + linha, Estado::Utf8, 0},
        {"marca antes de Windows-1252", "\xEF\xBB\xBF|COM\xC9RCIO|", Estado::Utf8, 0},
        {"travessão de três bytes", "|A \xE2\x80\x93 B|", Estado::Utf8, 3},
        {"emoji de quatro bytes", "|\xF0\x9F\x98\x80|", Estado::Utf8, 1},
        {"É em Windows-1252", linha + "|COM\xC9RCIO|", Estado::Outro, linha.size() + 4},
        {"aspas e travessão de Windows-1252", "|\x93" "EXEMPLO\x94 \x96 LTDA|", Estado::Outro, -1},
        {"Ã seguido de letra", "|S\xC3O PAULO|", Estado::Outro, 2},
        {"forma longa", "|\xC0\xAF|", Estado::Outro, -1},
        {"forma longa de três bytes", "|\xE0\x80\xAF|", Estado::Outro, 1},
        {"metade de um par substituto", "|\xED\xA0\x80|", Estado::Outro, 1},
        {"UTF-8 e depois Windows-1252 no mesmo bloco", "|\xC3\x89|\xC9|", Estado::Outro, 1, false},
    };
    for (const Caso &c : casos) {
        for (qsizetype corte = 0; corte <= c.bytes.size(); corte += c.emBlocos ? 1 : c.bytes.size()) {
            SCOPED_TRACE(std::string(c.nome) + ", corte em " + std::to_string(corte));
            DetectorUtf8 d;
            d.alimenta(QByteArrayView(c.bytes).first(corte));
            d.alimenta(QByteArrayView(c.bytes).sliced(corte));
            // A cut inside the mark or before the bytes that decide may leave the verdict to a
            // later block only where the first block decided nothing.
            if (c.esperado == Estado::Utf8 && c.primeiro == 0 && corte > 0 && corte < 3)
                continue; // the mark is looked for in the first block alone
            EXPECT_EQ(d.estado(), c.esperado);
            if (c.primeiro >= 0)
                EXPECT_EQ(d.primeiroMultibyte(), c.primeiro);
            EXPECT_EQ(d.bytesLidos(), c.bytes.size());
        }
    }
}

// Decided, the detector reads no further: a later block changes nothing.
TEST(DetectorUtf8, TheFirstBlockWithTextAboveAsciiDecides)
{
    DetectorUtf8 utf8;
    utf8.alimenta("|0000|\xC3\x89|");
    utf8.alimenta("|\xC9|");
    EXPECT_EQ(utf8.estado(), Estado::Utf8);
    DetectorUtf8 outro;
    outro.alimenta("|0000|\xC9|");
    outro.alimenta("|\xC3\x89|");
    EXPECT_EQ(outro.estado(), Estado::Outro);
    EXPECT_EQ(outro.primeiroMultibyte(), 6); // where the É began what UTF-8 would take for a sequence
}
