// The delivery of a period's capsules by web service, against the loopback server, each case on
// its own database.

#include "webservices/tests/transmissao_teste.h"

#include "platform/zip/zip_archive.h"
#include "util/protecao_dados.h"
#include "webservices/registro_mensagens.h"

#include <QProcess>
#include <QScopeGuard>
#include <QThread>

using namespace tavir;
using namespace tavir::test;

namespace {

const QString kSemProtocolo = s("Não foi possível autorizar a transmissão, protocolo de transmissão não informado.");

// A complete run with two states: AL, the taxpayer's own, and BA, a substitute registration with a
// stored login. It follows a delivery through the places where it leaves a trace: the list, the
// capsule, the database, the requests received and the log. Running again must then change
// nothing.
TEST_F(TransmissaoTeste, CapsulaAceitaRegistradaUmaVez)
{
    fixture::TPeriodoTransmissao p;
    p.loginSubstituta = s("login.ba");
    // The password is stored protected, yet the server must receive it in the clear, so the run
    // has to undo the protection just before sending.
    p.senhaSubstituta = protecao::protege(s("senha-guardada-ba"));
    preparaPeriodo(p);
    autoriza(s("AL"), 0);
    aceita(s("AL"));
    autoriza(s("BA"), 0, s("PBA2024040500000001"));
    aceita(s("BA"));

    // executa returns the text of the error that ended the run, and an empty text when nothing
    // ended it.
    EXPECT_EQ(executa(), QString());
    for (const QString &uf : {s("AL"), s("BA")}) {
        SCOPED_TRACE(uf.toStdString());
        EXPECT_EQ(linha(uf), s("Transmissão realizada com sucesso!|Transmissão realizada com sucesso!"));
        const QString c = capsulas.value(uf);
        // The capsule differs from the signed one because the transmission data were added to it
        // before sending. It must still pass validation, and the working copy must be gone.
        EXPECT_NE(leArquivo(c), assinadas.value(uf));
        QString motivo;
        EXPECT_TRUE(TdmGerMidia::validarCapsulaExterno(c, motivo)) << motivo.toStdString();
        EXPECT_FALSE(QFile::exists(copia(uf)));
        EXPECT_EQ(transmissoes(uf), s("1"));
        const QString g = QString::number(geracoes.value(uf));
        // The recorded CRC has to follow the file as it was sent. A capsule that disagrees with
        // its generation's CRC is refused as invalid in a later run.
        EXPECT_EQ(fixture->consulta(s("select CRCZIPGERADO from GERACAO where CODIGO_GERACAO = ") + g).value(0), calculaCRCArquivo(c));
        TReciboCapsulaTAVIR r;
        // The receipt of the generation gains the delivery data (who delivered it, protocol, date
        // and time) and still holds the protocol of the generation itself.
        r.unserialize(fixture->consulta(s("select RECIBO from GERACAO where CODIGO_GERACAO = ") + g).value(0));
        EXPECT_EQ(r.valor(TReciboCapsulaTAVIR::Transmissao_ENTREGA), s("TAVIR"));
        EXPECT_EQ(r.valor(TReciboCapsulaTAVIR::Transmissao_PROTOCOLO),
                  uf == s("AL") ? s("P20240405000012345678") : s("PBA2024040500000001"));
        EXPECT_EQ(r.valor(TReciboCapsulaTAVIR::Transmissao_DATA), s("05/04/2024"));
        EXPECT_EQ(r.valor(TReciboCapsulaTAVIR::Transmissao_HORA), s("08:10:11"));
        EXPECT_EQ(r.valor(TReciboCapsulaTAVIR::Geracao_PROTOCOLO), protocolo);
    }
    EXPECT_EQ(fixture->consulta(s("select PROTOCOLO_TRANSMISSAO || '|' || DATAHORA_TRANSMISSAO from TRANSMISSAO where CODIGO_GERACAO = ") +
                                QString::number(geracoes.value(s("AL")))),
              QStringList{s("P20240405000012345678|2024-04-05 08:10:11.0000")});

    // What went out: the own state by certificate, the substitute with its stored login, its
    // registration and the own state, at its own address.
    const QList<PedidoRecebido> pedidos = pedidosRecebidos(*servidor);
    // Two requests for each state, first the authorisation and then the capsule, with AL before
    // BA. The count is asserted because the positions are used below.
    ASSERT_EQ(pedidos.size(), 4);
    EXPECT_EQ(pedidos[0].caminho, s("/ws/AL"));
    EXPECT_EQ(elemento(pedidos[0].mensagem, s("ie")), s("240000048"));
    EXPECT_EQ(elemento(pedidos[0].mensagem, s("cnpjCertificado")), s("52127646000138"));
    EXPECT_EQ(elemento(pedidos[0].mensagem, s("descricao")), s("DeSTDA"));
    EXPECT_EQ(elemento(pedidos[0].mensagem, s("periodo")), s("202403"));
    EXPECT_EQ(pedidos[1].operacao, s("transmitirDocumento"));
    // The protocol granted by the authorisation is what ties the second request to the first.
    EXPECT_EQ(elemento(pedidos[1].mensagem, s("protTransmissao")), s("P20240405000012345678"));
    EXPECT_EQ(pedidos[2].caminho, s("/ws/BA"));
    EXPECT_EQ(elemento(pedidos[2].mensagem, s("ie")), s("12345678"));
    // The request goes to the BA address, but uf names the taxpayer's own state.
    EXPECT_EQ(elemento(pedidos[2].mensagem, s("uf")), s("AL"));
    EXPECT_EQ(elemento(pedidos[2].mensagem, s("usuario")), s("login.ba"));
    EXPECT_EQ(elemento(pedidos[2].mensagem, s("senha")), s("senha-guardada-ba"));
    EXPECT_TRUE(dialogos.isEmpty());
    // The password reached the service, never the log.
    EXPECT_FALSE(leArquivo(arquivoRegistroMensagens()).contains("senha-guardada-ba"));

    // A second run sends nothing.
    EXPECT_EQ(executa(), QString());
    EXPECT_EQ(linha(s("AL")), s("Já transmitida!|Já transmitida!"));
    EXPECT_EQ(linha(s("BA")), s("Já transmitida!|Já transmitida!"));
    EXPECT_EQ(pedidosRecebidos(*servidor).size(), 4);
    EXPECT_EQ(transmissoes(s("AL")), s("1"));
}

// Each refusal leaves the signed capsule as it was and records nothing; an origin failure ends
// the run before the substitute state.
TEST_F(TransmissaoTeste, RecusasDoServidor)
{
    // A case sets the reply to the authorisation (cod, protocolo, dataInicio) and the behaviour
    // and body of the reply to the capsule. pedidos tells how far the run got: 1 when the
    // authorisation stopped it, 2 when the capsule was sent as well.
    struct Caso
    {
        const char *nome;
        int cod;
        QString protocolo, dataInicio;
        QString chavesTransmissao;
        QByteArray transmissao;
        QString observacao;
        int pedidos;
    };
    const QString p = s("P20240405000012345678"), d = s("2024-04-05T08:09:10"), op = s("operacao=transmitirDocumento");
    // The usual protocol has 21 characters and is accepted; four more make 25, over the limit. An
    // accepted authorisation without a protocol or a start date counts as a refusal. Codes 994,
    // 995 and 997 come from the client side, for a late reply, an HTTP error status and a reply
    // that is not a SOAP envelope; 205 and 301 are the server's own and are shown with its text.
    const QList<Caso> casos = {
        {"codigo", 205, p, d, op, "", s("205 - Autorização negada"), 1},
        {"sem protocolo", 0, QString(), d, op, "", kSemProtocolo, 1},
        {"sem data", 0, p, QString(), op, "", s("Não foi possível autorizar a transmissão, data de inicio não informada."), 1},
        {"protocolo longo", 0, p + s("9999"), d, op, "",
         s("Não foi possível autorizar a transmissão, protocolo de transmissão maior que o permitido."), 1},
        {"recusada", 0, p, d, op, "<corpo><retorno><cod>301</cod><msg>Arquivo rejeitado</msg></retorno></corpo>",
         s("Erro ao transmitir arquivo! 301 - Arquivo rejeitado"), 2},
        {"malformada", 0, p, d, op + s("\nmodo=malformado"), "x",
         s("Erro ao transmitir arquivo! 997 - A resposta do servidor do serviço não é um envelope SOAP válido."), 2},
        {"http 500", 0, p, d, op + s("\nstatus=500\nmodo=bruto"), "erro interno",
         s("Erro ao transmitir arquivo! 995 - O servidor do serviço respondeu com o status HTTP 500."), 2},
        {"tempo", 0, p, d, op + s("\natraso=6000"), "<corpo/>", s("Erro ao transmitir arquivo! 994 - "), 2},
        {"sem resultado", 0, p, d, op + s("\nmodo=bruto"), "<corpo/>", s("Erro ao transmitir arquivo! 997 - "), 2},
    };
    bool primeiro = true;
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        // gtest prepares the fixture once for the whole test. From the second case on it is taken
        // down and set up by hand, so that a case does not find the database, files or requests of
        // the previous one; gtest itself takes down the last.
        if (!primeiro) {
            TearDown();
            SetUp();
        }
        primeiro = false;
        preparaPeriodo();
        autoriza(s("AL"), c.cod, c.protocolo, c.dataInicio);
        transmissao(s("AL"), c.chavesTransmissao, c.transmissao);
        // BA is ready to accept, so its PENDENTE at the end shows that it was not tried, not that
        // it failed.
        autoriza(s("BA"), 0);
        aceita(s("BA"));

        const QString erro = executa();
        // Compared as a prefix, because some expected texts stop after the code and leave the
        // detail open.
        EXPECT_TRUE(erro.startsWith(c.observacao)) << erro.toStdString();
        const QString l = linha(s("AL"));
        EXPECT_TRUE(l.startsWith(s("Erro de transmissão!|") + c.observacao)) << l.toStdString();
        // In the cases with two requests the capsule had already received its transmission data,
        // so being equal to the signed bytes means that it was put back.
        EXPECT_EQ(leArquivo(capsulas.value(s("AL"))), assinadas.value(s("AL")));
        EXPECT_FALSE(QFile::exists(copia(s("AL"))));
        EXPECT_EQ(transmissoes(s("AL")), s("0"));
        EXPECT_EQ(linha(s("BA")), s("PENDENTE|"));
        EXPECT_EQ(pedidosRecebidos(*servidor).size(), c.pedidos);
    }
}

