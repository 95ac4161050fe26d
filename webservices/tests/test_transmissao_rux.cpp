// The delivery through the RUX program: the stand-in program and media library of the tests, on
// real databases with capsules of the media code.

#include "tools/testsupport/laco_janela.h"
#include "util/trabalho_segundo_plano.h"
#include "webservices/tests/transmissao_teste.h"

#include "util/ini_file.h"

using namespace tavir;
using namespace tavir::test;
#include <QElapsedTimer>

namespace {

// Goes into every scenario file as its "chave=" line, which cenario() writes ahead of the settings
// of the test.
const QString kChave = s("KR7XP#2mQ9-!&@PLUM");

// Each test starts with AL set to the RUX mechanism and BA to the web service, so one run covers
// both paths. SetUp builds a complete RUX installation under the test's own root. A test then
// changes one thing, mostly through cenario(), before it calls executa(). The table test also
// calls SetUp and TearDown by hand, so both must work repeatedly on one object.
class TransmissaoRUXTeste : public TransmissaoTeste
{
protected:
    void SetUp() override
    {
        // The base must come first, because the lines below use raiz and fixture.
        TransmissaoTeste::SetUp();
        // The first letter sets the mechanism of AL and the second that of BA. T sends the state
        // through RUX and W through the web service.
        configura(s("T"), s("W"));
        pastaRux = raiz + s("/RUX");
        QDir().mkpath(pastaRux);
        ASSERT_TRUE(QFile::copy(s(TAVIR_RUX_TESTE), pastaRux + s("/RUX")));
        cenario(s("modo=sucesso"));
        const QString config = raiz + s("/config");
        QDir().mkpath(config);
        {
            // The program is found in two steps: PastaMolvanet in the application's ini gives the
            // folder of molvanet.ini, and Diretorio in that file gives the RUX folder. Removing
            // molvanet.ini therefore reads as "RUX não instalado.", just as removing the program
            // does. The braces end each ini object before the run reads its file.
            TIniFile m(config + s("/molvanet.ini"));
            m.WriteString(s("Instalacao"), s("Diretorio"), pastaRux);
        }
        {
            TIniFile t(fixture->dm().arquivoIni());
            t.WriteString(s("Parametros"), s("PastaMolvanet"), config);
        }
        const QString lib = fixture->dm().Pastas().instalacao + s("/RUX");
        QDir().mkpath(lib);
        ASSERT_TRUE(QFile::copy(s(TAVIR_MIDIA_RUX_TESTE), lib + s("/libGerarMidiaRUX.so")));
        // The environment belongs to the process and outlives the fixture, so a failure mode set
        // by an earlier test or case would otherwise still act here.
        qunsetenv("TAVIR_MIDIA_RUX_FALHA");
        preparaPeriodo();
        // Only BA gets web-service answers, since AL does not go that way in this setup. A test
        // that swaps the mechanisms must prepare AL itself.
        autoriza(s("BA"), 0);
        aceita(s("BA"));
        // The path where the run must leave AL's media. The registration is filled to 14 digits,
        // so the name is DeSTDAAL, 032024, 00000240000048 and then -02-04-2024_10-05-07.RUX. The
        // date and time must equal those the run stamps on the media, or the file checks look in
        // the wrong place.
        midia = TTransmissaoRUX::pastaMidias(fixture->dm()) + s("032024/AL/") +
                TTransmissaoRUX::nomeMidia(s("AL"), s("032024"), s("240000048"), QDateTime(QDate(2024, 4, 2), QTime(10, 5, 7)));
    }
    void TearDown() override
    {
        qunsetenv("TAVIR_MIDIA_RUX_FALHA");
        TransmissaoTeste::TearDown();
    }

    // Several settings go in one call, separated by newlines. Blanks at the end of a line are
    // kept, which the test of the first answer line depends on.
    void cenario(const QString &pLinhas)
    {
        gravaArquivo(pastaRux + s("/cenario.txt"), (s("chave=") + kChave + s("\n") + pLinhas + s("\n")).toUtf8());
    }

    //! The capsule inside a media.
    QByteArray capsulaDaMidia(const QString &pMidia)
    {
        QString capsula;
        fixture->dm().ExtrairCapsulaTAVIR(pMidia, raiz + s("/extraida/"), capsula, true);
        return leArquivo(capsula);
    }

