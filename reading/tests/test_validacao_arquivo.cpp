// The records of a validation that imports nothing: the entry and exit items and the incentive
// programme noted for the transmission, the index lines and the delivery receipt of the file.

#include "import/contexto_importacao.h"
#include "layout/campo_zet.h"
#include "layout/contexto_zet.h"
#include "reading/arquivo_gerado.h"
#include "reading/despacho_blocos.h"
#include "rules/criticas_zet.h"
#include "rules/interface_registro.h"
#include "rules/validador_zet.h"
#include "tools/gera_registros/gera_registros.h"
#include "tools/testsupport/registro_layout_teste.h"
#include "tools/testsupport/test_support.h"
#include "tools/testsupport/texto_teste.h"

#include <QDir>

#include <gtest/gtest.h>

namespace tavir::test {
namespace {

// Adds nothing of its own: the four tests share the name and whatever RegistroLayoutTeste sets up,
// and gtest builds a new fixture object for each of them, so no test sees what another left
// behind.
class ValidacaoArquivo : public RegistroLayoutTeste
{
};

TEST_F(ValidacaoArquivo, ItensDeEntradaESaidaEProgramaDeIncentivo)
{
    TContextoImportacao ci;
    // One dispatcher takes the seven steps, so the three letters in a row are the state after that
    // step and not what the step does alone. The first digit of CFOP decides: 5102 and 6108 turn
    // ItemSaida to S, and 1102 later turns ItemEntrada to S while ItemSaida keeps its S. DV002
    // leaves Caldrim at N; DV001 sets it even with blanks around it.
    TDespachoBlocos d(ci);
    const struct
    {
        const char *id, *campo, *valor;
        const char *entrada, *saida, *caldrim;
    } passos[] = {
        {"C300", "CFOP", "  ", "N", "N", "N"},   // blank: nothing
        {"C300", "CFOP", "5102", "N", "S", "N"}, // an exit
        {"C300", "CFOP", "6108", "N", "S", "N"},
        {"0025", "COD_BF_ICMS", "DV002", "N", "S", "N"},
        {"C300", "CFOP", "1102", "S", "S", "N"}, // an entry
        {"0025", "COD_BF_ICMS", " DV001 ", "S", "S", "S"},
        {"C300", "CFOP", "2102", "S", "S", "S"}, // both known: nothing changes
    };
    for (const auto &p : passos) {
        // The assertions in the loop share their source lines, so the trace names the step that
        // failed.
        SCOPED_TRACE(std::string(p.id) + " " + p.valor);
        d.LeuRegistroValidacao(registro(p.id, {{p.campo, p.valor}}), nullptr);
        EXPECT_EQ(d.ItemEntrada, s(p.entrada));
        EXPECT_EQ(d.ItemSaida, s(p.saida));
        EXPECT_EQ(d.Caldrim, s(p.caldrim));
    }
    // A first character that is not a digit reads as 0: an entry.
    TDespachoBlocos outro(ci);
    // A second dispatcher is needed here: in d ItemEntrada is S already, so reading X102 there
    // would prove nothing.
    outro.LeuRegistroValidacao(registro("C300", {{"CFOP", "X102"}}), nullptr);
    EXPECT_EQ(outro.ItemEntrada, s("S"));
    EXPECT_EQ(outro.ItemSaida, s("N"));
    d.Reinicia();
    // The three flags are joined so that one comparison shows that Reinicia puts them all back to
    // N.
    EXPECT_EQ(d.ItemEntrada + d.ItemSaida + d.Caldrim, s("NNN"));
}

TEST_F(ValidacaoArquivo, RegistrosDoIndice)
{
    for (const char *id : {"0000", "0001", "0005", "0007", "0020", "0025", "0030", "0035", "0040", "0045", "0100",
                           "0120", "9020", "B470", "E300", "E520", "H020"})
        EXPECT_TRUE(registroEhDoIndice(s(id))) << id;
    // The empty text, the lone comma and "0000," are what a plain substring search in a
    // comma-joined list of ids would accept; the ids have to match whole.
    for (const char *id : {"C100", "0150", "9900", "H030", "0002", "", ",", "0000,"})
        EXPECT_FALSE(registroEhDoIndice(s(id))) << id;
}

TEST_F(ValidacaoArquivo, ReciboComOsCamposDosRegistros)
{
    // A receipt with nothing filled in still writes its separators, a hundred bars after the
    // record's own, so a field keeps its position in the line whether or not it has a value.
    EXPECT_EQ(TReciboCapsulaTAVIR().serialize({}, {}), s("|9995|") + QString(100, QLatin1Char('|')));
    EXPECT_EQ(aplicaMascaraExibicao(s("11222333000181"), s("99.999.999/9999-99;0; ")), s("11.222.333/0001-81"));
    // Five digits in a mask of eight: the places left over take the character after the last
    // semicolon, hence the three underscores.
    EXPECT_EQ(aplicaMascaraExibicao(s("70040"), s("99.999-999;0;_")), s("70.040-___"));
    // In C++ source the two backslashes are one in the mask. It marks the dash after it as literal
    // text and is not shown itself.
    EXPECT_EQ(aplicaMascaraExibicao(s("12345678901"), s("999.999.999\\-99;0; ")), s("123.456.789-01"));

    // The same receipt is used down to the end of the test, and each record changes what the ones
    // before it left. The order counts: the H020 below has no date of its own and needs the DT_INI
    // given here.
    TReciboCapsulaTAVIR r;
    // A CNPJ of blanks: the CPF goes in its place.
    r.carregadados(registro(
        "0000", {{"DT_INI", "01022024"}, {"CNPJ", "   "}, {"CPF", "12345678901"}, {"UF", "SP"}, {"COD_CTD", "20"}}));
    EXPECT_EQ(r.valor(TReciboCapsulaTAVIR::Contribuinte_CNPJ), s("123.456.789-01"));
    EXPECT_EQ(r.valor(TReciboCapsulaTAVIR::Documento_PERIODO), s("fev/2024"));
    EXPECT_EQ(r.valor(TReciboCapsulaTAVIR::Documento_EXERCICIO), s("2024"));
    EXPECT_EQ(r.valor(TReciboCapsulaTAVIR::Documento_ESCRITURACAO), s("LIVRO APURAÇÃO"));
    // The last 0002 counts.
    r.carregadados(registro("0002", {{"UF", "RJ"}, {"IE_ST", "12345678"}}));
    r.carregadados(registro("0002", {{"UF", "MG"}, {"IE_ST", "0620011130087"}}));
    EXPECT_EQ(r.valor(TReciboCapsulaTAVIR::InscricoesSubstitutas_UF), s("MG"));
    EXPECT_EQ(r.valor(TReciboCapsulaTAVIR::InscricoesSubstitutas_IE), s("0620011130087"));
    // The codes are turned into words. Profile 7 has no text and appears as the code in brackets,
    // "(7)". For IND_ISS and IND_RI a "0" means yes, so it shows "Sim", while the fields this
    // record does not carry stay empty.
    r.carregadados(registro("0030", {{"IND_ED", "1"}, {"PRF_ICMS", "7"}, {"IND_ISS", "0"}, {"IND_RI", "0"}}));
    EXPECT_EQ(r.valor(TReciboCapsulaTAVIR::Perfil_cadastral_DADOS), s("Importação"));
    EXPECT_EQ(r.valor(TReciboCapsulaTAVIR::Perfil_cadastral_ESCRITURACAO_FISCAL), s("(7)"));
    EXPECT_EQ(r.valor(TReciboCapsulaTAVIR::Perfil_cadastral_CONTABILIDADE_DIGITAL), QString());
    EXPECT_EQ(r.valor(TReciboCapsulaTAVIR::Perfil_cadastral_ATIVIDADES_ISS), s("Sim"));
    EXPECT_EQ(r.valor(TReciboCapsulaTAVIR::Perfil_cadastral_ATIVIDADES_ICMS), QString());
    EXPECT_EQ(r.valor(TReciboCapsulaTAVIR::Perfil_cadastral_RI), s("Sim"));
    // A profile the file leaves empty (the DeSTDA's 0030 carries no payment regime) shows nothing,
    // not "()".
    r.carregadados(registro("0030", {{"IND_ED", "0"}}));
    EXPECT_EQ(r.valor(TReciboCapsulaTAVIR::Perfil_cadastral_DADOS), s("Digitação"));
    EXPECT_EQ(r.valor(TReciboCapsulaTAVIR::Perfil_cadastral_ESCRITURACAO_FISCAL), QString());
    r.carregadados(registro("0030", {{"IND_ED", " "}, {"PRF_ICMS", "1"}, {"IND_EC", ""}}));
    EXPECT_EQ(r.valor(TReciboCapsulaTAVIR::Perfil_cadastral_DADOS), QString());
    EXPECT_EQ(r.valor(TReciboCapsulaTAVIR::Perfil_cadastral_ESCRITURACAO_FISCAL), s("Normal intermediário"));
    EXPECT_EQ(r.valor(TReciboCapsulaTAVIR::Perfil_cadastral_CONTABILIDADE_DIGITAL), QString());
    // An inventory names the day the period starts.
    r.carregadados(registro("H020"));
    // The H020 carries no fields: the receipt formats the start date it kept from the 0000, so
    // 01022024, shown as fev/2024 until now, becomes 01/02/2024.
    EXPECT_EQ(r.valor(TReciboCapsulaTAVIR::Documento_PERIODO), s("01/02/2024"));
    // A record the receipt does not know changes nothing.
    const QString antes = r.serialize(s("1.0"), s("2.0"));
    r.carregadados(registro("C020"));
    EXPECT_EQ(r.serialize(s("1.0"), s("2.0")), antes);
    EXPECT_TRUE(antes.startsWith(s("|9995|2024|01/02/2024|")));
}

// A whole generated file read by the validator as a validation reads it.
TEST_F(ValidacaoArquivo, ArquivoValidadoDaOsItensOIndiceEORecibo)
{
    TOpcoesGeracaoRegistros o;
    o.QtdLinhas = 1500;
    o.TodosRegistros = true;
    QStringList linhas = geraListaRegistros(o);
    for (QString &l : linhas)
        if (l.startsWith(s("|0025|"))) {
            // The line starts with a bar, so the first piece is empty, the id is piece 1 and the
            // first field is piece 2. It becomes DV001, the code that turns Caldrim to S, which is
            // checked below.
            QStringList c = l.split(QLatin1Char('|'));
            c[2] = s("DV001");
            l = c.join(QLatin1Char('|'));
        }

    TContextoImportacao ci;
    TDespachoBlocos d(ci);
    TArquivosGerados gerados;
    // The container takes ownership of the file; this plain pointer is good only while gerados
    // lives and keeps the item.
    TArquivoGerado *arquivo = gerados.getItem(gerados.addArquivoGerado(std::make_unique<TArquivoGerado>(
        s("capsula"), s("zet"), s("registros.txt"), QString(), QString(), TObrigatoriedadeValidacao::ovICMS)));
    arquivo->ReciboCapsulaZET().Sistema = s("TAVIR");
    TValidadorZET v;
    // The handler holds d, gerados and v by reference, so they must outlive the validation. A
    // record is passed on only when it is not null and no error has been counted so far.
    v.OnLeuRegistro = [&](TInterfaceRegistro *r) {
        if (r && v.QtdErrosValidacao() == 0)
            d.LeuRegistroValidacao(*r, gerados.getItem(0));
    };
    ctx.ArquivoValidar = QDir(tempDir()).filePath(s("registros.txt"));
    const bool valido = v.validarArquivo(&ctx, linhas);
    QStringList criticas;
    for (int i = 0; i < v.Criticas()->Count(); ++i)
        criticas << v.Criticas()->getItem(i)->MensagemErro();
    // The messages are gathered first so that a failure prints up to ten of them. The test stops
    // here if the file is not valid, since the checks below need it read to the end.
    ASSERT_TRUE(valido) << criticas.mid(0, 10).join(QLatin1Char('\n')).toStdString();

    EXPECT_EQ(d.ItemEntrada, s("S"));
    EXPECT_EQ(d.ItemSaida, s("S"));
    EXPECT_EQ(d.Caldrim, s("S"));

    // The index lines are the file's lines of the index records, in order.
    QStringList esperados, lidos;
    for (const QString &l : linhas)
        if (registroEhDoIndice(l.mid(1, 4)))
            esperados << l.mid(1, 4);
    for (const QString &l : arquivo->RegistrosIndice())
        lidos << l.mid(1, 4);
    EXPECT_EQ(lidos, esperados);
    // This one has to stop the test: first() on an empty list is not allowed.
    ASSERT_FALSE(arquivo->RegistrosIndice().isEmpty());
    EXPECT_EQ(arquivo->RegistrosIndice().first(), linhas.first());

    const TReciboCapsulaTAVIR &r = arquivo->ReciboCapsulaZET();
    // Piece 0 is the empty text before the first bar, which makes piece 5 the name, 6 the CNPJ and
    // 7 the state.
    const QStringList c0000 = linhas.first().split(QLatin1Char('|'));
    EXPECT_EQ(r.valor(TReciboCapsulaTAVIR::Documento_EXERCICIO), s("2024"));
    EXPECT_EQ(r.valor(TReciboCapsulaTAVIR::Documento_PERIODO), s("01/03/2024")); // the file has an inventory
    EXPECT_EQ(r.valor(TReciboCapsulaTAVIR::Documento_ESCRITURACAO), s("GUIAS DE INFORM."));
    EXPECT_EQ(r.valor(TReciboCapsulaTAVIR::Contribuinte_NOME_EMPRESARIAL), c0000.value(5));
    EXPECT_EQ(r.valor(TReciboCapsulaTAVIR::Contribuinte_CNPJ),
              aplicaMascaraExibicao(c0000.value(6), s("99.999.999/9999-99;0; ")));
    EXPECT_EQ(r.valor(TReciboCapsulaTAVIR::Contribuinte_UF), c0000.value(7));
    EXPECT_FALSE(r.valor(TReciboCapsulaTAVIR::Contribuinte_NOME_MUNICIPIO).isEmpty());
    EXPECT_FALSE(r.valor(TReciboCapsulaTAVIR::Contribuinte_ENDERECO).isEmpty());
    EXPECT_FALSE(r.valor(TReciboCapsulaTAVIR::Contabilista_NOME).isEmpty());
    EXPECT_EQ(r.valor(TReciboCapsulaTAVIR::Geracao_LEIAUTE), s("LFPD"));
    EXPECT_EQ(r.valor(TReciboCapsulaTAVIR::Geracao_LINHAS), QString::number(linhas.size()));
    // The blocks come in this order, with 8 and 9 after Z, so a sorted list would not match.
    EXPECT_EQ(r.valor(TReciboCapsulaTAVIR::Geracao_BLOCOS), s("0;A;B;C;D;E;F;G;H;I;J;Z;8;9"));
    EXPECT_EQ(r.valor(TReciboCapsulaTAVIR::Geracao_SOFTWARE), s("TAVIR"));
    EXPECT_EQ(r.valor(TReciboCapsulaTAVIR::Conteudo_RI), s("Sim"));
    // The file of every record carries the GIEF's records and no G620 (see the record generator).
    EXPECT_EQ(r.valor(TReciboCapsulaTAVIR::Conteudo_DeSTDA), QString());
    EXPECT_EQ(r.valor(TReciboCapsulaTAVIR::Conteudo_RV), s("Sim"));
    EXPECT_EQ(r.valor(TReciboCapsulaTAVIR::ArquivosAssociados_SOFTWARE), s("TAVIR"));
}

} // namespace
} // namespace tavir::test
