// The generated lines without a database: field rendering over the test layout, the list and the
// record file (temporary name, rename, truncation, Windows-1252 and CR LF, the line limit), the
// closing arithmetic of a frame block and the record-id dispatch.

#include "generation/registros_gerados.h"
#include "generation/util_validacao.h"
#include "generation/uv_bloco.h"
#include "layout/campo_zet.h"
#include "layout/contexto_zet.h"
#include "rules/interface_registro.h"
#include "tools/testsupport/print_qt.h"
#include "tools/testsupport/test_support.h"
#include "tools/testsupport/texto_teste.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>

#include <sys/mount.h>
#include <sys/stat.h>

namespace tavir::test {
namespace {

QByteArray conteudo(const QString &arquivo)
{
    QFile f(arquivo);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<ausente>");
}

class Leiaute : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_ctx = new TContextoZET();
        ASSERT_TRUE(s_ctx->carregarContextoTxt(QString::fromUtf8(TAVIR_CONTEXTO_RGV_PLANO)));
    }
    static void TearDownTestSuite()
    {
        delete s_ctx;
        s_ctx = nullptr;
    }
    static TContextoZET *s_ctx;
};
TContextoZET *Leiaute::s_ctx = nullptr;

// How values become field texts of a line: the layout's fields render them, the line builder
// turns a point into a comma in fields with decimals only.
TEST_F(Leiaute, CamposDaLinhaSaoEscritosPeloTipoDoCampo)
{
    const struct
    {
        const char *nome;
        const char *id;
        const char *campo;
        std::function<void(TCampoZET &)> define;
        const char *esperado;
    } casos[] = {
        {"texto com ponto num campo com decimais", "0035", "ALIQ_RS", [](TCampoZET &c) { c.setAsString(s("1234.5")); }, "1234,5"},
        {"número num campo com decimais", "0035", "ALIQ_RS", [](TCampoZET &c) { c.setAsFloat(1234.5L); }, "1234,50"},
        {"texto com ponto num campo sem decimais", "0007", "COD_INSCR", [](TCampoZET &c) { c.setAsString(s("a.b")); }, "a.b"},
        {"inteiro no tamanho do campo", "0020", "COD_MUN", [](TCampoZET &c) { c.setAsInteger(42); }, "0000042"},
        {"inteiro em campo longo: nove dígitos", "F205", "EQP_CNPJ", [](TCampoZET &c) { c.setAsInteger(42); }, "000000042"},
        {"IND_AP sem zeros", "E350", "IND_AP", [](TCampoZET &c) { c.setAsInteger(5); }, "5"},
        {"CR vira <br /> e LF some", "0007", "COD_INSCR", [](TCampoZET &c) { c.setAsString(s("linha 1\r\nlinha 2\nfim")); },
         "linha 1<br />linha 2fim"},
    };
    TInterfaceRegistro ir(s_ctx);
    for (const auto &c : casos) {
        SCOPED_TRACE(c.nome);
        ir.setIdRegistro(s(c.id));
        ir.Clear();
        TCampoZET *campo = ir.FieldByName(s(c.campo));
        ASSERT_NE(campo, nullptr);
        c.define(*campo);
        const QStringList partes = ir.AsString().split(QLatin1Char('|'));
        ASSERT_GT(partes.size(), campo->Id());
        EXPECT_EQ(partes[campo->Id()], s(c.esperado)) << ir.AsString().toStdString();
    }
    // A record of three fields with only LIN set: the id, then three bars.
    ir.setIdRegistro(s("9900"));
    ir.Clear();
    EXPECT_EQ(ir.AsString(), s("|9900|||"));
}

// A closing record counts the block's lines so far plus itself; an opening record of block E
// takes the argument, block 8's carries "DV".
TEST_F(Leiaute, AberturaEFechamentoDeBloco)
{
    TUtilValidacao::RegistrarContextoAplicacao(nullptr);
    s_ctx->reconstroiContextoRunTime();
    TInterfaceRegistro ir(s_ctx);
    TRegistrosGerados lista;
    TUtilValidacao::adicionaRegistroAberturaBloco(ir, lista, QLatin1Char('E'), QLatin1Char('1'));
    TUtilValidacao::adicionaRegistroFechamentoBloco(ir, lista, QLatin1Char('E'));
    TUtilValidacao::adicionaRegistroAberturaBloco(ir, lista, QLatin1Char('8'), QLatin1Char('1'));
    ASSERT_EQ(lista.Count(), 3);
    EXPECT_EQ(lista.RegStrLst()->at(0), s("|E001|1|"));
    EXPECT_EQ(lista.RegStrLst()->at(1), s("|E990|2|"));
    EXPECT_EQ(lista.RegStrLst()->at(2), s("|8001||DV|"));
    EXPECT_EQ(ir.QtdRegArq(), 3);
}

