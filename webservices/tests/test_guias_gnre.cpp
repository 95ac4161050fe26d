// What the GNRE guide form does over a real period: the states and their values, the batch made
// of the chosen states, the passes, the guide PDF from the loopback server, the removal of a
// batch, the value edit and the rejection reasons.

#include "webservices/tests/guias_gnre_teste.h"

#include "platform/errors/errors.h"
#include "periods/menu_movimento.h"
#include "webservices/gnre/controlador_gnre.h"

namespace tavir::test {
namespace {

// Fixture that adds the form under test to the base's database, settings and loopback server.
// Tests seed rows and settings through the base helpers, call carrega or another method of
// guias(), then read the result from estados(), SQL or the server's request list.
class GuiasGNRE : public GuiasGnreTeste
{
protected:
    // The form is built on the first call and reused until the test ends, so the selection and the
    // loaded data carry over from one call to the next.
    TGuiasGNRE &guias()
    {
        if (!m_guias)
            m_guias = std::make_unique<TGuiasGNRE>(dm(), fixture->consultas());
        return *m_guias;
    }

    //! Loads the screen's data; the states as estados() gives them.
    QStringList carrega()
    {
        guias().carrega();
        return estados();
    }

    //! The batch generated with BA and the own state selected, with a receipt and its guides in 0.
    int loteBaixavel(qint64 pRecibo = 1234567890)
    {
        substituta(1, sg("BA"), sg("20"));
        carrega();
        // alternaSelecao acts on the focused row, so focaEstado has to come first.
        focaEstado(sg("BA"));
        guias().alternaSelecao();
        const int l = guias().geraLote(QDate::currentDate());
        // Writes the outcome of a transmission straight into the tables: receipt, batch status 402
        // and guide status 0, a combination that baixa accepts. The receipt goes in as a number,
        // so it carries no leading zeros.
        fixture->executa({QStringLiteral("update LOTE set NUMERO_RECIBO = %1, CODIGO_SITUACAORECEPCAO = 402 where CODIGO_LOTE = %2")
                              .arg(pRecibo)
                              .arg(l),
                          QStringLiteral("update GUIA set CODIGO_SITUACAO = 0 where CODIGO_LOTE = %1").arg(l)});
        return l;
    }

