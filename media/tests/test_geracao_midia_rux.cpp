// The RUX media of the open period over a real database: the rows of the period's own and
// substitute inscriptions, the capsules checked, the media written by our own library or by a
// stand-in whose answers the test sets, and the report lines of every case.

#include "media/geracao_midia_rux.h"
#include "media/tests/capsula_teste.h"
#include "periods/tests/periodo_teste.h"
#include "platform/outside/midia_rux.h"
#include "util/string_cipher.h"

#include <QDir>
#include <QFile>

#include <utility>
#include <vector>

namespace tavir::test {
namespace {

const QDateTime kRelogio(QDate(2024, 4, 5), QTime(8, 9, 10));

class GeracaoMidiaRUX : public Periodo
{
protected:
    static void SetUpTestSuite()
    {
        // The stand-in signer signs the capsules' control data with a certificate of the run.
        preparaAssinanteDeTeste();
        const QString cert = tmp(s("certificado.pem")), chave = tmp(s("chave.pem"));
        qputenv("TAVIR_ASSINADOR_FALSO_CERT", QFile::encodeName(cert));
        qputenv("TAVIR_ASSINADOR_FALSO_CHAVE", QFile::encodeName(chave));
        qputenv("TAVIR_ASSINADOR_FALSO_MODO", "assina");
    }

    void SetUp() override
    {
        Periodo::SetUp();
        if (HasFatalFailure())
            return;
        TdmGerMidia::setRelogio(&relogioTeste);
        TdmGerMidia::setConfiguracaoAssinador([](TdmAssinador &a) {
            a.setIntervaloEspera(250);
            a.setProgramaAssinador(s(TAVIR_ASSINADOR_FALSO));
        });
        m = motor->criarMovimento(novo());
        ASSERT_GT(m, 0);
        ASSERT_TRUE(motor->AbrirMovimento(m));
        // The period of the example: São Paulo, March 2024, inscription 123456789.
        executa({QStringLiteral(
                     "update T101_IDENTIFICACAO set T101_UF = 'SP', T101_IE = '123456789' where T000_MOVIMENTO = %1")
                     .arg(m)});
        dm->cdsIdentificacaoDM.Close();
        gravaConfigUf(
            "[SP]\r\nMECANISMO_TRANSMISSAO=T\r\n[RJ]\r\nMECANISMO_TRANSMISSAO=t\r\n[MG]\r\nMECANISMO_TRANSMISSAO=T\r\n"
            "[BA]\r\nMECANISMO_TRANSMISSAO=W\r\n[SE]\r\nVERSAO=1\r\n");
        midia = pastas.dados + s("/capsulas");
        QDir().mkpath(midia);
        qunsetenv("TAVIR_RUX_FALSO");
        argumentos = tmp(s("argumentos_rux.txt"));
        QFile::remove(argumentos);
        qputenv("TAVIR_RUX_FALSO_ARGUMENTOS", QFile::encodeName(argumentos));
    }

    void TearDown() override
    {
        TdmGerMidia::setRelogio({});
        TdmAssinador::liberaInstancia();
        Periodo::TearDown();
    }

    void gravaConfigUf(const QByteArray &texto)
    {
        const QString arquivo = pastas.dados + s("/config_uf.ini");
        gravaArquivo(arquivo, texto);
        cifraArquivo(arquivo);
    }

    //! A real capsule of a small record text, named after the state.
    QString capsula(const QString &uf)
    {
        const QString documento = tmp(s("registros.txt"));
        gravaArquivo(documento, textoRegistros());
        QString nome, crc, protocolo, recibo;
        QDateTime quando;
        TdmGerMidia::gerarMidia(
            s("TAVIR"), s("1.0"), s("3"), s("2024.1"), s("C"), midia, QString(), tmp(s("aplicacao.p7b")), documento,
            QString(), uf + s("012345678_G202403O_DGI"), s("zet"), nome, crc, protocolo, recibo, quando,
            [](TdmGerMidia &m, QStringList &resumo) {
                TReciboCapsulaTAVIR r;
                r.setValor(TReciboCapsulaTAVIR::Geracao_PROTOCOLO, m.Protocolo());
                r.setValor(TReciboCapsulaTAVIR::Geracao_RECIBO, m.Recibo());
                resumo << r.serialize(m.VersaoSistema(), m.VersaoRegras());
            },
            s("N"));
        return nome;
    }

