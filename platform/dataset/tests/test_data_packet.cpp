// Files of the older platform's client datasets read into a client dataset: every kind of field
// with nulls, a packet written byte by byte, the change log a saved file may keep, and the files
// that are refused with a message naming them.

#include "platform/dataset/client_data_set.h"
#include "platform/dataset/data_packet.h"
#include "platform/errors/errors.h"
#include "tools/gera_dados_zet1/gera_dados_zet1.h"
#include "tools/testsupport/print_qt.h"
#include "tools/testsupport/test_support.h"
#include "tools/testsupport/texto_teste.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QTime>

#include <gtest/gtest.h>

using namespace tavir;
using namespace tavir::zet1;

namespace {

// The QFile closes as the function returns, so the caller can read the file at once; a second call
// with the same name replaces the content.
QString grava(const QString &nome, const QByteArray &bytes)
{
    const QString arquivo = test::tempDir() + QLatin1Char('/') + nome;
    QFile f(arquivo);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return arquivo;
}

//! Every row of the dataset as texts ("∅" for null), a row a line.
QStringList linhas(TClientDataSet &cds)
{
    QStringList out;
    // Moves the dataset's cursor and leaves it at the end; a caller that then reads a field must
    // position it again.
    for (cds.First(); !cds.Eof(); cds.Next()) {
        QStringList l;
        for (int i = 0; i < cds.FieldCount(); ++i)
            l.append(cds.Fields(i).IsNull() ? s("∅") : cds.Fields(i).Value().toText());
        out.append(l.join(QLatin1Char('|')));
    }
    return out;
}

// Sixteen fields in a fixed order that the tests rely on by position: the value rows, the expected
// definitions, the indexes 1 and 14 and the cut at column 14 below. A new field belongs at the
// matching place in each of them. CODIGO alone is required.
std::vector<CampoPacote> todosOsTipos()
{
    CampoPacote obrigatorio = inteiro(s("CODIGO"), 4);
    obrigatorio.atributos = datapacket::kRequired;
    return {obrigatorio,
            texto(s("NOME"), 40),
            textoFixo(s("SIGLA"), 4),
            inteiro(s("BYTE"), 1),
            inteiro(s("CURTO"), 2),
            inteiro(s("LONGO"), 8),
            semSinal(s("PALAVRA"), 2),
            logico(s("ATIVO")),
            real(s("TAXA")),
            moeda(s("SALDO")),
            bcd(s("VALOR"), 15, 2),
            data(s("DIA")),
            hora(s("HORA")),
            dataHora(s("MOMENTO")),
            memo(s("OBS")),
            binario(s("FOTO"))};
}

// Reads the same file twice: as a packet, to check the field definitions, and into a client
// dataset, to check the values.
TEST(PacoteDeDados, CadaTipoDeCampoComNulosVoltaComOsMesmosCamposEValores)
{
    // Values that a wrong width or sign would change: 9000000000 does not fit in 32 bits, 65535
    // would turn into -1 if read as signed, and the three bytes start with a zero, hence the
    // explicit length. The time and the texts carry milliseconds, accents and a line break.
    const std::vector<std::vector<FbValue>> valores = {
        {FbValue(7), FbValue(s("Ação é São João ÇÃO – “aspas”")), FbValue(s("ABCD")), FbValue(-5), FbValue(-32000),
         FbValue(qint64(9000000000LL)), FbValue(65535), FbValue(true), FbValue(0.1), FbValue::numeric(12345, 2),
         FbValue::numeric(-123456789012, 2), FbValue(QDate(2003, 1, 31)), FbValue(QTime(23, 59, 58, 250)),
         FbValue::timestamp(QDate(1899, 12, 30), QTime(6, 0)), FbValue(s("linha 1\r\nlinha 2 çé")),
         FbValue(QByteArray("\x00\x01\xFF", 3))},
        // Nulls everywhere a value may be missing; the shortest values of each kind.
        {FbValue(8), FbValue(), FbValue(s("A")), FbValue(), FbValue(), FbValue(), FbValue(0), FbValue(false), FbValue(),
         FbValue(), FbValue::numeric(0, 0), FbValue(QDate(1, 1, 1)), FbValue(), FbValue(), FbValue(s("")), FbValue()},
    };
    const QString arquivo = test::tempDir() + s("/Tipos.cds");
    gravaPacote(arquivo, todosOsTipos(), registros(valores));

    const TDataPacket pacote = readDataPacketFile(arquivo);
    // Fatal, since the loop below indexes the fields.
    ASSERT_EQ(pacote.Fields.size(), 16u);
    // Expected definition of the field at the same position; for VALOR tamanho holds the 2
    // decimals and precisao the 15 digits.
    struct Esperado
    {
        const char *nome;
        TFieldType tipo;
        int tamanho;
        int precisao;
    };
    // Different storage can give one type: BYTE and CURTO, of one and two bytes, are both
    // ftSmallint, and varying NOME and fixed SIGLA are both ftString.
    const std::vector<Esperado> esperados = {
        {"CODIGO", TFieldType::ftInteger, 0, 0},  {"NOME", TFieldType::ftString, 40, 0},
        {"SIGLA", TFieldType::ftString, 4, 0},    {"BYTE", TFieldType::ftSmallint, 0, 0},
        {"CURTO", TFieldType::ftSmallint, 0, 0},  {"LONGO", TFieldType::ftLargeint, 0, 0},
        {"PALAVRA", TFieldType::ftWord, 0, 0},    {"ATIVO", TFieldType::ftBoolean, 0, 0},
        {"TAXA", TFieldType::ftFloat, 0, 0},      {"SALDO", TFieldType::ftCurrency, 0, 0},
        {"VALOR", TFieldType::ftBCD, 2, 15},      {"DIA", TFieldType::ftDate, 0, 0},
        {"HORA", TFieldType::ftTime, 0, 0},       {"MOMENTO", TFieldType::ftDateTime, 0, 0},
        {"OBS", TFieldType::ftMemo, 0, 0},        {"FOTO", TFieldType::ftBlob, 0, 0},
    };
    for (size_t i = 0; i < esperados.size(); ++i) {
        SCOPED_TRACE(esperados[i].nome);
        const TDataPacketField &f = pacote.Fields[i];
        EXPECT_EQ(f.Name, s(esperados[i].nome));
        EXPECT_EQ(f.Def.DataType, esperados[i].tipo);
        EXPECT_EQ(f.Def.Size, esperados[i].tamanho);
        EXPECT_EQ(f.Def.Precision, esperados[i].precisao);
        EXPECT_EQ(f.Def.Required, i == 0);
    }
    EXPECT_EQ(pacote.Fields[0].Attributes, datapacket::kRequired);
    EXPECT_EQ(pacote.Fields[1].Type, datapacket::kZString | datapacket::kVarying);
    ASSERT_NE(pacote.Fields[1].property("WIDTH"), nullptr);
    EXPECT_EQ(pacote.Fields[1].property("WIDTH")->asUnsigned(), 40u);
    EXPECT_EQ(pacote.Fields[14].property("SUBTYPE")->asText(), s("Text"));

    TClientDataSet cds(s("cdsTipos"));
    cds.LoadFromDataPacketFile(arquivo);
    ASSERT_EQ(cds.RecordCount(), 2);
    EXPECT_EQ(cds.ChangeCount(), 0);
    cds.First();
    EXPECT_EQ(cds.FieldByName(s("NOME")).AsString(), s("Ação é São João ÇÃO – “aspas”"));
    EXPECT_EQ(cds.FieldByName(s("LONGO")).Value().toInt64(), 9000000000LL);
    EXPECT_EQ(cds.FieldByName(s("TAXA")).Value().toDouble(), 0.1);
    EXPECT_EQ(cds.FieldByName(s("FOTO")).Value().toBytes(), QByteArray("\x00\x01\xFF", 3));
    // The empty OBS shows as nothing between two bars, unlike the nulls around it, and VALOR,
    // written as 0 without decimals, comes back with the field's two.
    EXPECT_EQ(linhas(cds).value(1), s("8|∅|A|∅|∅|∅|0|F|∅|∅|0.00|0001-01-01|∅|∅||∅"));
    // Compares columns 0 to 14; FOTO, the last, was checked as bytes above. SALDO went in as
    // 123.45 and shows four decimals, and TAXA shows 17 significant digits of 0.1.
    EXPECT_EQ(linhas(cds).value(0).section(QLatin1Char('|'), 0, 14),
              s("7|Ação é São João ÇÃO – “aspas”|ABCD|-5|-32000|9000000000|65535|T|0.10000000000000001|123.4500|-1234567890.12|"
                "2003-01-31|23:59:58.250|1899-12-30 06:00:00.000|linha 1\r\nlinha 2 çé"));
}

// A packet of two fields and three records, its bytes written out here one by one.
TEST(PacoteDeDados, PacoteEscritoByteAByteLeOsCamposEOsRegistrosEsperados)
{
    QByteArray b;
    const auto bytes = [&b](std::initializer_list<int> l) {
        for (int x : l)
            b.append(char(x));
    };
    bytes({0x96, 0x19, 0xE0, 0xBD});       // signature
    bytes({1, 0, 0, 0});                   // 1
    bytes({24, 0, 0, 0});                  // 24
    bytes({2, 0});                         // two fields
    bytes({3, 0, 0, 0});                   // three records
    bytes({3, 0, 0, 0});                   // 3
    bytes({75, 0});                        // the records begin at 75
    // A field is its name behind a length byte, then four words with the low byte first: width,
    // type, attributes and property count.
    bytes({2, 'I', 'D', 4, 0, 1, 0, 4, 0, 0, 0});           // ID: int of 4 bytes, required, no properties
    bytes({4, 'N', 'O', 'M', 'E', 1, 0, 0x49, 0, 0, 0, 1, 0});  // NOME: varying text, 1-byte length, one property
    bytes({5, 'W', 'I', 'D', 'T', 'H', 2, 0, 2, 0, 20, 0});    // WIDTH = 20
    bytes({1, 0});                         // one property of the packet
    bytes({4, 'L', 'C', 'I', 'D', 4, 0, 1, 0, 0x16, 0x04, 0, 0});  // LCID 1046
    // The part before ID takes 4+4+4+2+4+4+2 = 24 bytes, then come 11 for ID, 13 for NOME, 12 for
    // WIDTH, 2 for the property count and 13 for LCID: 75, the record offset written above.
    EXPECT_EQ(b.size(), 75);
    // A record is a status byte, the null flags and the values. The flags take two bits a field
    // from the low end, so 0x01 marks ID and 0x04 marks NOME; a null field has no bytes after
    // them, which is why the second record ends with its ID.
    bytes({0, 0x00, 0x2A, 0, 0, 0, 5, 'M', 'a', 'r', 'i', 0xE1});  // 42, "Mariá"
    bytes({0, 0x04, 0xFF, 0xFF, 0xFF, 0xFF});                        // -1, NOME null
    bytes({4, 0x01, 3, 'x', 'y', 'z'});                              // inserted: ID null, "xyz"

    const TDataPacket pacote = readDataPacket(b, s("manual.cds"));
    ASSERT_EQ(pacote.Fields.size(), 2u);
    EXPECT_EQ(pacote.Fields[0].Name, s("ID"));
    EXPECT_EQ(pacote.Fields[0].Def.DataType, TFieldType::ftInteger);
    EXPECT_TRUE(pacote.Fields[0].Def.Required);
    EXPECT_EQ(pacote.Fields[1].Def.DataType, TFieldType::ftString);
    EXPECT_EQ(pacote.Fields[1].Def.Size, 20);
    ASSERT_EQ(pacote.Properties.size(), 1u);
    EXPECT_EQ(pacote.Properties[0].Name, QByteArray("LCID"));
    EXPECT_EQ(pacote.Properties[0].asUnsigned(), 1046u);
    EXPECT_EQ(pacote.RecordStatus, (std::vector<quint8>{0, 0, 4}));

    TClientDataSet cds;
    cds.LoadFromDataPacketFile(grava(s("manual.cds"), b));
    // The inserted record shows as a plain row, and its null ID loads even though the field is
    // required.
    EXPECT_EQ(linhas(cds), QStringList({s("42|Mariá"), s("-1|∅"), s("∅|xyz")}));
}

// A file saved with pending changes keeps originals, changed and deleted records: the dataset
// shows the rows as they stood.
TEST(PacoteDeDados, RegistrosDoLogDeAlteracoesMostramAsLinhasComoFicaram)
{
    const std::vector<CampoPacote> campos = {inteiro(s("ID")), texto(s("NOME"), 10), moeda(s("VALOR"))};
    // Each record has a status, its values and optional flags per field; a true flag means the
    // field did not change, so its value is left out and comes from the original before it.
    std::vector<RegistroPacote> regs = {
        {datapacket::kOriginal, {FbValue(1), FbValue(s("antes")), FbValue(10.0)}, {}},
        {datapacket::kModified, {FbValue(), FbValue(s("depois")), FbValue()}, {true, false, true}},
        {0, {FbValue(2), FbValue(s("fica")), FbValue(2.5)}, {}},
        {datapacket::kOriginal, {FbValue(3), FbValue(s("apagado")), FbValue(1.0)}, {}},
        {datapacket::kDeleted, {FbValue(3), FbValue(s("apagado")), FbValue(1.0)}, {}},
        {datapacket::kInserted, {FbValue(4), FbValue(s("novo")), FbValue()}, {}},
        {datapacket::kUnused, {FbValue(5), FbValue(s("sem uso")), FbValue()}, {}},
        {datapacket::kOriginal, {FbValue(6), FbValue(s("sozinho")), FbValue(0.0)}, {}},
    };
    TClientDataSet cds;
    cds.LoadFromDataPacketFile(grava(s("Log.cds"), escrevePacote(campos, regs)));
    // Eight records make four rows: 1 takes its name from the modified record and 10.0000 from the
    // original, 3 vanishes with both its records, 5 is skipped as unused, and 6 stays because no
    // later record replaces its original.
    EXPECT_EQ(linhas(cds), QStringList({s("1|depois|10.0000"), s("2|fica|2.5000"), s("4|novo|∅"), s("6|sozinho|0.0000")}));
}

// Each refusal must be an EInOutError whose message names the file and gives the reason, and the
// dataset must stay closed.
TEST(PacoteDeDados, ArquivoEstranhoCortadoOuDeTipoDesconhecidoERecusadoComONomeDoArquivo)
{
    // No field is null, so the packet holds bytes of each kind and the cuts tried at the end fall
    // inside all of them.
    const QByteArray valido = escrevePacote(todosOsTipos(), registros({{FbValue(1), FbValue(s("nome")), FbValue(s("AB")),
                                                                      FbValue(1), FbValue(2), FbValue(3), FbValue(4),
                                                                      FbValue(true), FbValue(1.5), FbValue(2.5),
                                                                      FbValue::numeric(125, 2), FbValue(QDate(2004, 2, 29)),
                                                                      FbValue(QTime(1, 2, 3)),
                                                                      FbValue::timestamp(QDate(2004, 2, 29), QTime(1, 2)),
                                                                      FbValue(s("memo")), FbValue(QByteArray("xy"))}}));
    // One field and no records, so the refusal has to come from the field description itself.
    const auto comTipo = [](quint16 tipo, quint16 tamanho) {
        return escrevePacote({CampoPacote{s("ESTRANHO"), tipo, tamanho, 0, {}}}, {});
    };
    QByteArray assinatura = valido;
    assinatura[3] = 'X';
    QByteArray dataInvalida = escrevePacote({data(s("DIA"))}, {});
    // A record by hand: status 0, null flags 0 and a four-byte day 0, one below the first valid
    // day, 01/01/0001.
    dataInvalida.append(char(0)).append(char(0)).append("\x00\x00\x00\x00", 4);
    // The record count starts at offset 4+4+4+2 = 14; escrevePacote was given no records, so it
    // has to be raised by hand.
    dataInvalida[14] = 1; // one record, day 0
    // One record on the day after 31/12/9999.
    QByteArray dataAlem = escrevePacote({data(s("DIA"))}, {});
    dataAlem[14] = 1;
    dataAlem.append(char(0)).append(char(0));
    // Low byte first: 3652060 is 0x37B9DC, so the bytes are DC B9 37 00. Counting 01/01/0001 as
    // day 1, 31/12/9999 is day 3652059.
    for (int i = 0; i < 4; ++i)
        dataAlem.append(char((3652060 >> (8 * i)) & 0xFF));
    struct Caso
    {
        const char *nome;
        QByteArray bytes;
        const char *trecho;
    };
    // Empty or foreign content fails on the signature; cut at 20 bytes the signature holds but the
    // 24-byte start does not, 60 falls among the field descriptions and one byte short falls in
    // the record. The two dates lie just outside the range at each end, and repetido.cds shows
    // that names differing only in case count as the same.
    const std::vector<Caso> casos = {
        {"vazio.cds", QByteArray(), "não é um pacote de dados"},
        {"texto.cds", QByteArray("<?xml version=\"1.0\"?><DATAPACKET/>"), "não é um pacote de dados"},
        {"assinatura.cds", assinatura, "não é um pacote de dados"},
        {"cabecalho.cds", valido.left(20), "está incompleto"},
        {"campos.cds", valido.left(60), "está incompleto"},
        {"registro.cds", valido.left(valido.size() - 1), "está incompleto"},
        {"unicode.cds", comTipo(10, 2), "de um tipo desconhecido"},
        {"vetor.cds", comTipo(datapacket::kInt | 0x80, 4), "de um tipo desconhecido"},
        {"tabela.cds", comTipo(14, 4), "de um tipo desconhecido"},
        {"inteiro3.cds", comTipo(datapacket::kInt, 3), "de um tipo desconhecido"},
        {"zero.cds", comTipo(0, 4), "de um tipo desconhecido"},
        {"dia.cds", dataInvalida, "uma data inválida"},
        {"ano.cds", dataAlem, "uma data inválida"},
        {"repetido.cds", escrevePacote({inteiro(s("CAMPO")), texto(s("campo"), 2)}, {}), "aparece duas vezes"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        const QString arquivo = grava(s(c.nome), c.bytes);
        TClientDataSet cds;
        try {
            cds.LoadFromDataPacketFile(arquivo);
            ADD_FAILURE() << "aceito";
        } catch (const EInOutError &e) {
            EXPECT_TRUE(e.message().contains(QLatin1Char('"') + arquivo + QLatin1Char('"'))) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(s(c.trecho))) << e.message().toStdString();
        }
        EXPECT_FALSE(cds.Active());
    }
    // Every cut of a valid file is refused, none read past the end.
    for (qsizetype n = 0; n < valido.size(); ++n)
        EXPECT_THROW(readDataPacket(QByteArrayView(valido).first(n), s("cortado.cds")), EInOutError) << n;
    // The uncut packet loads, so the refusals above come from the cuts and not from its content.
    EXPECT_NO_THROW(readDataPacket(valido, s("inteiro.cds")));
    // A missing file names itself too.
    try {
        TClientDataSet cds;
        cds.LoadFromDataPacketFile(test::tempDir() + s("/nao_existe.cds"));
        ADD_FAILURE() << "aceito";
    } catch (const EInOutError &e) {
        EXPECT_TRUE(e.message().contains(s("nao_existe.cds"))) << e.message().toStdString();
    }
}

// The older tables the migration reads, in a data folder the builder makes.
TEST(PacoteDeDados, PastaDoSistemaAnteriorTemAsTabelasComOsCamposLidos)
{
    TPastaZET1 pasta(test::tempDir() + s("/ZET1"));
    // Each table gets a few named fields only; the checks on Caldrim and on the 26 fields of
    // Identificacao show that the table's other fields are there too, left null.
    pasta.gravaTabela(s("Contribuintes"), {{{s("Insc_Estadual"), FbValue(s("07300001000103"))},
                                            {s("Nome_Contribuinte"), FbValue(s("Padaria Pão Quente"))},
                                            {s("UF"), FbValue(s("DV"))}}});
    pasta.gravaTabela(s("Movimento"), {{{s("INSCRICAOESTADUAL"), FbValue(s("07300001000103"))},
                                        {s("DATA_INICIAL"), FbValue(QDate(2005, 3, 1))},
                                        {s("DATA_FINAL"), FbValue(QDate(2005, 3, 31))},
                                        {s("Periodo_Fiscal"), FbValue(s("032005"))},
                                        {s("SALDO_CREDOR_ANTERIOR"), FbValue::numeric(15075, 2)}}});
    // The period is given year first, 200503, and with the Insc_Estadual forms the folder name
    // 07300001000103_200503; Periodo_Fiscal above holds the same month as 032005.
    pasta.gravaTabelaDoPeriodo(s("07300001000103"), s("200503"), s("Identificacao"),
                               {{{s("NOME_CONTRIBUINTE"), FbValue(s("Padaria Pão Quente"))}}});

    pasta.gravaTabelaDoPeriodo(s("07300001000103"), s("200503"), s("Saida"),
                               {{{s("Sequencial"), FbValue(1)},
                                 {s("MODELO"), FbValue(s("NF"))},
                                 {s("DATA"), FbValue(QDate(2005, 3, 2))},
                                 {s("VALOR_TOTAL_NOTA"), FbValue(1250.5)},
                                 {s("COD_CLASSE_CONS_ENERGIAELETRICA"), FbValue(10)}}});
    // Two items with the SEQUENCIAL of the one Saida row.
    pasta.gravaTabelaDoPeriodo(s("07300001000103"), s("200503"), s("ItemSaida"),
                               {{{s("SEQUENCIAL"), FbValue(1)}, {s("CFOP"), FbValue(s("5102"))}},
                                {{s("SEQUENCIAL"), FbValue(1)}, {s("CFOP"), FbValue(s("5405"))}}});

    TClientDataSet contribuintes, movimentos, identificacao, saidas, itens;
    contribuintes.LoadFromDataPacketFile(pasta.pasta() + s("/Contribuintes.cds"));
    movimentos.LoadFromDataPacketFile(pasta.pasta() + s("/Movimento.cds"));
    // Spells the folder out, while Saida and ItemSaida below use pastaDoPeriodo, so both ways must
    // lead to one place.
    identificacao.LoadFromDataPacketFile(pasta.pasta() + s("/07300001000103_200503/Identificacao.cds"));
    // Read without First: a load leaves the dataset on its first record.
    EXPECT_EQ(contribuintes.FieldByName(s("Nome_Contribuinte")).AsString(), s("Padaria Pão Quente"));
    EXPECT_TRUE(contribuintes.FieldByName(s("Caldrim")).IsNull());
    EXPECT_EQ(contribuintes.FieldByName(s("Insc_Estadual")).Size(), 14);
    EXPECT_EQ(movimentos.FieldByName(s("DATA_FINAL")).Value().toDate(), QDate(2005, 3, 31));
    // 15075 with two decimals is 150.75; the text has four.
    EXPECT_EQ(movimentos.FieldByName(s("SALDO_CREDOR_ANTERIOR")).Value().toText(), s("150.7500"));
    EXPECT_EQ(identificacao.FieldCount(), 26);
    EXPECT_TRUE(identificacao.FieldByName(s("Dt_Exercicio_Financeiro")).IsNull());
    saidas.LoadFromDataPacketFile(pasta.pastaDoPeriodo(s("07300001000103"), s("200503")) + s("/Saida.cds"));
    itens.LoadFromDataPacketFile(pasta.pastaDoPeriodo(s("07300001000103"), s("200503")) + s("/ItemSaida.cds"));
    EXPECT_EQ(saidas.FieldByName(s("MODELO")).AsString(), s("NF"));
    EXPECT_EQ(saidas.FieldByName(s("VALOR_TOTAL_NOTA")).Value().toDouble(), 1250.5);
    EXPECT_EQ(saidas.FieldByName(s("COD_CLASSE_CONS_ENERGIAELETRICA")).AsInteger(), 10);
    EXPECT_TRUE(saidas.FieldByName(s("DATA_EMISSAO_ENTRADA")).IsNull());
    EXPECT_EQ(itens.RecordCount(), 2);
    EXPECT_EQ(identificacao.FieldByName(s("NOME_CONTRIBUINTE")).AsString(), s("Padaria Pão Quente"));
}

} // namespace
