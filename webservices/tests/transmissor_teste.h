#pragma once

// What the transmitter tests share: the state settings, the outside settings and the libraries
// placed in the test's data folder, where the program finds them first.

#include "platform/paths/app_paths.h"
#include "tools/testsupport/texto_teste.h"
#include "util/string_cipher.h"
#include "webservices/configuracoes_proxy.h"

#include <QFile>

#include <gtest/gtest.h>

namespace tavir::test {

inline QString pastaDados()
{
    return AppPaths::userDataDir();
}

inline void gravaTexto(const QString &arquivo, const QByteArray &texto)
{
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << arquivo.toStdString();
    ASSERT_EQ(f.write(texto), texto.size());
}

//! config_uf.ini in the data folder, enciphered, from its clear text.
inline void gravaConfigUf(const QByteArray &texto)
{
    const QString arquivo = pastaDados() + QStringLiteral("/config_uf.ini");
    gravaTexto(arquivo, texto);
    cifraArquivo(arquivo);
}

//! ServicosExternos.ini in the data folder, owner only.
inline void gravaServicosExternos(const QByteArray &texto)
{
    const QString arquivo = pastaDados() + QStringLiteral("/ServicosExternos.ini");
    gravaTexto(arquivo, texto);
    QFile::setPermissions(arquivo, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

//! The proxy settings of TAVIR.ini.
inline void gravaProxy(bool pUsar, const QString &pServidor, const QString &pPorta, const QString &pUsuario, const QString &pSenha)
{
    TConfiguracoesProxy p;
    p.setUtilizarServidorProxy(pUsar);
    p.setServidor(pServidor);
    p.setPorta(pPorta);
    p.setUsuario(pUsuario);
    p.setSenha(pSenha);
    TConfiguracoesProxy::SalvarConfiguracoes(p);
}

//! A copy of a built library in the data folder, as an update would leave it.
inline QString copiaBiblioteca(const QString &pOrigem, const QString &pNome = QStringLiteral("libKestrelWS.so"))
{
    const QString destino = pastaDados() + QLatin1Char('/') + pNome;
    QFile::remove(destino);
    EXPECT_TRUE(QFile::copy(pOrigem, destino)) << pOrigem.toStdString();
    return destino;
}

} // namespace tavir::test
