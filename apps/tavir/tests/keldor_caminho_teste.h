#pragma once

// What the roads that sign a period share: the road's copy of the installation (its signer, the
// test PKI's root among its trust anchors, an application certificate of the run, the states at
// the loopback server), the user in KELDOR's own window, "Gerar Documento" run with that user,
// and the record text a signed capsule carries.

#include "apps/tavir/tests/caminho_teste.h"
#include "platform/certstore/certificate.h"
#include "platform/certstore/pkcs12_store.h"
#include "platform/paths/app_paths.h"
#include "platform/zip/zip_archive.h"
#include "tools/testsupport/pki_teste.h"
#include "tools/testsupport/servidor_ws.h"
#include "tools/testsupport/test_support.h"
#include "util/secret_settings.h"
#include "util/string_cipher.h"
#include "webservices/ui/frm_assinatura.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <iostream>
#include <thread>
#include <unistd.h>

namespace tavir::test::caminho {

// The user in KELDOR's own window, on a thread of its own while the road's window waits for the
// signer (no way in but the window: the installed signer takes nothing from the environment).
// It finds the certificate window and checks that it opened in front of the program, centred, kept
// above it; clicks the program's window and checks the signer's stays above; clicks the signer's
// title, picks the certificate (the first line for a file, the last for the token, as listed) with
// "Autenticar" and types the password into the box that opens over the window, first a wrong one
// when asked (the box that says so is in front too, and the password is asked again).
class UsuarioNoKeldor
{
public:
    struct Pedido
    {
        QByteArray senha;
        QByteArray senhaErrada;  //!< typed first when not empty
        bool token = false;
        quint64 janelaPrograma = 0;  //!< the program's main window
        QRect tela;
        std::function<void(const QString &)> captura;  //!< a picture, taken on the window's thread
    };

