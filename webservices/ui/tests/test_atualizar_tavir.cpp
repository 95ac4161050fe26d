/*
 * Runs the update window from start to finish against FTP and web-service servers on the loopback
 * address, then checks what it left in the data folder, the memo, the message boxes and the result
 * records. A test describes the artefacts on offer as a map, publica turns the map into a server
 * folder, servidor serves it, and configura writes the encrypted state configuration with that
 * server's port, so the calls go in that order. executa then builds the window with the callbacks
 * of servicos, pumps events until the check ends and keeps the memo's lines for linhas to count.
 * The fixture records boxes, questions, reloads and started programs in its members. The data
 * folder is real and tests with several rounds change it, so they rewrite the installed files, the
 * configuration and the recorded lists they depend on before each round.
 */
#include "webservices/ui/frm_atualizar_tavir.h"

#include "media/assinador.h"
#include "platform/firebird/fb_attachment.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"
#include "platform/paths/app_paths.h"
#include "platform/ui/dialogos.h"
#include "tools/testsupport/print_qt.h"
#include "tools/testsupport/servidor_ftp.h"
#include "tools/testsupport/servidor_ws.h"
#include "tools/testsupport/test_support.h"
#include "tools/testsupport/texto_teste.h"
#include "updater/pacote_atualizacao.h"
#include "util/fiscal_codes.h"
#include "util/ini_file.h"
#include "util/string_cipher.h"
#include "webservices/configuracoes_proxy.h"

#include <QApplication>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QThread>
#include <QUuid>

#include <gtest/gtest.h>

#include <zip.h>

#include <map>

using namespace tavir;
using test::ServidorFtpTeste;

