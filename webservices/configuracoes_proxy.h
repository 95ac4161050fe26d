#pragma once

#include <QString>

#include <memory>

namespace tavir {

//! The user's proxy settings, kept in the section "Proxy" of the program's settings file
//! (TAVIR.ini): whether to use a proxy, its host, port, user and password, the password
//! protected by the user's key (util/protecao_dados.h) as the program's other secrets are.
class TConfiguracoesProxy
{
public:
    //! The settings file: "TAVIR.ini" in the program folder.
    static QString arquivoConfiguracoes();
    //! A new settings object read from the file; a key missing from the section is first written
    //! with its default ("N" for UtilizarServidorProxy, empty for the others), and a password of
    //! the older enciphered form is written back protected.
    static std::unique_ptr<TConfiguracoesProxy> ObterConfiguracoes();
    //! Writes the five keys as they are held (the password stays protected).
    static void SalvarConfiguracoes(const TConfiguracoesProxy &pConfig);

    //! True when the held text is "S".
    bool UtilizarServidorProxy() const { return m_utilizar == QLatin1String("S"); }
    void setUtilizarServidorProxy(bool pUtilizar) { m_utilizar = pUtilizar ? QStringLiteral("S") : QStringLiteral("N"); }
    const QString &Servidor() const noexcept { return m_servidor; }
    void setServidor(const QString &p) { m_servidor = p; }
    //! The port as text (the dialog checks that it is a number).
    const QString &Porta() const noexcept { return m_porta; }
    void setPorta(const QString &p) { m_porta = p; }
    const QString &Usuario() const noexcept { return m_usuario; }
    void setUsuario(const QString &p) { m_usuario = p; }
    //! The password in the clear.
    QString Senha() const;
    //! Protects the password with the user's key; raises EInOutError when the key cannot be made.
    void setSenha(const QString &pSenha);
    //! The password as stored.
    const QString &SenhaCifrada() const noexcept { return m_senha; }

private:
    QString m_utilizar = QStringLiteral("N");
    QString m_servidor;
    QString m_porta;
    QString m_usuario;
    QString m_senha;
};

} // namespace tavir