    std::unique_ptr<TGuiasGNRE> m_guias;
};

TEST(GuiasGNREMensagens, EstadosDesabilitados)
{
    // The ending stays plural even for a single state; only the list before it varies, with commas
    // between names and "e" before the last.
    const QString fim = sg(" utilizam um modelo diferenciado de guia de pagamento. A geração das guias para estas UFs a partir do "
                           "TAVIR está inabilitada.");
    EXPECT_EQ(TGuiasGNRE::mensagemUFsDesabilitadas({}), QString());
    EXPECT_EQ(TGuiasGNRE::mensagemUFsDesabilitadas({sg("A")}), sg("Os Estados do A") + fim);
    EXPECT_EQ(TGuiasGNRE::mensagemUFsDesabilitadas({sg("A"), sg("B")}), sg("Os Estados do A e B") + fim);
    EXPECT_EQ(TGuiasGNRE::mensagemUFsDesabilitadas({sg("A"), sg("B"), sg("C")}), sg("Os Estados do A, B e C") + fim);
}

TEST(GuiasGNREMensagens, DataDePagamento)
{
    // Today is passed in as a fixed date, so 09/04 is past and 10/04 is the first date accepted,
    // whenever the test runs.
    const QDate hoje(2024, 4, 10);
    struct Caso
    {
        const char *texto, *mensagem;
    };
    // An empty message means the date is accepted. An untouched mask, blanks around the slashes,
    // counts as invalid and not as missing, and a two-digit year padded with blanks is refused
    // too.
    const Caso casos[] = {
        {"", "A data de pagamento não foi informada."},
        {"  /  /    ", "A data de pagamento informada é inválida."},
        {"31/02/2024", "A data de pagamento informada é inválida."},
        {"10/04/24  ", "A data de pagamento informada é inválida."},
        {"09/04/2024", "A data de pagamento informada não pode ser inferior a data atual."},
        {"10/04/2024", ""},
        {"01/05/2024", ""},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.texto);
        EXPECT_EQ(TGuiasGNRE::validaDataPagamento(sg(c.texto), hoje), sg(c.mensagem));
    }
}

TEST(GuiasGNREMensagens, ValorDigitadoEStatusHttp)
{
    struct Caso
    {
        const char *texto;
        bool valido;
        qint64 centavos;
    };
    // The decimal comma needs a digit before it and at most two after it; missing decimals count
    // as zeros, so "7," is 700 cents and "0,5" is 50. 9999999999,99 gives 999999999999 cents,
    // beyond 32 bits. Dots are refused, even as thousands marks, and so is a minus sign.
    const Caso casos[] = {{"123,45", true, 12345}, {"7,", true, 700}, {"0,5", true, 50}, {"9999999999,99", true, 999999999999},
                          {"12.30", false, 0},     {"1.234,56", false, 0}, {"", false, 0}, {",50", false, 0},
                          {"12,345", false, 0},   {"-1,00", false, 0},   {"abc", false, 0}};
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.texto);
        qint64 v = -1;
        EXPECT_EQ(TGuiasGNRE::leValor(sg(c.texto), v), c.valido);
        if (c.valido) {
            EXPECT_EQ(v, c.centavos);
        }
    }
    // 404 and 302 give a quoted text with a leading space, 500 the bare status line. That space is
    // why the messages in FalhasNaoDeixamArquivo show two blanks after the colon for 404 but one
    // for 500.
    EXPECT_EQ(TGuiasGNRE::textoStatusHttp(404), sg(" \"O Endereço não foi encontrado\"."));
    EXPECT_EQ(TGuiasGNRE::textoStatusHttp(302), sg(" \"Lote não cadastrado neste ambiente\"."));
    EXPECT_EQ(TGuiasGNRE::textoStatusHttp(500), sg("HTTP/1.1 500"));
}

TEST_F(GuiasGNRE, EstadosDesabilitadosDasConfiguracoes)
{
    EXPECT_TRUE(guias().ufsDesabilitadas().isEmpty());
    // The form already exists at this point, so the result also shows that a later change of
    // settings is picked up. The codes are set as SP, AM, RJ and come back as AM, RJ, SP.
    semGuia = {sg("SP"), sg("AM"), sg("RJ")};
    configuracao();
    // In the list's order.
    EXPECT_EQ(guias().ufsDesabilitadas(), (QStringList{sg("AM"), sg("RJ"), sg("SP")}));
}

TEST_F(GuiasGNRE, PeriodoSemCNPJ)
{
    EXPECT_FALSE(guias().semCNPJ());
    // A CNPJ made of blanks counts as absent, just like null.
    fixture->executa({sg("update T101_IDENTIFICACAO set T101_CNPJ = '   ' where T000_MOVIMENTO = 1")});
    EXPECT_TRUE(guias().semCNPJ());
    fixture->executa({sg("update T101_IDENTIFICACAO set T101_CNPJ = null where T000_MOVIMENTO = 1")});
    EXPECT_TRUE(guias().semCNPJ());
    EXPECT_EQ(TGuiasGNRE::avisoSemCNPJ(),
              sg("A V I S O\r\rEste movimento encontra-se sem \"CNPJ na identificação\".\rEsta informaçao é necessária para a "
                 "geração da(s) guia(s) GNRE.\rOrientamos que seja incluso o CNPJ nos dados da identificação,\r"
                 "através do desbloqueio do movimento. "));
}

