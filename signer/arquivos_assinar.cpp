/*
 * Reads a signing request from an ini file into a TArquivosAssinar and checks that its entries can
 * be worked on. Create compares the ini's checksum with the one the caller passes before it reads
 * a key, then fills the call type, the common settings and the file entries. validaArquivos works
 * on the filled object and gives back a message text, empty when it finds nothing wrong. Entries
 * are numbered from 1 in the ini sections, in the loops and in getArqAss and setArqAss, while the
 * Arquivos list counts from 0.
 */
#include "signer/cliente_assinatura.h"

#include "platform/errors/errors.h"
#include "util/cripto_ini_file.h"

#include <QFileInfo>

#include <memory>

namespace tavir {

namespace {

const QString kSecao = QStringLiteral("ASSINADOR");

// Pads the number to two digits, so entry 7 is read from section ARQ07 and entry 30 from ARQ30.
QString secaoArquivo(int n)
{
    return QStringLiteral("ARQ%1").arg(n, 2, 10, QLatin1Char('0'));
}

//! A count as the request writes it; anything but a decimal number (or nothing) is a damaged file.
int leQuantidade(const MemIniFile &ini)
{
    const QString texto = ini.ReadString(kSecao, QStringLiteral("QTD_ARQUIVOS_ASSINAR"), QString()).trimmed();
    if (texto.isEmpty())
        return 0;
    // toInt also fails on a number too large for an int, so overflow raises the same exception as
    // letters do. Create replaces this text with its own message.
    bool ok = false;
    const int n = texto.toInt(&ok);
    if (!ok || n < 0)
        throw TavirError(QStringLiteral("quantidade inválida"));
    return n;
}

bool existe(const QString &arquivo)
{
    return QFileInfo(arquivo).isFile();
}

} // namespace

TArquivosAssinar TArquivosAssinar::Create(const QString &pIni, const QString &pIniHash)
{
    const QString corrompido = QStringLiteral("Arquivo de configuração corrompido");
    std::unique_ptr<TCriptoIniFile> ini;
    try {
        ini = std::make_unique<TCriptoIniFile>(pIni);
    } catch (const TavirError &) {
        throw TavirError(corrompido + QLatin1Char('.'));
    }
    if (ini->getCrcIni() != pIniHash)
        throw TavirError(corrompido);

    TArquivosAssinar r;
    try {
        const QString tipo = ini->ReadString(kSecao, QStringLiteral("TIPOCHAMADA"), QStringLiteral("ASSINAR")).toUpper();
        // toUpper makes the comparison ignore case. A missing key means ASSINAR, but a value that
        // matches neither name selects certificate extraction.
        if (tipo == u"ASSINAR")
            r.TipoChamada = TTipoChamada::tcAssinar;
        else if (tipo == u"VALIDARASSINATURAHASH")
            r.TipoChamada = TTipoChamada::tcValidarAssinaturaHash;
        else
            r.TipoChamada = TTipoChamada::tcExtrairCertificadoBase64;
        r.Sistema = ini->ReadString(kSecao, QStringLiteral("SISTEMA"), QStringLiteral("ZET2")).toUpper();
        if (r.TipoChamada == TTipoChamada::tcValidarAssinaturaHash) {
            // A hash validation has one pair of files, kept as entry 1. QtdArq is not read on this
            // path, so validaArquivos fetches the pair with getArqAss(1) instead of looping over
            // the count.
            TArquivoAssinar a;
            a.Nome = ini->ReadString(kSecao, QStringLiteral("ARQUIVO_VALIDAR"), QString());
            a.Assinatura = ini->ReadString(kSecao, QStringLiteral("ARQUIVO_ASSINATURA"), QString());
            r.Arquivos.append(a);
            return r;
        }
        r.PKCS7 = ini->ReadString(kSecao, QStringLiteral("PKCS7"), QString());
        r.PFXAPP = ini->ReadString(kSecao, QStringLiteral("PFXAPP"), QString());
        // Blank or non-numeric text becomes 0 here, without an error.
        r.Janela = ini->ReadString(kSecao, QStringLiteral("JANELA"), QString()).trimmed().toULongLong();
        r.QtdArq = leQuantidade(*ini);
    } catch (const TavirError &) {
        throw TavirError(corrompido + QLatin1Char('.'));
    }
    // The request holds 30 entries; more would be cut silently.
    if (r.QtdArq > kMaxArquivos)
        throw TavirError(QStringLiteral("Quantidade de arquivos para assinar acima do limite de 30."));
    if (r.TipoChamada == TTipoChamada::tcAssinar) {
        // A key missing from a section leaves an empty text in its entry, so Arquivos still ends
        // up with QtdArq entries and validaArquivos reports the blank name.
        for (int n = 1; n <= r.QtdArq; ++n) {
            const QString secao = secaoArquivo(n);
            TArquivoAssinar a;
            a.Nome = ini->ReadString(secao, QStringLiteral("ARQUIVO_ASSINAR"), QString());
            a.Assinado = ini->ReadString(secao, QStringLiteral("ARQUIVO_ASSINADO"), QString());
            a.Assinatura = ini->ReadString(secao, QStringLiteral("ARQUIVO_ASSINATURA"), QString());
            a.InformacoesAssinatura = ini->ReadString(secao, QStringLiteral("ARQUIVO_INFORMACOES_ASSINATURA"), QString());
            a.Capsula = ini->ReadString(secao, QStringLiteral("ARQUIVO_CAPSULA"), QString());
            r.Arquivos.append(a);
        }
    }
    return r;
}

QString TArquivosAssinar::validaArquivos() const
{
    try {
        if (TipoChamada == TTipoChamada::tcValidarAssinaturaHash) {
            const TArquivoAssinar a = getArqAss(1);
            if (a.Nome.isEmpty())
                return QStringLiteral("Nome arquivo para validar em branco");
            if (!existe(a.Nome))
                return QStringLiteral("Arquivo para validar inexistente");
            if (a.Assinatura.isEmpty())
                return QStringLiteral("Nome arquivo da assinatura em branco");
            if (!existe(a.Assinatura))
                return QStringLiteral("Arquivo da assinatura inexistente");
            return QString();
        }
        // Extraction needs this name and nothing more; signing goes on to its entries.
        if (PKCS7.isEmpty())
            return QStringLiteral("Nome arquivo certificado em branco");
        if (TipoChamada == TTipoChamada::tcAssinar) {
            for (int n = 1; n <= QtdArq; ++n) {
                const TArquivoAssinar a = getArqAss(n);
                if (a.Nome.isEmpty())
                    return QStringLiteral("Nome arquivo gerado em branco");
                if (!existe(a.Nome))
                    return QStringLiteral("Arquivo gerado inexistente");
                // For signing, the signature file needs only a name; for validation, above, it
                // must already exist.
                if (a.Assinatura.isEmpty())
                    return QStringLiteral("Nome arquivo da assinatura em branco");
            }
        }
        return QString();
    } catch (const TavirError &e) {
        return e.message();
    }
}

// An index outside the list gives an empty entry, not an error.
TArquivoAssinar TArquivosAssinar::getArqAss(int index) const
{
    return index >= 1 && index <= Arquivos.size() ? Arquivos[index - 1] : TArquivoAssinar{};
}

void TArquivosAssinar::setArqAss(int index, const TArquivoAssinar &value)
{
    if (index < 1 || index > kMaxArquivos)
        throw TavirError(QStringLiteral("Entrada %1 fora do pedido de assinatura.").arg(index));
    // Fills the gap with empty entries: with 2 stored, index 5 appends three, and the fifth is
    // then overwritten. QtdArq is not changed.
    while (Arquivos.size() < index)
        Arquivos.append(TArquivoAssinar{});
    Arquivos[index - 1] = value;
}

} // namespace tavir