    //! The program's version note rewritten (same length) with objcopy.
    void versaoPrograma(const char *pVersao)
    {
        const QString programa = pastaRux + s("/RUX"), nota = raiz + s("/nota.bin");
        // An output file is named here so that the dump leaves the program itself untouched;
        // objcopy rewrites its input when no output is given.
        QProcess::execute(s("objcopy"), {s("--dump-section"), s(".note.tavir.versao=") + nota, programa, raiz + s("/copia_rux")});
        QByteArray bytes = leArquivo(nota);
        // Without this check a changed note would make the replacement below do nothing, and the
        // old-version case would run with the current version.
        ASSERT_TRUE(bytes.contains("FileVersion=5.4.0.0"));
        bytes.replace("FileVersion=5.4.0.0", "FileVersion=" + QByteArray(pVersao));
        gravaArquivo(nota, bytes);
        // No output file this time, so the program is updated in place.
        ASSERT_EQ(QProcess::execute(s("objcopy"), {s("--update-section"), s(".note.tavir.versao=") + nota, programa}), 0);
    }

    QString pastaRux, midia;
};

TEST(NomeMidiaRUX, NomeEPasta)
{
    const QDateTime quando(QDate(2024, 4, 2), QTime(10, 5, 7));
    // A short registration is filled with zeros on the left up to 14 digits: 12345 becomes
    // 00000000012345, straight after the state and the period.
    EXPECT_EQ(TTransmissaoRUX::nomeMidia(s("BA"), s("032024"), s("12345"), quando),
              s("DeSTDABA03202400000000012345-02-04-2024_10-05-07.RUX"));
    // A longer registration keeps its rightmost 14 characters.
    EXPECT_EQ(TTransmissaoRUX::nomeMidia(s("SP"), s("122023"), s("9912345678901234"), quando),
              s("DeSTDASP12202312345678901234-02-04-2024_10-05-07.RUX"));
}

TEST_F(TransmissaoRUXTeste, EntregaRegistradaUmaVez)
{
    // An empty return does not mean that every state was delivered. The failure cases expect it
    // too, so the outcome has to be read from each state's row.
    EXPECT_EQ(executa(), QString());
    EXPECT_EQ(linha(s("AL")), s("Enviada via RUX|Transmisão pelo RUX Realizada com sucesso."));
    ASSERT_TRUE(QFile::exists(midia)) << midia.toStdString();
    // The log holds one block per start of the program: the arguments, then "--". Comparing the
    // whole file proves there was exactly one start, with this media.
    EXPECT_EQ(leArquivo(pastaRux + s("/chamadas.txt")), ("-R\n" + midia + "\n--\n").toUtf8());
    // The media was built again from the capsule with the transmission data.
    const QByteArray capsula = capsulaDaMidia(midia);
    // The signed capsule went out first and the transmission data was added afterwards, so the
    // bytes must differ, yet the new capsule must still validate.
    EXPECT_NE(capsula, assinadas.value(s("AL")));
    QString motivo;
    const QString extraida = raiz + s("/verifica.zet");
    gravaArquivo(extraida, capsula);
    EXPECT_TRUE(TdmGerMidia::validarCapsulaExterno(extraida, motivo)) << motivo.toStdString();

    const QString g = QString::number(geracoes.value(s("AL")));
    EXPECT_EQ(fixture->consulta(s("select PROTOCOLO_TRANSMISSAO || '|' || DATAHORA_TRANSMISSAO from TRANSMISSAO where CODIGO_GERACAO = ") + g),
              QStringList{s("RUX202404000123|2024-04-05 08:09:10.0000")});
    // The CRC is computed here from the file now on disk, so the stored value must be that of the
    // rebuilt media and not of the one first sent.
    EXPECT_EQ(fixture->consulta(s("select CRCZIPGERADO from GERACAO where CODIGO_GERACAO = ") + g).value(0), calculaCRCArquivo(midia));
    TReciboCapsulaTAVIR r;
    // The receipt repeats the delivery in its own format: 2024-04-05 in the TRANSMISSAO row is
    // 05/04/2024 here.
    r.unserialize(fixture->consulta(s("select RECIBO from GERACAO where CODIGO_GERACAO = ") + g).value(0));
    EXPECT_EQ(r.valor(TReciboCapsulaTAVIR::Transmissao_ENTREGA), s("RUX"));
    EXPECT_EQ(r.valor(TReciboCapsulaTAVIR::Transmissao_DATA), s("05/04/2024"));
    EXPECT_EQ(r.valor(TReciboCapsulaTAVIR::Transmissao_HORA), s("08:09:10"));
    // The web-service state after it still went.
    EXPECT_EQ(linha(s("BA")), s("Transmissão realizada com sucesso!|Transmissão realizada com sucesso!"));

    // Nothing runs a second time.
    EXPECT_EQ(executa(), QString());
    // The second run answers from the recorded delivery. The unchanged call log below shows that
    // the program was not started again.
    EXPECT_EQ(linha(s("AL")), s("Já transmitida via RUX.|"));
    EXPECT_EQ(leArquivo(pastaRux + s("/chamadas.txt")), ("-R\n" + midia + "\n--\n").toUtf8());
}

// The RUX program waited for on a worker thread: the loop keeps turning, and a Cancel after a
// second ends the program, which leaves the state's row failed and nothing recorded.
TEST_F(TransmissaoRUXTeste, CancelarEncerraOProgramaRUX)
{
    // The wait is far longer than the 8000 ms allowed below, so the test passes only if the cancel
    // really ends the program.
    cenario(s("modo=sucesso\nespera=20000"));
    struct Cancela : TApresentacaoTrabalho
    {
        // The clock starts with each presentation, so the second before the cancel counts from the
        // start of that piece of work and not of the whole run.
        Cancela(const QString &pTitulo, TAcompanhamento &pA) : titulo(pTitulo), a(pA) { relogio.start(); }
        void atualiza() override
        {
            // Only the wait for the program is cancelled; the media generation before it must
            // finish. The last condition keeps the cancel to one call and preserves its first
            // time.
            if (titulo == s("Transmitindo pelo RUX...") && relogio.elapsed() >= 1000 && !a.cancelado()) {
                a.cancela();
                *cancelouEm = relogio.elapsed();
            }
        }
        QString titulo;
        TAcompanhamento &a;
        QElapsedTimer relogio;
        // Points to a variable of the test, because the presentation is handed over to its caller
        // and its own members cannot be read after the run.
        qint64 *cancelouEm = nullptr;
    };
    qint64 cancelouEm = -1;
    QStringList titulos;
    // The factory is shared by the process, and the replacement captures locals of this test by
    // reference. It has to be put back before they go out of scope.
    const TFabricaApresentacao anterior = apresentacaoTrabalho();
    apresentacaoTrabalho() = [&](const QString &pTitulo, TAcompanhamento &pA) -> std::unique_ptr<TApresentacaoTrabalho> {
        titulos << pTitulo;
        auto p = std::make_unique<Cancela>(pTitulo, pA);
        p->cancelouEm = &cancelouEm;
        return p;
    };
    QElapsedTimer relogio;
    relogio.start();
    qint64 maior = 0;
    {
        test::MedidorDoLaco medidor;
        executa();
        maior = medidor.imprime(s("transmissão pelo RUX cancelada"));
    }
    apresentacaoTrabalho() = anterior;
    // This bound is what checks that the loop kept turning while the worker waited.
    EXPECT_LE(maior, 250);
    EXPECT_TRUE(titulos.contains(s("Gerando a mídia RUX..."))) << titulos.join(s("|")).toStdString();
    // Still -1 if the cancel was never reached, in which case the checks below would say nothing
    // about cancelling.
    ASSERT_GE(cancelouEm, 0) << titulos.join(s("|")).toStdString();
    EXPECT_LT(relogio.elapsed(), 8000);
    // A cancelled program leaves no result, so the row gets the same text as the "sem resultado"
    // case. Only its beginning is compared.
    EXPECT_TRUE(linha(s("AL")).startsWith(s("Erro transmitindo Cápsula RUX.|Não transmitido pelo contribuinte"))) << linha(s("AL")).toStdString();
    EXPECT_EQ(fixture->consulta(s("select count(*) from TRANSMISSAO where CODIGO_GERACAO = ") + QString::number(geracoes.value(s("AL")))).value(0),
              s("0"));
}

// Each failure marks the row and stops the run after the own state; the media as first built
// (the signed capsule) stays.
TEST_F(TransmissaoRUXTeste, FalhasDoProgramaRUX)
{
    // midiaAssinada tells which state the media must be left in: true when it was built and still
    // holds the signed capsule, false when it was never created.
    struct Caso
    {
        const char *nome;
        std::function<void()> prepara;
        QString linha;
        bool midiaAssinada;
    };
    // The preparations are stored as functions because they must act on the installation SetUp has
    // just built for their own case. In the "falha" case the two error lines arrive joined by a
    // blank and a carriage return.
    const QList<Caso> casos = {
        {"versao antiga", [this] { versaoPrograma("5.3.9.9"); },
         s("Erro transmitindo Cápsula RUX.|Versão do RUX é 5.3.9.9 e está desatualizada, precisa ser 5.4.0.0 ou superior."), true},
        {"sem data", [this] { cenario(s("modo=sem_data")); },
         s("Erro.|Erro resgatando dados do recibo RUX.."), true},
        {"falha", [this] { cenario(s("modo=falha\nerro=Certificado recusado.\nerro=Tente mais tarde.")); },
         s("Erro transmitindo Cápsula RUX.|Certificado recusado. \rTente mais tarde."), true},
        {"sem resultado", [this] { cenario(s("modo=sem_resultado")); },
         s("Erro transmitindo Cápsula RUX.|Não transmitido pelo contribuinte ou deu erro ao criar o arquivo de controle. "
           "Verifique se a versão do RUX é a 5.4.0 ou superior."), true},
        {"sem comprovante", [this] { cenario(s("modo=sem_recibo")); },
         s("Erro transmitindo Cápsula RUX.|Não foi possível localizar o arquivo de comprovante desencriptado do RUX."), true},
        {"sem molvanet", [this] { QFile::remove(raiz + s("/config/molvanet.ini")); },
         s("Erro transmitindo Cápsula RUX.|RUX não instalado."), true},
        {"sem programa", [this] { QFile::remove(pastaRux + s("/RUX")); },
         s("Erro transmitindo Cápsula RUX.|RUX não instalado."), true},
        {"regeracao falha", [] { qputenv("TAVIR_MIDIA_RUX_FALHA", "regerar"); },
         s("Erro regerando Cápsula RUX...|Cápsula RUX não atualizada com dados de transmissão.Falha simulada da biblioteca."), true},
        {"media nao gerada", [] { qputenv("TAVIR_MIDIA_RUX_FALHA", "sempre"); },
         s("Erro gerando Cápsula RUX...|Arquivo não gerado.Falha simulada da biblioteca."), false},
    };
    bool primeiro = true;
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        // The framework has already set up the first case and will tear down the last, so only the
        // changes between cases are made by hand.
        if (!primeiro) {
            TearDown();
            SetUp();
        }
        primeiro = false;
        c.prepara();
        EXPECT_EQ(executa(), QString());
        EXPECT_EQ(linha(s("AL")), c.linha);
        // BA comes after AL and stays pending, which shows that the run stopped at the failure.
        EXPECT_EQ(linha(s("BA")), s("PENDENTE|"));
        EXPECT_EQ(transmissoes(s("AL")), s("0"));
        EXPECT_EQ(leArquivo(capsulas.value(s("AL"))), assinadas.value(s("AL")));
        if (c.midiaAssinada)
            EXPECT_EQ(capsulaDaMidia(midia), assinadas.value(s("AL")));
        else
            EXPECT_FALSE(QFile::exists(midia));
    }
}