// Refusals before anything is sent.
TEST_F(TransmissaoTeste, NadaEnviadoSemCapsulaValidaOuServico)
{
    preparaPeriodo();
    autoriza(s("AL"), 0);
    aceita(s("AL"));
    {
        // One extra byte is enough to change the CRC and make the capsule invalid. The inner block
        // closes the file, so the byte is on disk before the run reads it.
        QFile f(capsulas.value(s("AL")));
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("x");
    }
    EXPECT_EQ(executa(), s("Erro ao preparar transmissão. Mídia inválida!"));
    EXPECT_TRUE(linha(s("AL")).startsWith(s("Erro de transmissão!|")));
    EXPECT_TRUE(pedidosRecebidos(*servidor).isEmpty());

    // The state without a service description.
    configura(s("W"), s("W"), QString());
    const QString semServico =
        s("999 – Não foi possível conectar ao servidor da Vesmarque, favor verifique sua conexão com a internet.");
    EXPECT_EQ(executa(), semServico);
    EXPECT_EQ(linha(s("AL")), s("Erro de transmissão!|") + semServico);
    EXPECT_TRUE(pedidosRecebidos(*servidor).isEmpty());
}

// A substitute state without a stored login asks for it; its failure leaves the next state alone,
// and "Sim" keeps what was typed, protected.
TEST_F(TransmissaoTeste, SubstitutaPedeLoginEGuardaProtegido)
{
    // BA has no stored login here, while SE is an extra substitute registration that can go
    // without asking. BA is refused at the capsule step, which lets the test check both that SE
    // still goes out and that the typed login is kept.
    preparaPeriodo();
    substitutaExtra(s("SE"), s("271234567"));
    autoriza(s("AL"), 0);
    aceita(s("AL"));
    autoriza(s("BA"), 0, s("PBA2024040500000001"));
    transmissao(s("BA"), s("operacao=transmitirDocumento"), "<corpo><retorno><cod>302</cod><msg>Fora do prazo</msg></retorno></corpo>");
    autoriza(s("SE"), 0, s("PSE2024040500000001"));
    aceita(s("SE"));
    QStringList perguntas;
    // Returning true answers "Sim". The text is kept so that the test can check that the question
    // was asked once and names the state.
    fixture->dm().OnPergunta = [&perguntas](const QString &t) {
        perguntas << t;
        return true;
    };

    // The result is empty although BA failed: a substitute state's failure is shown on its own
    // line and does not end the run.
    EXPECT_EQ(executa(), QString());
    EXPECT_EQ(dialogos, QStringList{s("BA")});
    EXPECT_EQ(linha(s("BA")), s("Erro de transmissão!|Erro ao transmitir arquivo! 302 - Fora do prazo"));
    EXPECT_EQ(leArquivo(capsulas.value(s("BA"))), assinadas.value(s("BA")));
    EXPECT_EQ(linha(s("SE")), s("Transmissão realizada com sucesso!|Transmissão realizada com sucesso!"));
    EXPECT_EQ(perguntas, QStringList{s("Deseja gravar o login e senha do estado Bahia para futuras transmissões?")});
    const QList<PedidoRecebido> pedidos = pedidosRecebidos(*servidor);
    ASSERT_GE(pedidos.size(), 3);
    // The first two requests belong to AL, so the third is the authorisation of BA, carrying what
    // was typed in the dialog.
    EXPECT_EQ(elemento(pedidos[2].mensagem, s("usuario")), s("contador.ba"));
    EXPECT_EQ(elemento(pedidos[2].mensagem, s("senha")), s("s3nh@-digitada"));

    const QString guardada = fixture->consulta(s("select SENHA_UF from INSCRICOESSUBSTITUTAS where UF = 'BA'")).value(0);
    EXPECT_TRUE(protecao::protegido(guardada));
    // desprotege may give no value; the empty text then makes the comparison fail instead of
    // throwing.
    EXPECT_EQ(protecao::desprotege(guardada).value_or(QString()), s("s3nh@-digitada"));
    EXPECT_EQ(fixture->consulta(s("select LOGIN_UF from INSCRICOESSUBSTITUTAS where UF = 'BA'")), QStringList{s("contador.ba")});
    EXPECT_FALSE(leArquivo(arquivoRegistroMensagens()).contains("s3nh@-digitada"));

    // Cancelling the dialog ends the run.
    fixture->executa({s("update INSCRICOESSUBSTITUTAS set LOGIN_UF = null, SENHA_UF = null")});
    fixture->executa({s("delete from TRANSMISSAO")});
    abreLista();
    respostaDialogo = 2;
    EXPECT_EQ(executa(), s("Operação cancelada pelo usuário!"));
}

