#pragma once

#include <QDate>
#include <QString>

#include <functional>

namespace tavir {

//! The taxpayer's profile flags read from a file's records 0025 and 0030, each "S" or "N".
struct TRegPerfil
{
    QString ICMSMais = QStringLiteral("N");
    QString ICMSMenos = QStringLiteral("N");
    QString SN = QStringLiteral("N");
    QString ISS = QStringLiteral("N");
    QString BF_ICMS = QStringLiteral("N");
    QString RIDF = QStringLiteral("N");
    QString LMC = QStringLiteral("N");
    QString RV = QStringLiteral("N");
    QString RUDF = QStringLiteral("N");
    QString RI = QStringLiteral("N");
    QString EXTRATO = QStringLiteral("N");
};

//! What the identification read of a record file found: the header 0000, the address 0005 and
//! the obligation decided by the block-9 counts.
struct TIdentificacaoArquivo
{
    //! The file read.
    QString Arquivo;
    //! "CNPJ/MF" or "CPF/MF"; empty when the header has neither.
    QString RotuloDocumento;
    //! The CNPJ or CPF as in the file, and the edit mask it is shown with.
    QString Documento;
    QString MascaraDocumento;
    QString InscEstadual;
    QString Contribuinte;
    QString Municipio;
    QString UF;
    QString InscMunicipal;
    //! The period's bounds as shown ("dd/mm/yyyy") and as dates (today where a date is invalid).
    QString DataIni;
    QString DataFim;
    QDate DataIniPeriodo;
    QDate DataFimPeriodo;
    //! The header's finality (field 14) and content (field 15) codes.
    QString CodigoFinalidade;
    QString CodigoConteudo;
    //! The address record.
    QString Logradouro, Numero, Complemento, Bairro, CEP, Contato, Fone, Fax;
    //! A record 0030 was met.
    bool ExisteRegistro030 = false;
    //! The first four characters of the record id of every 9900 read, in order.
    QString RegistrosContados;
    //! The obligation letter: "S" (blocks G or 8 counted), "Q" (block J), else empty.
    QString Obrigatoriedade;
    //! Lines read: the header and the records up to 0030, then block 9.
    qint64 LinhasLidas = 0;

    //! "yyyymm" of the start date as shown.
    QString PeriodoArquivo() const;
};

//! Reads the identification of record files. The profile flags survive from one read to the
//! next: a file without record 0030 keeps the previous file's, except BF_ICMS and EXTRATO.
class TLeitorIdentificacao
{
public:
    //! Today's date; the system date when empty.
    std::function<QDate()> Hoje;
    //! The profile flags of the last files read.
    TRegPerfil RegPerfil;

    //! Reads the header, the address and profile records and, skipping the body, block 9 of the
    //! file; sets the current file's obligation letter of the record model. Raises TavirError
    //! "Erro na abertura do arquivo.\r\nMensagem: " + the reason for a file it cannot accept.
    TIdentificacaoArquivo LeIdentificacaoArquivo(const QString &pArquivo);

    //! The offset of the line break before the line "|9001|" nearest the end of the file, when
    //! it lies after pDesde; -1 when there is none. Reads the file backwards from its end.
    static qint64 inicioBloco9(const QString &pArquivo, qint64 pDesde);
};

} // namespace tavir
