#pragma once

#include "media/legacy/registros_midia.h"
#include "platform/text/win1252.h"
#include "platform/zip/zip_archive.h"
#include "util/encript.h"
#include "util/file_routines.h"
#include "util/senha_midia.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <map>

// Media sets of the older transmission format made at test time: a zip capsule under the
// general password holding the index, the reception log, the inner archive under the system
// password and, when asked, the signature and the control text.

namespace tavir::midia::teste {

//! A valid 20-letter pass code of the tests, and its two passwords.
struct SenhasTeste
{
    QString codigo;
    QString geral;
    QString sistema;

    SenhasTeste()
    {
        // The passwords "MIDIA01" and "SISTEMA2" under the scheme's encoding, starting at "K".
        const QString base = QStringLiteral("aQgFNcAMKxTtflyYNx");
        codigo = base + digitosSenhaMidia(base + QStringLiteral("AA"));
        QString mensagem;
        EXPECT_TRUE(extraiSenhasMidia(geral, sistema, codigo, mensagem)) << mensagem.toStdString();
        EXPECT_EQ(geral, QStringLiteral("MIDIA01"));
        EXPECT_EQ(sistema, QStringLiteral("SISTEMA2"));
    }
};

inline void gravaBytes(const QString &caminho, const QByteArray &bytes)
{
    QFile f(caminho);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << caminho.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

inline QByteArray leBytes(const QString &caminho)
{
    QFile f(caminho);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

//! One reception log entry.
inline QByteArray registroLog(const QString &unidade, const QString &recepcionista, const QString &dataHora)
{
    TLogRec r;
    r.lUnidReceptora = std::uint8_t(unidade.size());
    gravaCampo(r.LRUnidReceptora, unidade);
    r.lRecepcionista = std::uint8_t(recepcionista.size());
    gravaCampo(r.LRRecepcionista, recepcionista);
    r.lDtHrRecepcao = std::uint8_t(dataHora.size());
    gravaCampo(r.LRDtHrRecepcao, dataHora);
    return bytesRegistro(r);
}

//! Builds one media set in its own folder.
class RemessaTeste
{
public:
    explicit RemessaTeste(QString pasta) : m_pasta(std::move(pasta))
    {
        QDir().mkpath(m_pasta + QStringLiteral("/partes"));
    }

    QString texto = QStringLiteral("|0000|LFPD|01012009|31012009|EMPRESA TESTE|\r\n|9999|2|\r\n");
    QString nomeEntradaInterna = QStringLiteral("QUALQUER_NOME.TXT");
    QString dataHora = QStringLiteral("2009/03/15 10:20:30");
    QStringList linhasIndice = {QStringLiteral("|9995|linha de controle|"),
                                QStringLiteral("|AS_DOC|A|0123ABCD|x|x|x|x|x|HASHPRIMEIRO|"),
                                QStringLiteral("|AS_DOC|B|9999FFFF|x|x|x|x|x|HASHSEGUNDO|")};
    QByteArray log =
        registroLog(QStringLiteral("UNIDADE 1"), QStringLiteral("Maria"), QStringLiteral("2009/03/16 09:00:00")) +
        registroLog(QStringLiteral("UNIDADE 2"), QStringLiteral("José"), QStringLiteral("2009/03/17 10:00:00"));
    bool comAssinatura = true;
    bool comControle = true;
    QString linhaControle =
        QStringLiteral("|I|TAVIR   |V|3|1|2009/03/15 10:20:30|1|0|0|UNIDADE|Recep|2009/03/16 09:00:00|0|"
                       "                   |PROT|0|caps.zip|codigo|assoc|TAVIR|");
    //! The capsule's own name the index header records (columns 201 on).
    QString nomeCapsulaIndice = QStringLiteral("CAPSULA.ZIP");
    //! Added to the protocol's last digit (0: the digits the inner archive's CRC gives).
    int desvioProtocolo = 0;

    //! The protocol and receipt digits of a CRC text: its value in decimal, ten digits.
    static QString digitos(const QString &crc)
    {
        return QString::number(crc.toULongLong(nullptr, 16)).rightJustified(10, QLatin1Char('0'));
    }

    //! Writes the capsule under the two passwords; returns its path.
    QString gera(const SenhasTeste &senhas, const QString &nomeCapsula = QStringLiteral("remessa.cap"))
    {
        const QString partes = m_pasta + QStringLiteral("/partes/");
        gravaBytes(partes + QStringLiteral("texto.txt"), text::toWin1252(texto));
        {
            zip::ZipWriter interno(partes + QStringLiteral("Remessa.Zip"));
            interno.setPassword(senhas.sistema);
            interno.addFile(partes + QStringLiteral("texto.txt"), nomeEntradaInterna);
            interno.close();
        }
        crc = calculaCRCArquivo(partes + QStringLiteral("Remessa.Zip"));
        QString d = digitos(crc);
        d[5] = QChar(u'0' + (d[5].digitValue() + desvioProtocolo) % 10);
        QString cab(300, QLatin1Char(' '));
        const auto poe = [&cab](int coluna, const QString &valor) { cab.replace(coluna - 1, valor.size(), valor); };
        poe(1, QStringLiteral("TAVIR"));
        poe(9, QStringLiteral("v"));
        poe(10, QStringLiteral(" 3"));
        poe(12, QStringLiteral("01"));
        poe(14, QStringLiteral("INFORMANTE DE TESTE"));
        poe(44, QStringLiteral("sp"));
        poe(46, dataHora);
        poe(65, QStringLiteral("    1234"));
        poe(73, QStringLiteral("  1"));
        poe(76, d.left(6));
        poe(82, d.mid(6, 4));
        poe(101, QStringLiteral("UNIDADE RECEPTORA"));
        poe(121, QStringLiteral("RECEPCIONISTA"));
        poe(160, QStringLiteral("R"));
        poe(200, QStringLiteral("T"));
        poe(201, nomeCapsulaIndice);
        gravaBytes(
            partes + QStringLiteral("Remessa.Ind"),
            text::toWin1252((QStringList{cab} + linhasIndice).join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
        gravaBytes(partes + QStringLiteral("Remessa.Log"), log);
        gravaBytes(partes + QStringLiteral("Assinatura.P7B"), "assinatura");
        gravaBytes(partes + QStringLiteral("Remessa.Ctl"), text::toWin1252(TEncript().EncriptRecord(linhaControle)));

        const QString capsula = m_pasta + QLatin1Char('/') + nomeCapsula;
        zip::ZipWriter z(capsula);
        z.setPassword(senhas.geral);
        z.addFile(partes + QStringLiteral("Remessa.Ind"));
        z.addFile(partes + QStringLiteral("Remessa.Log"));
        z.addFile(partes + QStringLiteral("Remessa.Zip"));
        if (comAssinatura)
            z.addFile(partes + QStringLiteral("Assinatura.P7B"));
        if (comControle)
            z.addFile(partes + QStringLiteral("Remessa.Ctl"));
        z.close();
        return capsula;
    }

    //! The CRC of the inner archive of the last capsule made.
    QString crc;

private:
    QString m_pasta;
};

} // namespace tavir::midia::teste