// The database refusing the record after the server accepted: the capsule stays as sent, the
// journal keeps the delivery, and the next run records it without sending anything.
TEST_F(TransmissaoTeste, DiarioCompletaEntregaAceita)
{
    preparaPeriodo();
    autoriza(s("AL"), 0);
    aceita(s("AL"));
    // The trigger refuses the insert into TRANSMISSAO, so the failure falls after the server's
    // acceptance, when the delivery can no longer be undone.
    fixture->executa({s("create exception E_RECUSA_TESTE 'recusada pelo teste'"),
                      s("create trigger TR_RECUSA_TESTE for TRANSMISSAO before insert as begin exception E_RECUSA_TESTE; end")});
    const QString crcAssinada = calculaCRCArquivo(capsulas.value(s("AL")));

    EXPECT_FALSE(executa().isEmpty());
    EXPECT_TRUE(linha(s("AL")).startsWith(s("Erro de transmissão!|")));
    const QString diario = TTransmissao::pastaDiarios(fixture->dm()) + QStringLiteral("/%1.diario").arg(geracoes.value(s("AL")));
    EXPECT_TRUE(QFile::exists(diario));
    const QByteArray enviada = leArquivo(capsulas.value(s("AL")));
    // The file already holds the transmission data, while GERACAO still has the CRC of the signed
    // one. The journal is what lets the next run bring the two together again.
    EXPECT_NE(enviada, assinadas.value(s("AL")));
    EXPECT_EQ(transmissoes(s("AL")), s("0"));
    EXPECT_EQ(fixture->consulta(s("select CRCZIPGERADO from GERACAO where UF = 'AL'")).value(0), crcAssinada);
    // Counts the requests to AL alone, so that requests to another state in the second run do not
    // enter the count. The comparison adds 1 when it is true.
    const auto paraAL = [this] {
        int n = 0;
        for (const PedidoRecebido &p : pedidosRecebidos(*servidor))
            n += p.caminho == s("/ws/AL");
        return n;
    };
    EXPECT_EQ(paraAL(), 2);

    // The trigger is dropped first because its body uses the exception.
    fixture->executa({s("drop trigger TR_RECUSA_TESTE"), s("drop exception E_RECUSA_TESTE")});
    // A journal whose generation cannot be found is kept.
    const QString orfao = TTransmissao::pastaDiarios(fixture->dm()) + s("/999.diario");
    ASSERT_TRUE(QFile::copy(diario, orfao));
    {
        QByteArray texto = leArquivo(orfao);
        // The code is changed both in the file name and inside the text, so the copy is a
        // well-formed journal for a generation that the database does not have.
        texto.replace("CODIGO_GERACAO=" + QByteArray::number(geracoes.value(s("AL"))), "CODIGO_GERACAO=999");
        gravaArquivo(orfao, texto);
    }
    abreLista();
    EXPECT_EQ(executa(), QString());
    // Still two requests: the record was completed from the journal, without a new authorisation
    // or a second delivery.
    EXPECT_EQ(paraAL(), 2);
    EXPECT_EQ(transmissoes(s("AL")), s("1"));
    EXPECT_FALSE(QFile::exists(diario));
    EXPECT_TRUE(QFile::exists(orfao));
    EXPECT_EQ(leArquivo(capsulas.value(s("AL"))), enviada);
    // Recovery also brings the CRC of the generation up to the capsule as sent; the file itself
    // was not touched again.
    EXPECT_EQ(fixture->consulta(s("select CRCZIPGERADO from GERACAO where UF = 'AL'")).value(0), calculaCRCArquivo(capsulas.value(s("AL"))));
    EXPECT_EQ(linha(s("AL")), s("Já transmitida!|Já transmitida!"));
}

