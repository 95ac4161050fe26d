// The send and consultation passes over a real database, through our GNRE library, against the
// loopback server.

#include "webservices/gnre/controlador_gnre.h"
#include "webservices/gnre/lote_gnre.h"
#include "webservices/gnre/mensagens_gnre.h"
#include "webservices/gnre/transmissor_gnre.h"
#include "webservices/tests/gnre_teste.h"
#include "webservices/tests/transmissor_teste.h"

#include "platform/errors/errors.h"

namespace tavir::test {
namespace {

// Gives each test a database, the GNRE library and a loopback server whose answers are scripted. A
// test inserts batches and guides, sets the replies with processar or consultar, runs passe, and
// then reads the outcome from the tables and from the requests the server kept.
class PassesGNRE : public GnreBancoTeste
{
protected:
    // The base fixture comes first because the rest uses its data module and folder. The server
    // must be running before ServicosExternos.ini is written, since the address there contains its
    // port.
    void SetUp() override
    {
        GnreBancoTeste::SetUp();
        servidor = std::make_unique<ServidorWsTeste>();
        ASSERT_GT(servidor->porta(), 0);
        copiaBiblioteca(sg(TAVIR_KESTREL_GNRE), QStringLiteral("libKestrelGNRE.so"));
        // The total time of 3 is kept short for the case that lets a request run out; a longer one
        // would need a slower scenario there.
        gravaServicosExternos("[Conexao]\nArquivoCA=" + certificadosTeste().ca.toUtf8() +
                              "\nTempoConexao=5\nTempoTotal=3\nBytesPorSegundo=100000000\n[GNRE]\nEndereco=" +
                              servidor->url(sg("/gnre")).toUtf8() + "\n");
        gravaProxy(false, QString(), QString(), QString(), QString());
        // The flag lives in the data module, and one test leaves it set; a pass started with it on
        // would be cut short.
        dm().CancelarOperacaoGNRE = false;
    }

    void TearDown() override
    {
        servidor.reset();
        GnreBancoTeste::TearDown();
    }

    // Scripts the reply to the send operation. It stays in force for later sends until another
    // call replaces it, so several batches can get the same answer.
    void processar(const QByteArray &pResposta, const QString &pChaves = sg("modo=corpo"))
    {
        servidor->cenario(sg("/gnre@processar"), pChaves, pResposta);
    }
    // With pVez above 0 the reply is for that consultation alone: 1 gives "/gnre@consultar#1".
    // With 0 it answers the consultations that have no reply of their own, so a test can script
    // the first and leave the rest to the general one.
    void consultar(const QByteArray &pResposta, const QString &pChaves = sg("modo=corpo"), int pVez = 0)
    {
        servidor->cenario(pVez > 0 ? QStringLiteral("/gnre@consultar#%1").arg(pVez) : sg("/gnre@consultar"), pChaves, pResposta);
    }

    // Opens the batches again before each pass, so rows a test has just inserted or changed by SQL
    // are seen. The controller is new each time, and nothing but the database and the data module
    // carries over from one pass to the next.
    QStringList passe(int pTipo)
    {
        abreLotes();
        TControladorGNRE c(dm());
        c.OnStatus = OnStatus;
        return c.RealizarTransmissaoGNRE(pTipo);
    }

    //! The error of a pass, empty when it went through.
    QString erroDoPasse(int pTipo)
    {
        // Only the program's own errors become text; any other exception goes through and fails
        // the test.
        try {
            passe(pTipo);
        } catch (const TavirError &e) {
            return e.message();
        }
        return QString();
    }

    // Joins code, receipt and description with bars, as in "888||Situação inicial" for a batch
    // without a receipt. The coalesce calls are needed because in SQL one null would make the
    // whole joined text null.
    QString situacaoLote(int pLote)
    {
        return valor(QStringLiteral("select CODIGO_SITUACAORECEPCAO || '|' || coalesce(NUMERO_RECIBO, '') || '|' || "
                                    "coalesce(DESCRICAO_SITUACAORECEPCAO, '') from LOTE where CODIGO_LOTE = %1")
                         .arg(pLote));
    }

    // One "state|code|description" line for each guide, in the order of the guide codes, so the
    // results can be compared with a list.
    QStringList situacaoGuias(int pLote)
    {
        return linhas(QStringLiteral("select UF_FAVORECIDA || '|' || CODIGO_SITUACAO || '|' || DESCRICAO_SITUACAO from GUIA "
                                     "where CODIGO_LOTE = %1 order by CODIGO_GUIA")
                          .arg(pLote));
    }

    // Five fields, the description last: it may itself contain bars, so a test that takes it out
    // must read from field 4 to the end.
    QStringList motivos()
    {
        return linhas(sg("select CODIGO_LOTE || '|' || CODIGO_GUIA || '|' || CODIGO_MOTIVOREJEICAO || '|' || CAMPO || '|' || "
                         "DESCRICAO_MOTIVOREJEICAO from MOTIVOREJEICAO order by CODIGO_GUIA, CODIGO_MOTIVOREJEICAO"));
    }

