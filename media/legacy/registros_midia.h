#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstring>

// The fixed records of the older transmission media, exactly as they lie on disk (packed, little
// endian): the control records of the three control-file layouts, the index header and the
// reception log entry. Every text area follows a size byte holding the area's width; texts are
// Windows-1252, padded on the right with blanks.

namespace tavir::midia {

#pragma pack(push, 1)

//! Control record of layout 2 ("CTRL-02"), 406 bytes.
struct TRegControle
{
    std::uint16_t SeqRegistro = 0;
    char Origem = ' ';
    std::uint8_t t1 = 8;
    char Sistema[8];
    char TipoVersao = ' ';
    std::uint8_t Versao = 0;
    std::uint8_t Release = 0;
    std::uint8_t t2 = 19;
    char DataHoraGravacao[19];
    std::uint8_t QtdMidias = 0;
    std::uint8_t StatusGravacao = 0;
    std::uint8_t StatusRecibo = 0;
    std::uint8_t t3 = 20;
    char UnidadeReceptora[20];
    std::uint8_t t4 = 20;
    char Recepcionista[20];
    std::uint8_t t5 = 19;
    char DataHoraRecepcao[19];
    std::uint8_t StatusRecepcao = 0;
    std::uint8_t t6 = 19;
    char DataHoraTransmissao[19];
    std::uint8_t t7 = 20;
    char ProtocoloTransmissao[20];
    std::uint8_t StatusTransmissao = 0;
    std::uint8_t t8 = 100;
    char NomeCapsula[100];
    std::uint8_t t9 = 50;
    char SenhasCapsula[50];
    std::uint8_t t10 = 100;
    char ArquivoAssociado[100];
    std::uint8_t t11 = 8;
    char SistemaArquivo[8];
    std::uint8_t Filler = 0;

    //! A blank record: every text area blanks, every number 0, every size its width.
    TRegControle();
};

//! Control record of layout 1 ("CTRL-01"), 144 bytes: layout 2 up to StatusTransmissao.
struct TRegControle_01
{
    std::uint16_t SeqRegistro = 0;
    char Origem = ' ';
    std::uint8_t t1 = 8;
    char Sistema[8];
    char TipoVersao = ' ';
    std::uint8_t Versao = 0;
    std::uint8_t Release = 0;
    std::uint8_t t2 = 19;
    char DataHoraGravacao[19];
    std::uint8_t QtdMidias = 0;
    std::uint8_t StatusGravacao = 0;
    std::uint8_t StatusRecibo = 0;
    std::uint8_t t3 = 20;
    char UnidadeReceptora[20];
    std::uint8_t t4 = 20;
    char Recepcionista[20];
    std::uint8_t t5 = 19;
    char DataHoraRecepcao[19];
    std::uint8_t StatusRecepcao = 0;
    std::uint8_t t6 = 19;
    char DataHoraTransmissao[19];
    std::uint8_t t7 = 20;
    char ProtocoloTransmissao[20];
    std::uint8_t StatusTransmissao = 0;
    std::uint8_t Filler = 0;

    TRegControle_01();
};

//! Control record of layout 0 ("CONTROLE"), 102 bytes: layout 2 up to StatusRecepcao.
struct TRegControleOld
{
    std::uint16_t SeqRegistro = 0;
    char Origem = ' ';
    std::uint8_t t1 = 8;
    char Sistema[8];
    char TipoVersao = ' ';
    std::uint8_t Versao = 0;
    std::uint8_t Release = 0;
    std::uint8_t t2 = 19;
    char DataHoraGravacao[19];
    std::uint8_t QtdMidias = 0;
    std::uint8_t StatusGravacao = 0;
    std::uint8_t StatusRecibo = 0;
    std::uint8_t t3 = 20;
    char UnidadeReceptora[20];
    std::uint8_t t4 = 20;
    char Recepcionista[20];
    std::uint8_t t5 = 19;
    char DataHoraRecepcao[19];
    std::uint8_t StatusRecepcao = 0;
    std::uint8_t Filler = 0;