// The capsule failing to take its transmission data (the signer refusing the transmission
// control, a capsule that lacks a part): the state fails like any step, nothing is sent, the signed
// capsule stays as it was and no copy is left; an origin failure ends the run, a substitute
// state's failure leaves the next state alone.
TEST_F(TransmissaoTeste, DadosDaTransmissaoNaoIncluidosNadaEnviado)
{
    struct Caso
    {
        const char *nome;
        //! The state whose capsule fails.
        QString uf;
        //! The signer refuses (else the capsule lacks controle.zip).
        bool assinadorRecusa;
        QString observacao;
    };
    // The signer's refusal as the signing client reports it (in capitals, accents included).
    const QString recusa = s("CERTIFICADO NÃO SELECIONADO PELO USUÁRIO");
    const QList<Caso> casos = {
        {"origem, assinador recusa", s("AL"), true, recusa},
        {"origem, cápsula sem controle", s("AL"), false, s("não contém controle.zip")},
        {"substituta, assinador recusa", s("BA"), true, recusa},
    };
    // The environment variable belongs to the whole process. The guard restores it on leaving the
    // test, also when an ASSERT leaves early, so that later tests find the signer signing.
    const auto voltaAssinador = qScopeGuard([] { qputenv("TAVIR_ASSINADOR_FALSO_MODO", "assina"); });
    bool primeiro = true;
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        if (!primeiro) {
            TearDown();
            SetUp();
        }
        primeiro = false;
        // The previous case may have left the signer refusing, and the capsules prepared next need
        // its signature.
        qputenv("TAVIR_ASSINADOR_FALSO_MODO", "assina");
        preparaPeriodo();
        substitutaExtra(s("SE"), s("271234567"));
        autoriza(s("AL"), 0);
        aceita(s("AL"));
        autoriza(s("BA"), 0, s("PBA2024040500000001"));
        aceita(s("BA"));
        autoriza(s("SE"), 0, s("PSE2024040500000001"));
        aceita(s("SE"));
        if (!c.assinadorRecusa) {
            // The capsule rebuilt without its control part; the generation records its CRC, so
            // that it passes the checks before the authorisation.
            const QString capsula = capsulas.value(c.uf);
            const QString partes = tmp(s("partes"));
            // Parts left by an earlier use of the folder must not mix with this capsule's.
            QDir(partes).removeRecursively();
            zip::ZipReader(capsula).extractTo(partes);
            // The capsule is removed and written anew with two parts, which leaves controle.zip
            // out. The inner block closes the writer before the entries are read back.
            QFile::remove(capsula);
            {
                zip::ZipWriter w(capsula);
                w.addFile(partes + s("/documento.zip"), s("documento.zip"));
                w.addFile(partes + s("/resumo.txt"), s("resumo.txt"));
                w.close();
            }
            ASSERT_EQ(entradas(capsula), (QStringList{s("documento.zip"), s("resumo.txt")}));
            // The expected bytes are renewed too, since "stays as it was" now refers to the
            // rebuilt capsule.
            assinadas[c.uf] = leArquivo(capsula);
            fixture->executa({s("update GERACAO set CRCZIPGERADO = '%1' where CODIGO_GERACAO = %2")
                                  .arg(calculaCRCArquivo(capsula))
                                  .arg(geracoes.value(c.uf))});
            abreLista();
        }
        // The signer refuses only the failing state's transmission control.
        const QString inicio = c.uf == s("AL") ? s("Transferindo para UF: AL") : s("Iniciando transferência da UF: ") + c.uf;
        // Called with each status text of the run. The signer refuses from the failing state's
        // opening text until the next text sets it back to signing, so the states that follow can
        // still be signed.
        aoStatus = [&](const QString &texto) {
            if (c.assinadorRecusa)
                qputenv("TAVIR_ASSINADOR_FALSO_MODO", texto == inicio ? "recusa" : "assina");
        };

        const QString erro = executa();
        // The handler refers to variables of this iteration, so it is removed before they go out
        // of scope.
        aoStatus = {};
        const QString l = linha(c.uf);
        EXPECT_TRUE(l.startsWith(s("Erro de transmissão!|"))) << l.toStdString();
        EXPECT_TRUE(l.contains(c.observacao)) << l.toStdString();
        EXPECT_EQ(leArquivo(capsulas.value(c.uf)), assinadas.value(c.uf));
        EXPECT_FALSE(QFile::exists(copia(c.uf)));
        EXPECT_EQ(transmissoes(c.uf), s("0"));
        // A journal stands for a delivery to be recorded. Nothing was delivered here, and one left
        // behind would make a later run record a transmission that did not happen.
        EXPECT_FALSE(QFile::exists(TTransmissao::pastaDiarios(fixture->dm()) +
                                   QStringLiteral("/%1.diario").arg(geracoes.value(c.uf))));
        // The authorisation went out, the capsule did not.
        QStringList operacoes;
        // Requests are picked by address, because the other states may have had theirs in the same
        // run.
        for (const PedidoRecebido &p : pedidosRecebidos(*servidor))
            if (p.caminho == s("/ws/") + c.uf)
                operacoes << p.operacao;
        EXPECT_EQ(operacoes, QStringList{s("autorizarTransmissaoDocumento")});
        if (c.uf == s("AL")) {
            EXPECT_TRUE(erro.contains(c.observacao)) << erro.toStdString();
            EXPECT_EQ(linha(s("BA")), s("PENDENTE|"));
            EXPECT_EQ(linha(s("SE")), s("PENDENTE|"));
        } else {
            EXPECT_EQ(erro, QString());
            for (const QString &uf : {s("AL"), s("SE")}) {
                EXPECT_EQ(linha(uf), s("Transmissão realizada com sucesso!|Transmissão realizada com sucesso!")) << uf.toStdString();
                EXPECT_EQ(transmissoes(uf), s("1")) << uf.toStdString();
            }
        }
    }
}