TEST(Despacho, RegistroDoBloco9NaoTemGerador)
{
    for (const char *id : {"9001", "9020", "9900", "9999", "9", ""}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(TUtilValidacao::getUtilValidacao(s(id)), nullptr);
    }
    // Block 0 and C ids reach their generators; 0120 is written by the identification but maps
    // to none.
    const struct
    {
        const char *id;
        const char *classe;
    } casos[] = {{"0000", "TuvIdentificacao"}, {"0100", "TuvIdentificacao"}, {"0175", "TuvParticipante"},
                 {"0215", "TuvProduto"},       {"0400", "TuvNaturezaOperacao"}, {"0470", "TuvObservacao"},
                 {"0120", ""},                 {"0990", ""},                  {"C020", "TuvDocNF"},
                 {"C550", "TuvDocNFVC"},       {"C600", "TuvDocCF"},          {"C700", "TuvDocNFEE"},
                 {"C300", ""}};
    for (const auto &c : casos) {
        SCOPED_TRACE(c.id);
        const TClasseUtilValidacao *classe = TUtilValidacao::getUtilValidacao(s(c.id));
        EXPECT_EQ(classe ? classe->nome : QString(), s(c.classe));
    }
}

// The record-id maps of blocks A, B, D, I, J and Z: each document record gives its generator,
// J900 the statements', I010 the identification; dependents and frames give none.
TEST(Despacho, MapasDosBlocosDeDocumentos)
{
    const struct
    {
        const char *id;
        const char *classe;
    } casos[] = {
        {"A020", "TuvDocNFS"}, {"A300", "TuvDocNFSS"}, {"A350", "TuvDocCFS"}, {"A355", ""}, {"A001", ""},
        {"B020", "TuvLancNFS"}, {"B030", "TuvLancNFSS"}, {"B040", "TuvLancCFSReducaoZ"}, {"B050", "TuvLancMRS"},
        {"B350", "TuvLancSIB"}, {"B400", "TuvISSPeriodoApuracao"}, {"B700", "TuvISSRegistroContrato"}, {"B455", ""},
        {"D020", "TuvDocServTransp"}, {"D200", "TuvDocBilhete"}, {"D260", "TuvDocManifesto"}, {"D400", "TuvDocNFSC"}, {"D410", ""},
        {"I010", "TuvIdentificacao"}, {"I012", "TuvEscritaContabilLivAux"}, {"I030", "TuvEscritaContabilTermoAbert"},
        {"I050", "TuvPlanoContas"}, {"I075", "TuvHistoricoPadronizado"}, {"I100", "TuvCentroCusto"}, {"I150", "TuvSaldoPeriodico"},
        {"I200", "TuvLancContabil"}, {"I990", ""},
        {"J005", "TuvDemonstracaoContabil"}, {"J900", "TuvDemonstracaoContabil"}, {"J930", ""},
        {"Z020", "TuvContasPagRec"}, {"Z050", "TuvResultadoTipoMovimentacao"}, {"Z200", "TuvCadastroBens"}, {"Z025", ""},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.id);
        const TClasseUtilValidacao *classe = TUtilValidacao::getUtilValidacao(s(c.id));
        EXPECT_EQ(classe ? classe->nome : QString(), s(c.classe));
    }
}

// Edits of these datasets change block 0; the name is looked up inside the list.
TEST(Despacho, ConjuntosDeDadosDoBloco0)
{
    for (const char *n : {"cdsIdentificacao", "cdsContabilista", "cdsParticipanteRelacionado", "CDSPRODUTO", "cdsObservacaoDocFiscal"})
        EXPECT_TRUE(TuvBloco0::cdsEhDoBloco0(s(n))) << n;
    for (const char *n : {"cdsDocNF", "cdsEmitenteAvulso", "cdsArquivoAssociado", ""})
        EXPECT_FALSE(TuvBloco0::cdsEhDoBloco0(s(n))) << n;
}

