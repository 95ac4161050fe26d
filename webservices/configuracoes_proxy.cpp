#include "webservices/configuracoes_proxy.h"

#include "platform/paths/app_paths.h"
#include "util/ini_file.h"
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

} // namespace

QString TConfiguracoesProxy::arquivoConfiguracoes()
{
    return AppPaths::programDir() + QLatin1Char('/') + AppPaths::programName() + QStringLiteral(".ini");
}

std::unique_ptr<TConfiguracoesProxy> TConfiguracoesProxy::ObterConfiguracoes()
{
    TIniFile ini(arquivoConfiguracoes());
    bool faltava = false;
    for (const QString &chave : {kUtilizar, kServidor, kPorta, kUsuario, kSenha}) {
        if (!ini.ValueExists(kSecao, chave)) {
            ini.MemIniFile::WriteString(kSecao, chave, chave == kUtilizar ? QStringLiteral("N") : QString());
            faltava = true;
        }
    }
    if (faltava)
        ini.UpdateFile();
    auto config = std::make_unique<TConfiguracoesProxy>();
    config->m_utilizar = ini.ReadString(kSecao, kUtilizar, QStringLiteral("N")).toUpper();
    config->m_servidor = ini.ReadString(kSecao, kServidor, QString());
    config->m_porta = ini.ReadString(kSecao, kPorta, QString());
    config->m_usuario = ini.ReadString(kSecao, kUsuario, QString());
    config->m_senha = ini.ReadString(kSecao, kSenha, QString());
    return config;
}

void TConfiguracoesProxy::SalvarConfiguracoes(const TConfiguracoesProxy &pConfig)
{
    TIniFile ini(arquivoConfiguracoes());
    ini.MemIniFile::WriteString(kSecao, kUtilizar, pConfig.m_utilizar);
    ini.MemIniFile::WriteString(kSecao, kServidor, pConfig.m_servidor);
    ini.MemIniFile::WriteString(kSecao, kPorta, pConfig.m_porta);
    ini.MemIniFile::WriteString(kSecao, kUsuario, pConfig.m_usuario);
    ini.MemIniFile::WriteString(kSecao, kSenha, pConfig.m_senha);
    ini.UpdateFile();
}

QString TConfiguracoesProxy::Senha() const
{
    if (m_senha.isEmpty())
        return {};
    QString cifrada = m_senha;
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
    claro += QStringView(cifrada).mid(de);
    return decifraTexto(claro);
}

void TConfiguracoesProxy::setSenha(const QString &pSenha)
{
    if (pSenha.isEmpty()) {
        m_senha.clear();
        return;
    }
    // Line breaks are written "<br/>" and "<#13/>"; so is every other control character, and a
    // blank at either end, as "<#n/>": the settings file trims them and they would be lost.
    const QString cifrada = cifraTexto(pSenha);
    QString escrita;
    for (qsizetype i = 0; i < cifrada.size(); ++i) {
        const QChar c = cifrada.at(i);
        if (c == u'\n')
            escrita += QStringLiteral("<br/>");
        else if (c.unicode() < 0x20 || (c == u' ' && (i == 0 || i == cifrada.size() - 1)))
            escrita += QStringLiteral("<#%1/>").arg(int(c.unicode()));
        else
            escrita += c;
    }
    m_senha = escrita;
}

} // namespace tavir