    //! A generation row of the period.
    void geracao(int codigo, const QString &uf, const QString &arquivo)
    {
        const QFileInfo f(arquivo);
        executa({QStringLiteral("insert into GERACAO (CODIGO_GERACAO, MOVIMENTO, UF, LOCAL_GERACAO, NOME_ARQUIVO) "
                                "values (%1, %2, '%3', '%4', '%5')")
                     .arg(codigo)
                     .arg(m)
                     .arg(uf, f.absolutePath() + QLatin1Char('/'), f.fileName())});
    }

    void substituta(int seq, const QString &uf, const QString &ie)
    {
        executa({QStringLiteral(
                     "insert into T121_INSCRICOESSUBSTITUTAS (T000_MOVIMENTO, T001_SEQUENCIAL, T121_UF, T121_IE_ST) "
                     "values (%1, %2, '%3', '%4')")
                     .arg(m)
                     .arg(seq)
                     .arg(uf, ie)});
    }

    //! Runs over the open period with the library given (the stand-in unless told otherwise).
    TGeracaoMidiaRUX::TFim roda(const QString &biblioteca = s(TAVIR_RUX_FALSO))
    {
        memo.clear();
        dialogos.clear();
        progresso.clear();
        TAmbienteGeracaoRUX a;
        a.Memo = [this](const QString &l) { memo.append(l); };
        a.Mensagem = [this](TTipoMensagem t, const QString &texto) { dialogos.emplace_back(t, texto); };
        a.Progresso = [this](int p, int max) { progresso.emplace_back(p, max); };
        a.Relogio = [] { return kRelogio; };
        a.CaminhoBiblioteca = biblioteca;
        a.VersaoPrograma = s("3.1.4.15");
        TGeracaoMidiaRUX run(*dm, a);
        const auto fim = run.executa();
        midias = run.Midias();
        erros = run.Erros();
        return fim;
    }

    QString pastaRux() const { return pastas.dados + s("/Dados/MidiaRUX/"); }

    //! The memo lines between the opening and closing rules.
    QStringList corpo() const
    {
        QStringList out = memo;
        while (!out.isEmpty() && !out.front().contains(s("INÍCIO")))
            out.removeFirst();
        if (!out.isEmpty())
            out.removeFirst();
        const qsizetype fim = out.indexOf(QRegularExpression(s("^-+FIM-+$")));
        return fim < 0 ? out : out.mid(0, fim);
    }

