// The delivery receipt: filled from the records of a validated file, its line written and read back.

#include "layout/campo_zet.h"
#include "layout/contexto_zet.h"
#include "layout/registro_zet.h"
#include "media/recibo_capsula.h"
#include "platform/errors/errors.h"
#include "rules/criticas_zet.h"
#include "rules/interface_registro.h"
#include "rules/validador_zet.h"
#include "tools/gera_registros/gera_registros.h"
#include "tools/testsupport/print_qt.h"
#include "tools/testsupport/registro_layout_teste.h"
#include "tools/testsupport/test_support.h"
#include "tools/testsupport/texto_teste.h"

#include <QDir>
#include <QFile>
#include <QLocale>

#include <gtest/gtest.h>

namespace tavir::test {
namespace {

using R = TReciboCapsulaTAVIR;

// Gives the trimmed text of a UTF-8 file. A file that cannot be opened yields a null string, so a
// missing reference shows up as a failed comparison with a filled line, not as an open error.
// Trimming drops the newline that the reference is stored with.
QString lerTexto(const QString &arquivo)
{
    QFile f(arquivo);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
}

// The layout context ctx and the registro() helper are inherited. ctx holds the read counters of
// the record types, so whatever one step of a test leaves there is seen by the next step.
class Recibo : public RegistroLayoutTeste
{
protected:
    //! Marks the record types as read (once each) or not read at all.
    void lidos(std::initializer_list<const char *> ids)
    {
        // All counters go to zero first, so the types named in an earlier call no longer count as
        // read.
        TRegistrosZET &regs = ctx.Registros();
        for (int i = 0; i < regs.Count(); ++i)
            regs.getRegistro(i)->setQtdRegLidos(0);
        for (const char *id : ids) {
            // An unknown id stops only this helper, because ASSERT_NE returns from the function it
            // stands in; the calling test goes on with its failure recorded.
            TRegistroZET *r = regs.getByIdRegistro(s(id));
            ASSERT_NE(r, nullptr) << id;
            r->setQtdRegLidos(1);
        }
    }
};

// Every record of a generated file read as the validation reads it gives the line kept in testdata.
TEST_F(Recibo, ArquivoValidadoDaALinhaEsperada)
{
    TOpcoesGeracaoRegistros o;
    o.QtdLinhas = 300;
    o.TodosRegistros = true;
    const QStringList linhas = geraListaRegistros(o);
    R recibo;
    recibo.Sistema = s("TAVIR");
    TValidadorZET v;
    // The validator hands over each record it reads and the receipt collects from it. The lambda
    // holds recibo by reference, which is why recibo is declared before the validator and so
    // outlives it.
    v.OnLeuRegistro = [&](TInterfaceRegistro *r) {
        if (r)
            recibo.carregadados(*r);
    };
    // The path is set before the validation starts. The lines themselves come in memory through
    // the second argument, and this test writes nothing at that path.
    ctx.ArquivoValidar = QDir(tempDir()).filePath(s("registros.txt"));
    const bool valido = v.validarArquivo(&ctx, linhas);
    // The first error explains a failed validation. The count is checked before getItem(0), so an
    // empty list prints an empty text.
    ASSERT_TRUE(valido) << (v.Criticas()->Count() ? v.Criticas()->getItem(0)->MensagemErro().toStdString() : "");
    const QString linha = recibo.serialize(s("1.0.0.0"), s("2024.1"));
    // The reference is read before the block below may rewrite it. A run that records a changed
    // line therefore still fails against the old text, and the next run compares with the new one.
    const QString esperada =
        lerTexto(QDir(QString::fromLocal8Bit(qgetenv("TAVIR_TESTDATA_DIR"))).filePath(s("media/recibo_9995.txt")));
    // Setting this variable replaces the stored reference with the line just produced; the added
    // newline is trimmed again by lerTexto.
    if (qEnvironmentVariableIsSet("TAVIR_GRAVA_REFERENCIAS")) {
        QFile f(QDir(QString::fromLocal8Bit(qgetenv("TAVIR_TESTDATA_DIR"))).filePath(s("media/recibo_9995.txt")));
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(linha.toUtf8() + "\n");
    }
    EXPECT_EQ(linha, esperada);
}

// The profile's codes read by their names, the public layout's 9 ("not required") too: a bare
// code in parentheses only for a code neither names.
TEST_F(Recibo, PerfilPeloNomeDeCadaCodigo)
{
    // One field of a 0030 record with its code, the receipt field it feeds and the name expected
    // there.
    struct Caso
    {
        const char *campo, *valor;
        R::Campo recibo;
        const char *esperado;
    };
    // Two codes may share a name: PRF_ICMS 3 and 9 both read "Não obrigado". IND_EC 7 has no name
    // and comes out as "(7)", while an empty code gives an empty value and not "()".
    const Caso casos[] = {
        {"IND_ED", "0", R::Perfil_cadastral_DADOS, "Digitação"},
        {"IND_ED", "3", R::Perfil_cadastral_DADOS, "Exportação"},
        {"PRF_ICMS", "0", R::Perfil_cadastral_ESCRITURACAO_FISCAL, "Simples Nacional"},
        {"PRF_ICMS", "2", R::Perfil_cadastral_ESCRITURACAO_FISCAL, "Normal integral"},
        {"PRF_ICMS", "3", R::Perfil_cadastral_ESCRITURACAO_FISCAL, "Não obrigado"},
        {"PRF_ICMS", "9", R::Perfil_cadastral_ESCRITURACAO_FISCAL, "Não obrigado"},
        {"IND_EC", "0", R::Perfil_cadastral_CONTABILIDADE_DIGITAL, "Completa (Digital)"},
        {"IND_EC", "5", R::Perfil_cadastral_CONTABILIDADE_DIGITAL, "Livro Caixa (Papel)"},
        {"IND_EC", "6", R::Perfil_cadastral_CONTABILIDADE_DIGITAL, "Não Obrigado"},
        {"IND_EC", "9", R::Perfil_cadastral_CONTABILIDADE_DIGITAL, "Não Obrigado"},
        {"IND_EC", "7", R::Perfil_cadastral_CONTABILIDADE_DIGITAL, "(7)"},
        {"IND_EC", "", R::Perfil_cadastral_CONTABILIDADE_DIGITAL, ""},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(std::string(c.campo) + "=" + c.valor);
        // A new receipt for each case, so a name left by the previous code cannot pass for the
        // result.
        R r;
        r.carregadados(registro("0030", {{c.campo, c.valor}}));
        EXPECT_EQ(r.valor(c.recibo), s(c.esperado));
    }
}

TEST_F(Recibo, NuncaPreenchidoSaoCemCamposVazios)
{
    // Every field is closed by its own separator, so 100 empty fields are exactly 100 bars after
    // the record id.
    EXPECT_EQ(R().serialize({}, {}), s("|9995|") + QString(100, QLatin1Char('|')));
}

TEST_F(Recibo, LinhaDe98CamposLeSeriesVaziasEDe100VoltaIgual)
{
    R cheio;
    // Each field gets its position as its value, v1 to v100, so a field read from the wrong place
    // is noticed.
    for (int i = 0; i < R::kQtdCampos; ++i)
        cheio.setValor(R::Campo(i), QStringLiteral("v%1").arg(i + 1));
    cheio.setValor(R::Contabilista_CRC, s("SP-123456/O-7"));
    // The two arguments repeat the values the loop gave to fields 70 and 71, so the same call on
    // the receipt read back can be compared with the whole line.
    const QString linha = cheio.serialize(s("v70"), s("v71"));

    R lido;
    lido.unserialize(linha);
    EXPECT_EQ(lido.serialize(s("v70"), s("v71")), linha);
    EXPECT_EQ(lido.ContabilistaCRCRel, s("SP-123456/O-7"));

    // The same line without its two certificate serials, as lines were written before them.
    QStringList partes = linha.split(QLatin1Char('|'));
    // The line ends in a bar, so the split leaves an empty last piece and the last field is at
    // size - 2. The first removal takes v100 and the second, on the shortened list, v99.
    partes.removeAt(partes.size() - 2);
    partes.removeAt(partes.size() - 2);
    const QString de98 = partes.join(QLatin1Char('|'));
    // An old value is planted to show that reading a 98-field line empties the missing serials and
    // does not keep what was there.
    lido.setValor(R::AssinaturaContabilista_SERIE_CERTIFICADO_DIGITAL, s("antes"));
    lido.unserialize(de98);
    EXPECT_EQ(lido.valor(R::Arquivo_Hash), s("v98"));
    EXPECT_EQ(lido.valor(R::AssinaturaContabilista_SERIE_CERTIFICADO_DIGITAL), QString());
    EXPECT_EQ(lido.valor(R::AssinaturaResponsavel_SERIE_CERTIFICADO_DIGITAL), QString());

    // Too short or empty lines are refused.
    partes.removeAt(partes.size() - 2);
    // The third removal also took v98, and 97 fields are one too few.
    EXPECT_THROW(lido.unserialize(partes.join(QLatin1Char('|'))), EConvertError);
    EXPECT_THROW(lido.unserialize(QString()), EConvertError);
}

TEST_F(Recibo, ValorComSeparadorOuQuebraERecusadoNomeandoOCampo)
{
    // A bar would shift the fields after it and a line break would split the record, even when it
    // is the last character.
    for (const char *valor : {"NOME|OUTRO", "LINHA\r\nDUAS", "FIM\n"}) {
        R r;
        r.setValor(R::AssinaturaResponsavel_RESPONSAVEL, s(valor));
        // setValor stands outside the try because it takes the value as it is; the refusal comes
        // from serialize. The explicit catch is needed to look at the message.
        try {
            r.serialize({}, {});
            ADD_FAILURE() << valor;
        } catch (const EConvertError &e) {
            // The message uses the field's own accented name, which differs from the spelling of
            // the enumerator.
            EXPECT_TRUE(e.message().contains(s("fAssinaturaResponsavel_RESPONSÁVEL"))) << e.message().toStdString();
        }
    }
}

TEST_F(Recibo, DoisRegistros0002FicaOSegundoECnpjEmBrancoDaOCpf)
{
    R r;
    // A CNPJ of blanks counts as absent, so the CPF takes its place, punctuated: 12345678901
    // becomes 123.456.789-01.
    r.carregadados(registro(
        "0000", {{"DT_INI", "01022024"}, {"CNPJ", "   "}, {"CPF", "12345678901"}, {"UF", "SP"}, {"COD_CTD", "20"}}));
    EXPECT_EQ(r.valor(R::Contribuinte_CNPJ), s("123.456.789-01"));
    r.carregadados(registro("0002", {{"UF", "RJ"}, {"IE_ST", "12345678"}}));
    // The second 0002 replaces both values of the first; nothing is appended to RJ or its number.
    r.carregadados(registro("0002", {{"UF", "MG"}, {"IE_ST", "0620011130087"}}));
    EXPECT_EQ(r.valor(R::InscricoesSubstitutas_UF), s("MG"));
    EXPECT_EQ(r.valor(R::InscricoesSubstitutas_IE), s("0620011130087"));
}

// The month names are the receipt's own, whatever the locale.
TEST_F(Recibo, MesDoPeriodoNaoDependeDoIdioma)
{
    // The default locale belongs to the whole process, so it is kept here and put back at the end
    // for the tests that follow.
    const QLocale antes;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const char *meses[] = {"jan", "fev", "mar", "abr", "mai", "jun", "jul", "ago", "set", "out", "nov", "dez"};
    for (int m = 1; m <= 12; ++m) {
        R r;
        // Builds the first day of the month as ddmmyyyy: month 3 gives 01032023, expected as
        // "mar/2023". The array is a named variable because constData() points into it.
        const QByteArray dt =
            (QStringLiteral("01") + QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0')) + QStringLiteral("2023"))
                .toLatin1();
        r.carregadados(registro("0000", {{"DT_INI", dt.constData()}}));
        EXPECT_EQ(r.valor(R::Documento_PERIODO), s(meses[m - 1]) + s("/2023"));
    }
    QLocale::setDefault(antes);
}

TEST_F(Recibo, DescricaoDaUfDestino)
{
    R r;
    // A lower-case code is accepted, and an unknown one gives an empty description.
    r.UFDestino = s("sp");
    EXPECT_EQ(r.GetDescricaoUfDestino(), s("São Paulo"));
    r.UFDestino = s("XX");
    EXPECT_EQ(r.GetDescricaoUfDestino(), QString());
}

// One small file per content indicator: the records before 9999, the record types read, and the
// one indicator that must be "Sim" (every other stays empty).
struct CasoConteudo
{
    const char *nome;
    const char *codCtd;
    // Record id, then the field names and values to set in it, in the order the records are handed
    // to the receipt.
    std::vector<std::pair<const char *, std::vector<std::pair<const char *, const char *>>>> registros;
    // Types that only need to count as read; their contents are not given to the receipt.
    std::vector<const char *> lidos;
    R::Campo esperado;
};

TEST_F(Recibo, CadaIndicadorDeConteudo)
{
    // Some indicators depend on a field value: B020 with IND_OPER 0 means RST and with 1 means
    // RSP. Others need just the count of a type, as RSP does through B350. The GIA case supplies
    // both kinds.
    const std::vector<CasoConteudo> casos = {
        {"DeSTDA", "30", {}, {"G620"}, R::Conteudo_DeSTDA},
        {"RST", "20", {{"B020", {{"IND_OPER", "0"}}}}, {}, R::Conteudo_RST},
        {"RSP", "20", {{"B020", {{"IND_OPER", "1"}}}}, {}, R::Conteudo_RSP},
        {"RSP por B350", "10", {}, {"B350"}, R::Conteudo_RSP},
        {"RC", "20", {}, {"B700"}, R::Conteudo_RC},
        {"RE", "10", {{"E100", {{"IND_OPER", "0"}}}}, {}, R::Conteudo_RE},
        {"MR_ECF", "10", {}, {"E080"}, R::Conteudo_MR_ECF},
        {"GIA", "30", {{"G020", {{"IND_GEF", "1"}}}}, {"G450"}, R::Conteudo_GIA},
        {"GISN", "10", {{"G020", {{"IND_GEF", "2"}}}}, {}, R::Conteudo_GISN},
        {"RIDF", "10", {{"F020", {{"IND_RIDF", "0"}}}}, {}, R::Conteudo_RIDF},
        {"LMC", "21", {}, {"F200"}, R::Conteudo_LMC},
        {"RV", "10", {}, {"F250"}, R::Conteudo_RV},
        {"RI", "10", {}, {"H001"}, R::Conteudo_RI},
        {"CX", "40", {{"I001", {{"IND_DAD", "0"}}}}, {}, R::Conteudo_CX},
    };
    for (const CasoConteudo &caso : casos) {
        SCOPED_TRACE(caso.nome);
        R r;
        r.carregadados(registro("0000", {{"DT_INI", "01012024"}, {"COD_CTD", caso.codCtd}}));
        for (const auto &[id, campos] : caso.registros) {
            TInterfaceRegistro &reg = registro(id);
            for (const auto &[n, v] : campos) {
                // The fields are known only at run time, so they are set by name here and not
                // through the braced list used elsewhere.
                TCampoZET *c = reg.FieldByName(s(n));
                ASSERT_NE(c, nullptr) << id << "." << n;
                c->setAsString(s(v));
            }
            r.carregadados(reg);
        }
        // ctx is shared by all the cases, so the counts of the previous one are cleared first.
        lidos({});
        // The helper takes an initializer_list, which cannot be built from this vector, hence the
        // direct setting.
        for (const char *id : caso.lidos)
            ctx.Registros().getByIdRegistro(s(id))->setQtdRegLidos(1);
        // The counts must be in place before this record, the only one handed over after they are
        // set.
        r.carregadados(registro("9999", {{"QTD_LIN", "7"}}));
        // Walks the enumerators from RST to DeSTDA as a continuous range, so a second indicator
        // wrongly set to "Sim" fails as well.
        for (int c = R::Conteudo_RST; c <= R::Conteudo_DeSTDA; ++c)
            EXPECT_EQ(r.valor(R::Campo(c)), c == caso.esperado ? s("Sim") : QString())
                << R::nomeCampo(R::Campo(c)).toStdString();
        EXPECT_EQ(r.valor(R::Geracao_LINHAS), s("7"));
    }
}

} // namespace
} // namespace tavir::test