// The own state with its DA and a null ST; substitute states with and without a value, one set
// "N", one with a guide pending and one whose guide was rejected.
TEST_F(GuiasGNRE, EstadosDaGradeEBotoes)
{
    // SE has zero, PB has null and PE is in semGuia, so these are left out; RN is held by its
    // guide in 7, while CE, whose guide is in 1, is offered again.
    substituta(1, sg("BA"), sg("20.5"));
    substituta(2, sg("SE"), sg("0"));
    substituta(3, sg("PE"), sg("30"));
    substituta(4, sg("RN"), sg("40"));
    substituta(5, sg("CE"), sg("50"));
    substituta(6, sg("PB"), sg("null"));
    totalST(7, sg("AL"), sg("null"));
    semGuia = {sg("PE")};
    configuracao();
    lote(1, 402, 11);
    guiaEm(1, 1, sg("RN"), 7);
    guiaEm(1, 2, sg("CE"), 1);
    // A row reads state, selected, own state, value. AL has no ST, so its 10,00 is the DA alone.
    EXPECT_EQ(carrega(), (QStringList{sg("AL|N|S|10,00"), sg("BA|N|N|20,50"), sg("CE|N|N|50,00")}));
    TBotoesGNRE b = guias().botoes();
    EXPECT_TRUE(b.gerar);
    // Batch 1 is at 402 with guides in 7 and 1: nothing to send or download, though it can still
    // be deleted.
    EXPECT_FALSE(b.transmitir);
    EXPECT_FALSE(b.baixar);
    EXPECT_TRUE(b.excluir);

    // Guides in 0 and 8 keep their states out too; a batch not final can be sent.
    lote(2, 888);
    guiaEm(2, 3, sg("BA"), 8);
    guiaEm(2, 4, sg("CE"), 0);
    // CE now has a guide in 1 from batch 1 and one in 0 from batch 2; the one in 0 is enough to
    // keep it out.
    EXPECT_EQ(carrega(), (QStringList{sg("AL|N|S|10,00")}));
    b = guias().botoes();
    EXPECT_TRUE(b.transmitir);
    EXPECT_TRUE(b.baixar);
    EXPECT_EQ(dm().cdsLote.RecordCount(), 2);
    EXPECT_EQ(dm().cdsGuia.RecordCount(), 4);

    // Without DA nor ST the own state has nothing to pay.
    fixture->executa({sg("update T540_GIEFSTDADA set T540_VL_TOT_DA = null")});
    EXPECT_TRUE(carrega().isEmpty());
    EXPECT_FALSE(guias().botoes().gerar);
}

TEST_F(GuiasGNRE, SelecaoDaOrigemConformeConfiguracao)
{
    substituta(1, sg("BA"), sg("20"));
    for (bool permitida : {false, true}) {
        SCOPED_TRACE(permitida);
        origemPermitida = permitida;
        configuracao();
        carrega();
        focaEstado(sg("AL"));
        // When the own state may not be chosen, this toggle has no effect and AL stays at N; BA
        // can be chosen in both passes.
        guias().alternaSelecao();
        focaEstado(sg("BA"));
        guias().alternaSelecao();
        EXPECT_EQ(estados(), (QStringList{sg("AL|") + (permitida ? sg("S") : sg("N")) + sg("|S|10,00"), sg("BA|S|N|20,00")}));
        // A second toggle undoes the first. Where AL was not selected it must not become selected
        // now, so both passes end with the same rows.
        focaEstado(sg("BA"));
        guias().alternaSelecao();
        focaEstado(sg("AL"));
        guias().alternaSelecao();
        EXPECT_EQ(estados(), (QStringList{sg("AL|N|S|10,00"), sg("BA|N|N|20,00")}));
    }
}

