/*
 * Keeps an enciphered INI file in memory: the constructor deciphers and loads it, edits stay in
 * the inherited contents, and the destructor or an explicit UpdateFile writes back the same
 * iniText that getCrcIni digests.
 */
#include "util/cripto_ini_file.h"

#include "platform/errors/errors.h"
#include "util/file_routines.h"
#include "util/messages.h"
#include "util/string_cipher.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>

namespace tavir {

namespace {
Q_LOGGING_CATEGORY(lcCriptoIni, TAVIR_LOG_CATEGORY)
}

TCriptoIniFile::TCriptoIniFile(const QString &fileName) : m_fileName(fileName)
{
    // A missing file starts empty and is written when the object is destroyed.
    if (m_fileName.isEmpty() || !QFileInfo::exists(m_fileName))
        return;
    // Lines end in CR LF, LF or CR alone.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    // If reading throws, the destructor does not run, so the unreadable file is not overwritten.
    SetStrings(lerArquivoDecifrado(m_fileName).split(lineBreak));
}

TCriptoIniFile::TCriptoIniFile(const QString &fileName, QStringConverter::Encoding) : TCriptoIniFile(fileName) {}

TCriptoIniFile::~TCriptoIniFile()
{
    if (m_fileName.isEmpty())
        return;
    // An exception leaving a destructor would end the program, so failures stop here.
    try {
        UpdateFile();
    } catch (const TavirError &e) {
        qCWarning(lcCriptoIni).noquote() << e.message() << e.where();
        showMessage(e.message());
    } catch (const std::exception &e) {
        qCWarning(lcCriptoIni) << "Falha ao gravar" << m_fileName << e.what();
    }
}

void TCriptoIniFile::UpdateFile()
{
    if (m_fileName.isEmpty())
        throw EInOutError(QStringLiteral("O arquivo de configuração não tem nome."));
    gravaArquivoTexto(cifraTexto(iniText()), m_fileName);
}

QString TCriptoIniFile::getCrcIni() const
{
    return calculaHashTexto(0, iniText());
}

} // namespace tavir