    explicit UsuarioNoKeldor(Pedido pPedido) : m_pedido(std::move(pPedido)), m_fio([this] { roda(); }) {}
    ~UsuarioNoKeldor() { termina(); }
    void termina()
    {
        if (m_fio.joinable())
            m_fio.join();
    }
    //! What went wrong, one line each; and what was done.
    QStringList falhas, passos;
    int caixasConferidas = 0;

private:
    static void dorme(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
    quint64 espera(const QString &titulo, int segundos)
    {
        for (int i = 0; i < segundos * 5; ++i) {
            if (const QList<quint64> j = janelasX::procura(titulo); !j.isEmpty())
                return j.last();
            dorme(200);
        }
        falhas << QStringLiteral("no window \"%1\" in %2 s").arg(titulo).arg(segundos);
        return 0;
    }
    //! The window active and above every window of both programs, once the manager settles.
    void naFrente(quint64 id, const QString &nome)
    {
        QString r;
        for (int i = 0; i < 40; ++i) {
            r = janelasX::naFrente(id, {m_programa, m_keldor});
            if (r.isEmpty())
                break;
            dorme(100);
        }
        ++caixasConferidas;
        if (!r.isEmpty())
            falhas << nome + QStringLiteral(" not in front: ") + r;
    }
    void captura(const QString &nome)
    {
        if (m_pedido.captura)
            m_pedido.captura(nome);
        dorme(300);
    }

    void roda()
    {
        using namespace janelasX;
        m_programa = ::getpid();
        const quint64 k = espera(QStringLiteral("Autenticação"), 120);
        if (!k)
            return;
        m_keldor = pid(k);
        passos << QStringLiteral("janela do KELDOR");
        if (m_keldor <= 0 || m_keldor == m_programa)
            falhas << QStringLiteral("the certificate window is not KELDOR's (process %1)").arg(m_keldor);
        naFrente(k, QStringLiteral("KELDOR's window"));
        const quint64 dono = transienteDe(k);
        if (!dono || pid(dono) != m_programa)
            falhas << QStringLiteral("KELDOR's window is kept above no window of the program (WM_TRANSIENT_FOR 0x%1)").arg(dono, 0, 16);
        const QRect gk = geometria(k);
        if ((gk.center() - m_pedido.tela.center()).manhattanLength() > 80)
            falhas << QStringLiteral("KELDOR's window is not centred: %1,%2 %3x%4").arg(gk.x()).arg(gk.y()).arg(gk.width()).arg(gk.height());
        captura(QStringLiteral("keldor_certificados"));

        // A click on the program's window, away from the signer's: the signer's stays above.
        const QRect gp = geometria(m_pedido.janelaPrograma);
        QPoint ponto(gp.left() + 30, gp.bottom() - 30);
        if (gk.contains(ponto))
            ponto = QPoint(gp.right() - 30, gp.bottom() - 30);
        xdotool({QStringLiteral("mousemove"), QString::number(ponto.x()), QString::number(ponto.y()), QStringLiteral("click"), QStringLiteral("1")});
        dorme(800);
        const QList<quint64> ordem = pilha();
        for (qsizetype i = ordem.indexOf(k) + 1; i < ordem.size() && ordem.indexOf(k) >= 0; ++i)
            if (pid(ordem[i]) == m_programa)
                falhas << QStringLiteral("after a click on the program, its window 0x%1 covers KELDOR's").arg(ordem[i], 0, 16);
        captura(QStringLiteral("keldor_apos_clique_no_programa"));

        // Back to the signer by its title bar; the certificate picked and confirmed.
        xdotool({QStringLiteral("mousemove"), QString::number(gk.center().x()), QString::number(gk.top() - 8), QStringLiteral("click"),
                 QStringLiteral("1")});
        naFrente(k, QStringLiteral("KELDOR's window after a click on its title"));
        xdotool({QStringLiteral("key"), m_pedido.token ? QStringLiteral("End") : QStringLiteral("Home")});
        dorme(200);
        captura(QStringLiteral("keldor_escolhido"));
        xdotool({QStringLiteral("key"), QStringLiteral("alt+a")});
        passos << QStringLiteral("certificado escolhido");

        const QString tituloSenha = m_pedido.token ? QStringLiteral("PIN do token") : QStringLiteral("Senha do certificado");
        const auto digitaSenha = [&](const QByteArray &senha, const QString &nome) {
            const quint64 c = espera(tituloSenha, 30);
            if (!c)
                return false;
            naFrente(c, nome);
            if ((geometria(c).center() - gk.center()).manhattanLength() > 60)
                falhas << nome + QStringLiteral(" is not centred on KELDOR's window");
            xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), QString::fromLatin1(senha)});
            captura(QStringLiteral("keldor_senha"));
            xdotool({QStringLiteral("key"), QStringLiteral("Return")});
            return true;
        };
        if (!m_pedido.senhaErrada.isEmpty()) {
            if (!digitaSenha(m_pedido.senhaErrada, QStringLiteral("the password box")))
                return;
            const quint64 aviso = espera(m_pedido.token ? QStringLiteral("PIN incorreto") : QStringLiteral("Senha incorreta"), 30);
            if (!aviso)
                return;
            naFrente(aviso, QStringLiteral("the wrong password's box"));
            captura(QStringLiteral("keldor_senha_incorreta"));
            xdotool({QStringLiteral("key"), QStringLiteral("Return")});
            passos << QStringLiteral("senha incorreta avisada");
        }
        if (digitaSenha(m_pedido.senha, QStringLiteral("the password box")))
            passos << QStringLiteral("senha digitada");
    }

    Pedido m_pedido;
    qint64 m_programa = 0, m_keldor = 0;
    std::thread m_fio;
};

// The settings of a state whose services answer at pUrl (the loopback test server): it
// identifies its taxpayers by login, so the conclusion asks whether to sign.
inline QByteArray secaoUFNoServidor(const QString &pUf, const QString &pUrl)
{
    return "[" + pUf.toLatin1() + "]\r\nMECANISMO_TRANSMISSAO=W\r\nMECANISMO_IDENTIFICACAO=L\r\nMECANISMO_VERIFICA_VERSAO=W\r\n"
                                  "WEBSERVICE_WSDL=desc\r\n"
                                  "WEBSERVICE_URL=" +
           pUrl.toUtf8() + "\r\nWEBSERVICE_SOAPACTION=urn:tavir\r\n";
}