// One batch at 888 with a guide in 8 per selected state; the own state's null ST counts as 0.
TEST_F(GuiasGNRE, GeraLoteComUmaGuiaPorEstado)
{
    // SE has a value but is not selected, so it gets no guide and is the one state still offered
    // after the reload at the end.
    substituta(1, sg("BA"), sg("20.5"));
    substituta(2, sg("SE"), sg("7"));
    totalST(3, sg("AL"), sg("null"));
    carrega();
    for (const char *uf : {"AL", "BA"}) {
        focaEstado(sg(uf));
        guias().alternaSelecao();
    }
    const QDate pagamento = QDate::currentDate().addDays(3);
    const int l = guias().geraLote(pagamento);
    // In SQL a null operand makes the whole concatenation null, so a match also proves that each
    // of these columns was filled.
    EXPECT_EQ(valor(QStringLiteral("select CODIGO_SITUACAORECEPCAO || '|' || DESCRICAO_SITUACAORECEPCAO || '|' || MOVIMENTO from LOTE "
                                   "where CODIGO_LOTE = %1")
                        .arg(l)),
              sg("888|Aguardando transmissão|1"));
    const QString data = pagamento.toString(sg("yyyy-MM-dd"));
    EXPECT_EQ(linhas(QStringLiteral("select UF_FAVORECIDA || '|' || CODIGO_SITUACAO || '|' || DESCRICAO_SITUACAO || '|' || "
                                    "VALOR_PRINCIPAL || '|' || DATA_PAGAMENTO || '|' || DATA_VENCIMENTO || '|' || RECEITA || '|' || "
                                    "TIPO_IDENTIFICACAO_EMITENTE from GUIA where CODIGO_LOTE = %1 order by CODIGO_GUIA")
                         .arg(l)),
              (QStringList{sg("AL|8|Aguardando Transmissão|10.00|") + data + QLatin1Char('|') + data + sg("|100145|1"),
                           sg("BA|8|Aguardando Transmissão|20.50|") + data + QLatin1Char('|') + data + sg("|100145|1")}));
    EXPECT_TRUE(checksumsConferem(sg("LOTE")));
    EXPECT_TRUE(checksumsConferem(sg("GUIA")));
    // The guide codes come from the one counter of all periods.
    EXPECT_EQ(valor(sg("select max(CODIGO_GUIA) from GUIA")), valor(sg("select Valor from ControleAutoIncremento where Tabela = 'GUIA'")));

    EXPECT_EQ(carrega(), (QStringList{sg("SE|N|N|7,00")}));
    EXPECT_TRUE(guias().botoes().transmitir);
    EXPECT_EQ(dm().cdsGuia.RecordCount(), 2);
}

// A failure while the second guide is written leaves neither the batch nor the first guide.
TEST_F(GuiasGNRE, FalhaNaSegundaGuiaNaoDeixaLote)
{
    substituta(1, sg("BA"), sg("20"));
    substituta(2, sg("SE"), sg("30"));
    // The exception must exist before the trigger that names it. The trigger refuses only SE, so
    // BA's guide can be inserted and the failure comes halfway through the batch.
    fixture->executa({sg("create exception E_GUIA_TESTE 'guia recusada pelo teste'")});
    fixture->executa({sg("create trigger T_GUIA_TESTE for GUIA before insert as begin if (new.UF_FAVORECIDA = 'SE') then "
                         "exception E_GUIA_TESTE; end")});
    carrega();
    for (const char *uf : {"BA", "SE"}) {
        focaEstado(sg(uf));
        guias().alternaSelecao();
    }
    // geraLote has to undo the batch row and BA's guide as one unit when the second insert fails.
    EXPECT_THROW(guias().geraLote(QDate::currentDate()), TavirError);
    EXPECT_EQ(valor(sg("select count(*) from LOTE")), sg("0"));
    EXPECT_EQ(valor(sg("select count(*) from GUIA")), sg("0"));
    EXPECT_EQ(carrega(), (QStringList{sg("AL|N|S|10,00"), sg("BA|N|N|20,00"), sg("SE|N|N|30,00")}));
}

TEST_F(GuiasGNRE, LoteEmProcessamentoAteOFim)
{
    substituta(1, sg("BA"), sg("20"));
    carrega();
    focaEstado(sg("BA"));
    guias().alternaSelecao();
    const int l = guias().geraLote(QDate::currentDate());
    EXPECT_FALSE(guias().loteEmProcessamento());
    // The two answers cover the whole exchange: sending gets 100, received, and the later query
    // gets 402 with BA's guide in 0.
    servidor->cenario(sg("/gnre@processar"), sg("modo=corpo"), retornoLote(sg("100"), sg("Recebido")));
    servidor->cenario(sg("/gnre@consultar"), sg("modo=corpo"),
                      resultadoLote(sg("402"), sg("Processado com sucesso"), linhaGuia(1, sg("0"), sg("BA"))));
    guias().carrega();
    // The controller shares dm() with the form, which is how loteEmProcessamento learns of a
    // transmission made outside the form.
    TControladorGNRE c(dm());
    c.RealizarTransmissaoGNRE(TControladorGNRE::kEnvio);
    EXPECT_TRUE(guias().loteEmProcessamento());
    guias().carrega();
    const QStringList status = c.RealizarTransmissaoGNRE(TControladorGNRE::kConsulta);
    ASSERT_EQ(status.size(), 1);
    EXPECT_TRUE(status[0].startsWith(QStringLiteral("Lote: %1 Situação recepção: 402").arg(l))) << status[0].toStdString();
    EXPECT_FALSE(guias().loteEmProcessamento());
    guias().carrega();
    EXPECT_TRUE(guias().botoes().baixar);
    EXPECT_FALSE(guias().botoes().transmitir);
}