TEST(RegistrosGerados, ListaEmMemoria)
{
    TRegistrosGerados lista(s("   "));
    EXPECT_FALSE(lista.EmArquivo());
    EXPECT_EQ(lista.Add(s("|0000|a|")), 0);
    EXPECT_EQ(lista.Add(s("|0001|0|")), 1);
    lista.AddStrings({s("|0990|3|")});
    EXPECT_EQ(lista.Count(), 3);
    lista.Clear();
    EXPECT_EQ(lista.Count(), 0);
}

// The file is written under a temporary name, in Windows-1252 with CR LF after every line, and
// appears under its name only when concluded; Clear truncates it and restarts its count.
TEST(RegistrosGerados, ArquivoTemporarioRenomeadoAoConcluir)
{
    const QString arquivo = tempDir() + s("/sub/pasta/saida.txt");
    {
        TRegistrosGerados lista(arquivo);
        ASSERT_TRUE(lista.EmArquivo());
        EXPECT_EQ(lista.Add(s("|0000|descartada|")), 1);
        lista.Clear();
        EXPECT_EQ(lista.Count(), 0);
        EXPECT_EQ(conteudo(lista.NomeTemporario()), QByteArray());
        EXPECT_EQ(lista.Add(s("|0000|Açúcar € ☃|")), 1);
        EXPECT_EQ(lista.Add(s("|9999|2|")), 2);
        EXPECT_FALSE(QFile::exists(arquivo));
        EXPECT_TRUE(QFile::exists(lista.NomeTemporario()));
        lista.Conclui();
        EXPECT_FALSE(QFile::exists(lista.NomeTemporario()));
    }
    EXPECT_EQ(conteudo(arquivo), QByteArray("|0000|A\xe7\xfa" "car \x80 ?|\r\n|9999|2|\r\n"));
    // A second run replaces the file whole.
    {
        TRegistrosGerados lista(arquivo);
        lista.Add(s("|0000|novo|"));
        lista.Conclui();
    }
    EXPECT_EQ(conteudo(arquivo), QByteArray("|0000|novo|\r\n"));
}

// The period's file is the user's alone while it is written and after; a disk that fills under
// it (a small tmpfs, where the test may mount one) is told by its cause and leaves no file.
unsigned modo(const QString &pArquivo)
{
    struct stat st {};
    return ::stat(QFile::encodeName(pArquivo).constData(), &st) == 0 ? unsigned(st.st_mode & 0777) : 0u;
}