namespace {

QString dados() { return AppPaths::userDataDir(); }

// Gives an empty array when the file can't be opened, so a missing file and an empty one compare
// equal. Where that difference matters, a test also checks that the file exists or that the bytes
// aren't empty.
QByteArray le(const QString &arquivo)
{
    QFile f(arquivo);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates the folders on the way and replaces the whole file. The ASSERT macros leave only this
// function: the caller goes on after a failure, with the test already marked as failed.
void grava(const QString &arquivo, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(arquivo).absolutePath());
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << arquivo.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
    f.close();
    // The execute bits are set whatever the content, because the same helper writes the installed
    // signer and the updater script, which has to be startable.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                     | QFileDevice::ReadOther | QFileDevice::ExeOther);
}

// A small ELF file (a copy of the transmission library) whose version note says pVersao.
QByteArray elf(const QString &pVersao)
{
    // One result per version for the whole process. Tests compare installed files with a fresh
    // elf() call byte for byte, and zipa finds its stored archives by these bytes, so a version
    // has to give the same content each time.
    static std::map<QString, QByteArray> feitos;
    if (feitos.count(pVersao))
        return feitos[pVersao];
    // One folder per version. The copy is removed first because QFile::copy refuses to overwrite
    // an existing file.
    const QString pasta = test::tempDir() + s("/elf_") + pVersao;
    QDir().mkpath(pasta);
    const QString copia = pasta + s("/arquivo");
    QFile::remove(copia);
    EXPECT_TRUE(QFile::copy(s(TAVIR_KESTREL_WS), copia));
    QByteArray texto = "FileVersion=" + pVersao.toUtf8() + "\nFileFunction=Application\nProductName=TAVIR\n";
    QByteArray n;
    // Appends a 32-bit number with its lowest byte first, whatever the byte order of the machine:
    // 6 becomes 06 00 00 00.
    const auto u32 = [&n](quint32 v) {
        for (int i = 0; i < 4; ++i)
            n.append(char((v >> (8 * i)) & 0xff));
    };
    // An ELF note starts with the name's size, the description's size and a type. The name's size
    // is 6, the five letters of TAVIR and the closing zero, though 8 bytes follow: padding isn't
    // counted in either size.
    u32(6);
    u32(quint32(texto.size()));
    u32(1);
    n.append("TAVIR\0\0\0", 8);
    n.append(texto);
    while (n.size() % 4)
        n.append('\0');
    grava(pasta + s("/nota.bin"), n);
    QProcess objcopy;
    // Replaces the contents of the section already present in the copied library, so the rest of
    // the file stays a real shared object. The objcopy tool has to be on the path of the machine
    // running the tests.
    objcopy.start(s("objcopy"), {s("--update-section"), s(".note.tavir.versao=") + pasta + s("/nota.bin"), copia});
    EXPECT_TRUE(objcopy.waitForFinished(30000));
    EXPECT_EQ(objcopy.exitCode(), 0) << objcopy.readAllStandardError().toStdString();
    return feitos[pVersao] = le(copia);
}

// One entry to be written into an archive. With link set, the entry becomes a symbolic link and
// bytes holds the path it points to.
struct Entrada
{
    QByteArray nome;
    QByteArray bytes;
    bool link = false;
};

// Writes the archive to a file with a unique name and gives back its bytes. Entry names go in
// unchecked, so a test can also pack names that climb out of the folder or start at the root.
QByteArray zipaDeFato(const std::vector<Entrada> &pEntradas)
{
    const QString arquivo = test::tempDir() + s("/z_") + QUuid::createUuid().toString(QUuid::Id128) + s(".zip");
    int erro = 0;
    zip_t *z = zip_open(QFile::encodeName(arquivo).constData(), ZIP_CREATE | ZIP_TRUNCATE, &erro);
    EXPECT_NE(z, nullptr);
    for (const Entrada &e : pEntradas) {
        // The last argument of zip_source_buffer hands the buffer to libzip, which releases it
        // with free, hence malloc and not new. It must also outlive this loop, as libzip reads the
        // data only in zip_close. The extra byte keeps the request above zero for an empty entry.
        void *copia = malloc(size_t(e.bytes.size()) + 1);
        memcpy(copia, e.bytes.constData(), size_t(e.bytes.size()));
        zip_source_t *src = zip_source_buffer(z, copia, zip_uint64_t(e.bytes.size()), 1);
        const zip_int64_t i = zip_file_add(z, e.nome.constData(), src, ZIP_FL_ENC_UTF_8);
        EXPECT_GE(i, 0) << e.nome.constData();
        // The upper 16 bits of a Unix entry's external attributes hold the file mode: 0120000
        // marks a symbolic link and 0777 is its permissions. Other entries get no mode here, so
        // nothing in the archive marks them as executable.
        if (e.link)
            zip_file_set_external_attributes(z, zip_uint64_t(i), 0, ZIP_OPSYS_UNIX, (0120777u) << 16);
    }
    // The archive is written out here, so the file can't be read back before this call.
    EXPECT_EQ(zip_close(z), 0);
    return le(arquivo);
}

// An archive written with libzip as a publisher would, any entry names allowed. Compressed once
// per process for the same entries (deflating the ELF copies took most of a case's time): the
// same archive published again.
QByteArray zipa(const std::vector<Entrada> &pEntradas)
{
    static std::map<QByteArray, QByteArray> feitos;
    QCryptographicHash chave(QCryptographicHash::Sha256);
    // Each name and content goes in with its length in front, so that different splits can't give
    // the same key: name "ab" with bytes "c" adds "2:ab1:cF", name "a" with bytes "bc" adds
    // "1:a2:bcF". The last letter keeps a link apart from a file with the same bytes.
    for (const Entrada &e : pEntradas)
        chave.addData(QByteArray::number(e.nome.size()) + ':' + e.nome + QByteArray::number(e.bytes.size()) + ':' +
                      e.bytes + (e.link ? "L" : "F"));
    // Indexing the map creates an empty value for a new key. Empty therefore means not packed yet,
    // and the reference lets the next lines store the archive in place.
    QByteArray &feito = feitos[chave.result()];
    if (feito.isEmpty())
        feito = zipaDeFato(pEntradas);
    return feito;
}

QByteArray md5(const QByteArray &b) { return QCryptographicHash::hash(b, QCryptographicHash::Md5).toHex(); }

// Gives the encrypted form of an INI text. It goes through a file because cifraArquivo works on a
// path and leaves the result under the same name.
QByteArray configUfCifrado(const QByteArray &pClaro)
{
    const QString arquivo = test::tempDir() + s("/cfg_") + QUuid::createUuid().toString(QUuid::Id128);
    grava(arquivo, pClaro);
    cifraArquivo(arquivo);
    return le(arquivo);
}

// One artefact as a state's server publishes it.
struct Publicado
{
    QString versao;
    //! The archive; empty: none on the server.
    QByteArray zip;
    //! The digest published; empty: the archive's own (lower case).
    QByteArray md5;
};

// Ties together the names of one artefact: its element in versoes.xml, its folder on the server,
// its archive, and the entry expected inside that archive. The archive's name is also the key of
// the maps given to publica.
struct Artefato
{
    const char *elemento;
    const char *pasta;
    const char *arquivo;
    const char *entrada;
};
// The version list is written in this order. Names differ in case between columns, such as the
// element configUF and the folder configUf, and the server folder is built from them exactly as
// they stand here.
const Artefato kArtefatos[] = {
    {"aplicacao", "aplicacao", "TAVIR.zip", "TAVIR"},
    {"KELDOR", "KELDOR", "KELDOR.zip", "KELDOR"},
    {"regrasValid", "regrasValid", "regrasValid.zip", "RegrasValidacao/contexto.rgv"},
    {"configUF", "configUf", "config_uf.zip", "config_uf.ini"},
    {"dllGnre", "dllGnre", "libKestrelGNRE.zip", "libKestrelGNRE.so"},
    {"dllTransmissao", "dllTransmissao", "libKestrelWS.zip", "libKestrelWS.so"},
};

class AtualizarTAVIR : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Records each box and answers OK, so no modal box stops the run. The callback holds this
        // fixture's address, which is why TearDown has to put the previous responder back.
        m_anterior = setRespondedorMensagens([this](const TPedidoMensagem &p) {
            caixas << p.texto;
            return TRespostaMensagem::Ok;
        });
        // The installed copies: program, signer and libraries at 1.0.0.0.
        programa = test::tempDir() + s("/instalado/TAVIR");
        grava(programa, elf(s("1.0.0.0")));
        // The signer under the name the build installs it with.
        for (const char *n : {"keldor", "libKestrelGNRE.so", "libKestrelWS.so"})
            grava(dados() + QLatin1Char('/') + s(n), elf(s("1.0.0.0")));
        // With an origin state already saved, the window asks nothing. Tests about the question
        // empty this value first.
        TIniFile(TConfiguracoesProxy::arquivoConfiguracoes()).WriteString(s("Parametros"), s("UFOrigem"), s("BA"));
        // The database's states.
        banco.database = test::tempDir() + s("/ufs.fdb");
        banco.userName = s("SYSDBA");
        FbAttachment::createDatabase(banco);
        conexao.attach(banco);
        conexao.executeImmediate(s("create table CONTRIBUINTE (CONTRIBUINTE integer, UF char(2))"));
        conexao.executeImmediate(s("create table INSCRICOESSUBSTITUTAS (CONTRIBUINTE integer, UF char(2))"));
    }
    void TearDown() override { setRespondedorMensagens(m_anterior); }

    void contribuintes(const QStringList &pUfs, const char *pTabela = "CONTRIBUINTE")
    {
        int n = 1;
        for (const QString &uf : pUfs)
            conexao.executeImmediate(s("insert into %1 values (%2, '%3')").arg(s(pTabela)).arg(n++).arg(uf));
    }

    QStringList consulta(const QString &pSql)
    {
        // Reads in a transaction of its own, separate from whatever else runs on the connection.
        // Only the first column is returned, trimmed because Firebird pads CHAR values with
        // blanks.
        FbTransaction tr(conexao, FbTransaction::Scope::Autonomous);
        FbStatement st(tr, pSql);
        FbResultSet rs = st.openCursor(tr);
        QStringList out;
        while (rs.next())
            out << rs.asText(0).trimmed();
        return out;
    }

    // Everything at 1.0.0.0, as installed, with good archives.
    std::map<QString, Publicado> atuais()
    {
        std::map<QString, Publicado> m;
        for (const Artefato &a : kArtefatos)
            m[s(a.arquivo)] = {s("1.0.0.0"), zipa({{a.entrada, elf(s("1.0.0.0"))}}), {}};
        return m;
    }

    // A server folder with the version list and the archives.
    QString publica(const std::map<QString, Publicado> &pPublicados)
    {
        const QString raiz = test::tempDir() + s("/srv_") + QUuid::createUuid().toString(QUuid::Id128);
        QDir().mkpath(raiz);
        // Set explicitly because the folder made by mkpath depends on the process's umask, and the
        // list and archives below it have to stay reachable for reading.
        QFile::setPermissions(raiz, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                        | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                        | QFileDevice::ExeOther);
        QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<versoes>\n";
        for (const Artefato &a : kArtefatos) {
            const auto it = pPublicados.find(s(a.arquivo));
            // An artefact left out of the map gets neither an element in the list nor an archive.
            if (it == pPublicados.end())
                continue;
            const Publicado &p = it->second;
            // Without a digest of its own the artefact gets the MD5 of its archive. With an empty
            // archive that would be the MD5 of no bytes, so a test that lists a missing archive
            // gives a digest explicitly.
            xml += "  <" + QByteArray(a.elemento) + "><MD5>" + (p.md5.isEmpty() ? md5(p.zip) : p.md5) + "</MD5><versao>"
                   + p.versao.toUtf8() + "</versao></" + a.elemento + ">\n";
            // An empty archive is still listed above but gets no file, which is how a server that
            // announces an artefact it can't deliver is built.
            if (!p.zip.isEmpty())
                grava(raiz + QLatin1Char('/') + s(a.pasta) + QLatin1Char('/') + s(a.arquivo), p.zip);
        }
        xml += "</versoes>\n";
        grava(raiz + s("/versoes.xml"), xml);
        return raiz;
    }

    // Starts a server on the given folder and keeps it until the fixture is destroyed. The vector
    // holds pointers, so references returned earlier stay valid when a test adds more servers.
    // pLento slows the transfer down.
    ServidorFtpTeste &servidor(const QString &pRaiz, ServidorFtpTeste::Modo pModo = ServidorFtpTeste::Modo::Plano, int pLento = 0)
    {
        ServidorFtpTeste::Opcoes o;
        o.modo = pModo;
        o.raiz = pRaiz;
        o.lento = pLento;
        // The TLS servers expect the user anonymous, so the state's section has to be written with
        // that login too, as TudoAtualizado does.
        if (pModo != ServidorFtpTeste::Modo::Plano)
            o.usuario = s("anonymous");
        o.senha = kSenhaFtp;
        servidores.push_back(std::make_unique<ServidorFtpTeste>(o));
        EXPECT_GT(servidores.back()->porta(), 0) << servidores.back()->erro().toStdString();
        return *servidores.back();
    }

    // One state's section of config_uf.ini.
    static QByteArray secao(const QString &pUf, int pPorta, const char *pSeguro = "N", const char *pMecanismo = "F",
                            const char *pUsuario = "tavir")
    {
        return "[" + pUf.toUtf8() + "]\r\nFTP_HOST=127.0.0.1\r\nFTP_PORTA=" + QByteArray::number(pPorta) + "\r\nFTP_LOGIN="
               + pUsuario + "\r\nFTP_SENHA=" + kSenhaFtp.toUtf8() + "\r\nFTP_SEGURO=" + pSeguro
               + "\r\nFTP_PASSIVO=S\r\nMECANISMO_VERIFICA_VERSAO=" + pMecanismo + "\r\n";
    }
    void configura(const QByteArray &pSecoes)
    {
        grava(dados() + s("/config_uf.ini"), "[VERSAO]\r\nCONFIG_UF=1.0.0.0\r\n" + pSecoes);
        cifraArquivo(dados() + s("/config_uf.ini"));
    }

    // Builds the callbacks that stand for the rest of the program. They capture this fixture, so a
    // window must not outlive it. The updater's path and the CA file are read now: set
    // atualizador, arquivoCA and escolheNaJanela before the window is made.
    TServicosAtualizacao servicos()
    {
        TServicosAtualizacao sv;
        sv.consultaUFs = [this](const QString &sql) { return consulta(sql); };
        sv.versaoRegras = [this] { return versaoRegras; };
        sv.versaoConfiguracao = [] { return s("1.0.0.0"); };
        sv.defineVersaoConfiguracao = [this](const QString &v) { versaoConfiguracaoMostrada = v; };
        sv.recarregaContexto = [this] {
            ++recargas;
            return true;
        };
        // Left unset when the test wants the window's own choice box. Otherwise the question is
        // recorded and answered from respostaUF.
        if (!escolheNaJanela)
            sv.escolhe = [this](const QString &t, const QString &, const QStringList &l) {
                perguntas << t;
                EXPECT_EQ(l.size(), 27);
                // Each state by its code and name; the user picks a line.
                for (const QString &linha : l)
                    EXPECT_EQ(linha, linha.left(2) + s(" - ") + nomeEstado(linha.left(2))) << linha.toStdString();
                EXPECT_TRUE(l.contains(s("MG - Minas Gerais"))) << l.join(QLatin1Char(',')).toStdString();
                // The regular expression has to match the whole line, hence the tail after the
                // code: "SE" finds "SE - Sergipe". An empty respostaUF is returned as it is and
                // stands for a user who gives no answer.
                const qsizetype i = respostaUF.isEmpty() ? -1 : l.indexOf(QRegularExpression(QRegularExpression::escape(respostaUF) + s(" - .+")));
                return i < 0 ? respostaUF : l.at(i);
            };
        sv.programaEmExecucao = programa;
        // By default this names a file that no test creates, so the updater counts as not
        // installed. ProgramaNovoVaiParaOAtualizador sets a real script instead.
        sv.atualizador = atualizador.isEmpty() ? test::tempDir() + s("/sem_atualizador") : atualizador;
        // Records the path and also starts the program for real, detached, so a test can check
        // both the request and its effect.
        sv.iniciaAtualizador = [this](const QString &p) {
            iniciados << p;
            return QProcess::startDetached(p, {});
        };
        sv.arquivoCA = arquivoCA.isEmpty() ? test::certificadosTeste().ca : arquivoCA;
        return sv;
    }

    // Runs a check to its end (or for pLimiteMs) and gives the window.
    std::unique_ptr<TFrmAtualizarTAVIR> executa(QWidget *pDono = nullptr, int pLimiteMs = 90000)
    {
        auto frm = std::make_unique<TFrmAtualizarTAVIR>(pDono, servicos());
        frm->show();
        QElapsedTimer t;
        t.start();
        // The check reports through the event loop, so the loop has to be pumped while waiting.
        // Past the limit the wait ends and the expectation below fails, instead of the test
        // hanging.
        while (!frm->Terminou() && t.elapsed() < pLimiteMs)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_TRUE(frm->Terminou());
        // Lets events still queued at the end of the check run, such as the window closing itself,
        // before the test looks at the result.
        for (int i = 0; i < 10; ++i)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        // Kept as separate lines and replaced by each run, so it describes only the latest one.
        memo = frm->MemoStatus->toPlainText().split(QLatin1Char('\n'));
        return frm;
    }

    TStatusEnvio status(const TFrmAtualizarTAVIR &f, std::unique_ptr<TRetornoEnvio> TRetornoAtualizacao::*m)
    {
        return (f.AtualizarTAVIR()->Retorno().*m)->StatusEnvio;
    }
    bool todosResolvidos(const TFrmAtualizarTAVIR &f)
    {
        for (const TArtefatoAtualizacao &a : artefatosAtualizacao())
            if (!statusResolvido(status(f, a.Retorno)))
                return false;
        return true;
    }
    // Counts whole lines equal to pTexto. A part of a line doesn't count, so the expected text
    // needs its final dots and punctuation.
    int linhas(const QString &pTexto) const { return int(memo.count(pTexto)); }

    // A distinctive text, so that SenhasEmNenhumArquivo can search files for it without chance
    // matches.
    static inline const QString kSenhaFtp = QStringLiteral("Senha-Do-Ftp-9517");
    QString programa;
    QString atualizador;
    // Empty means the CA that signed the test servers' certificates. A test sets another one to
    // make the server's certificate fail the check.
    QString arquivoCA;
    QString versaoRegras = s("1.0.0.0");
    QString versaoConfiguracaoMostrada;
    QString respostaUF;
    //! The UF is chosen in the window's own box, not answered by the test.
    bool escolheNaJanela = false;
    int recargas = 0;
    QStringList caixas, perguntas, iniciados, memo;
    FbConnectParams banco;
    FbAttachment conexao;
    std::vector<std::unique_ptr<ServidorFtpTeste>> servidores;
    TRespondedorMensagens m_anterior;
};