// A receipt with leading zeros names the guide's address and file by its ten digits, as the
// service gave it.
TEST_F(GuiasGNRE, ReciboComZeroAEsquerdaNaoPerdeOZero)
{
    // Nine digits are stored and the receipt must be padded to ten, 0123456789. The server
    // scenario is registered under the padded address.
    const int l = loteBaixavel(123456789);
    servidor->cenario(sg("/gnre_download/0123456789"), sg("modo=bruto\nmetodo=GET\ntipo=application/pdf"), pdfTeste());
    const TDownloadGNRE r = guias().baixa(l);
    EXPECT_EQ(r.situacao, TDownloadGNRE::Situacao::Baixado) << r.mensagem.toStdString();
    EXPECT_EQ(arquivosGuias(), QStringList{sg("0123456789.pdf")});
    ASSERT_EQ(servidor->pedidos().size(), 1);
    EXPECT_TRUE(servidor->pedidos()[0].startsWith("GET /gnre_download/0123456789 HTTP/1.1\r\n")) << servidor->pedidos()[0].toStdString();
}

TEST_F(GuiasGNRE, BaixaOPdfUmaVez)
{
    const int l = loteBaixavel();
    const QByteArray pdf = pdfTeste();
    download(1234567890, sg("modo=bruto\nmetodo=GET\ntipo=application/pdf"), pdf);
    TDownloadGNRE r = guias().baixa(l);
    EXPECT_EQ(r.situacao, TDownloadGNRE::Situacao::Baixado) << r.mensagem.toStdString();
    EXPECT_EQ(r.arquivo, pastaGuias() + sg("/1234567890.pdf"));
    QFile f(r.arquivo);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), pdf);
    EXPECT_EQ(arquivosGuias(), QStringList{sg("1234567890.pdf")});
    const QList<QByteArray> pedidos = servidor->pedidos();
    ASSERT_EQ(pedidos.size(), 1);
    EXPECT_TRUE(pedidos[0].startsWith("GET /gnre_download/1234567890 HTTP/1.1\r\n")) << pedidos[0].toStdString();
    EXPECT_TRUE(pedidos[0].contains("Content-Type: text/xml; charset=utf-8\r\n"));

    // The second time nothing is fetched.
    r = guias().baixa(l);
    // JaExistia is only the form's word; the request count staying at 1 proves that the server was
    // not asked again.
    EXPECT_EQ(r.situacao, TDownloadGNRE::Situacao::JaExistia);
    EXPECT_EQ(servidor->pedidos().size(), 1);
}

TEST_F(GuiasGNRE, RedirecionamentoSeguido)
{
    const int l = loteBaixavel();
    // A 302 that carries a target is followed, giving two requests and one file. Without a target,
    // as in FalhasNaoDeixamArquivo, the same status is a failure saying that the batch is not
    // registered.
    download(1234567890, sg("status=302\nmodo=bruto\nlocal=") + servidor->url(sg("/gnre_download/novo/1234567890")));
    servidor->cenario(sg("/gnre_download/novo/1234567890"), sg("modo=bruto\ntipo=application/pdf"), pdfTeste());
    const TDownloadGNRE r = guias().baixa(l);
    EXPECT_EQ(r.situacao, TDownloadGNRE::Situacao::Baixado) << r.mensagem.toStdString();
    EXPECT_EQ(servidor->pedidos().size(), 2);
    EXPECT_EQ(arquivosGuias(), QStringList{sg("1234567890.pdf")});
}