    int m = 0;
    QString midia, argumentos;
    QStringList memo;
    std::vector<std::pair<TTipoMensagem, QString>> dialogos;
    std::vector<std::pair<int, int>> progresso;
    int midias = 0, erros = 0;
};

// The example's name, written by our own library, read back by the program's capsule extraction.
TEST_F(GeracaoMidiaRUX, MidiaDoExemploComABibliotecaPropriaLidaDeVolta)
{
    const QString cap = capsula(s("SP"));
    geracao(1, s("SP"), cap);
    ASSERT_EQ(roda(s(TAVIR_GERAR_MIDIA_RUX)), TGeracaoMidiaRUX::TFim::Sucesso)
        << memo.join(QLatin1Char('\n')).toStdString();
    const QString esperado = pastaRux() + s("032024/SP/DeSTDASP03202400000123456789-05-04-2024_08-09-10.RUX");
    EXPECT_TRUE(QFileInfo::exists(esperado));
    EXPECT_EQ(memo.front(), QString(78, QLatin1Char('-')) + s("INÍCIO") + QString(80, QLatin1Char('-')));
    EXPECT_EQ(corpo().join(QLatin1Char('\n')).toStdString(),
              (QStringList{QString(), s("Validando cápsula TAVIR"), s("UF: SP"),
                           s("Situação: Midia gerada com sucesso."), s("Arquivo gerado: ") + esperado, QString()}
                   .join(QLatin1Char('\n'))
                   .toStdString()));
    EXPECT_EQ(memo.back(), TGeracaoMidiaRUX::kMsgSucesso);
    EXPECT_EQ(memo.at(memo.size() - 2), QString(80, QLatin1Char('-')) + s("FIM") + QString(82, QLatin1Char('-')));
    ASSERT_EQ(dialogos.size(), 1u);
    EXPECT_EQ(dialogos[0], std::make_pair(TTipoMensagem::Informacao, TGeracaoMidiaRUX::kMsgSucesso));
    EXPECT_EQ(midias, 1);
    EXPECT_EQ(progresso.back(), std::make_pair(1, 1));

    // The medium holds the capsule, enciphered under the software key, byte for byte.
    EXPECT_EQ(entradas(esperado), QStringList{QFileInfo(cap).completeBaseName() + s(".tavir")});
    QString extraido;
    dm->ExtrairCapsulaTAVIR(esperado, tmp(s("lida")), extraido, true);
    EXPECT_EQ(leArquivo(extraido), leArquivo(cap));
    EXPECT_FALSE(leArquivo(cap).isEmpty());
    // unzip without the key cannot read it.
    EXPECT_TRUE(::tavir::test::executa(s("unzip"), {s("-P"), s("errada"), s("-p"), esperado}).isEmpty());
}

// The stand-in answers 0, 1 with its message, and 2 in three states; a web-service state only
// advances the progress; the sixteen arguments go in order.
TEST_F(GeracaoMidiaRUX, ResultadosDaBibliotecaEEstadoPorWebService)
{
    executa({QStringLiteral("update T101_IDENTIFICACAO set T101_UF = 'BA' where T000_MOVIMENTO = %1").arg(m)});
    substituta(1, s("SP"), s("123456789"));
    substituta(2, s("RJ"), s("87654321"));
    substituta(3, s("MG"), s("0623079040081"));
    // The own inscription again as a substitute: one row, though the bar counts both pairs.
    substituta(4, s("BA"), s("123456789"));
    const QString capSp = capsula(s("SP")), capRj = capsula(s("RJ")), capMg = capsula(s("MG")),
                  capBa = capsula(s("BA"));
    geracao(1, s("BA"), capBa);
    geracao(2, s("SP"), capSp);
    geracao(3, s("RJ"), capRj);
    geracao(4, s("MG"), capMg);
    // The library's message comes in Windows-1252.
    qputenv("TAVIR_RUX_FALSO", "SP=0;RJ=1:C\xe1psula recusada pelo programa RUX;MG=2");
    EXPECT_EQ(roda(), TGeracaoMidiaRUX::TFim::ComErros);
    const QString rj = pastaRux() + s("032024/RJ/DeSTDARJ03202400000087654321-05-04-2024_08-09-10.RUX");
    const QString mg = pastaRux() + s("032024/MG/DeSTDAMG03202400623079040081-05-04-2024_08-09-10.RUX");
    const QString sp = pastaRux() + s("032024/SP/DeSTDASP03202400000123456789-05-04-2024_08-09-10.RUX");
    // Rows ordered by state: BA (web service, nothing in the memo), MG, RJ, SP.
    EXPECT_EQ(
        corpo().join(QLatin1Char('\n')).toStdString(),
        (QStringList{QString(), s("Validando cápsula TAVIR"), s("UF: MG"), s("Situação: Midia gerada com sucesso."),
                     s("Arquivo gerado: ") + mg, QString(), s("Validando cápsula TAVIR"), s("UF: RJ"),
                     s("Situação: Cápsula recusada pelo programa RUX"), QString(), s("Validando cápsula TAVIR"),
                     s("UF: SP"), s("Situação: Midia gerada com sucesso."), s("Arquivo gerado: ") + sp, QString()}
             .join(QLatin1Char('\n'))
             .toStdString()));
    EXPECT_EQ(memo.back(), TGeracaoMidiaRUX::kMsgErros);
    ASSERT_EQ(dialogos.size(), 1u);
    EXPECT_EQ(dialogos[0], std::make_pair(TTipoMensagem::Erro, TGeracaoMidiaRUX::kMsgErros));
    EXPECT_EQ(midias, 2);
    EXPECT_EQ(erros, 1);
    EXPECT_TRUE(QFileInfo::exists(mg));
    EXPECT_FALSE(QFileInfo::exists(rj));
    EXPECT_FALSE(QDir(pastaRux() + s("032024/BA")).exists());
    // Every row advances the bar, the web-service one too.
    EXPECT_EQ(progresso, (std::vector<std::pair<int, int>>{{0, 0}, {0, 5}, {1, 5}, {2, 5}, {3, 5}, {4, 5}}));

    // The arguments of the MG call, in order.
    const QStringList chamadas = QString::fromLatin1(leArquivo(argumentos)).split(s("\n--\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(chamadas.size(), 3);
    EXPECT_EQ(
        chamadas[0].split(QLatin1Char('\n')),
        (QStringList{capMg + s(",zip,1;"), mg, QString(), s("CL_PADRAO"), s("STDA"), s("STDA v1"), s("#q%Z?w=t)R"),
                     s("01"), s("3"), s("1"), s("4"), s("MG"), QString(), s("KR7XP#2mQ9-!&@PLUM"), s("2048")}));
}

// The cases that make no medium: training inscription, no rows, no RUX state, a missing and an
// invalid capsule, an inscription that is not digits, and no library.
TEST_F(GeracaoMidiaRUX, CasosSemMidia)
{
    // A training inscription: the message, and nothing read further.
    executa(
        {QStringLiteral("update T101_IDENTIFICACAO set T101_IE = '111111111111' where T000_MOVIMENTO = %1").arg(m)});
    dm->cdsIdentificacaoDM.Close();
    geracao(1, s("SP"), capsula(s("SP")));
    EXPECT_EQ(roda(), TGeracaoMidiaRUX::TFim::Treinamento);
    EXPECT_EQ(memo, QStringList{TGeracaoMidiaRUX::kMsgTreinamento});
    ASSERT_EQ(dialogos.size(), 1u);
    EXPECT_EQ(dialogos[0].second, TGeracaoMidiaRUX::kMsgTreinamento + s("."));
    EXPECT_FALSE(QDir(pastaRux()).exists());
    executa({QStringLiteral("update T101_IDENTIFICACAO set T101_IE = '123456789' where T000_MOVIMENTO = %1").arg(m),
             QStringLiteral("delete from GERACAO")});
    dm->cdsIdentificacaoDM.Close();

    // No generation of the period's inscriptions.
    geracao(1, s("PR"), capsula(s("PR")));
    EXPECT_EQ(roda(), TGeracaoMidiaRUX::TFim::SemDados);
    EXPECT_EQ(memo, QStringList{TGeracaoMidiaRUX::kMsgSemDados});

    // Only a web-service state, and a state whose settings lack the key ("W").
    executa({QStringLiteral("delete from GERACAO")});
    substituta(1, s("BA"), s("123456789"));
    substituta(2, s("SE"), s("271234563"));
    geracao(1, s("BA"), capsula(s("BA")));
    geracao(2, s("SE"), capsula(s("SE")));
    EXPECT_EQ(roda(), TGeracaoMidiaRUX::TFim::SemUfRux);
    EXPECT_TRUE(corpo().filter(s("UF:")).isEmpty());
    EXPECT_EQ(memo.back(), TGeracaoMidiaRUX::kMsgSemUfRux);
    EXPECT_EQ(dialogos.back(), std::make_pair(TTipoMensagem::Aviso, TGeracaoMidiaRUX::kMsgSemUfRux));
    EXPECT_EQ(progresso, (std::vector<std::pair<int, int>>{{0, 0}, {0, 2}, {1, 2}, {2, 2}}));

    // Without the state settings: one error dialog per row, and no medium.
    const QString config = pastas.dados + s("/config_uf.ini");
    ASSERT_TRUE(QFile::rename(config, config + s(".fora")));
    EXPECT_EQ(roda(), TGeracaoMidiaRUX::TFim::SemUfRux);
    ASSERT_EQ(dialogos.size(), 3u);
    EXPECT_EQ(dialogos[0], std::make_pair(TTipoMensagem::Erro, s("Erros ao resgatar valor do arquivo config_uf.ini.")));
    EXPECT_EQ(dialogos[1], dialogos[0]);
    ASSERT_TRUE(QFile::rename(config + s(".fora"), config));

    // The media folder cannot be made: the dialog, and the run stops before its report.
    QDir(pastaRux()).removeRecursively();
    gravaArquivo(pastas.dados + s("/Dados/MidiaRUX"), "um arquivo no lugar da pasta");
    EXPECT_EQ(roda(), TGeracaoMidiaRUX::TFim::PastaNegada);
    ASSERT_EQ(dialogos.size(), 1u);
    EXPECT_EQ(dialogos[0].second, s("Não foi possível criar o diretório em: \r\n") + pastaRux() +
                                      s("\r\nVerifique se existe permissão para executar este procedimento."));
    EXPECT_TRUE(memo.isEmpty());
    QFile::remove(pastas.dados + s("/Dados/MidiaRUX"));

    // A missing capsule, an invalid one and an inscription with a path in it, in one run.
    executa({QStringLiteral("delete from GERACAO"), QStringLiteral("delete from T121_INSCRICOESSUBSTITUTAS")});
    const QString invalida = midia + s("/invalida.zet");
    {
        gravaArquivo(tmp(s("documento.zip")), "nada");
        zip::ZipWriter z(invalida);
        z.addFile(tmp(s("documento.zip")));
        z.close();
    }
    substituta(1, s("MG"), s("0623079040081"));
    substituta(2, s("RJ"), s("12/../34"));
    geracao(1, s("SP"), midia + s("/nao_existe.zet"));
    geracao(2, s("MG"), invalida);
    geracao(3, s("RJ"), capsula(s("RJ")));
    EXPECT_EQ(roda(), TGeracaoMidiaRUX::TFim::ComErros);
    EXPECT_EQ(corpo().join(QLatin1Char('\n')).toStdString(),
              (QStringList{QString(), s("Validando cápsula TAVIR"), s("UF: MG"),
                           s("Situação: Midia não gerada. Mídia Inválida."), QString(), s("Validando cápsula TAVIR"),
                           s("UF: RJ"), s("Situação: Midia não gerada. Inscrição estadual inválida: \"12/../34\"."),
                           QString(), s("Validando cápsula TAVIR"), s("UF: SP"),
                           s("Situação: Midia não gerada. Mídia TAVIR Não encontrada."), QString()}
                   .join(QLatin1Char('\n'))
                   .toStdString()));
    EXPECT_EQ(erros, 3);
    EXPECT_TRUE(QDir(pastaRux()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    EXPECT_FALSE(leArquivo(argumentos).size());

    // No library, and a library without the export: the reason in the memo, no crash.
    executa({QStringLiteral("delete from GERACAO")});
    geracao(1, s("SP"), capsula(s("SP")));
    for (const QString &biblioteca : {pastas.instalacao + s("/RUX/libGerarMidiaRUX.so"), s(TAVIR_RUX_SEM_SIMBOLO)}) {
        SCOPED_TRACE(biblioteca.toStdString());
        EXPECT_EQ(roda(biblioteca), TGeracaoMidiaRUX::TFim::ComErros);
        const QStringList situacao = corpo().filter(s("Situação:"));
        ASSERT_EQ(situacao.size(), 1);
        EXPECT_TRUE(situacao[0].startsWith(s("Situação: Midia não gerada. "))) << situacao[0].toStdString();
        EXPECT_TRUE(situacao[0].contains(biblioteca)) << situacao[0].toStdString();
    }
    TBibliotecaMidiaRux semSimbolo(s(TAVIR_RUX_SEM_SIMBOLO));
    EXPECT_FALSE(semSimbolo.carrega());
    EXPECT_EQ(semSimbolo.erro(), s("A biblioteca de mídias RUX (") + s(TAVIR_RUX_SEM_SIMBOLO) +
                                     s(") não oferece a função GerarMidiaRuxEx."));
    // Only an absolute path is loaded.
    TBibliotecaMidiaRux relativa(s("RUX/libGerarMidiaRUX.so"));
    EXPECT_FALSE(relativa.carrega());
}

TEST(NomeMidiaRUX, InscricaoEmCatorzeDigitos)
{
    const struct
    {
        const char *ie, *esperado;
    } casos[] = {
        {"123456789", "DeSTDASP03202400000123456789-05-04-2024_08-09-10.RUX"},
        {"12345678901234", "DeSTDASP03202412345678901234-05-04-2024_08-09-10.RUX"},
        {"9912345678901234", "DeSTDASP03202412345678901234-05-04-2024_08-09-10.RUX"},
    };
    for (const auto &c : casos)
        EXPECT_EQ(TGeracaoMidiaRUX::nomeMidia(s("SP"), QDate(2024, 3, 1), s(c.ie), kRelogio), s(c.esperado)) << c.ie;
}

} // namespace
} // namespace tavir::test