// One kind of connection: the server's mode and the FTP_SEGURO letter that has to go with it.
struct CasoSeguranca
{
    const char *nome;
    ServidorFtpTeste::Modo modo;
    const char *letra;
};
// GoogleTest calls this to show a parameter, giving its name instead of a dump of its bytes.
void PrintTo(const CasoSeguranca &c, std::ostream *os) { *os << c.nome; }

class AtualizarTAVIRSeguranca : public AtualizarTAVIR, public ::testing::WithParamInterface<CasoSeguranca>
{
};

} // namespace

// Everything current, by each kind of connection: every artefact "Já Atualizado", Atualizou, and
// the main window's user is told so.
TEST_P(AtualizarTAVIRSeguranca, TudoAtualizado)
{
    const CasoSeguranca &c = GetParam();
    contribuintes({s("BA")});
    ServidorFtpTeste &srv = servidor(publica(atuais()), c.modo);
    // Server mode, letter and login have to agree, since the plain server takes the user tavir and
    // the TLS ones anonymous.
    configura(secao(s("BA"), srv.porta(), c.letra, "F", c.modo == ServidorFtpTeste::Modo::Plano ? "tavir" : "anonymous"));
    auto frm = executa();
    EXPECT_TRUE(frm->Atualizou);
    for (const Artefato &a : kArtefatos)
        EXPECT_EQ(linhas(s("Arquivo \"%1\" Já Atualizado.").arg(s(a.arquivo))), 1) << a.arquivo;
    EXPECT_TRUE(todosResolvidos(*frm));
    EXPECT_EQ(caixas, QStringList{s("Sua versão já está atualizada.")});
    // A window without an owner stays open after a successful check. PelaTransmissaoFechaSozinha
    // covers the other case.
    EXPECT_TRUE(frm->isVisible());
    EXPECT_EQ(linhas(s("Conectado ao servidor FTP da UF: BA")), 1);
    const QString log = QString::fromUtf8(le(TAtualizarTAVIR::arquivoLog()));
    EXPECT_TRUE(log.contains(s(" - Verificação de versão realizada com sucesso"))) << log.toStdString();
    // The log has to mention the lack of encryption for the plain connection, and must not mention
    // it for either TLS mode.
    EXPECT_EQ(log.contains(s("sem criptografia")), c.modo == ServidorFtpTeste::Modo::Plano);
    // Readable and writable by the owner alone. On Unix, Qt reports the current user's rights
    // along with the owner's, so both pairs of flags belong in an exact comparison.
    EXPECT_EQ(QFile::permissions(TAtualizarTAVIR::arquivoLog()), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
}

INSTANTIATE_TEST_SUITE_P(Ftp, AtualizarTAVIRSeguranca,
                         ::testing::Values(CasoSeguranca{"plano", ServidorFtpTeste::Modo::Plano, "N"},
                                           CasoSeguranca{"explicito", ServidorFtpTeste::Modo::TlsExplicito, "E"},
                                           CasoSeguranca{"implicito", ServidorFtpTeste::Modo::TlsImplicito, "I"}),
                         [](const ::testing::TestParamInfo<CasoSeguranca> &i) { return std::string(i.param.nome); });

// Opened by the transmission form, a successful check closes the window by itself, silently.
TEST_F(AtualizarTAVIR, PelaTransmissaoFechaSozinha)
{
    contribuintes({s("BA")});
    ServidorFtpTeste &srv = servidor(publica(atuais()));
    configura(secao(s("BA"), srv.porta()));
    // Declared before the window so that it is destroyed after it. In the other order the owner
    // would delete its child and the unique_ptr would delete it again.
    QWidget transmissao;
    auto frm = executa(&transmissao);
    EXPECT_TRUE(frm->Atualizou);
    EXPECT_FALSE(frm->isVisible());
}

// A newer KELDOR replaces the installed one when its archive matches the published digest in
// either case; a wrong digest leaves the installed file byte for byte as it was.
TEST_F(AtualizarTAVIR, KeldorNovoSoComResumoCerto)
{
    struct Caso
    {
        const char *nome;
        bool maiusculas;
        bool errado;
    };
    const Caso casos[] = {{"minúsculas", false, false}, {"maiúsculas", true, false}, {"errado", false, true}};
    contribuintes({s("BA")});
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        // Puts the old version back, as a successful round before this one has already installed
        // 1.2.0.0.
        grava(dados() + s("/keldor"), elf(s("1.0.0.0")));
        const QByteArray antes = le(dados() + s("/keldor"));
        auto pub = atuais();
        const QByteArray novo = elf(s("1.2.0.0"));
        pub[s("KELDOR.zip")] = {s("1.2.0.0"), zipa({{"KELDOR", novo}}), {}};
        Publicado &k = pub[s("KELDOR.zip")];
        // The wrong digest is a well-formed MD5 of other bytes, so the round tests the comparison
        // and not the reading of the value.
        k.md5 = c.errado ? md5("outra coisa") : (c.maiusculas ? md5(k.zip).toUpper() : md5(k.zip));
        ServidorFtpTeste &srv = servidor(publica(pub));
        configura(secao(s("BA"), srv.porta()));
        caixas.clear();
        auto frm = executa();
        if (c.errado) {
            EXPECT_EQ(le(dados() + s("/keldor")), antes);
            EXPECT_EQ(linhas(s("Arquivo \"KELDOR.zip\" corrompido.")), 1);
            EXPECT_EQ(status(*frm, &TRetornoAtualizacao::KELDOR), TStatusEnvio::stError);
            // One artefact in error is enough to make the whole check unsuccessful, though the
            // other five are current.
            EXPECT_FALSE(frm->Atualizou);
            EXPECT_EQ(caixas, QStringList{s("Não foi possível verificar a atualização do TAVIR!")});
        } else {
            EXPECT_EQ(le(dados() + s("/keldor")), novo);
            EXPECT_EQ(status(*frm, &TRetornoAtualizacao::KELDOR), TStatusEnvio::stEnviado);
            EXPECT_EQ(linhas(s("Arquivo KELDOR.zip atualizado com sucesso!")), 1);
            EXPECT_TRUE(frm->Atualizou);
            // The archive gives the entry no executable mode, so the permission has to come from
            // the installation step. Without it the signer couldn't be started.
            EXPECT_TRUE(QFileInfo(dados() + s("/keldor")).isExecutable());
            // The signing starts the updated signer.
            TdmAssinador::liberaInstancia();
            EXPECT_EQ(TdmAssinador::obtemInstancia(s("TAVIR"))->ProgramaAssinador(), dados() + s("/keldor"));
            TdmAssinador::liberaInstancia();
        }
        // Nothing of the downloads stays behind.
        EXPECT_FALSE(QDir(dados() + s("/Temp/KELDOR")).exists());
        EXPECT_FALSE(QDir(dados() + s("/Temp/novo_KELDOR")).exists());
    }
}