// The generation row gone while its capsule was on its way: the accepted delivery is reported
// with its protocol, the capsule stays as sent and the journal keeps the delivery; the next run
// keeps the journal and sends nothing again.
TEST_F(TransmissaoTeste, GeracaoApagadaDuranteAEntrega)
{
    preparaPeriodo();
    autoriza(s("AL"), 0);
    aceita(s("AL"));
    autoriza(s("BA"), 0, s("PBA2024040500000001"));
    aceita(s("BA"));
    // The code is copied before the run because the rows that hold it are deleted during the run,
    // while the journal is still named after it.
    const int geracao = geracoes.value(s("AL"));
    aoStatus = [&](const QString &texto) {
        // This text comes after the authorisation and before the result is recorded, which places
        // the deletion in the middle of the delivery. The signature rows, which carry the
        // generation's code, go before the generation.
        if (texto == s("Transferindo para UF: AL"))
            fixture->executa({s("delete from ASSINATURA where CODIGO_GERACAO = %1").arg(geracao),
                              s("delete from GERACAO where CODIGO_GERACAO = %1").arg(geracao)});
    };

    const QString aceitaSemGeracao = s("Transmissão aceita com o protocolo P20240405000012345678, mas a geração não foi "
                                       "encontrada para registrá-la.");
    EXPECT_EQ(executa(), aceitaSemGeracao);
    aoStatus = {};
    EXPECT_EQ(fixture->consulta(s("select count(*) from GERACAO where CODIGO_GERACAO = %1").arg(geracao)).value(0), s("0"));
    EXPECT_EQ(linha(s("AL")), s("Erro de transmissão!|") + aceitaSemGeracao);
    // AL is the taxpayer's own state, so its failure ends the run and BA is not tried, even though
    // the server did accept the capsule.
    EXPECT_EQ(linha(s("BA")), s("PENDENTE|"));
    EXPECT_EQ(fixture->consulta(s("select count(*) from TRANSMISSAO")).value(0), s("0"));
    // The capsule as sent, with its transmission data; no copy of the signed one is left.
    const QString capsula = capsulas.value(s("AL"));
    const QByteArray enviada = leArquivo(capsula);
    // Unlike a refusal by the server, this failure must not put the signed capsule back: the file
    // has to match what the server received.
    EXPECT_NE(enviada, assinadas.value(s("AL")));
    EXPECT_TRUE(entradas(capsula).contains(s("controle_transmissao.zip")));
    QString motivo;
    EXPECT_TRUE(TdmGerMidia::validarCapsulaExterno(capsula, motivo)) << motivo.toStdString();
    EXPECT_FALSE(QFile::exists(copia(s("AL"))));
    const QString diario = TTransmissao::pastaDiarios(fixture->dm()) + QStringLiteral("/%1.diario").arg(geracao);
    const QByteArray textoDiario = leArquivo(diario);
    // The journal holds one KEY=value per line. Searching with the line end makes sure that the
    // value is complete and not just the beginning of a longer one.
    EXPECT_TRUE(textoDiario.contains("PROTOCOLO=P20240405000012345678\n")) << textoDiario.constData();
    // The CRC in the journal is that of the capsule as sent, which is what recovery has to write
    // to the generation.
    EXPECT_TRUE(textoDiario.contains("CRCZIPGERADO=" + calculaCRCArquivo(capsula).toUtf8() + '\n')) << textoDiario.constData();
    EXPECT_TRUE(textoDiario.contains("ENTREGA=TAVIR\n"));
    const auto paraAL = [this] {
        int n = 0;
        for (const PedidoRecebido &p : pedidosRecebidos(*servidor))
            n += p.caminho == s("/ws/AL");
        return n;
    };
    EXPECT_EQ(paraAL(), 2);
    EXPECT_EQ(pedidosRecebidos(*servidor).size(), 2);

    // The next run finds no generation to send: the journal stays and nothing goes out.
    abreLista();
    EXPECT_EQ(executa(), s("Erro ao preparar transmissão. Dados da geração não encontrados!"));
    // The journal must be the same byte for byte: a run that cannot use it neither removes nor
    // rewrites it.
    EXPECT_EQ(leArquivo(diario), textoDiario);
    EXPECT_EQ(leArquivo(capsula), enviada);
    EXPECT_EQ(pedidosRecebidos(*servidor).size(), 2);
    EXPECT_EQ(fixture->consulta(s("select count(*) from TRANSMISSAO")).value(0), s("0"));
}

} // namespace