// Each failure says why and leaves no file, not even a part of one.
TEST_F(GuiasGNRE, FalhasNaoDeixamArquivo)
{
    const int l = loteBaixavel();
    struct Caso
    {
        const char *chaves;
        QByteArray corpo;
        QString mensagem;
    };
    // The POST entry sets no status: the scenario takes POST while baixa sends GET, and the
    // refusal yields the method message. The last entry answers with HTML and sets no error
    // status, so the body itself has to be checked for being a PDF.
    const QList<Caso> casos = {
        {"status=404\nmodo=bruto", "nada", sg("Falha no processo:  \"O Endereço não foi encontrado\".")},
        {"status=302\nmodo=bruto", "", sg("Falha no processo:  \"Lote não cadastrado neste ambiente\".")},
        {"status=403\nmodo=bruto", "", sg("Falha no processo:  \"Acesso Proibido ou negado pelo servidor\".")},
        {"modo=bruto\nmetodo=POST", "", sg("Falha no processo:  \"Método não permitido pelo servidor\".")},
        {"status=411\nmodo=bruto", "", sg("Falha no processo:  \"Tamanho Requerido pelo servidor\".")},
        {"status=505\nmodo=bruto", "", sg("Falha no processo:  \"Versão não suportada\".")},
        {"status=500\nmodo=bruto", "", sg("Falha no processo: HTTP/1.1 500")},
        {"modo=bruto", "<html>manutenção</html>", sg("Falha no processo: O servidor não devolveu uma guia em PDF.")},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.chaves);
        download(1234567890, sg(c.chaves), c.corpo);
        const TDownloadGNRE r = guias().baixa(l);
        EXPECT_EQ(r.situacao, TDownloadGNRE::Situacao::Falha);
        EXPECT_EQ(r.mensagem, c.mensagem);
        EXPECT_TRUE(arquivosGuias().isEmpty()) << arquivosGuias().join(sg(",")).toStdString();
    }
}

TEST_F(GuiasGNRE, ConexaoInterrompidaOuNaoConfiavel)
{
    const int l = loteBaixavel();
    // A server the trusted CA did not sign.
    download(1234567890, sg("modo=bruto"), pdfTeste());
    // The client now trusts a CA other than the one behind the server's certificate, so the
    // connection must fail and the ready PDF must not be saved.
    servicosExternos(certificadosTeste().caDesconhecida);
    TDownloadGNRE r = guias().baixa(l);
    EXPECT_EQ(r.situacao, TDownloadGNRE::Situacao::Falha);
    EXPECT_TRUE(r.mensagem.startsWith(sg("Falha no processo: Erro de comunicação com o servidor. "))) << r.mensagem.toStdString();
    EXPECT_TRUE(arquivosGuias().isEmpty());

    // An http address is refused before anything is sent.
    servicosExternos(certificadosTeste().ca);
    // The right CA is restored first, so the refusal here comes from the http scheme and not from
    // the certificate.
    urlDownload = QStringLiteral("http://127.0.0.1:%1/gnre_download/").arg(servidor->porta());
    configuracao();
    // Counted here because the calls above may have left requests; what matters is that the number
    // does not grow.
    const int antes = int(servidor->pedidos().size());
    r = guias().baixa(l);
    EXPECT_EQ(r.situacao, TDownloadGNRE::Situacao::Falha);
    EXPECT_EQ(r.mensagem, sg("Falha no processo: O endereço de download da GNRE deve ser https: \"") + urlDownload + sg("\"."));
    EXPECT_EQ(servidor->pedidos().size(), antes);
    EXPECT_TRUE(arquivosGuias().isEmpty());

    // No address at all, as the installed settings have it: said so, and where it is set.
    urlDownload.clear();
    configuracao();
    r = guias().baixa(l);
    EXPECT_EQ(r.situacao, TDownloadGNRE::Situacao::Falha);
    // A missing address has its own message, apart from the https one, and it names the
    // URLDOWNLOAD setting.
    EXPECT_EQ(r.mensagem, TGuiasGNRE::kSemEnderecoDownloadGNRE);
    EXPECT_TRUE(r.mensagem.contains(sg("não está configurado")) && r.mensagem.contains(sg("URLDOWNLOAD")));
    EXPECT_EQ(servidor->pedidos().size(), antes);
    EXPECT_TRUE(arquivosGuias().isEmpty());
}