// A first state without one archive and a failing second state leave the third to settle the
// rest: nothing settled goes back, and the earlier states' lines stay in the memo.
TEST_F(AtualizarTAVIR, EstadosSeguintesCompletamOQueFaltou)
{
    contribuintes({s("BA"), s("CE"), s("PE")});
    auto semKeldor = atuais();
    // BA lists a newer KELDOR but has no archive of it; CE's server does not answer. BA and PE
    // both offer a newer program: it is fetched once, at BA.
    semKeldor[s("KELDOR.zip")] = {s("1.1.0.0"), {}, "0123456789abcdef0123456789abcdef"};
    // Used for both BA and PE, so a second download at PE would show up as a second transfer line.
    const Publicado programaNovo{s("2.0.0.0"), zipa({{"TAVIR", elf(s("2.0.0.0"))}}), {}};
    semKeldor[s("TAVIR.zip")] = programaNovo;
    ServidorFtpTeste &ba = servidor(publica(semKeldor));
    auto pe = atuais();
    const QByteArray keldor = elf(s("1.1.0.0"));
    pe[s("KELDOR.zip")] = {s("1.1.0.0"), zipa({{"KELDOR", keldor}}), {}};
    pe[s("TAVIR.zip")] = programaNovo;
    ServidorFtpTeste &srvPe = servidor(publica(pe));
    // CE gets port 1, where no server of the test listens, so its connection fails between two
    // states that answer.
    configura(secao(s("BA"), ba.porta()) + secao(s("CE"), 1) + secao(s("PE"), srvPe.porta()));
    auto frm = executa();
    EXPECT_TRUE(todosResolvidos(*frm));
    EXPECT_TRUE(frm->Atualizou);
    // KELDOR ends as installed although BA couldn't deliver it: an artefact left open by one state
    // is settled by a later one.
    EXPECT_EQ(status(*frm, &TRetornoAtualizacao::KELDOR), TStatusEnvio::stEnviado);
    EXPECT_EQ(status(*frm, &TRetornoAtualizacao::Aplicacao), TStatusEnvio::stEnviado);
    EXPECT_EQ(linhas(s("Iniciando a transferência do arquivo TAVIR.zip...")), 1);
    EXPECT_EQ(le(arquivoPacote(dados())), elf(s("2.0.0.0")));
    EXPECT_EQ(le(dados() + s("/keldor")), keldor);
    EXPECT_EQ(linhas(s("O Ftp desta UF não contempla dados do arquivo \"KELDOR.zip\"")), 1) << memo.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(linhas(s("Falha ao tentar verificar versão na UF: CE")), 1);
    EXPECT_EQ(linhas(s("UF: PE")), 1);
    // Only KELDOR was examined at PE: the five settled at BA were not looked at again.
    EXPECT_EQ(linhas(s("Arquivo \"regrasValid.zip\" Já Atualizado.")), 1);
    // KELDOR was tried at BA (no archive there) and fetched at PE.
    EXPECT_EQ(linhas(s("Iniciando a transferência do arquivo KELDOR.zip...")), 2);
    EXPECT_EQ(caixas, QStringList{s("Sua versão já está atualizada.")});
}