namespace {

// The run killed with SIGKILL once the server accepted the capsule, while the database is still
// writing the delivery (a trigger that keeps it busy): the next run records it from the journal.
TEST_F(TransmissaoTeste, MortaAposAceiteCompletadaNaProxima)
{
    preparaPeriodo();
    autoriza(s("AL"), 0);
    aceita(s("AL"));
    // The loop keeps the insert busy long enough for the kill to land inside it. Its bound,
    // 2000000000, is still below the 2147483647 that the integer counter can hold.
    fixture->executa({s("create trigger TR_LENTO_TESTE for TRANSMISSAO before insert as declare i integer = 0; "
                        "begin while (i < 2000000000) do i = i + 1; end")});
    // The modules of this process are closed first, since the program started below works on the
    // same folder and database.
    fixture->encerraModulos();

    QProcess programa;
    // The program's output goes straight to that of the test, where it helps to explain a failed
    // start.
    programa.setProcessChannelMode(QProcess::ForwardedChannels);
    programa.start(s(TAVIR_TRANSMISSAO_INTERROMPIDA), {raiz});
    ASSERT_TRUE(programa.waitForStarted(10000));
    // The path is written out by hand because the module that pastaDiarios takes is closed at this
    // point.
    const QString diario = raiz + s("/dados/Transmissoes/") + QString::number(geracoes.value(s("AL"))) + s(".diario");
    // The appearance of the journal is the signal awaited. The loop looks every 100 ms, up to 600
    // times, so for about 60 seconds, and stops earlier if the program ends by itself.
    for (int i = 0; i < 600 && !QFile::exists(diario) && programa.state() == QProcess::Running; ++i)
        QThread::msleep(100);
    ASSERT_TRUE(QFile::exists(diario));
    // The short pause lets the program go from the journal to the insert. The check after it makes
    // sure that the program is still at work, as killing one that had ended would prove nothing.
    QThread::msleep(300);
    ASSERT_EQ(programa.state(), QProcess::Running);
    programa.kill();
    ASSERT_TRUE(programa.waitForFinished(10000));
    // CrashExit confirms that the program was cut off by the signal and had no chance to finish or
    // tidy up.
    EXPECT_EQ(programa.exitStatus(), QProcess::CrashExit);

    fixture->reiniciaModulos();
    // Dropped before the next run, whose own insert would otherwise be held up in the same loop.
    fixture->executa({s("drop trigger TR_LENTO_TESTE")});
    // The interrupted insert was not committed, so the database knows nothing of the delivery,
    // while the capsule already carries its transmission data.
    EXPECT_EQ(transmissoes(s("AL")), s("0"));
    const QByteArray enviada = leArquivo(capsulas.value(s("AL")));
    EXPECT_NE(enviada, assinadas.value(s("AL")));
    const int pedidos = int(pedidosRecebidos(*servidor).size());
    // Authorisation and capsule had both gone out before the kill, so what is left to do is the
    // record.
    EXPECT_EQ(pedidos, 2);

    abreLista();
    EXPECT_EQ(executa(), QString());
    EXPECT_EQ(transmissoes(s("AL")), s("1"));
    EXPECT_FALSE(QFile::exists(diario));
    EXPECT_EQ(leArquivo(capsulas.value(s("AL"))), enviada);
    QString motivo;
    EXPECT_TRUE(TdmGerMidia::validarCapsulaExterno(capsulas.value(s("AL")), motivo)) << motivo.toStdString();
    EXPECT_EQ(fixture->consulta(s("select CRCZIPGERADO from GERACAO where UF = 'AL'")).value(0), calculaCRCArquivo(capsulas.value(s("AL"))));
    EXPECT_EQ(linha(s("AL")), s("Já transmitida!|Já transmitida!"));
    int paraAL = 0;
    for (const PedidoRecebido &p : pedidosRecebidos(*servidor))
        paraAL += p.caminho == s("/ws/AL");
    // The count for AL is the same as before the second run: the delivery was recorded from the
    // journal and not sent again.
    EXPECT_EQ(paraAL, 2);
}

} // namespace