    std::unique_ptr<ServidorWsTeste> servidor;
    // Empty unless a test sets it. It is handed to the controller when a pass starts, so it must
    // be assigned before the call to passe.
    std::function<void(const QString &)> OnStatus;
};

const QString kEmProcessamento = sg("Aguardando Processamento");

// Replies are scripted for both operations, so a request sent by mistake would be answered and
// would change the row; the empty request list and the unchanged row together show that neither
// pass touched the batch.
TEST_F(PassesGNRE, LoteFinalNemEnviadoNemConsultado)
{
    lote(1, 402, 77);
    guia(1, 1, sg("BA"));
    processar(retornoLote(sg("100"), sg("Recebido")));
    consultar(resultadoLote(sg("401"), sg("Em processamento")));
    EXPECT_TRUE(passe(TControladorGNRE::kEnvio).isEmpty());
    EXPECT_TRUE(passe(TControladorGNRE::kConsulta).isEmpty());
    EXPECT_TRUE(servidor->pedidos().isEmpty());
    EXPECT_EQ(situacaoLote(1), sg("402|77|Situação inicial"));
}

// One batch for each kind of situation. The send pass takes 1 (888) and 3 (500). The consultation
// takes 2, 3 and 5, which have a receipt and are not final; 1 and 4 have no receipt, and 6 is left
// out by its code 403.
TEST_F(PassesGNRE, QuaisLotesSaoEnviadosEConsultados)
{
    struct Lote
    {
        int codigo, situacao;
        qint64 recibo;
        const char *uf;
    };
    const Lote lotes[] = {{1, 888, 0, "BA"}, {2, 100, 22, "SE"}, {3, 500, 33, "PE"}, {4, 400, 0, "PB"}, {5, 401, 55, "RN"}, {6, 403, 66, "CE"}};
    for (const Lote &l : lotes) {
        lote(l.codigo, l.situacao, l.recibo);
        guia(l.codigo, l.codigo, sg(l.uf));
    }
    // The last argument leaves the receipt out of the reply, which the checks on batches 1 and 3
    // below depend on.
    processar(retornoLote(sg("104"), sg("Rejeitado"), false));
    consultar(resultadoLote(sg("401"), sg("Em processamento")));

    EXPECT_TRUE(passe(TControladorGNRE::kEnvio).isEmpty());
    QList<PedidoGNRE> pedidos = pedidosGNRE(*servidor);
    ASSERT_EQ(pedidos.size(), 2);
    for (const PedidoGNRE &p : pedidos) {
        EXPECT_EQ(p.operacao, sg("processar"));
        EXPECT_EQ(p.versao, sg("1.00"));
        EXPECT_EQ(p.ambiente, sg("P"));
    }
    // The expected message is built from the same tables through the same classes, so this
    // compares what was sent with what the program writes, byte for byte after decoding. The
    // second batch is recognised by its state.
    EXPECT_EQ(pedidos[0].mensagem, mensagemGNRE(*TGuiasXML::doLote(dm().sqlCon, 1, 1)));
    EXPECT_TRUE(pedidos[1].mensagem.contains(sg("<c01_UfFavorecida>PE</c01_UfFavorecida>")));
    // A reply without a receipt keeps the batch's receipt.
    EXPECT_EQ(situacaoLote(1), sg("104||Rejeitado"));
    EXPECT_EQ(situacaoLote(3), sg("104|33|Rejeitado"));

    const QStringList status = passe(TControladorGNRE::kConsulta);
    // The server's list keeps growing, so the two send requests are skipped.
    pedidos = pedidosGNRE(*servidor).mid(2);
    ASSERT_EQ(pedidos.size(), 3);
    QStringList recibos;
    for (const PedidoGNRE &p : pedidos) {
        EXPECT_EQ(p.operacao, sg("consultar"));
        // Takes the text between the opening and closing tags.
        recibos << p.mensagem.section(sg("<numeroRecibo>"), 1).section(sg("</numeroRecibo>"), 0, 0);
    }
    // Each receipt as the consultation schema wants it, ten digits, and each query valid under it.
    EXPECT_EQ(recibos, (QStringList{sg("0000000022"), sg("0000000033"), sg("0000000055")}));
    EXPECT_EQ(pedidos[0].mensagem, sg("<TConsLote_GNRE xmlns=\"http://www.gnre.pe.gov.br\"><ambiente>1</ambiente>"
                                      "<numeroRecibo>0000000022</numeroRecibo></TConsLote_GNRE>"));
    EXPECT_EQ(servidor->validacoesConsulta(), (QList<QByteArray>(3, QByteArray("valido\n"))));
    EXPECT_EQ(status, (QStringList{sg("Lote: 2 Situação recepção: 401 Em processamento"),
                                   sg("Lote: 3 Situação recepção: 401 Em processamento"),
                                   sg("Lote: 5 Situação recepção: 401 Em processamento")}));
    // Code 401 moves the guides of the consulted batches to 7, while batch 4, which neither pass
    // took, keeps its guide at 8.
    for (int l : {2, 3, 5})
        EXPECT_EQ(situacaoGuias(l).value(0).section(QLatin1Char('|'), 1), sg("7|") + kEmProcessamento) << l;
    EXPECT_EQ(situacaoGuias(4).value(0), sg("PB|8|Aguardando Transmissão"));
}

// Receipts the service gives with leading zeros: kept as its ten digits from the send reply to the
// consultation, which the loopback server validates against the public consultation schema
// (numeroRecibo of ten digits).
TEST_F(PassesGNRE, ReciboComZerosAEsquerdaConsultadoComoOEsquemaPede)
{
    struct Caso
    {
        const char *nome;
        QString recibo;
    };
    // Read as a number, "0123456789" would lose a digit and "0000000007" would shrink to "7"; the
    // third case has nothing to lose.
    const Caso casos[] = {{"um zero", sg("0123456789")}, {"só o último algarismo", sg("0000000007")}, {"sem zeros", sg("9876543210")}};
    int consultas = 0;
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        fixture->executa({sg("delete from LOTE")});
        lote(1, 888);
        guia(1, 1, sg("BA"));
        processar(retornoLote(sg("100"), sg("Lote recebido com sucesso"), true, c.recibo));
        consultar(resultadoLote(sg("401"), sg("Em processamento"), QString(), c.recibo));
        EXPECT_EQ(erroDoPasse(TControladorGNRE::kEnvio), QString());
        // Opened again because the receipt is read from the dataset here, and it must show the row
        // as the send pass stored it.
        abreLotes();
        EXPECT_EQ(TLote::doRegistro(dm().cdsLote)->NumeroRecibo, c.recibo);
        EXPECT_EQ(passe(TControladorGNRE::kConsulta), QStringList{sg("Lote: 1 Situação recepção: 401 Em processamento")});
        ++consultas;
        const QString mensagem = pedidosGNRE(*servidor).last().mensagem;
        EXPECT_TRUE(mensagem.contains(sg("<numeroRecibo>") + c.recibo + sg("</numeroRecibo>"))) << mensagem.toStdString();
        const QList<QByteArray> validacoes = servidor->validacoesConsulta();
        // Validations add up over the cases, so the count shows that this case's query was
        // validated and that the last entry is not an earlier one.
        ASSERT_EQ(validacoes.size(), consultas);
        EXPECT_EQ(validacoes.last(), QByteArray("valido\n"));
    }
    // A receipt the schema does not allow is refused as the reply is read, not stored.
    fixture->executa({sg("delete from LOTE")});
    lote(1, 888);
    guia(1, 1, sg("BA"));
    // Eleven digits, one more than the schema has. The error comes while the reply is being read,
    // before anything is written, so the batch keeps 888 and stays without a receipt.
    processar(retornoLote(sg("100"), sg("Lote recebido com sucesso"), true, sg("12345678901")));
    EXPECT_TRUE(erroDoPasse(TControladorGNRE::kEnvio).contains(sg("'12345678901' não é um número de recibo válido")));
    EXPECT_EQ(situacaoLote(1), sg("888||Situação inicial"));
}

// The receipt's time, its estimated processing time and the environment are stored with the batch,
// and both guides move to 7. The checksums are compared as well, since the pass changes rows that
// carry them.
TEST_F(PassesGNRE, EnvioRecebidoGuardaReciboEGuiasAguardam)
{
    lote(1, 888);
    guia(1, 1, sg("BA"));
    guia(1, 2, sg("SE"));
    processar(retornoLote(sg("100"), sg("Lote recebido com sucesso")));
    passe(TControladorGNRE::kEnvio);
    EXPECT_EQ(situacaoLote(1), sg("100|1234567890|Lote recebido com sucesso"));
    EXPECT_EQ(valor(sg("select DATAHORA_RECIBO || '|' || TEMPOESTIMADOPROC_RECIBO || '|' || AMBIENTE_GNRE from LOTE")),
              sg("2024-04-02 10:15:30.0000|3000|1"));
    EXPECT_EQ(situacaoGuias(1), (QStringList{sg("BA|7|") + kEmProcessamento, sg("SE|7|") + kEmProcessamento}));
    EXPECT_TRUE(checksumsConferem(sg("LOTE")));
    EXPECT_TRUE(checksumsConferem(sg("GUIA")));
}

// Sends the same batch against seven replies. A missing receipt or an unreadable time is tolerated
// and the batch is still stored; a receipt too long, a missing prefix or an estimated time that is
// not a number stops the pass and leaves the batch at 888.
TEST_F(PassesGNRE, RespostasDoEnvio)
{
    struct Caso
    {
        const char *nome;
        QByteArray resposta;
        const char *lote;   // CODIGO|NUMERO|DESCRICAO after the pass
        const char *hora;   // DATAHORA_RECIBO, "nula" for null
        const char *erro;   // part of the error, empty for none
    };
    // 3000000000 is above 2147483647, the largest signed 32-bit integer, so the receipt needs a
    // wider type. 9999999999 is the largest value of ten digits, and 10000000000, one more, is the
    // first to be refused.
    const Caso casos[] = {
        {"recibo acima de 32 bits", retornoLote(sg("100"), sg("Recebido"), true, sg("3000000000")), "100|3000000000|Recebido",
         "2024-04-02 10:15:30.0000", ""},
        {"maior recibo da coluna", retornoLote(sg("100"), sg("Recebido"), true, sg("9999999999")), "100|9999999999|Recebido",
         "2024-04-02 10:15:30.0000", ""},
        {"sem recibo", retornoLote(sg("100"), sg("Recebido"), false), "100||Recebido", "nula", ""},
        {"hora ilegivel", retornoLote(sg("100"), sg("Recebido"), true, sg("45"), sg("02/04/2024 10:15")), "100|45|Recebido", "nula", ""},
        {"recibo alem da coluna", retornoLote(sg("100"), sg("Recebido"), true, sg("10000000000")), "888||Situação inicial", "nula",
         "Erro ao processar lote.'10000000000'"},
        {"sem prefixo", retornoLote(sg("100"), sg("Recebido"), true, sg("1"), sg(""), sg("1"), sg("")), "888||Situação inicial",
         "nula", "Erro ao processar lote.O elemento ns1:TRetLote_GNRE não foi encontrado no XML"},
        {"tempo nao numerico", retornoLote(sg("100"), sg("Recebido"), true, sg("1"), sg(""), sg("dez")), "888||Situação inicial",
         "nula", "Erro ao processar lote.'dez' não é um valor inteiro válido"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        fixture->executa({sg("delete from LOTE")});
        lote(1, 888);
        guia(1, 1, sg("BA"));
        processar(c.resposta);
        const QString erro = erroDoPasse(TControladorGNRE::kEnvio);
        // An empty string begins with the null character, so this asks whether an error is
        // expected. Just the start is compared, as some messages go on after the part given in the
        // table.
        if (*c.erro)
            EXPECT_TRUE(erro.startsWith(sg(c.erro))) << erro.toStdString();
        else
            EXPECT_TRUE(erro.isEmpty()) << erro.toStdString();
        EXPECT_EQ(situacaoLote(1).toStdString(), c.lote);
        EXPECT_EQ(valor(sg("select coalesce(DATAHORA_RECIBO, 'nula') from LOTE")).toStdString(), c.hora);
        // The guide follows its batch: 8 when the reply was refused, 7 when it was stored, even if
        // the reply had no receipt.
        EXPECT_EQ(situacaoGuias(1).value(0).section(QLatin1Char('|'), 1, 1), *c.erro ? sg("8") : sg("7"));
    }
}

// The same reply reaches the pass in three wrappings and must be stored alike each time.
TEST_F(PassesGNRE, RespostaEmbrulhadaOuComoTexto)
{
    struct Caso
    {
        const char *nome;
        const char *chaves;
        QByteArray corpo;
    };
    const QByteArray ret = retornoLote(sg("100"), sg("Recebido"));
    // The namespace declaration moves from the reply to the element around it, so the ns1 prefix
    // of the inner element can be resolved only through its parent.
    const QByteArray semDeclaracao = QByteArray(ret).replace(" xmlns:ns1=\"http://www.gnre.pe.gov.br\"", "");
    const Caso casos[] = {
        {"no corpo", "modo=corpo", ret},
        {"dentro da resposta da operacao", "modo=corpo",
         "<ns1:processarResponse xmlns:ns1=\"http://www.gnre.pe.gov.br\">" + semDeclaracao + "</ns1:processarResponse>"},
        {"como texto", "modo=envelope", ret},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        fixture->executa({sg("delete from LOTE")});
        lote(1, 888);
        guia(1, 1, sg("BA"));
        processar(c.corpo, sg(c.chaves));
        EXPECT_EQ(erroDoPasse(TControladorGNRE::kEnvio), QString());
        EXPECT_EQ(situacaoLote(1), sg("100|1234567890|Recebido"));
    }
}

// The trigger makes every update of GUIA fail, while LOTE can still be written. The batch must
// nevertheless return to its former state, which shows that both tables are written as one unit.
TEST_F(PassesGNRE, FalhaAoGravarODesfechoDesfazARecepcao)
{
    lote(1, 888);
    guia(1, 1, sg("BA"));
    // Created first, because the trigger below names it.
    fixture->executa({sg("create exception E_GUIA_TESTE 'guia bloqueada pelo teste'")});
    fixture->executa({sg("create trigger T_GUIA_TESTE for GUIA before update as begin exception E_GUIA_TESTE; end")});
    processar(retornoLote(sg("100"), sg("Recebido")));
    const QString erro = erroDoPasse(TControladorGNRE::kEnvio);
    EXPECT_TRUE(erro.startsWith(sg("Erro ao processar lote.Erro ao salvar dados da consulta lote."))) << erro.toStdString();
    // The service took the batch, but nothing of it was kept: the next pass sends it again.
    EXPECT_EQ(situacaoLote(1), sg("888||Situação inicial"));
    EXPECT_EQ(valor(sg("select coalesce(DATAHORA_RECIBO, 'nula') from LOTE")), sg("nula"));
}

// Follows one batch over two consultations: the first reply still says to wait, the second brings
// 402 with a line for each guide and two reasons for the second guide.
TEST_F(PassesGNRE, ConsultasAte402ComLinhasDeResultado)
{
    lote(1, 100, 1234567890);
    guia(1, 1, sg("BA"));
    guia(1, 2, sg("SE"));
    // Guide 1 has situation 0 and guide 2 has 1; the reasons name guide 2 and two different codes,
    // 101 and 103, so they are stored as two rows.
    const QString resultado = linhaGuia(1, sg("0"), sg("BA")) + sg("\r\n") + linhaGuia(2, sg("1"), sg("SE")) + sg("\r\n") +
                              linhaMotivo(2, sg("c06_valorPrincipal"), 101, sg("Valor principal inválido")) + sg("\r\n") +
                              linhaMotivo(2, sg("c14_dataVencimento"), 103, sg("Data de vencimento vencida")) + sg("\r\n");
    // The first consultation gets this reply; the later ones get the general reply set on the next
    // line.
    consultar(resultadoLote(sg("100"), sg("Aguardando")), sg("modo=corpo"), 1);
    consultar(resultadoLote(sg("402"), sg("Lote processado"), resultado));

    EXPECT_EQ(passe(TControladorGNRE::kConsulta), QStringList{sg("Lote: 1 Situação recepção: 100 Aguardando")});
    EXPECT_EQ(situacaoGuias(1), (QStringList{sg("BA|7|") + kEmProcessamento, sg("SE|7|") + kEmProcessamento}));
    EXPECT_TRUE(motivos().isEmpty());

    EXPECT_EQ(passe(TControladorGNRE::kConsulta), QStringList{sg("Lote: 1 Situação recepção: 402 Lote processado")});
    EXPECT_EQ(situacaoGuias(1),
              (QStringList{sg("BA|0|Guia gerada. Clique no botão Baixar guia(s)"), sg("SE|1|Invalidada pelo Portal")}));
    // The transmission date is set for both guides, the invalidated one included.
    EXPECT_EQ(linhas(sg("select count(*) from GUIA where DATA_TRANSMISSAO is not null")), QStringList{sg("2")});
    const QStringList esperados{sg("1|2|101|c06_valorPrincipal|Valor principal inválido"),
                                sg("1|2|103|c14_dataVencimento|Data de vencimento vencida")};
    EXPECT_EQ(motivos(), esperados);
    // The reply is XML: its line ends arrive as line feeds.
    EXPECT_EQ(valor(sg("select RESULTADO from LOTE")), QString(resultado).replace(sg("\r\n"), sg("\n")));
    for (const char *t : {"LOTE", "GUIA", "MOTIVOREJEICAO"})
        EXPECT_TRUE(checksumsConferem(sg(t))) << t;
    // A 402 batch is final.
    EXPECT_TRUE(passe(TControladorGNRE::kConsulta).isEmpty());

    // Consulted once more, the reasons are replaced, not added again.
    fixture->executa({sg("update LOTE set CODIGO_SITUACAORECEPCAO = 100")});
    // The batch was put back to 100 by SQL, so this pass takes it again and receives the same
    // result lines.
    EXPECT_EQ(passe(TControladorGNRE::kConsulta).size(), 1);
    EXPECT_EQ(motivos(), esperados);
    // Three requests: the waiting reply, the 402 and the repeated consultation. The pass over the
    // final batch sent none.
    EXPECT_EQ(pedidosGNRE(*servidor).size(), 3);
}

// A reply without result lines must update the situation but not blank the text stored earlier.
TEST_F(PassesGNRE, RespostaSemResultadoMantemOAnterior)
{
    lote(1, 100, 1234567890, sg("resultado anterior"));
    guia(1, 1, sg("BA"));
    consultar(resultadoLote(sg("401"), sg("Em processamento")));
    passe(TControladorGNRE::kConsulta);
    EXPECT_EQ(valor(sg("select RESULTADO from LOTE")), sg("resultado anterior"));
    EXPECT_EQ(situacaoLote(1), sg("401|1234567890|Em processamento"));
}

// Reasons are kept one per guide and code. When a code comes again for the same guide, the row
// keeps the first field name, and the second is added to the description as " | field: text"; four
// lines therefore give two rows.
TEST_F(PassesGNRE, MotivoRepetidoGuardaOsDoisTextos)
{
    lote(1, 100, 1234567890);
    guia(1, 1, sg("BA"));
    // 340 characters and the 44 of the added part make 384, more than the 355 the column takes, so
    // the joined text is cut within the second field's name.
    const QString longo = QString(340, QLatin1Char('x'));
    consultar(resultadoLote(sg("402"), sg("Processado"),
                            linhaGuia(1, sg("2"), sg("BA")) + sg("\n") + linhaMotivo(1, sg("c21_cepEmitente"), 101, sg("CEP inválido")) +
                                sg("\n") + linhaMotivo(1, sg("c22_telefoneEmitente"), 101, sg("Telefone inválido")) + sg("\n") +
                                linhaMotivo(1, sg("c18_enderecoEmitente"), 102, longo) + sg("\n") +
                                linhaMotivo(1, sg("c19_municipioEmitente"), 102, sg("Município inválido"))));
    passe(TControladorGNRE::kConsulta);
    const QStringList m = motivos();
    ASSERT_EQ(m.size(), 2);
    EXPECT_EQ(m[0], sg("1|1|101|c21_cepEmitente|CEP inválido | c22_telefoneEmitente: Telefone inválido"));
    // Cut to the column's width.
    const QString segundo = m[1].section(QLatin1Char('|'), 4);
    EXPECT_EQ(segundo, (longo + sg(" | c19_municipioEmitente: Município inválido")).left(355));
    EXPECT_TRUE(checksumsConferem(sg("MOTIVOREJEICAO")));
}

// The result speaks of guide 2 for PE, which is not in the batch. That guide and its reason are
// skipped and mentioned in the status line, while guide 1 of the same reply is still updated.
TEST_F(PassesGNRE, GuiaDoResultadoSemRegistroNoLote)
{
    lote(1, 100, 1234567890);
    guia(1, 1, sg("BA"));
    consultar(resultadoLote(sg("402"), sg("Processado"),
                            linhaGuia(1, sg("2"), sg("BA")) + sg("\n") + linhaGuia(2, sg("1"), sg("PE")) + sg("\n") +
                                linhaMotivo(1, sg("c01"), 101, sg("UF")) + sg("\n") + linhaMotivo(2, sg("c02"), 102, sg("Receita"))));
    EXPECT_EQ(passe(TControladorGNRE::kConsulta),
              QStringList{sg("Lote: 1 Situação recepção: 402 Processado (guia da UF PE sem registro no lote)")});
    EXPECT_EQ(situacaoGuias(1), QStringList{sg("BA|2|Invalidada pela UF")});
    EXPECT_EQ(motivos(), QStringList{sg("1|1|101|c01|UF")});
}

// The flag is set while batch 2 is being announced. That batch is still sent and stored in full,
// and the pass stops before the third, which is not even announced.
TEST_F(PassesGNRE, CancelarDuranteOSegundoDeTresLotes)
{
    for (int l = 1; l <= 3; ++l) {
        lote(l, 888);
        guia(l, l, sg("BA"));
    }
    processar(retornoLote(sg("100"), sg("Recebido")));
    QStringList avisos;
    // The lambda refers to the local list, which outlives the pass below.
    OnStatus = [&](const QString &t) {
        avisos << t;
        if (t.contains(sg("lote 2")))
            dm().CancelarOperacaoGNRE = true;
    };
    passe(TControladorGNRE::kEnvio);
    EXPECT_EQ(avisos, (QStringList{sg("Enviando lote 1..."), sg("Enviando lote 2...")}));
    EXPECT_EQ(pedidosGNRE(*servidor).size(), 2);
    EXPECT_EQ(situacaoLote(2).section(QLatin1Char('|'), 0, 0), sg("100"));
    EXPECT_EQ(situacaoLote(3), sg("888||Situação inicial"));
    EXPECT_EQ(situacaoGuias(3).value(0), sg("BA|8|Aguardando Transmissão"));
}

// A failed call ends the whole pass at the first batch. The error text names the operation, and
// neither the batches nor the guide may change.
TEST_F(PassesGNRE, FalhaDeTransporteParaOPasseSemGravar)
{
    struct Caso
    {
        const char *nome;
        int tipo;
        const char *chaves;
        const char *erro;
    };
    const Caso casos[] = {
        {"envio com status 500", TControladorGNRE::kEnvio, "modo=corpo\nstatus=500", "Erro ao processar lote.O servidor do serviço GNRE respondeu com o status HTTP 500."},
        {"envio esgotado", TControladorGNRE::kEnvio, "modo=corpo\natraso=6000", "Erro ao processar lote.O serviço GNRE não respondeu a tempo"},
        {"consulta com status 500", TControladorGNRE::kConsulta, "modo=corpo\nstatus=500", "Erro ao consultar lote. O servidor do serviço GNRE respondeu com o status HTTP 500."},
        {"consulta com falha SOAP", TControladorGNRE::kConsulta, "modo=corpo", "Erro ao consultar lote. O serviço GNRE respondeu com uma falha: Recibo inexistente"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        fixture->executa({sg("delete from LOTE")});
        lote(1, 888);
        lote(2, 888);
        guia(1, 1, sg("BA"));
        // Makes both batches fit for consultation, with receipts 11 and 12. The guide keeps its
        // situation 8, which the check at the end relies on.
        if (c.tipo == TControladorGNRE::kConsulta)
            fixture->executa({sg("update LOTE set CODIGO_SITUACAORECEPCAO = 100, NUMERO_RECIBO = 10 + CODIGO_LOTE")});
        const QByteArray falhaSoap = "<soap:Fault><faultcode>soap:Server</faultcode><faultstring>Recibo inexistente</faultstring></soap:Fault>";
        // Just the SOAP case answers with a fault. The others carry a well-formed reply of
        // acceptance, so a pass that ignored the status or the time limit would store it and fail
        // the checks.
        const QByteArray corpo = QByteArray(c.nome).contains("SOAP") ? falhaSoap : retornoLote(sg("100"), sg("Recebido"));
        servidor->cenario(c.tipo == TControladorGNRE::kEnvio ? sg("/gnre@processar") : sg("/gnre@consultar"), sg(c.chaves), corpo);
        // Requests of earlier cases remain in the list, so the difference is counted.
        const qsizetype antes = servidor->pedidos().size();
        const QString erro = erroDoPasse(c.tipo);
        EXPECT_TRUE(erro.startsWith(sg(c.erro))) << erro.toStdString();
        // The first batch failed: the second was not tried; both stay as they were.
        EXPECT_EQ(servidor->pedidos().size() - antes, 1);
        const char *codigo = c.tipo == TControladorGNRE::kEnvio ? "888" : "100";
        EXPECT_EQ(situacaoLote(1).section(QLatin1Char('|'), 0, 0).toStdString(), codigo);
        EXPECT_EQ(situacaoLote(2).section(QLatin1Char('|'), 0, 0).toStdString(), codigo);
        EXPECT_EQ(situacaoGuias(1).value(0), sg("BA|8|Aguardando Transmissão"));
    }
}

// Both cases must stop before any connection is made. The batch is inserted once, since neither
// case may change it.
TEST_F(PassesGNRE, EnderecoDoServicoAusenteOuSemHttps)
{
    struct Caso
    {
        const char *nome;
        QByteArray secao;
        const char *erro;
    };
    // The loopback server's own address with the scheme changed; the other case leaves the GNRE
    // section out altogether.
    const QByteArray http = "[GNRE]\nEndereco=" + servidor->url(sg("/gnre")).replace(sg("https:"), sg("http:")).toUtf8() + "\n";
    const Caso casos[] = {
        {"sem endereco", "", "Erro ao processar lote.O endereço do serviço GNRE não está configurado."},
        {"sem https", http, "Erro ao processar lote.O endereço do serviço GNRE não usa conexão segura (https)"},
    };
    lote(1, 888);
    guia(1, 1, sg("BA"));
    processar(retornoLote(sg("100"), sg("Recebido")));
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        gravaServicosExternos("[Conexao]\nArquivoCA=" + certificadosTeste().ca.toUtf8() + "\n" + c.secao);
        const QString erro = erroDoPasse(TControladorGNRE::kEnvio);
        EXPECT_TRUE(erro.startsWith(sg(c.erro))) << erro.toStdString();
        EXPECT_EQ(situacaoLote(1), sg("888||Situação inicial"));
    }
    // Checked after both cases, so it covers the missing address and the one without https.
    EXPECT_TRUE(servidor->pedidos().isEmpty());
}

// Runs a send and a consultation through a second server acting as a proxy with a login. The
// password holds a colon, which Basic authentication allows because the user name ends at the
// first one.
TEST_F(PassesGNRE, ComProxyAsChamadasPassamPorEle)
{
    ServidorWsTeste proxy(ServidorWsTeste::Opcoes::proxyCom(sg("contador"), sg("Pr0xy:Secreta")));
    ASSERT_GT(proxy.porta(), 0);
    gravaProxy(true, sg("127.0.0.1"), QString::number(proxy.porta()), sg("contador"), sg("Pr0xy:Secreta"));
    lote(1, 888);
    guia(1, 1, sg("BA"));
    processar(retornoLote(sg("100"), sg("Recebido")));
    consultar(resultadoLote(sg("401"), sg("Em processamento")));
    passe(TControladorGNRE::kEnvio);
    passe(TControladorGNRE::kConsulta);
    EXPECT_EQ(pedidosGNRE(*servidor).size(), 2);
    // Counts the CONNECT requests that name the GNRE server's port and carry the login. An attempt
    // without the login is not counted, so the result is one tunnel for each pass.
    int tuneis = 0;
    for (const QByteArray &p : proxy.pedidos())
        if (p.startsWith("CONNECT 127.0.0.1:" + QByteArray::number(servidor->porta())) && p.contains("Proxy-Authorization: Basic"))
            ++tuneis;
    EXPECT_EQ(tuneis, 2);
    EXPECT_EQ(situacaoLote(1), sg("401|1234567890|Em processamento"));
}

// Batches of guides for real states, each sent as the send pass writes it: the loopback server
// validates each against the public schema before answering, and every one passes.
TEST_F(PassesGNRE, LotesDeVariosEstadosPassamNoEsquema)
{
    struct Caso
    {
        const char *nome;
        QStringList ufs;
        QString cep, fone, valor;
    };
    // The 27 states without SP and RJ.
    QStringList todas;
    for (const char *uf : {"AC", "AL", "AM", "AP", "BA", "CE", "DF", "ES", "GO", "MA", "MG", "MS", "MT", "PA", "PB", "PE", "PI", "PR",
                           "RN", "RO", "RR", "RS", "SC", "SE", "TO"})
        todas << sg(uf);
    // The postal code and telephone are SQL literals with their own quotes, which lets null stand
    // for a missing value. The amounts run from 0.01 to 9999999999.99.
    const QList<Caso> casos = {
        {"uma guia para a Bahia", {sg("BA")}, sg("'5704000'"), sg("'8233214455'"), sg("150.5")},
        {"cinco regiões num lote", {sg("PE"), sg("MG"), sg("AM"), sg("DF"), sg("RS")}, sg("'57040000'"), sg("'823321'"), sg("0.01")},
        {"sem CEP nem telefone", {sg("SE"), sg("PB")}, sg("null"), sg("null"), sg("1234567.8")},
        {"telefone que o esquema não aceita", {sg("CE")}, sg("'5704000'"), sg("'3321-4455'"), sg("9999999999.99")},
        {"os 25 estados da GNRE", todas, sg("'5704000'"), sg("'8233214455'"), sg("20")},
    };
    // Set once: the reply holds for every case below.
    processar(retornoLote(sg("100"), sg("Lote recebido com sucesso")));
    int enviados = 0;
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        fixture->executa({sg("delete from LOTE")});
        identificacao(c.cep, c.fone);
        lote(1, 888);
        for (int i = 0; i < c.ufs.size(); ++i)
            guia(1, i + 1, c.ufs[i], c.valor);
        EXPECT_EQ(erroDoPasse(TControladorGNRE::kEnvio), QString());
        ++enviados;
        const QList<QByteArray> validacoes = servidor->validacoesLote();
        // One validation for each batch sent so far, so the last one belongs to this case.
        ASSERT_EQ(validacoes.size(), enviados);
        EXPECT_EQ(validacoes.last(), QByteArray("valido\n"));
        const QString mensagem = pedidosGNRE(*servidor).last().mensagem;
        EXPECT_EQ(mensagem.count(sg("<TDadosGNRE>")), c.ufs.size());
        for (const QString &uf : c.ufs)
            EXPECT_TRUE(mensagem.contains(sg("<c01_UfFavorecida>") + uf + sg("</c01_UfFavorecida>"))) << uf.toStdString();
        EXPECT_EQ(situacaoLote(1), sg("100|1234567890|Lote recebido com sucesso"));
        EXPECT_EQ(situacaoGuias(1).size(), c.ufs.size());
        for (const QString &g : situacaoGuias(1))
            EXPECT_EQ(g.section(QLatin1Char('|'), 1), sg("7|") + kEmProcessamento) << g.toStdString();
    }
}

// The server really validates: a batch the schema refuses (a favoured state that does not exist,
// a batch with the version attribute of older writers, a value with three decimals) is refused
// with reception code 102 whatever the scenario would answer, and the batch stays to be sent
// again.
TEST_F(PassesGNRE, LoteForaDoEsquemaEhRecusadoPeloServidor)
{
    processar(retornoLote(sg("100"), sg("Lote recebido com sucesso")));

    // Through the send pass: a guide for the made-up state "DV".
    lote(1, 888);
    guia(1, 1, sg("BA"));
    guia(1, 2, sg("DV"));
    // A refusal by schema is an ordinary reply with code 102 and not an error, so the pass goes
    // through and stores the refusal.
    EXPECT_EQ(erroDoPasse(TControladorGNRE::kEnvio), QString());
    ASSERT_EQ(servidor->validacoesLote().size(), 1);
    const QByteArray validacao = servidor->validacoesLote().value(0);
    EXPECT_TRUE(validacao.startsWith("invalido\n")) << validacao.toStdString();
    EXPECT_TRUE(validacao.contains("c01_UfFavorecida")) << validacao.toStdString();
    const QString lote1 = situacaoLote(1);
    EXPECT_TRUE(lote1.startsWith(sg("102||Lote recusado: o XML não atende ao esquema."))) << lote1.toStdString();
    // Unlike an accepted batch, this one leaves both guides at 8, the valid one for BA included.
    EXPECT_EQ(situacaoGuias(1), (QStringList{sg("BA|8|Aguardando Transmissão"), sg("DV|8|Aguardando Transmissão")}));

    // Messages written by hand, straight through the GNRE library.
    struct Caso
    {
        const char *nome;
        QString trocar, por;
        const char *erro;
    };
    // Batch 1 written again with the made-up state turned into PE, which makes the message valid.
    // Each case then changes one thing in it, so a refusal can be put down to that change.
    const QString valido = mensagemGNRE(*TGuiasXML::doLote(dm().sqlCon, 1, 1)).replace(sg(">DV<"), sg(">PE<"));
    const QList<Caso> casos = {
        {"a mensagem válida passa", QString(), QString(), ""},
        {"atributo versao", sg("<TLote_GNRE xmlns=\"http://www.gnre.pe.gov.br\">"),
         sg("<TLote_GNRE xmlns=\"http://www.gnre.pe.gov.br\" versao=\"1.00\">"), "versao"},
        {"valor com três casas", sg("<c06_valorPrincipal>150.50<"), sg("<c06_valorPrincipal>150.505<"), "c06_valorPrincipal"},
        {"CEP vazio", sg("<c21_cepEmitente>05704000</c21_cepEmitente>"), sg("<c21_cepEmitente/>"), "c21_cepEmitente"},
        {"sem o espaço de nomes", sg(" xmlns=\"http://www.gnre.pe.gov.br\""), QString(), "TLote_GNRE"},
        {"mal formada", sg("</guias>"), QString(), "guias"},
    };
    TTransmissorGNRE t;
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        QString mensagem = valido;
        if (!c.trocar.isEmpty()) {
            // Without this check, a replacement that found nothing would send the valid message,
            // and the failure would point to the wrong place.
            ASSERT_TRUE(mensagem.contains(c.trocar));
            mensagem.replace(c.trocar, c.por);
        }
        TRetLoteGNREXML r;
        r.carregaXML(t.processar(sg("1.00"), mensagem));
        const QByteArray v = servidor->validacoesLote().last();
        // An empty error marks the unchanged message, which must be accepted; it shows that the
        // refusals below come from the changes and not from the base text.
        if (!*c.erro) {
            EXPECT_EQ(v, QByteArray("valido\n"));
            EXPECT_EQ(r.SituacaoRecepcaoXML->Codigo, sg("100"));
            continue;
        }
        EXPECT_TRUE(v.startsWith("invalido\n")) << v.toStdString();
        EXPECT_TRUE(v.contains(c.erro)) << v.toStdString();
        EXPECT_EQ(r.SituacaoRecepcaoXML->Codigo, sg("102"));
        EXPECT_TRUE(r.SituacaoRecepcaoXML->Descricao.startsWith(sg("Lote recusado: o XML não atende ao esquema.")));
        // The validator's text goes into the description, which must still fit in 255 characters.
        EXPECT_LE(r.SituacaoRecepcaoXML->Descricao.size(), 255);
    }
    // The one from the send pass and one for each message: even the malformed one reached the
    // validator.
    EXPECT_EQ(servidor->validacoesLote().size(), 1 + casos.size());
}

// Needs neither database nor server, because the call must fail while loading the library, before
// the message is looked at.
TEST(TransmissorGNRE, BibliotecaAusente)
{
    TTransmissorGNRE t;
    t.pathDLL = sg("/nao/existe/libKestrelGNRE.so");
    try {
        t.processar(sg("1.00"), sg("<x/>"));
        ADD_FAILURE() << "chamou sem biblioteca";
    } catch (const TavirError &e) {
        EXPECT_EQ(e.message(), sg("Não foi possivel carregar a biblioteca: /nao/existe/libKestrelGNRE.so"));
    }
}

} // namespace
} // namespace tavir::test