// Every server down (a closed port, or a web-service state without an address): the user reads
// the failure once, in one box.
TEST_F(AtualizarTAVIR, ServidorForaDoArUmaCaixaSo)
{
    const auto secaoWs = [](const QByteArray &pUrl) {
        // The section ends with the state's keys, so the web-service keys appended here fall into
        // the same state. Its FTP port is 1 as well, leaving no server that answers.
        return secao(s("BA"), 1, "N", "W") + "WEBSERVICE_WSDL=w\r\nWEBSERVICE_URL=" + pUrl
               + "\r\nWEBSERVICE_SVC=s\r\nWEBSERVICE_PRT=p\r\nWEBSERVICE_NSFAULT=f\r\nWEBSERVICE_NSEXCEPTION=e\r\n"
                 "WEBSERVICE_SOAPACTION=urn:a\r\n";
    };
    const struct
    {
        const char *nome;
        QByteArray secao;
    } casos[] = {
        {"FTP sem resposta", secao(s("BA"), 1)},
        {"web service sem resposta", secaoWs("https://127.0.0.1:1/ws")},
        {"web service sem endereço", secaoWs("")},
    };
    contribuintes({s("BA")});
    for (const auto &c : casos) {
        SCOPED_TRACE(c.nome);
        configura(c.secao);
        caixas.clear();
        memo.clear();
        auto frm = executa();
        EXPECT_FALSE(frm->Atualizou);
        EXPECT_EQ(linhas(s("Falha ao tentar verificar versão na UF: BA")), 1) << memo.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(caixas, QStringList{s("Não foi possível verificar a atualização do TAVIR!")});
    }
}

// A TLS state whose server cannot be verified, or speaks no TLS, fails; the next state is tried,
// and a plain state's artefact is installed because its digest matches.
TEST_F(AtualizarTAVIR, EstadoTlsQueFalhaPassaAoSeguinte)
{
    struct Caso
    {
        const char *nome;
        ServidorFtpTeste::Modo modo;
        const char *letra;
        bool caDesconhecida;
    };
    const Caso casos[] = {{"CA desconhecida", ServidorFtpTeste::Modo::TlsImplicito, "I", true},
                          {"servidor sem TLS", ServidorFtpTeste::Modo::Plano, "E", false}};
    // AL is added before BA and also sorts before it, so the failing state is met first and BA's
    // success can't hide it.
    contribuintes({s("AL"), s("BA")});
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        grava(dados() + s("/libKestrelGNRE.so"), elf(s("1.0.0.0")));
        // In the first case the certificate is checked against a CA that didn't sign it. In the
        // second the usual CA stays, and the failure comes from a plain server facing a state that
        // asks for explicit TLS.
        arquivoCA = c.caDesconhecida ? test::certificadosTeste().caDesconhecida : QString();
        ServidorFtpTeste &tls = servidor(publica(atuais()), c.modo);
        auto pub = atuais();
        pub[s("libKestrelGNRE.zip")] = {s("1.0.1.0"), zipa({{"libKestrelGNRE.so", elf(s("1.0.1.0"))}}), {}};
        ServidorFtpTeste &plano = servidor(publica(pub));
        configura(secao(s("AL"), tls.porta(), c.letra, "F", c.modo == ServidorFtpTeste::Modo::Plano ? "tavir" : "anonymous")
                  + secao(s("BA"), plano.porta()));
        memo.clear();
        auto frm = executa();
        EXPECT_EQ(linhas(s("Falha ao tentar verificar versão na UF: AL")), 1);
        // No connection may be reported for AL. In particular, a state that asks for TLS must not
        // be served over a plain connection when the server has none.
        EXPECT_EQ(linhas(s("Conectado ao servidor FTP da UF: AL")), 0);
        EXPECT_TRUE(frm->Atualizou);
        // The newer library is published only at BA, so its arrival shows that the second state
        // was used.
        EXPECT_EQ(le(dados() + s("/libKestrelGNRE.so")), elf(s("1.0.1.0")));
    }
}

// A newer main program becomes NEW_TAVIR with its manifest (a leftover replaced), the updater is
// started and the program is to close; from the transmission form nothing is transmitted.
TEST_F(AtualizarTAVIR, ProgramaNovoVaiParaOAtualizador)
{
    contribuintes({s("BA")});
    const QString marca = test::tempDir() + s("/atualizador_rodou");
    atualizador = test::tempDir() + s("/AtualizacaoTAVIR");
    // The script only leaves a mark, which proves that it ran. grava makes it executable.
    grava(atualizador, "#!/bin/sh\ntouch '" + QFile::encodeName(marca) + "'\n");
    grava(arquivoPacote(dados()), "sobra de outra vez");
    auto pub = atuais();
    const QByteArray novo = elf(s("2.0.0.0"));
    pub[s("TAVIR.zip")] = {s("2.0.0.0"), zipa({{"TAVIR", novo}}), {}};
    ServidorFtpTeste &srv = servidor(publica(pub));
    configura(secao(s("BA"), srv.porta()));
    QWidget transmissao;
    auto frm = executa(&transmissao);
    EXPECT_EQ(le(arquivoPacote(dados())), novo);
    // Read back through the program's own reader. The ASSERT guards the accesses below, as the
    // result is empty when the manifest can't be read.
    const auto manifesto = leManifesto(le(arquivoManifesto(dados())));
    ASSERT_TRUE(manifesto.has_value());
    EXPECT_EQ(manifesto->versao, s("2.0.0.0"));
    EXPECT_EQ(manifesto->sha256, sha256Arquivo(arquivoPacote(dados())));
    EXPECT_EQ(iniciados, QStringList{atualizador});
    // EncerrarPrograma carries the outcome here, while Atualizou stays false because the new
    // program isn't in place until the updater has swapped it.
    EXPECT_TRUE(frm->EncerrarPrograma());
    EXPECT_FALSE(frm->Atualizou);
    EXPECT_FALSE(frm->isVisible());
    QElapsedTimer t;
    t.start();
    // The script was started detached and gives no handle to wait on, so its mark is polled for up
    // to ten seconds.
    while (!QFile::exists(marca) && t.elapsed() < 10000)
        QThread::msleep(20);
    EXPECT_TRUE(QFile::exists(marca));
    // The installed program is untouched: the updater swaps it.
    EXPECT_EQ(le(programa), elf(s("1.0.0.0")));
}