TEST_F(GuiasGNRE, LoteRejeitadoNaoPodeSerBaixado)
{
    const int l = loteBaixavel();
    // The batch stays at 402 with its receipt; guide status 1 alone makes it unavailable. That is
    // reported as Indisponivel, not Falha, and no request goes out.
    fixture->executa({QStringLiteral("update GUIA set CODIGO_SITUACAO = 1 where CODIGO_LOTE = %1").arg(l)});
    const TDownloadGNRE r = guias().baixa(l);
    EXPECT_EQ(r.situacao, TDownloadGNRE::Situacao::Indisponivel);
    EXPECT_EQ(r.mensagem, sg("Este Lote não está disponível para ser baixado."));
    EXPECT_TRUE(servidor->pedidos().isEmpty());
}

TEST_F(GuiasGNRE, ExcluirLoteDevolveOsEstados)
{
    substituta(1, sg("BA"), sg("20"));
    substituta(2, sg("SE"), sg("30"));
    carrega();
    for (const char *uf : {"BA", "SE"}) {
        focaEstado(sg(uf));
        guias().alternaSelecao();
    }
    const int l = guias().geraLote(QDate::currentDate());
    // A second batch shows that the deletion is limited to l.
    lote(l + 1, 888);
    guia(l + 1, 900, sg("PB"));
    // The insert from a select adds one reason per guide of l, two rows in all, so excluiLote has
    // reasons to remove as well as guides.
    fixture->executa({QStringLiteral("insert into MOTIVOREJEICAO (CODIGO_MOTIVOREJEICAO, CODIGO_LOTE, DESCRICAO_MOTIVOREJEICAO, CAMPO, "
                                     "MOVIMENTO, CODIGO_GUIA) select 12, CODIGO_LOTE, 'Valor inválido', 'c06', 1, CODIGO_GUIA from GUIA "
                                     "where CODIGO_LOTE = %1")
                          .arg(l)});
    EXPECT_EQ(carrega(), QStringList{sg("AL|N|S|10,00")});
    guias().excluiLote(l);
    EXPECT_EQ(valor(QStringLiteral("select count(*) from GUIA where CODIGO_LOTE = %1").arg(l)), sg("0"));
    EXPECT_EQ(valor(sg("select count(*) from MOTIVOREJEICAO")), sg("0"));
    EXPECT_EQ(linhas(sg("select CODIGO_LOTE from LOTE")), QStringList{QString::number(l + 1)});
    EXPECT_EQ(carrega(), (QStringList{sg("AL|N|S|10,00"), sg("BA|N|N|20,00"), sg("SE|N|N|30,00")}));
}

TEST_F(GuiasGNRE, EdicaoDoValor)
{
    editaveis = {sg("BA")};
    configuracao();
    EXPECT_TRUE(guias().podeEditarValor(sg("BA")));
    EXPECT_FALSE(guias().podeEditarValor(sg("SE")));
    lote(1, 888);
    guia(1, 5, sg("BA"));
    // A single decimal is padded: 1234,5 is stored as 1234.50, and the row's checksum must still
    // match afterwards.
    guias().gravaValor(5, sg("1234,5"));
    EXPECT_EQ(valor(sg("select cast(VALOR_PRINCIPAL as varchar(20)) from GUIA where CODIGO_GUIA = 5")), sg("1234.50"));
    EXPECT_TRUE(checksumsConferem(sg("GUIA")));
    // The dot makes the text unreadable, so gravaValor throws and must leave the earlier 1234.50
    // in place.
    try {
        guias().gravaValor(5, sg("1.234,50"));
        ADD_FAILURE() << "aceitou um valor ilegível";
    } catch (const EConvertError &e) {
        EXPECT_EQ(e.message(), sg("'1.234,50' não é um valor válido (use o formato 0,00)."));
    }
    EXPECT_EQ(valor(sg("select cast(VALOR_PRINCIPAL as varchar(20)) from GUIA where CODIGO_GUIA = 5")), sg("1234.50"));
}