    TRegControleOld();
};

//! The header line of "Remessa.Ind" split by its columns.
struct TRegInd
{
    std::uint8_t t1 = 8;
    char RISistSigla[8];
    char RITipoVer = ' ';
    std::uint8_t t2 = 2;
    char RIVersao[2];
    std::uint8_t t3 = 2;
    char RIRelease[2];
    std::uint8_t t4 = 30;
    char RIInformante[30];
    std::uint8_t t5 = 2;
    char RIUF[2];
    std::uint8_t t6 = 19;
    char RIDtHrGrav[19];
    std::uint8_t t7 = 8;
    char RITamanho[8];
    std::uint8_t t8 = 3;
    char RIQtdMid[3];
    std::uint8_t t9 = 6;
    char RIProtocolo[6];
    std::uint8_t t10 = 4;
    char RIRecibo[4];
    std::uint8_t t11 = 15;
    char RIReservado[15];
    std::uint8_t t12 = 20;
    char RIUnidadeReceptora[20];
    std::uint8_t t13 = 20;
    char RIRecepcionista[20];
    std::uint8_t t14 = 19;
    char RIDataHoraRecepcao[19];
    char RIStatusRecepcao = ' ';
    std::uint8_t t15 = 19;
    char RIDataHoraTransmissao[19];
    std::uint8_t t16 = 20;
    char RIProtocoloTransmissao[20];
    char RIStatusTransmissao = ' ';
    std::uint8_t t17 = 100;
    char RINomeCapsula[100];

    TRegInd();
};

//! One entry of the reception log "Remessa.Log", 62 bytes of three length-prefixed texts.
struct TLogRec
{
    std::uint8_t lUnidReceptora = 0;
    char LRUnidReceptora[20];
    std::uint8_t lRecepcionista = 0;
    char LRRecepcionista[20];
    std::uint8_t lDtHrRecepcao = 0;
    char LRDtHrRecepcao[19];

    TLogRec();
};

#pragma pack(pop)

static_assert(sizeof(TRegControle) == 406);
static_assert(sizeof(TRegControle_01) == 144);
static_assert(sizeof(TRegControleOld) == 102);
static_assert(sizeof(TLogRec) == 62);
static_assert(offsetof(TRegControle, NomeCapsula) == 144 && offsetof(TRegControle, SistemaArquivo) == 397);

//! A text area as text: up to its first NUL, trailing blanks kept.
template <std::size_t N> QString textoCampo(const char (&area)[N]);
//! Fills a text area with the text cut to its width and padded with blanks.
template <std::size_t N> void gravaCampo(char (&area)[N], const QString &texto);

QString textoArea(const char *area, std::size_t largura);
void gravaArea(char *area, std::size_t largura, const QString &texto);

template <std::size_t N> QString textoCampo(const char (&area)[N])
{
    return textoArea(area, N);
}
template <std::size_t N> void gravaCampo(char (&area)[N], const QString &texto)
{
    gravaArea(area, N, texto);
}

//! A log entry's text: its length byte's count of characters (at most the area's width).
QString textoLog(std::uint8_t tamanho, const char *area, std::size_t largura);

//! The record's bytes, and a record from bytes (a short input leaves the rest blank).
template <typename R> QByteArray bytesRegistro(const R &reg)
{
    return QByteArray(reinterpret_cast<const char *>(&reg), sizeof(R));
}
template <typename R> R registroDeBytes(QByteArrayView bytes)
{
    R reg;
    std::memcpy(static_cast<void *>(&reg), bytes.data(), std::min<std::size_t>(sizeof(R), std::size_t(bytes.size())));
    return reg;
}

//! Applies the size fields of a record read: a size below its width ends the text there (the
//! rest of the area becomes NUL).
void aplicaTamanhos(TRegControle &reg);
void aplicaTamanhos(TRegControle_01 &reg);
void aplicaTamanhos(TRegControleOld &reg);
//! Sets every size field to its width.
void completaTamanhos(TRegControle &reg);

} // namespace tavir::midia