TEST_F(TransmissaoRUXTeste, PrimeiraLinhaOkEmMinusculasEComBrancos)
{
    // The answer's first line is lower case with a blank at its end, and must still count as
    // success.
    cenario(s("primeira=ok "));
    EXPECT_EQ(executa(), QString());
    EXPECT_EQ(linha(s("AL")), s("Enviada via RUX|Transmisão pelo RUX Realizada com sucesso."));
    EXPECT_EQ(transmissoes(s("AL")), s("1"));
}

} // namespace

namespace {

// A substitute state of the RUX mechanism: its own registration names the media, and the
// delivery is recorded on its own generation.
TEST_F(TransmissaoRUXTeste, SubstitutaPeloRuxRegistradaNaSuaGeracao)
{
    // The mechanisms are swapped: AL now goes through the web service and BA through RUX.
    configura(s("W"), s("T"));
    autoriza(s("AL"), 0);
    aceita(s("AL"));
    EXPECT_EQ(executa(), QString());
    EXPECT_EQ(linha(s("AL")), s("Transmissão realizada com sucesso!|Transmissão realizada com sucesso!"));
    EXPECT_EQ(linha(s("BA")), s("Enviada via RUX|Transmisão pelo RUX Realizada com sucesso."));
    // BA's registration 12345678 fills up to 00000012345678 in the name, so AL's number here would
    // show that the wrong registration was used.
    const QString midiaBA = TTransmissaoRUX::pastaMidias(fixture->dm()) + s("032024/BA/DeSTDABA03202400000012345678-02-04-2024_10-05-07.RUX");
    EXPECT_TRUE(QFile::exists(midiaBA));
    EXPECT_EQ(transmissoes(s("BA")), s("1"));
    EXPECT_EQ(fixture->consulta(s("select CRCZIPGERADO from GERACAO where UF = 'BA'")).value(0), calculaCRCArquivo(midiaBA));
}

} // namespace
