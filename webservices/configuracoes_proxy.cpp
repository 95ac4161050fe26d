/*
 * Reads and writes the proxy section of the program's settings file and keeps the password
 * protected in between. Reading also repairs the file: it adds missing keys and converts a
 * password of the older form. The object holds the password in its stored form, and only Senha()
 * turns it into clear text, so saving needs no further protection step.
 */
#include "webservices/configuracoes_proxy.h"

#include "platform/errors/errors.h"
#include "platform/paths/app_paths.h"
#include "util/ini_file.h"
#include "util/protecao_dados.h"
#include "util/string_cipher.h"

#include <QRegularExpression>

namespace tavir {

namespace {

const QString kSecao = QStringLiteral("Proxy");
const QString kUtilizar = QStringLiteral("UtilizarServidorProxy");
const QString kServidor = QStringLiteral("Servidor");
const QString kPorta = QStringLiteral("Porta");
const QString kUsuario = QStringLiteral("Usuario");
const QString kSenha = QStringLiteral("Senha");

// The clear text of a password an earlier version kept enciphered with the built-in phrase, its
// line breaks written "<br/>" and its other control characters "<#n/>".
QString senhaDoFormatoAntigo(const QString &pGravada)
{
    // Undoes the escaping first and deciphers last. The scan copies the text between matches and
    // puts the coded character in place of each match: "a<#9/>b" becomes "a", character 9, "b".
    // Despite its name, claro still holds cipher text until decifraTexto has run.
    QString cifrada = pGravada;
    cifrada.replace(QStringLiteral("<br/>"), QStringLiteral("\n"), Qt::CaseInsensitive);
    static const QRegularExpression codigo(QStringLiteral("<#(\\d{1,2})/>"));
    QString claro;
    qsizetype de = 0;
    for (auto it = codigo.globalMatch(cifrada); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        claro += QStringView(cifrada).mid(de, m.capturedStart() - de);
        claro += QChar(char16_t(m.captured(1).toInt()));
        de = m.capturedEnd();
    }
    // The text after the last code, or the whole text when there was none.
    claro += QStringView(cifrada).mid(de);
    return decifraTexto(claro);
}

} // namespace

QString TConfiguracoesProxy::arquivoConfiguracoes()
{
    return AppPaths::programDir() + QLatin1Char('/') + AppPaths::applicationName() + QStringLiteral(".ini");
}

std::unique_ptr<TConfiguracoesProxy> TConfiguracoesProxy::ObterConfiguracoes()
{
    TIniFile ini(arquivoConfiguracoes());
    bool faltava = false;
    for (const QString &chave : {kUtilizar, kServidor, kPorta, kUsuario, kSenha}) {
        if (!ini.ValueExists(kSecao, chave)) {
            // The qualified call goes to the base class's WriteString; the single UpdateFile after
            // the loop then stores all the added keys at once.
            ini.MemIniFile::WriteString(kSecao, chave, chave == kUtilizar ? QStringLiteral("N") : QString());
            faltava = true;
        }
    }
    // A file that already has the five keys is not rewritten here.
    if (faltava)
        ini.UpdateFile();
    auto config = std::make_unique<TConfiguracoesProxy>();
    // UtilizarServidorProxy() compares with an upper-case "S", so a hand-written "s" is brought to
    // that form.
    config->m_utilizar = ini.ReadString(kSecao, kUtilizar, QStringLiteral("N")).toUpper();
    config->m_servidor = ini.ReadString(kSecao, kServidor, QString());
    config->m_porta = ini.ReadString(kSecao, kPorta, QString());
    config->m_usuario = ini.ReadString(kSecao, kUsuario, QString());
    config->m_senha = ini.ReadString(kSecao, kSenha, QString());
    // A password of the older, recoverable form is kept protected from this reading on.
    if (!config->m_senha.isEmpty() && !protecao::protegido(config->m_senha)) {
        try {
            // If protege raises, the assignment does not happen: m_senha keeps the older text,
            // which Senha() can still decipher, and the file is left as it was.
            config->m_senha = protecao::protege(senhaDoFormatoAntigo(config->m_senha));
            ini.WriteString(kSecao, kSenha, config->m_senha);
        } catch (const TavirError &) {
            // Without the user's key the old form stays until the next reading.
        }
    }
    return config;
}

void TConfiguracoesProxy::SalvarConfiguracoes(const TConfiguracoesProxy &pConfig)
{
    TIniFile ini(arquivoConfiguracoes());
    ini.MemIniFile::WriteString(kSecao, kUtilizar, pConfig.m_utilizar);
    ini.MemIniFile::WriteString(kSecao, kServidor, pConfig.m_servidor);
    ini.MemIniFile::WriteString(kSecao, kPorta, pConfig.m_porta);
    ini.MemIniFile::WriteString(kSecao, kUsuario, pConfig.m_usuario);
    // Written as held; protecting it again here would leave Senha() with a protected text after
    // undoing one layer.
    ini.MemIniFile::WriteString(kSecao, kSenha, pConfig.m_senha);
    ini.UpdateFile();
}

// Tells the stored form by its content: empty, protected by the user's key, or the older form when
// the conversion on reading did not succeed. A protected text that cannot be opened gives an empty
// password instead of an error.
QString TConfiguracoesProxy::Senha() const
{
    if (m_senha.isEmpty())
        return {};
    if (protecao::protegido(m_senha))
        return protecao::desprotege(m_senha).value_or(QString());
    return senhaDoFormatoAntigo(m_senha);
}

// An empty password is stored as empty text, because the other methods take emptiness to mean that
// there is none. When protege raises, the previous password stays.
void TConfiguracoesProxy::setSenha(const QString &pSenha)
{
    // Protected by the user's key (base 64 of the authenticated cipher: one line, no blanks).
    if (pSenha.isEmpty())
        m_senha.clear();
    else
        m_senha = protecao::protege(pSenha);
}

} // namespace tavir
