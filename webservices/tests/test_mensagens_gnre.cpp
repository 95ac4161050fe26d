// The GNRE messages and result lines: the batch request built from a period's rows, the
// consultation, the replies read into their classes, and the result text turned into guides.

#include "webservices/gnre/lote_gnre.h"
#include "webservices/gnre/mensagens_gnre.h"
#include "webservices/tests/gnre_teste.h"

#include "platform/errors/errors.h"

namespace tavir::test {
namespace {

// No "versao" attribute: the public batch schema declares none on the root.
const QString kCabecaLote = sg("<TLote_GNRE xmlns=\"http://www.gnre.pe.gov.br\"><guias>");

// Builds the text expected for one guide, with the state, amount, CEP and telephone as the parts
// that vary. The rest is fixed to what the fixture writes to the database, such as the due date
// 2024-04-15 and the period 03/2024. The tests compare whole messages, so a change in the fixture
// data or in the element order has to be repeated here.
QString guiaEsperada(const char *uf, const char *valor, const QString &cep, const QString &fone)
{
    // Both values go in with one two-argument arg call, which replaces the places in a single
    // pass, so a "%1" inside a value would not be taken for a place to fill.
    const auto elemento = [](const char *nome, const QString &v) {
        const QString n = QString::fromLatin1(nome);
        // The schema takes no empty element: an empty value leaves its element out.
        return v.isEmpty() ? QString() : QStringLiteral("<%1>%2</%1>").arg(n, v);
    };
    // The elements do not follow their numbers: c27 stands between c02 and c03, and c33 comes
    // before c05. The comparison is by exact text, so this order must be kept as it is.
    return sg("<TDadosGNRE><c01_UfFavorecida>") + sg(uf) +
           sg("</c01_UfFavorecida><c02_receita>100145</c02_receita><c27_tipoIdentificacaoEmitente>1</c27_tipoIdentificacaoEmitente>"
              "<c03_idContribuinteEmitente><CNPJ>52127646000138</CNPJ></c03_idContribuinteEmitente><c06_valorPrincipal>") +
           sg(valor) +
           sg("</c06_valorPrincipal><c14_dataVencimento>2024-04-15</c14_dataVencimento>"
              "<c16_razaoSocialEmitente>Farmácia Popular Ltda</c16_razaoSocialEmitente>"
              "<c18_enderecoEmitente>Rua do Comércio, 100</c18_enderecoEmitente><c19_municipioEmitente>04302</c19_municipioEmitente>"
              "<c20_ufEnderecoEmitente>AL</c20_ufEnderecoEmitente>") +
           elemento("c21_cepEmitente", cep) + elemento("c22_telefoneEmitente", fone) +
           sg("<c33_dataPagamento>2024-04-10</c33_dataPagamento><c05_referencia><periodo>0</periodo><mes>03</mes><ano>2024</ano>"
              "</c05_referencia></TDadosGNRE>");
}

// --- The batch request from the period's rows ----------------------------------------------------

class PedidoLoteGNRE : public GnreBancoTeste
{
};

// Amounts stored with one decimal are written with two, so 150.5 becomes 150.50 and 12.5 becomes
// 12.50. The CEP has to come out with eight digits, the first being the zero that a number does
// not keep.
TEST_F(PedidoLoteGNRE, DoisGuiasComCepDeSeteDigitosEValoresComDuasCasas)
{
    lote(1, 888);
    guia(1, 1, sg("BA"), sg("150.5"));
    guia(1, 2, sg("SE"), sg("12.5"));
    // Another batch's guide stays out.
    lote(2, 888);
    guia(2, 3, sg("PE"));
    const auto pedido = TGuiasXML::doLote(dm().sqlCon, 1, 1);
    // Guides 1 and 2 belong to batch 1 and guide 3 to batch 2, so a count of 2 shows that the
    // selection goes by batch. ASSERT ends the test here, before a longer text comparison that
    // would say less.
    ASSERT_EQ(pedido->Guias->Count(), 2);
    const QString texto = mensagemGNRE(*pedido);
    const QString esperado = kCabecaLote + guiaEsperada("BA", "150.50", sg("05704000"), sg("8233214455")) +
                             guiaEsperada("SE", "12.50", sg("05704000"), sg("8233214455")) + sg("</guias></TLote_GNRE>");
    // Both sides become UTF-8 std::string so that gtest prints readable text when they differ.
    EXPECT_EQ(texto.toStdString(), esperado.toStdString());
}

// With a null CEP and a null telephone the request is still built, and guiaEsperada receives empty
// texts for which it writes no element. The amount 1234567.8 also shows that no thousands
// separator is written: the message carries 1234567.80.
TEST_F(PedidoLoteGNRE, SemCepNemTelefoneDeixaOsElementosDeFora)
{
    identificacao(sg("null"), sg("null"));
    lote(1, 888);
    guia(1, 1, sg("BA"), sg("1234567.8"));
    const QString texto = mensagemGNRE(*TGuiasXML::doLote(dm().sqlCon, 1, 1));
    EXPECT_EQ(texto.toStdString(),
              (kCabecaLote + guiaEsperada("BA", "1234567.80", QString(), QString()) + sg("</guias></TLote_GNRE>")).toStdString());
}

// The schema's text type is one line: a line break in the address becomes a blank, and the
// message stays the whole root element on one line.
TEST_F(PedidoLoteGNRE, QuebraDeLinhaNumValorViraUmBranco)
{
    // ascii_char(13) and ascii_char(10) put a CR LF pair into the stored address. The two
    // characters must give one blank, so "Rua A", the pair and "Bloco 2" become "Rua A Bloco 2"
    // and not a text with two blanks.
    fixture->executa({sg("update T101_IDENTIFICACAO set T101_END = 'Rua A' || ascii_char(13) || ascii_char(10) || 'Bloco 2' "
                         "where T000_MOVIMENTO = 1")});
    lote(1, 888);
    guia(1, 1, sg("BA"));
    const QString texto = mensagemGNRE(*TGuiasXML::doLote(dm().sqlCon, 1, 1));
    EXPECT_TRUE(texto.startsWith(kCabecaLote));
    EXPECT_TRUE(texto.endsWith(sg("</guias></TLote_GNRE>")));
    EXPECT_FALSE(texto.startsWith(sg("<?xml")));
    EXPECT_FALSE(texto.contains(QLatin1Char('\n')));
    // The first section call keeps what follows the opening tag and the second what precedes the
    // closing one, which leaves the bare address. There is one guide in the batch, so the first
    // match is the right one.
    EXPECT_EQ(sg("Rua A Bloco 2").toStdString(),
              texto.section(sg("<c18_enderecoEmitente>"), 1).section(sg("</c18_enderecoEmitente>"), 0, 0).toStdString());
}

// What the identification holds, as the schema's types take it: names and addresses of at most 60
// Latin-1 characters without blanks at the ends, a telephone of 6 to 11 digits or none, a CEP of 8
// digits or none.
TEST_F(PedidoLoteGNRE, IdentificacaoAjustadaAosTiposDoEsquema)
{
    // The fields that begin with sql are SQL expressions, quotes included, and go into the update
    // as they stand, so null and ascii_char can be used. The others hold the values expected in
    // the guide; an empty cep or fone also means that its element must be absent from the message.
    struct Caso
    {
        const char *nome;
        QString sqlNome, sqlEnd, sqlCep, sqlFone;
        QString razao, endereco, cep, fone;
    };
    // "Comércio " has 9 characters, so seven copies make 63. The cut at 60 leaves six whole copies
    // (54) and "Comérc" (6). The accented letter counts as one character: a cut by UTF-8 bytes
    // would end earlier and fail the case.
    const QString sessenta = QString(sg("Comércio ")).repeated(7);
    const QList<Caso> casos = {
        {"brancos nas pontas e duplos", sg("'  Farmácia   Popular  Ltda '"), sg("' Rua 1 '"), sg("'5704000'"), sg("'8233214455'"),
         sg("Farmácia Popular Ltda"), sg("Rua 1"), sg("05704000"), sg("8233214455")},
        {"nome de 63 caracteres cortado em 60", QLatin1Char('\'') + sessenta + QLatin1Char('\''), sg("'Rua 1'"), sg("'57040000'"),
         sg("'823321'"), sessenta.left(60).trimmed(), sg("Rua 1"), sg("57040000"), sg("823321")},
        {"tabulação no nome", sg("'Loja' || ascii_char(9) || 'Sul'"), sg("'Rua 1'"), sg("null"), sg("null"), sg("Loja Sul"), sg("Rua 1"),
         QString(), QString()},
        {"telefone com pontuação fica de fora", sg("'Loja'"), sg("'Rua 1'"), sg("'57040000'"), sg("'3321-4455'"), sg("Loja"), sg("Rua 1"),
         sg("57040000"), QString()},
        {"telefone de 5 dígitos fica de fora", sg("'Loja'"), sg("'Rua 1'"), sg("'57040000'"), sg("'33214'"), sg("Loja"), sg("Rua 1"),
         sg("57040000"), QString()},
        {"telefone com brancos nas pontas", sg("'Loja'"), sg("'Rua 1'"), sg("'57040000'"), sg("' 33214455 '"), sg("Loja"), sg("Rua 1"),
         sg("57040000"), sg("33214455")},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        // The cases share one database and rewrite the same identification row. Deleting from LOTE
        // takes the guides along, as ExcluirLoteRemoveGuiasEMotivos checks, so batch 1 and guide 1
        // can be inserted again for the next case.
        fixture->executa({QStringLiteral("update T101_IDENTIFICACAO set T101_NOME_EMPR = %1, T101_END = %2, T101_CEP = %3, "
                                         "T101_FONE = %4 where T000_MOVIMENTO = 1")
                              .arg(c.sqlNome, c.sqlEnd, c.sqlCep, c.sqlFone),
                          sg("delete from LOTE")});
        lote(1, 888);
        guia(1, 1, sg("BA"));
        const auto pedido = TGuiasXML::doLote(dm().sqlCon, 1, 1);
        // Item 0 is read next, so an empty list has to end the test here.
        ASSERT_EQ(pedido->Guias->Count(), 1);
        const TDadosGNREXML &g = *pedido->Guias->itemComo<TDadosGNREXML>(0);
        EXPECT_EQ(g.RazaoSocialEmitente.toStdString(), c.razao.toStdString());
        EXPECT_EQ(g.EnderecoEmitente.toStdString(), c.endereco.toStdString());
        EXPECT_EQ(g.CepEmitente.toStdString(), c.cep.toStdString());
        EXPECT_EQ(g.TelefoneEmitente.toStdString(), c.fone.toStdString());
        const QString texto = mensagemGNRE(*pedido);
        // The element must be present exactly when a value is expected, which ties the fields
        // checked above to the text that is sent.
        EXPECT_EQ(texto.contains(sg("<c21_cepEmitente>")), !c.cep.isEmpty());
        EXPECT_EQ(texto.contains(sg("<c22_telefoneEmitente>")), !c.fone.isEmpty());
        EXPECT_FALSE(texto.contains(sg("/>"))) << "no empty element";
    }
}

// The receipt number is handled as text: 3000000000 is above 2147483647, the largest signed 32-bit
// value. The expected text begins at the root element, without an XML declaration, and has no line
// break at its end.
TEST(ConsultaLoteGNRE, MensagemSemDeclaracao)
{
    TConsLoteGNREXML c;
    c.Ambiente = sg("1");
    c.NumeroRecibo = sg("3000000000");
    EXPECT_EQ(mensagemGNRE(c).toStdString(), "<TConsLote_GNRE xmlns=\"http://www.gnre.pe.gov.br\"><ambiente>1</ambiente>"
                                              "<numeroRecibo>3000000000</numeroRecibo></TConsLote_GNRE>");
}

// --- The replies -----------------------------------------------------------------------------------

TEST(RespostasGNRE, RetornoDoLote)
{
    // When erro is not empty the read must throw, and erro is a part of the expected message;
    // numero and tempo are then not looked at.
    struct Caso
    {
        const char *nome;
        QByteArray resposta;
        const char *erro; // empty: read
        const char *numero;
        int tempo;
    };
    // A reply without the receipt is still read, giving an empty number and a time of 0, while one
    // without its situation is an error. The prefix is required, but its case is not: "NS1:" is
    // accepted and no prefix at all means that the root is not found.
    const Caso casos[] = {
        {"completo", retornoLote(sg("100"), sg("Recebido")), "", "1234567890", 3000},
        {"sem recibo", retornoLote(sg("100"), sg("Recebido"), false), "", "", 0},
        {"recibo acima de 32 bits", retornoLote(sg("100"), sg("Recebido"), true, sg("3000000000")), "", "3000000000", 3000},
        {"sem prefixo", retornoLote(sg("100"), sg("Recebido"), true, sg("1"), sg(""), sg("1"), sg("")),
         "O elemento ns1:TRetLote_GNRE não foi encontrado no XML", "", 0},
        {"tempo nao numerico", retornoLote(sg("100"), sg("Recebido"), true, sg("1"), sg(""), sg("abc")), "abc", "", 0},
        {"sem situacao", "<ns1:TRetLote_GNRE><ns1:ambiente>1</ns1:ambiente></ns1:TRetLote_GNRE>",
         "O elemento ns1:situacaoRecepcao é obrigatório e não foi encontrado no XML", "", 0},
        {"prefixo em maiusculas", retornoLote(sg("100"), sg("Recebido"), true, sg("77"), sg(""), sg("5"), sg("NS1:")), "", "77", 5},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        TRetLoteGNREXML r;
        if (*c.erro) {
            try {
                r.carregaXML(QString::fromUtf8(c.resposta));
                // Reaching this line means that nothing was thrown. ADD_FAILURE records it and
                // lets the loop go on with the remaining cases.
                ADD_FAILURE() << "leu sem erro";
            } catch (const TavirError &e) {
                EXPECT_TRUE(e.message().contains(sg(c.erro))) << e.message().toStdString();
            }
            continue;
        }
        r.carregaXML(QString::fromUtf8(c.resposta));
        EXPECT_EQ(r.Ambiente, sg("1"));
        EXPECT_EQ(r.SituacaoRecepcaoXML->Codigo, sg("100"));
        // The receipt object exists even when the reply had none, so it can be read without a null
        // check; the "sem recibo" case depends on this.
        ASSERT_TRUE(r.ReciboXML);
        EXPECT_EQ(r.ReciboXML->Numero.toStdString(), c.numero);
        EXPECT_EQ(r.ReciboXML->TempoEstimadoProc, c.tempo);
    }
}

// Digits followed by other text are not read up to the first bad character: "12x" must throw and
// not give 12. The table above catches TavirError; here the exact conversion class is asked for.
TEST(RespostasGNRE, NaoNumericoEhErroDeConversao)
{
    TRetLoteGNREXML r;
    EXPECT_THROW(r.carregaXML(QString::fromUtf8(retornoLote(sg("100"), sg("R"), true, sg("1"), sg(""), sg("12x")))), EConvertError);
}

TEST(RespostasGNRE, ResultadoDoLote)
{
    TResultLoteGNREXML r;
    r.carregaXML(QString::fromUtf8(resultadoLote(sg("402"), sg("Processado"), linhaGuia(1, sg("0"), sg("BA")))));
    EXPECT_EQ(r.SituacaoProcess->Codigo, sg("402"));
    EXPECT_EQ(r.SituacaoProcess->Descricao, sg("Processado"));
    EXPECT_EQ(r.NumeroRecibo, sg("1234567890"));
    // 1224 is the length of one guide record, checked as LengthRec below. The result therefore
    // arrives with the padding of its fields intact, which reading by position needs.
    EXPECT_EQ(r.Resultado.size(), 1224);

    TResultLoteGNREXML semResultado;
    semResultado.carregaXML(QString::fromUtf8(resultadoLote(sg("401"), sg("Em processamento"))));
    EXPECT_TRUE(semResultado.Resultado.isEmpty());

    TResultLoteGNREXML semSituacao;
    // The situation is required here too, and its absence is a mapping error, unlike the absent
    // result just above, which simply leaves an empty text.
    EXPECT_THROW(semSituacao.carregaXML(sg("<ns1:TResultLote_GNRE><ns1:ambiente>1</ns1:ambiente></ns1:TResultLote_GNRE>")),
                 EMapeamentoXML);
}

// --- The result lines --------------------------------------------------------------------------------

TEST(LinhasResultadoGNRE, LeiautesComNomesAcentuados)
{
    // Fields are found by name, accents included, so the spelling in the layout and the encoding
    // of the sources must agree. The lengths fix the whole layout: a field made wider or narrower
    // changes 1224 or 393.
    TGuia g;
    TMotivoRejeicao m;
    EXPECT_EQ(g.LengthRec(), 1224);
    EXPECT_EQ(m.LengthRec(), 393);
    for (const char *nome : {"SituaçãoGuia", "NúmeroDocumentoOrigem", "PeríodoReferencia", "MesAnoReferência", "Reservado"})
        EXPECT_NO_THROW(g.Fieldbyname(sg(nome))) << nome;
    EXPECT_NO_THROW(m.Fieldbyname(sg("DescricaoMotivoRejeicao")));
}

// The first character of a line tells its kind: 1 is a guide and 2 a rejection reason, while the
// lines with 0 (header) and 9 (trailer) give no object. A reason is attached to the guide with the
// same sequence number.
TEST(LinhasResultadoGNRE, TextoEmGuiasEMotivos)
{
    struct GuiaEsperada
    {
        int sequencia;
        int situacao;
        const char *descricao;
        const char *uf;
        std::vector<int> motivos;
    };
    struct Caso
    {
        const char *nome;
        QString texto;
        std::vector<GuiaEsperada> guias;
    };
    const QString cabecalho = sg("0") + completaBrancosDireita(sg("CABECALHO"), 100);
    // The first case mixes CR LF, LF and CR as line ends. Reasons 101 and 103 carry sequence 2 and
    // go to guide 2 in text order; 102 carries sequence 7, which no guide has, and is dropped. In
    // "10003" the kind is 1 and the sequence 0003, and the absent situation reads as 0. In "linha
    // curta" both sequences read as 0, so the reason still finds its guide.
    const Caso casos[] = {
        {"cabecalho, duas guias e tres motivos",
         cabecalho + sg("\r\n") + linhaGuia(1, sg("0"), sg("BA")) + sg("\r\n") + linhaGuia(2, sg("1"), sg("SE")) + sg("\n") +
             linhaMotivo(2, sg("c06_valorPrincipal"), 101, sg("Valor inválido")) + sg("\r") +
             linhaMotivo(7, sg("c01_UfFavorecida"), 102, sg("Sem guia")) + sg("\r\n") +
             linhaMotivo(2, sg("c14_dataVencimento"), 103, sg("Data vencida")) + sg("\r\n9TRAILER\r\n"),
         {{1, 0, "Guia gerada. Clique no botão Baixar guia(s)", "BA", {}}, {2, 1, "Invalidada pelo Portal", "SE", {101, 103}}}},
        {"situacao 2", linhaGuia(3, sg("2"), sg("PE")), {{3, 2, "Invalidada pela UF", "PE", {}}}},
        {"situacao 3", linhaGuia(3, sg("3"), sg("PE")), {{3, 3, "Erro de comunicação", "PE", {}}}},
        {"situacao 5", linhaGuia(3, sg("5"), sg("PE")), {{3, 5, "", "PE", {}}}},
        {"sequencia com zeros", sg("10003"), {{3, 0, "Guia gerada. Clique no botão Baixar guia(s)", "", {}}}},
        {"vazio", QString(), {}},
        {"so cabecalho e linhas vazias", cabecalho + sg("\r\n\r\n"), {}},
        {"linha curta", sg("1") + sg("\r\n") + sg("20000"), {{0, 0, "Guia gerada. Clique no botão Baixar guia(s)", "", {0}}}},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        TLote lote;
        lote.carregaResultado(c.texto);
        // The sizes are asserted before the indexing below, which would otherwise run past the
        // shorter list.
        ASSERT_EQ(lote.Guias.size(), c.guias.size());
        for (size_t i = 0; i < c.guias.size(); ++i) {
            const TGuia &g = *lote.Guias[i];
            const GuiaEsperada &e = c.guias[i];
            EXPECT_EQ(g.SequencialGuia, e.sequencia);
            EXPECT_EQ(g.codigoSituacao(), e.situacao);
            EXPECT_EQ(g.DescricaoSituacao.toStdString(), e.descricao);
            EXPECT_EQ(g.UfFavorecida.toStdString(), e.uf);
            ASSERT_EQ(g.MotivosRejeicao.size(), e.motivos.size());
            for (size_t j = 0; j < e.motivos.size(); ++j) {
                EXPECT_EQ(g.MotivosRejeicao[j]->CodigoMotivoRejeicao, e.motivos[j]);
                EXPECT_EQ(g.MotivosRejeicao[j]->SequencialGuia, e.sequencia);
            }
        }
    }
}

TEST(LinhasResultadoGNRE, MotivoLidoCampoACampo)
{
    // Text fields come back with their padding, hence the trimmed calls, while numbers are already
    // converted.
    TMotivoRejeicao m;
    m.CarregaDadosSerializados(linhaMotivo(12, sg("c21_cepEmitente"), 205, sg("CEP inválido")));
    EXPECT_EQ(m.SequencialGuia, 12);
    EXPECT_EQ(m.Campo.trimmed(), sg("c21_cepEmitente"));
    EXPECT_EQ(m.CodigoMotivoRejeicao, 205);
    EXPECT_EQ(m.DescricaoMotivoRejeicao.trimmed(), sg("CEP inválido"));

    // A line cut inside the field name: the rest is empty, the code reads 0.
    TMotivoRejeicao curto;
    curto.CarregaDadosSerializados(sg("20004c21_cep"));
    EXPECT_EQ(curto.SequencialGuia, 4);
    // Compared without trimming: the text ended after seven characters of the field, and the
    // reader adds no padding of its own.
    EXPECT_EQ(curto.Campo, sg("c21_cep"));
    EXPECT_EQ(curto.CodigoMotivoRejeicao, 0);
    EXPECT_TRUE(curto.DescricaoMotivoRejeicao.isEmpty());
}

// The code is stored even when no description is known for it, and the description is then left as
// it was: 9 keeps the text set by 1. In a fresh guide there is nothing to keep, which is why
// "situacao 5" above expects an empty text.
TEST(LinhasResultadoGNRE, SituacaoForaDaTabelaMantemDescricao)
{
    TGuia g;
    g.setCodigoSituacao(1);
    g.setCodigoSituacao(9);
    EXPECT_EQ(g.codigoSituacao(), 9);
    EXPECT_EQ(g.DescricaoSituacao, sg("Invalidada pelo Portal"));
}

// --- A batch from its row ------------------------------------------------------------------------------

TEST_F(PedidoLoteGNRE, LoteDoRegistro)
{
    lote(5, 100, 3000000000LL, sg("texto"));
    lote(6, 888);
    // The dataset is opened after both inserts, so it holds the two batches, and First and Next
    // meet them as 5 and then 6.
    abreLotes();
    TClientDataSet &c = dm().cdsLote;
    c.First();
    auto l = TLote::doRegistro(c);
    EXPECT_EQ(l->CodigoLote, 5);
    EXPECT_EQ(l->NumeroRecibo, sg("3000000000"));
    EXPECT_EQ(l->CodigoSituacaoRecepcao, 100);
    EXPECT_EQ(l->DescricaoSituacaoRecepcao, sg("Situação inicial"));
    EXPECT_EQ(l->AmbienteGnre, 1);
    EXPECT_EQ(l->Resultado, sg("texto"));
    EXPECT_EQ(l->Movimento, 1);
    EXPECT_EQ(l->DatahoraLote, QDateTime(QDate(2024, 4, 1), QTime(9, 0)));
    // No receipt date was given to the batch, and the object shows this as an invalid QDateTime,
    // not as some default date.
    EXPECT_FALSE(l->DatahoraRecibo.isValid());
    c.Next();
    // doRegistro reads the row the dataset is on, so Next has to come first. A batch without a
    // receipt gives an empty number and a time of 0, so callers need no null handling.
    l = TLote::doRegistro(c);
    EXPECT_EQ(l->CodigoLote, 6);
    EXPECT_TRUE(l->NumeroRecibo.isEmpty());
    EXPECT_EQ(l->TempoEstimadoProcRecibo, 0);
    EXPECT_TRUE(l->Resultado.isEmpty());
}

// The test deletes from LOTE and from no other table, so the guides and reasons must be removed by
// the database itself. Both batches have a reason with code 101, so a removal by reason code alone
// would also take the one of batch 2.
TEST_F(PedidoLoteGNRE, ExcluirLoteRemoveGuiasEMotivos)
{
    lote(1, 402, 10);
    guia(1, 1, sg("BA"));
    guia(1, 2, sg("SE"));
    lote(2, 402, 11);
    guia(2, 3, sg("PE"));
    fixture->executa({sg("insert into MOTIVOREJEICAO (CODIGO_MOTIVOREJEICAO, CODIGO_LOTE, DESCRICAO_MOTIVOREJEICAO, CAMPO, "
                         "MOVIMENTO, CODIGO_GUIA) values (101, 1, 'x', 'c', 1, 2)"),
                      sg("insert into MOTIVOREJEICAO (CODIGO_MOTIVOREJEICAO, CODIGO_LOTE, DESCRICAO_MOTIVOREJEICAO, CAMPO, "
                         "MOVIMENTO, CODIGO_GUIA) values (101, 2, 'x', 'c', 1, 3)"),
                      sg("delete from LOTE where CODIGO_LOTE = 1 and MOVIMENTO = 1")});
    // Guides 1 and 2 went with their batch and guide 3 stays.
    EXPECT_EQ(linhas(sg("select CODIGO_GUIA from GUIA order by 1")), QStringList{sg("3")});
    EXPECT_EQ(linhas(sg("select CODIGO_LOTE from MOTIVOREJEICAO")), QStringList{sg("2")});
}

} // namespace
} // namespace tavir::test