TEST_F(GuiasGNRE, MotivosECsv)
{
    lote(1, 402, 5);
    guiaEm(1, 5, sg("BA"), 1);
    guiaEm(1, 6, sg("SE"), 1);
    // Guide 5 gets code 12 before code 3, and guide 6 gets code 9 in the same batch, so both the
    // ordering and the filter by guide are exercised.
    fixture->executa({sg("insert into MOTIVOREJEICAO (CODIGO_MOTIVOREJEICAO, CODIGO_LOTE, DESCRICAO_MOTIVOREJEICAO, CAMPO, MOVIMENTO, "
                         "CODIGO_GUIA) values (12, 1, 'Valor inválido', 'c06_valorPrincipal', 1, 5)"),
                      sg("insert into MOTIVOREJEICAO (CODIGO_MOTIVOREJEICAO, CODIGO_LOTE, DESCRICAO_MOTIVOREJEICAO, CAMPO, MOVIMENTO, "
                         "CODIGO_GUIA) values (3, 1, 'Data vencida', 'c14_dataVencimento', 1, 5)"),
                      sg("insert into MOTIVOREJEICAO (CODIGO_MOTIVOREJEICAO, CODIGO_LOTE, DESCRICAO_MOTIVOREJEICAO, CAMPO, MOVIMENTO, "
                         "CODIGO_GUIA) values (9, 1, 'Outra guia', 'c01', 1, 6)")});
    const std::vector<TMotivoGNRE> m = guias().motivos(1, 5);
    ASSERT_EQ(m.size(), 2u);
    // Code 3 comes ahead of 12 although it was inserted later; as text, 12 would sort first.
    EXPECT_EQ(m[0].motivo, sg("3 - Data vencida"));
    EXPECT_EQ(m[1].campo, sg("c06_valorPrincipal"));
    // csvMotivos is static and receives only the reasons, so each TMotivoGNRE must already hold
    // taxpayer name, batch and state. Each line, the header included, ends with a semicolon before
    // the CRLF.
    EXPECT_EQ(QString::fromUtf8(TGuiasGNRE::csvMotivos(m)),
              sg("Nome do Contribuinte;Cód. Lote;UF;Campo;Motivo da Rejeição;\r\n"
                 "Farmácia Popular Ltda;1;BA;c14_dataVencimento;3 - Data vencida;\r\n"
                 "Farmácia Popular Ltda;1;BA;c06_valorPrincipal;12 - Valor inválido;\r\n"));
    EXPECT_TRUE(guias().motivos(1, 7).empty());
}

// The ribbon's "Gerar GNRE" follows whether the period has a state to which a guide can go.
TEST_F(GuiasGNRE, BotaoDaFitaSegueOsEstados)
{
    guias().carrega();
    EXPECT_FALSE(fatosMenuMovimento(dm(), true).GnrePermitida);
    substituta(1, sg("BA"), sg("20"));
    // The answer is worked out anew on each call from dm(), with no reload of the form: off
    // without a substitute state, on with BA at 20, off again once BA is in semGuia.
    EXPECT_TRUE(fatosMenuMovimento(dm(), true).GnrePermitida);
    semGuia = {sg("BA")};
    configuracao();
    EXPECT_FALSE(fatosMenuMovimento(dm(), true).GnrePermitida);
}

TEST_F(GuiasGNRE, PortaisSoHttps)
{
    EXPECT_EQ(TGuiasGNRE::enderecoPortal(sg("SP")), sg("https://portal.sp.invalid/gnre"));
    // Having no address to offer is reported as an empty string.
    EXPECT_EQ(TGuiasGNRE::enderecoPortal(sg("RJ")), QString());
    EXPECT_EQ(TGuiasGNRE::enderecoPortal(sg("MG")), QString());
}

} // namespace
} // namespace tavir::test