// With no updater installed, the new program is still downloaded and stored as a package, but
// nothing is started and the running program isn't told to close. The memo names the missing
// updater and asks for a reinstallation.
TEST_F(AtualizarTAVIR, ProgramaNovoSemAtualizador)
{
    contribuintes({s("BA")});
    auto pub = atuais();
    pub[s("TAVIR.zip")] = {s("2.0.0.0"), zipa({{"TAVIR", elf(s("2.0.0.0"))}}), {}};
    ServidorFtpTeste &srv = servidor(publica(pub));
    configura(secao(s("BA"), srv.porta()));
    auto frm = executa();
    EXPECT_TRUE(QFile::exists(arquivoPacote(dados())));
    EXPECT_TRUE(iniciados.isEmpty());
    EXPECT_FALSE(frm->EncerrarPrograma());
    EXPECT_EQ(linhas(s("O executável \"AtualizacaoTAVIR\" não foi encontrado na pasta de instalação do sistema.")), 1);
    EXPECT_EQ(linhas(s("Falha na Atualização do aplicativo, favor reinstale o sistema.")), 1);
}

// An archive whose entries could write elsewhere is refused whole: nothing written, nothing
// installed.
TEST_F(AtualizarTAVIR, ArquivoComCaminhoPerigosoERecusado)
{
    struct Caso
    {
        const char *nome;
        std::vector<Entrada> entradas;
    };
    // Names of this process alone, so that nothing else on the machine answers for them.
    const QByteArray fora = "x_tavir_fora_" + QByteArray::number(QCoreApplication::applicationPid());
    const QByteArray absoluto = "/tmp/x_tavir_teste_" + QByteArray::number(QCoreApplication::applicationPid());
    // The first two archives put a good KELDOR ahead of the bad entry: unpacking one entry at a
    // time would already have written it when the bad name turns up. The third makes KELDOR itself
    // a symbolic link, and the fourth has the right content under an unexpected name.
    const std::vector<Caso> casos = {
        {"..", {{"KELDOR", elf(s("1.3.0.0"))}, {"../../" + fora, "fora"}}},
        {"absoluto", {{"KELDOR", elf(s("1.3.0.0"))}, {absoluto, "fora"}}},
        {"link", {{"KELDOR", "/etc/passwd", true}}},
        {"outro nome", {{"KELDOR.bin", elf(s("1.3.0.0"))}}},
    };
    contribuintes({s("BA")});
    // Read once before the loop, since no round may change the installed signer.
    const QByteArray antes = le(dados() + s("/keldor"));
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        auto pub = atuais();
        pub[s("KELDOR.zip")] = {s("1.3.0.0"), zipa(c.entradas), {}};
        ServidorFtpTeste &srv = servidor(publica(pub));
        configura(secao(s("BA"), srv.porta()));
        memo.clear();
        auto frm = executa();
        EXPECT_EQ(linhas(s("Erro ao descompactar o arquivo \"KELDOR.zip\"")), 1);
        EXPECT_NE(status(*frm, &TRetornoAtualizacao::KELDOR), TStatusEnvio::stEnviado);
        EXPECT_EQ(le(dados() + s("/keldor")), antes);
        // From Temp/novo_KELDOR, "../../" leads to the data folder, and from Temp it leads to the
        // folder above. Both places are checked, so the test doesn't depend on where the unpacking
        // starts.
        EXPECT_FALSE(QFile::exists(dados() + QLatin1Char('/') + QString::fromLatin1(fora)));
        EXPECT_FALSE(QFile::exists(QFileInfo(dados()).absolutePath() + QLatin1Char('/') + QString::fromLatin1(fora)));
        EXPECT_FALSE(QFile::exists(QString::fromLatin1(absoluto)));
        EXPECT_FALSE(QFile::exists(dados() + s("/Temp/novo_KELDOR/KELDOR")));
    }
}

// A contexto.rgv that does not load leaves the one in use; a good one is put in place and the
// context reloaded. A new config_uf.ini is read before it replaces the old one.
TEST_F(AtualizarTAVIR, RegrasEConfiguracaoSoSeCarregarem)
{
    contribuintes({s("BA")});
    // A real encrypted context made by the build. The ASSERT below stops the test if it is
    // missing, as le would otherwise return empty bytes and the good case would publish an empty
    // rules file.
    const QByteArray bom = le(s(TAVIR_CONTEXTO_RGV_CIFRADO) + s("/contexto.rgv"));
    ASSERT_FALSE(bom.isEmpty());
    const QString rgv = dados() + s("/RegrasValidacao/contexto.rgv");
    struct Caso
    {
        const char *nome;
        QByteArray regras;
        QByteArray config;
        bool aceitos;
    };
    const Caso casos[] = {
        {"ruins", "isto não é um contexto", "isto não é um ini cifrado", false},
        {"bons", bom, configUfCifrado("[VERSAO]\r\nCONFIG_UF=1002\r\n[BA]\r\nFTP_HOST=127.0.0.1\r\n"), true},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        // Plain text is enough for the file in use, because the test only compares its bytes
        // before and after.
        grava(rgv, "regras em uso");
        auto pub = atuais();
        pub[s("regrasValid.zip")] = {s("1.0.0.1"), zipa({{"RegrasValidacao/contexto.rgv", c.regras}}), {}};
        pub[s("config_uf.zip")] = {s("1.0.0.2"), zipa({{"config_uf.ini", c.config}}), {}};
        ServidorFtpTeste &srv = servidor(publica(pub));
        configura(secao(s("BA"), srv.porta()));
        // Taken after configura, which has just rewritten this file. An earlier copy would hold
        // another server's port.
        const QByteArray configAntes = le(dados() + s("/config_uf.ini"));
        recargas = 0;
        versaoConfiguracaoMostrada.clear();
        memo.clear();
        auto frm = executa();
        if (c.aceitos) {
            EXPECT_EQ(le(rgv), c.regras);
            EXPECT_EQ(linhas(s("Regras atualizadas com sucesso.")), 1);
            EXPECT_EQ(linhas(s("Arquivo de configuração atualizado.")), 1);
            // The accepted run replaces two files, the rules and the configuration, and reloads
            // the context twice. The refused run must not reload it at all.
            EXPECT_EQ(recargas, 2);
            EXPECT_EQ(le(dados() + s("/config_uf.ini")), c.config);
            // The new file carries 1002 and the version list 1.0.0.2. The version shown to the
            // user has to be in the dotted form.
            EXPECT_EQ(versaoConfiguracaoMostrada, s("1.0.0.2"));
            EXPECT_TRUE(frm->Atualizou);
        } else {
            EXPECT_EQ(le(rgv), QByteArray("regras em uso"));
            EXPECT_EQ(linhas(s("Regras atualizadas com sucesso.")), 0);
            EXPECT_EQ(recargas, 0);
            EXPECT_EQ(le(dados() + s("/config_uf.ini")), configAntes);
            EXPECT_EQ(status(*frm, &TRetornoAtualizacao::RegraValidacao), TStatusEnvio::stError);
            EXPECT_EQ(status(*frm, &TRetornoAtualizacao::ConfigUF), TStatusEnvio::stError);
        }
    }
}