TEST(RegistrosGerados, ArquivoPrivadoEDiscoCheioPelaCausa)
{
    const QString arquivo = tempDir() + s("/privado/saida.txt");
    {
        TRegistrosGerados lista(arquivo);
        lista.Add(s("|0000|contribuinte|"));
        EXPECT_EQ(modo(lista.NomeTemporario()), 0600u);
        lista.Conclui();
    }
    EXPECT_EQ(modo(arquivo), 0600u);

    const QString pasta = tempDir() + s("/disco_pequeno");
    ASSERT_TRUE(QDir().mkpath(pasta));
    if (::mount("tmpfs", QFile::encodeName(pasta).constData(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "sem permissão para montar um tmpfs";
    struct Desmonta
    {
        QString p;
        ~Desmonta() { ::umount2(QFile::encodeName(p).constData(), MNT_DETACH); }
    } desmonta{pasta};
    const QString cheio = pasta + s("/saida.txt");
    try {
        TRegistrosGerados lista(cheio);
        const QString linha = s("|0150|") + QString(2000, QLatin1Char('X')) + s("|");
        for (int i = 0; i < 1000; ++i)
            lista.Add(linha);
        lista.Conclui();
        ADD_FAILURE() << "256 KiB guardaram 2 MB";
    } catch (const EDiscoCheio &e) {
        EXPECT_EQ(e.message(), s("Não há espaço em disco para gravar o arquivo \"%1\". Libere espaço no disco e gere o arquivo novamente.")
                                   .arg(QDir::toNativeSeparators(cheio)));
        EXPECT_TRUE(isDiskFullErrno(e.osError()));
    }
    EXPECT_EQ(QDir(pasta).entryList(QDir::Files | QDir::Hidden), QStringList{});
}

// A long file tells its progress every few thousand lines as it is written.
TEST(RegistrosGerados, AvisoACadaMilharesDeLinhas)
{
    TRegistrosGerados lista(tempDir() + s("/longo.txt"));
    QList<int> avisos;
    lista.AoGravarLinhas = [&avisos](int n) { avisos << n; };
    for (int i = 0; i < 3 * TRegistrosGerados::kLinhasPorAviso + 10; ++i)
        lista.Add(s("|C100|0|1|"));
    lista.Conclui();
    EXPECT_EQ(avisos, (QList<int>{TRegistrosGerados::kLinhasPorAviso, 2 * TRegistrosGerados::kLinhasPorAviso,
                                  3 * TRegistrosGerados::kLinhasPorAviso}));
}

// A line above 4096 characters stops the run, naming the record and the line; a list that was
// never concluded leaves nothing under the final name, and the earlier file stays as it was.
TEST(RegistrosGerados, LinhaLongaDemaisFalhaENaoDeixaArquivo)
{
    const QString arquivo = tempDir() + s("/longa.txt");
    {
        TRegistrosGerados lista(arquivo);
        lista.Add(s("|0000|antigo|"));
        lista.Conclui();
    }
    QString temporario;
    {
        TRegistrosGerados lista(arquivo);
        temporario = lista.NomeTemporario();
        lista.Add(s("|0000|a|"));
        const QString limite = s("|0450|") + QString(4096 - 7, QLatin1Char('x')) + QLatin1Char('|');
        ASSERT_EQ(limite.size(), 4096);
        EXPECT_EQ(lista.Add(limite), 2);
        try {
            lista.Add(limite + QLatin1Char('y'));
            FAIL() << "a line of 4097 characters was written";
        } catch (const ELinhaLonga &e) {
            EXPECT_EQ(e.message(), s("A linha 3 (registro 0450) tem 4097 caracteres; o limite é 4096.")) << e.message().toStdString();
        }
        EXPECT_EQ(lista.Count(), 2);
    }
    EXPECT_FALSE(QFile::exists(temporario));
    EXPECT_EQ(conteudo(arquivo), QByteArray("|0000|antigo|\r\n"));
    // In memory the limit is the same.
    TRegistrosGerados lista;
    EXPECT_THROW(lista.Add(QString(4097, QLatin1Char('x'))), ELinhaLonga);
}

// Temporaries of processes that ended are removed by the next run into the same folder, whatever
// final name they had (a killed export of another name included); those of live processes stay,
// and so does another program's hidden file of the same shape.
TEST(RegistrosGerados, TemporariosDeProcessosEncerradosSaoRemovidos)
{
    const QString pasta = tempDir() + s("/limpeza");
    const QString arquivo = pasta + s("/arquivo.txt");
    QDir(pasta).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(pasta));
    const qint64 morto = 2147483000; // no process has this id
    const struct
    {
        QString nome;
        QByteArray conteudo;
        bool fica;
    } casos[] = {
        {TRegistrosGerados::nomeTemporario(arquivo, morto), "|0000|parcial|\r\n", false},
        {TRegistrosGerados::nomeTemporario(arquivo, 1), "|0000|parcial|\r\n", true}, // init: alive
        {TRegistrosGerados::nomeTemporario(pasta + s("/outro.txt"), morto), "|0000|parcial|\r\n", false},
        {TRegistrosGerados::nomeTemporario(pasta + s("/vazio.txt"), morto), "", false},
        {pasta + s("/.configuracao.2147483000.tmp"), "[geral]\n", true},
    };
    for (const auto &c : casos) {
        QFile f(c.nome);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.conteudo);
    }
    {
        TRegistrosGerados lista(arquivo);
        for (const auto &c : casos)
            EXPECT_EQ(QFile::exists(c.nome), c.fica) << c.nome.toStdString();
    }
    for (const auto &c : casos)
        EXPECT_EQ(QFile::exists(c.nome), c.fica) << c.nome.toStdString();
    EXPECT_FALSE(QFile::exists(arquivo));
}

} // namespace
} // namespace tavir::test