// A copy of the build's installation folder for this road, laid out as an installer would: every
// entry a link to the build's, but the signer (it trusts the anchors beside its own executable),
// the trust anchors with the test PKI's root added, the rules folder with an application
// certificate of this run, and the state settings with pSecaoUf's states (at the loopback
// server); the outside services' settings, trusting that server's certificate authority, in the
// data folder. Nothing is written into the build's folder.
inline void copiaInstalacao(const QString &pDestino, const QByteArray &pSecaoUf, const QByteArray &pServicos)
{
    const PkiTeste &pki = *ambientePki().pki;
    const QDir origem(QString::fromUtf8(TAVIR_INSTALACAO));
    ASSERT_TRUE(QDir().mkpath(pDestino));
    for (const QFileInfo &i : origem.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        const QString alvo = pDestino + QLatin1Char('/') + i.fileName();
        if (i.fileName() == QLatin1String("Confianca") || i.fileName() == QLatin1String("RegrasValidacao")) {
            ASSERT_TRUE(QDir().mkpath(alvo));
            for (const QFileInfo &f : QDir(i.filePath()).entryInfoList(QDir::Files))
                ASSERT_TRUE(QFile::copy(f.filePath(), alvo + QLatin1Char('/') + f.fileName())) << f.filePath().toStdString();
        } else if (i.fileName() == AppPaths::signerName()) {
            ASSERT_TRUE(QFile::copy(i.filePath(), alvo));
        } else if (i.fileName() == QLatin1String("config_uf.ini")) {
            QFile f(alvo);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(lerArquivoDecifrado(i.filePath()).toLatin1() + "\r\n" + pSecaoUf);
            f.close();
            cifraArquivo(alvo);
        } else {
            ASSERT_TRUE(QFile::link(i.absoluteFilePath(), alvo)) << alvo.toStdString();
        }
    }
    ASSERT_TRUE(QFile::copy(pki.certificado(QStringLiteral("raizA")), pDestino + QStringLiteral("/Confianca/raizA.pem")));
    {
        QFile conf(pDestino + QStringLiteral("/Confianca/hierarquias.conf"));
        ASSERT_TRUE(conf.open(QIODevice::Append));
        conf.write(Certificate::loadAll(pki.certificado(QStringLiteral("raizA"))).first()->subjectKeyId().toHex().toUpper() + "\n");
    }
    ASSERT_TRUE(QFile::copy(pki.pkcs12(QStringLiteral("bom"), QStringLiteral("senha-app"), false, {QStringLiteral("intA")}),
                            pDestino + QStringLiteral("/RegrasValidacao/TAVIR.PFX")));
    // The user's own copy in the data folder, which the transmission library (beside the
    // program, with its own idea of where the program lies) reads first too.
    QFile servicos(AppPaths::userDataDir() + QStringLiteral("/ServicosExternos.ini"));
    ASSERT_TRUE(servicos.open(QIODevice::WriteOnly | QIODevice::Truncate));
    servicos.write(pServicos);
    servicos.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// What a road that signs with a file certificate prepares: the test PKI's lists published, the
// road's copy of the installation with the states pSecoesUF (services trusting the loopback
// server's authority), the application certificate's password in the program's secrets, and the
// holder's PKCS#12 ("titularCpf", CPF 52998224725, password "senha-a1") in the user's store, kept
// as KELDOR's "Importar…" keeps it (its intermediate with it). pTitular: the holder's name.
inline void preparaAssinaturaPorArquivo(const QString &pInstalacao, const QByteArray &pSecoesUF, QString &pTitular)
{
    ambientePki().http.silencia(false);
    ambientePki().publicaListas();
    const PkiTeste &pki = *ambientePki().pki;
    copiaInstalacao(pInstalacao, pSecoesUF,
                    "[Conexao]\nArquivoCA=" + certificadosTeste().ca.toUtf8() + "\nTempoConexao=5\nTempoTotal=10\n");
    if (testing::Test::HasFatalFailure())
        return;
    QFile segredos(secretSettingsFile());
    ASSERT_TRUE(segredos.open(QIODevice::WriteOnly | QIODevice::Truncate));
    segredos.write("SenhaCertificadoAplicacao=senha-app\n");
    segredos.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    segredos.close();
    Pkcs12Store().importFile(pki.pkcs12(QStringLiteral("titularCpf"), QStringLiteral("senha-a1"), false, {QStringLiteral("intA")}),
                             "senha-a1");
    pTitular = Certificate::loadAll(pki.certificado(QStringLiteral("titularCpf"))).first()->simpleName();
}

// "Iniciar processamento" of the conclusion window clicked while the user signs in KELDOR's
// window as pKeldor asks (its pictures named after pCaptura); the stages the window shows after
// it, one a line.
inline QString iniciaComKeldor(TFrmAssinatura &f, TFrmPrincipal &pPrincipal, Capturas &capturas, const QString &pCaptura,
                               UsuarioNoKeldor::Pedido pKeldor)
{
    // The signer's window is driven as the user does, through the X server.
    pKeldor.janelaPrograma = quint64(pPrincipal.winId());
    pKeldor.tela = QGuiApplication::primaryScreen()->geometry();
    pKeldor.captura = [&capturas, pCaptura](const QString &pNome) {
        QMetaObject::invokeMethod(qApp, [&capturas, pCaptura, pNome] { capturas.tira(pCaptura + QLatin1Char('_') + pNome); },
                                  Qt::QueuedConnection);
    };
    UsuarioNoKeldor usuario(pKeldor);
    clica(f.NavItemIniciarProcessamento);
    usuario.termina();
    std::cout << "[ keldor ] " << usuario.passos.join(QStringLiteral(", ")).toStdString() << "; " << usuario.caixasConferidas
              << " janelas conferidas" << std::endl;
    EXPECT_TRUE(usuario.falhas.isEmpty()) << usuario.falhas.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(usuario.passos.contains(QStringLiteral("senha digitada"))) << usuario.passos.join(QStringLiteral(", ")).toStdString();
    QString estagios;
    for (QLabel *l : f.lblEstagio)
        if (l && !l->text().isEmpty() && !l->isHidden())
            estagios += l->text() + QLatin1Char('\n');
    return estagios;
}

// The record text a capsule carries (its document's "documento.txt"), split into fields as
// registros splits a file; empty (with a failure) when the capsule does not hold one.
inline QList<QStringList> registrosDaCapsula(const QString &pCapsula)
{
    QByteArray texto;
    try {
        QTemporaryDir pasta(tempDir() + QStringLiteral("/capsula_XXXXXX"));
        const QString documento = pasta.filePath(QStringLiteral("documento.zip"));
        {
            zip::ZipReader capsula(pCapsula);
            QFile f(documento);
            if (!f.open(QIODevice::WriteOnly))
                throw TavirError(documento);
            f.write(capsula.readEntry(QStringLiteral("documento.zip")));
        }
        texto = zip::ZipReader(documento).readEntry(QStringLiteral("documento.txt"));
    } catch (const TavirError &e) {
        ADD_FAILURE() << pCapsula.toStdString() << ": " << e.message().toStdString();
    }
    EXPECT_FALSE(texto.isEmpty()) << pCapsula.toStdString();
    QList<QStringList> out;
    for (const QByteArray &l : texto.split('\n'))
        if (!l.trimmed().isEmpty())
            out << QString::fromLatin1(l.trimmed()).split(QLatin1Char('|'));
    return out;
}

} // namespace tavir::test::caminho