// An empty UFOrigem is asked once and written; without an answer nothing is examined.
TEST_F(AtualizarTAVIR, UFOrigemVaziaPerguntaUmaVez)
{
    TIniFile(TConfiguracoesProxy::arquivoConfiguracoes()).WriteString(s("Parametros"), s("UFOrigem"), QString());
    ServidorFtpTeste &srv = servidor(publica(atuais()));
    configura(secao(s("SE"), srv.porta()));
    // No answer: the callback returns an empty text, and the run has to end as cancelled by the
    // user, without a failure box.
    respostaUF.clear();
    auto frm = executa();
    EXPECT_EQ(perguntas, QStringList{s("Selecione a UF de origem.")});
    EXPECT_EQ(linhas(s("Processo abortado pelo usuário.")), 1);
    EXPECT_FALSE(frm->Atualizou);
    EXPECT_TRUE(caixas.isEmpty());

    respostaUF = s("SE");
    perguntas.clear();
    frm = executa();
    EXPECT_EQ(perguntas, QStringList{s("Selecione a UF de origem.")});
    EXPECT_EQ(TIniFile(TConfiguracoesProxy::arquivoConfiguracoes()).ReadString(s("Parametros"), s("UFOrigem"), QString()), s("SE"));
    // No taxpayer: the user's own state was examined.
    EXPECT_TRUE(frm->Atualizou);
    EXPECT_EQ(linhas(s("UF: SE")), 1);
    // The third run finds the state saved by the second, so it must not ask again.
    perguntas.clear();
    frm = executa();
    EXPECT_TRUE(perguntas.isEmpty());
}

// The window's own choice box: every state by its code and name, each line whole in the box; the
// chosen line's code is what is written. Its picture stays in the test's folder.
TEST_F(AtualizarTAVIR, UFOrigemEscolhidaPeloNomeNaCaixaDaJanela)
{
    TIniFile(TConfiguracoesProxy::arquivoConfiguracoes()).WriteString(s("Parametros"), s("UFOrigem"), QString());
    ServidorFtpTeste &srv = servidor(publica(atuais()));
    configura(secao(s("SE"), srv.porta()));
    escolheNaJanela = true;
    QStringList itens, cortados;
    QString titulo;
    // The choice box is modal and holds up executa while it is open, so a timer firing in the
    // box's own event loop has to answer it. It is declared after the variables its callback
    // refers to, so it is destroyed before them.
    QTimer vigia;
    QObject::connect(&vigia, &QTimer::timeout, [&] {
        auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        auto *c = d ? d->findChild<QComboBox *>() : nullptr;
        // The box isn't open on the first ticks. The timer keeps running until a modal dialog with
        // a combo box is there.
        if (!c)
            return;
        // Stopped before anything else so that the handler doesn't run again while it works on the
        // box.
        vigia.stop();
        titulo = d->windowTitle();
        for (int i = 0; i < c->count(); ++i) {
            itens << c->itemText(i);
            // Each line is selected in turn and its width measured in the box's own font against
            // the room left beside the arrow, for which 28 pixels are set aside.
            c->setCurrentIndex(i);
            // The arrow takes its room at the right of the box.
            if (c->fontMetrics().horizontalAdvance(c->currentText()) > c->width() - 28)
                cortados << c->currentText();
        }
        // The loop leaves the last state selected, so the wanted one is chosen only now, just
        // before OK is clicked.
        c->setCurrentIndex(int(itens.indexOf(s("SE - Sergipe"))));
        d->grab().save(QDir::currentPath() + s("/uf_de_origem.png"));
        for (QPushButton *b : d->findChildren<QPushButton *>())
            if (b->text() == QLatin1String("OK"))
                b->click();
    });
    vigia.start(20);
    auto frm = executa();
    EXPECT_EQ(titulo, s("Selecione a UF de origem."));
    // An ASSERT, because first() on an empty list is undefined. The list is empty if the box never
    // appeared.
    ASSERT_EQ(itens.size(), 27);
    EXPECT_EQ(itens.first(), s("AC - Acre"));
    EXPECT_TRUE(itens.contains(s("RN - Rio Grande do Norte")));
    EXPECT_TRUE(cortados.isEmpty()) << cortados.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(TIniFile(TConfiguracoesProxy::arquivoConfiguracoes()).ReadString(s("Parametros"), s("UFOrigem"), QString()), s("SE"));
}

// Closing the window during a slow transfer stops the check within two seconds.
TEST_F(AtualizarTAVIR, FecharDuranteTransferenciaCancela)
{
    contribuintes({s("BA")});
    auto pub = atuais();
    QByteArray grande = elf(s("1.5.0.0"));
    // Filler after the end of the ELF data. It belongs to no section, so the version note stays as
    // it was.
    grande.append(QByteArray(600000, '\x5a'));
    pub[s("KELDOR.zip")] = {s("1.5.0.0"), zipa({{"KELDOR", grande}}), {}};
    // The slow server keeps the transfer going long enough for the window to be closed in the
    // middle of it.
    ServidorFtpTeste &srv = servidor(publica(pub), ServidorFtpTeste::Modo::Plano, 4096);
    configura(secao(s("BA"), srv.porta()));
    const QByteArray antes = le(dados() + s("/keldor"));
    // Built by hand because executa would wait for the end, and this test has to act before it.
    auto frm = std::make_unique<TFrmAtualizarTAVIR>(nullptr, servicos());
    frm->show();
    QElapsedTimer t;
    t.start();
    while (!frm->MemoStatus->toPlainText().contains(s("Iniciando a transferência do arquivo KELDOR.zip")) && t.elapsed() < 60000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    // If the check were already over, closing the window would prove nothing about cancelling.
    ASSERT_FALSE(frm->Terminou());
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    // Restarted so that only the closing is timed. close() has to return with the check already
    // finished, which the lines below confirm.
    t.restart();
    frm->close();
    EXPECT_LT(t.elapsed(), 2000);
    EXPECT_TRUE(frm->Terminou());
    EXPECT_TRUE(frm->AtualizarTAVIR()->cancelado());
    EXPECT_FALSE(frm->Atualizou);
    EXPECT_EQ(le(dados() + s("/keldor")), antes);
    EXPECT_TRUE(caixas.isEmpty());
    frm.reset();
    // The program goes on: events still run.
    QApplication::processEvents();
}

// The FTP and proxy passwords appear in no file of the data folder.
TEST_F(AtualizarTAVIR, SenhasEmNenhumArquivo)
{
    contribuintes({s("BA"), s("CE")});
    ServidorFtpTeste &srv = servidor(publica(atuais()));
    TConfiguracoesProxy p;
    p.setUtilizarServidorProxy(true);
    p.setServidor(s("127.0.0.1"));
    // Port 1 has no proxy behind it, so both states fail although their FTP server is running. The
    // run therefore goes through the error reports, where a password could slip into the log.
    p.setPorta(s("1"));
    p.setUsuario(s("usuario-proxy"));
    const QString senhaProxy = s("Senha-Do-Proxy-3141");
    p.setSenha(senhaProxy);
    TConfiguracoesProxy::SalvarConfiguracoes(p);
    configura(secao(s("BA"), srv.porta()) + secao(s("CE"), srv.porta()));
    auto frm = executa();
    // Confirms that the proxy was really used: with a direct connection this server would have
    // made the check succeed.
    EXPECT_FALSE(frm->Atualizou);
    const QString log = QString::fromUtf8(le(TAtualizarTAVIR::arquivoLog()));
    EXPECT_TRUE(log.contains(s("Usa servidor proxy: 127.0.0.1"))) << log.toStdString();
    // Hidden files and subfolders are included. The FTP password is in config_uf.ini and the
    // proxy's in the saved settings, so the search also shows that neither is stored in clear
    // text.
    QDirIterator it(dados(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    int vistos = 0;
    while (it.hasNext()) {
        const QByteArray conteudo = le(it.next());
        ++vistos;
        EXPECT_FALSE(conteudo.contains(kSenhaFtp.toUtf8())) << it.filePath().toStdString();
        EXPECT_FALSE(conteudo.contains(senhaProxy.toUtf8())) << it.filePath().toStdString();
    }
    // Guards against a search that found next to nothing. SetUp alone puts three files here, the
    // signer and the two libraries.
    EXPECT_GT(vistos, 3);
}

// The version list through the web service (HTTPS to the loopback server), the artefacts by FTP;
// a reply with an error code fails that state.
TEST_F(AtualizarTAVIR, ListaPeloWebService)
{
    test::ServidorWsTeste ws;
    ASSERT_GT(ws.porta(), 0);
    {
        QFile f(dados() + s("/ServicosExternos.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The web-service client reads its CA and time limits from this file, so it has to be
        // written before the window is created. Without the test CA the HTTPS server's certificate
        // wouldn't be accepted.
        f.write("[Conexao]\nArquivoCA=" + test::certificadosTeste().ca.toUtf8() + "\nTempoConexao=5\nTempoTotal=20\n");
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    auto pub = atuais();
    const QByteArray gnre = elf(s("1.0.2.0"));
    pub[s("libKestrelGNRE.zip")] = {s("1.0.2.0"), zipa({{"libKestrelGNRE.so", gnre}}), {}};
    const QString raiz = publica(pub);
    // Cuts off the XML declaration that publica writes. The list is placed inside the reply's
    // body, and a declaration is allowed only at the very start of a document. The text here has
    // to stay identical to the one in publica.
    const QByteArray lista = le(raiz + s("/versoes.xml")).mid(QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n").size());
    // Only the archives are on the FTP server.
    QFile::remove(raiz + s("/versoes.xml"));
    ServidorFtpTeste &srv = servidor(raiz);
    // A code other than 0 makes the reply an error, and its number and message reach the memo as
    // "Erro: 3 - UF sem cadastro". The second scenario gives 0 and carries the list next to it.
    ws.cenario(s("/erro"), s(""), "<corpo><retorno><cod>3</cod><msg>UF sem cadastro</msg></retorno></corpo>");
    ws.cenario(s("/ws"), s(""), "<corpo><retorno><cod>0</cod><msg/></retorno>" + lista + "</corpo>");
    const auto secaoWs = [&](const char *uf, const char *caminho) {
        return secao(s(uf), srv.porta(), "N", "W") + "WEBSERVICE_WSDL=w\r\nWEBSERVICE_URL=" + ws.url(s(caminho)).toUtf8()
               + "\r\nWEBSERVICE_SVC=s\r\nWEBSERVICE_PRT=p\r\nWEBSERVICE_NSFAULT=f\r\nWEBSERVICE_NSEXCEPTION=e\r\n"
                 "WEBSERVICE_SOAPACTION=urn:a\r\n";
    };
    contribuintes({s("AL"), s("BA")});
    configura(secaoWs("AL", "/erro") + secaoWs("BA", "/ws"));
    auto frm = executa();
    // Both states are asked, AL first with the error and then BA, but only one retrieval may be
    // reported as successful.
    EXPECT_EQ(linhas(s("Consultando versões via WebService...")), 2);
    EXPECT_EQ(linhas(s("Detalhamento técnico do erro: Erro ao recuperar versões via WebService. Erro: 3 - UF sem cadastro")), 1)
        << memo.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(linhas(s("Versões recuperadas com sucesso...")), 1);
    EXPECT_TRUE(frm->Atualizou);
    EXPECT_EQ(le(dados() + s("/libKestrelGNRE.so")), gnre);
}

// After a run with a download the window shows the transfer and full bars. Its picture
// (atualizar_tavir.png) is saved where TAVIR_CAPTURAS says (the build folder under xvfb-run),
// else in the test's folder.
TEST_F(AtualizarTAVIR, JanelaDepoisDeUmaVerificacao)
{
    contribuintes({s("BA")});
    auto pub = atuais();
    QByteArray keldor = elf(s("1.4.0.0"));
    // Makes the download larger, so the progress bar has something to measure. The bytes come
    // after the ELF data and leave its version note alone.
    keldor.append(QByteArray(300000, '\x11'));
    pub[s("KELDOR.zip")] = {s("1.4.0.0"), zipa({{"KELDOR", keldor}}), {}};
    ServidorFtpTeste &srv = servidor(publica(pub));
    configura(secao(s("BA"), srv.porta()));
    auto frm = executa();
    EXPECT_EQ(frm->windowTitle(), s("Atualizar TAVIR"));
    EXPECT_TRUE(frm->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(frm->MemoStatus->isReadOnly());
    EXPECT_TRUE(frm->lblProgresso->text().startsWith(s("Transferido: "))) << frm->lblProgresso->text().toStdString();
    EXPECT_TRUE(frm->lblProgresso->text().endsWith(s("/kb.")));
    EXPECT_EQ(frm->cxProgressBarLstArquivos->value(), frm->cxProgressBarLstArquivos->maximum());
    // One step more than the six archives in kArtefatos.
    EXPECT_EQ(frm->cxProgressBarLstArquivos->maximum(), 7);
    // The archive's bar ends full: its last bytes are reported whatever libcurl's clock said.
    EXPECT_GT(frm->cxProgressBarArquivo->maximum(), 1);
    EXPECT_EQ(frm->cxProgressBarArquivo->value(), frm->cxProgressBarArquivo->maximum());
    const QString captura = qEnvironmentVariable("TAVIR_CAPTURAS", test::tempDir()) + s("/atualizar_tavir.png");
    const QImage imagem = frm->grab().toImage();
    ASSERT_FALSE(imagem.isNull());
    // A grabbed picture is measured in device pixels, so on a scaled display it is larger than the
    // window's logical width.
    EXPECT_GE(imagem.width(), frm->width());
    EXPECT_TRUE(imagem.save(captura)) << captura.toStdString();
}
