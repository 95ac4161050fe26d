/*
 * Generates record files from a set of options and checks them against the record layout, the
 * validation rules and the counts the generator itself reports. Lines reach the checks by three
 * routes: a callback that gets Windows-1252 bytes without a break, a list of decoded text lines,
 * and a file on disk with the break asked for. Where rules are checked, a context loaded from the
 * layout text holds the record definitions and the validation settings, which are filled in before
 * a validator takes the context with the lines and collects its critiques. There is no shared
 * fixture: a test that needs the context builds its own.
 */
#include "tools/gera_registros/gera_registros.h"

#include "layout/contexto_zet.h"
#include "layout/registro_zet.h"
#include "platform/errors/errors.h"
#include "platform/text/win1252.h"
#include "rules/criticas_zet.h"
#include "rules/inscricao_estadual.h"
#include "rules/validador_zet.h"
#include "tools/testsupport/leiaute_publico_destda.h"
#include "tools/testsupport/test_support.h"
#include "util/check_digits.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>

#include <gtest/gtest.h>

namespace tavir {
namespace {

// Ends every line with a single LF whatever pOpcoes.Quebra says, because geraRegistros hands lines
// over without their break. A comparison of two results therefore concerns content alone.
QByteArray bytesDe(const TOpcoesGeracaoRegistros &pOpcoes)
{
    QByteArray tudo;
    geraRegistros(pOpcoes, [&](QByteArrayView pLinha) {
        tudo += pLinha;
        tudo += '\n';
    });
    return tudo;
}

// The fields of a line between its first and last "|".
QStringList camposDe(const QString &pLinha) { return pLinha.mid(1, pLinha.size() - 2).split(QLatin1Char('|')); }

// Options are the only input, so generating twice from the same ones must give identical bytes,
// while a change of seed alone must show in the content.
TEST(GeraRegistros, MesmaSementeMesmosBytesOutraSementeOutroConteudo)
{
    TOpcoesGeracaoRegistros a;
    a.QtdLinhas = 3000;
    a.Semente = 7;
    // Copied before the seed changes, so the two option sets differ in nothing but Semente.
    TOpcoesGeracaoRegistros b = a;
    b.Semente = 8;
    EXPECT_EQ(bytesDe(a), bytesDe(a));
    EXPECT_NE(bytesDe(a), bytesDe(b));
}

// The length of the file follows the shape of its documents, so the test accepts a range around
// the number asked for rather than the exact number.
TEST(GeraRegistros, QuantidadeDeLinhasPertoDaPedida)
{
    const struct
    {
        qint64 pedidas;
        // Requests of 1 and 60 lines both fall to the smallest file with documents and share the
        // range 50 to 95, so the result may exceed the request. For 1000 and 50000 the maximum is
        // the request itself: the generator may stop up to 30 or 100 lines short but must not go
        // over.
        qint64 minimo, maximo;
    } casos[] = {{1, 50, 95}, {60, 50, 95}, {1000, 970, 1000}, {50000, 49900, 50000}};
    for (const auto &c : casos) {
        SCOPED_TRACE(c.pedidas);
        TOpcoesGeracaoRegistros o;
        o.QtdLinhas = c.pedidas;
        // Counted independently in the callback, so that the summary's QtdLinhas is compared with
        // the lines really delivered.
        qint64 contadas = 0;
        const TResumoGeracaoRegistros r = geraRegistros(o, [&](QByteArrayView) { ++contadas; });
        EXPECT_EQ(r.QtdLinhas, contadas);
        EXPECT_GE(contadas, c.minimo);
        EXPECT_LE(contadas, c.maximo);
        // Even a request for one line yields a document, since any number above zero asks for the
        // file with documents.
        EXPECT_GE(r.QtdDocumentos, 1);
    }
}

// Reads the file back as a consumer would: each line is matched with its record definition, then
// the totals declared in the closing records are compared with totals counted here. Both passes,
// with and without the extra records, must satisfy the same rules.
TEST(GeraRegistros, LinhasTemOsCamposDoLeiauteEOsContadoresConferem)
{
    for (const bool todos : {false, true}) {
        SCOPED_TRACE(todos ? "todos os registros" : "blocos 0, C, E, H e 9");
        TContextoZET ctx;
        // Stops the test when the layout does not load, as every record lookup below depends on
        // it.
        ASSERT_TRUE(ctx.carregarContextoTxt(QString::fromUtf8(TAVIR_CONTEXTO_RGV_PLANO)));
        TOpcoesGeracaoRegistros o;
        o.QtdLinhas = 5000;
        o.Semente = 3;
        o.TodosRegistros = todos;
        const QStringList linhas = geraListaRegistros(o);
        ASSERT_FALSE(linhas.isEmpty());

        // These two are counted from the lines themselves; the declared ones below are read from
        // the 9900 and 990 records. Keeping them apart is what makes the later comparison
        // meaningful.
        QHash<QString, qint64> porRegistro, porBloco;
        QHash<QString, qint64> declaradoRegistro, declaradoBloco;
        // Starts at -1, a value no line count can have, so a file without a 9999 line fails the
        // comparison.
        qint64 declaradoTotal = -1;
        QSet<QString> participantes, itens, participantesUsados, itensUsados;
        for (qsizetype i = 0; i < linhas.size(); ++i) {
            const QString &l = linhas[i];
            SCOPED_TRACE(l.toStdString());
            // camposDe drops the first and last characters without looking at them, so both must
            // be bars before the line is split.
            ASSERT_TRUE(l.startsWith(QLatin1Char('|')) && l.endsWith(QLatin1Char('|')));
            const QStringList c = camposDe(l);
            TRegistroZET *reg = ctx.Registros().getByIdRegistro(c[0]);
            ASSERT_NE(reg, nullptr);
            // The record id is itself a field: c[0] counts towards CamposCount().
            EXPECT_EQ(c.size(), reg->CamposCount());
            ++porRegistro[c[0]];
            ++porBloco[c[0].left(1)];
            // A line such as |9900|G001|000000001| declares one G001 line; toLongLong ignores the
            // leading zeros.
            if (c[0] == QLatin1String("9900"))
                declaradoRegistro[c[1]] = c[2].toLongLong();
            else if (c[0].endsWith(QLatin1String("990")))
                declaradoBloco[c[0].left(1)] = c[1].toLongLong();
            else if (c[0] == QLatin1String("9999"))
                declaradoTotal = c[1].toLongLong();
            else if (c[0] == QLatin1String("0150"))
                participantes.insert(c[1]);
            else if (c[0] == QLatin1String("0200"))
                itens.insert(c[1]);
            else if (c[0] == QLatin1String("C020"))
                participantesUsados.insert(c[3]);
            else if (c[0] == QLatin1String("C300"))
                itensUsados.insert(c[2]);
        }
        EXPECT_EQ(linhas.first().left(6), QStringLiteral("|0000|"));
        EXPECT_EQ(linhas.last().left(6), QStringLiteral("|9999|"));
        // The declared total includes the 9999 line that carries it.
        EXPECT_EQ(declaradoTotal, linhas.size());
        // The loop below walks only the ids present in the file, so it would miss a 9900 line for
        // an id that has no lines. Equal sizes close that gap.
        EXPECT_EQ(declaradoRegistro.size(), porRegistro.size());
        // An id without a 9900 line gives value() = 0, which cannot equal a count of at least 1.
        for (auto it = porRegistro.cbegin(); it != porRegistro.cend(); ++it)
            EXPECT_EQ(declaradoRegistro.value(it.key()), it.value()) << it.key().toStdString();
        // The block count takes in the opening and closing lines too, and for block 0 the 0000
        // line. No size check is needed here, because a declared block is present at least through
        // its own 990 line.
        for (auto it = porBloco.cbegin(); it != porBloco.cend(); ++it)
            EXPECT_EQ(declaradoBloco.value(it.key()), it.value()) << it.key().toStdString();
        // Every listed participant and item is used by some document, and nothing unlisted is used.
        EXPECT_EQ(participantes, participantesUsados);
        EXPECT_EQ(itens, itensUsados);
    }
}

// The program imports only bookkeeping files (content 30) whose block 9 names the kind of
// document: blocks G or 8 (DeSTDA) are counted with or without the other records.
TEST(GeraRegistros, ArquivoDeEscrituracaoComOBlocoGContado)
{
    for (const bool todos : {false, true}) {
        SCOPED_TRACE(todos);
        TOpcoesGeracaoRegistros o;
        o.QtdLinhas = 300;
        o.TodosRegistros = todos;
        const QStringList linhas = geraListaRegistros(o);
        ASSERT_FALSE(linhas.isEmpty());
        // Splitting the whole line leaves an empty piece before the first bar, so index 15 here is
        // the field that camposDe would give at index 14.
        EXPECT_EQ(linhas.first().split(QLatin1Char('|')).value(15), QStringLiteral("30"));
        EXPECT_TRUE(linhas.contains(QStringLiteral("|9900|G001|000000001|")));
        EXPECT_TRUE(linhas.contains(QStringLiteral("|9900|G990|000000001|")));
        // With every other record added, the G600 to G625 totals are left out, so these fixed
        // positions hold only for the plain file.
        if (!todos) {
            // The GIEF opening and the identification's G020, as the program writes block G.
            // The DeSTDA's totals follow: G600 with four G605, G620 with four G625 of the state.
            const qsizetype g001 = linhas.indexOf(QStringLiteral("|G001|0|"));
            // indexOf gives -1 when the line is absent, and the offsets below would then point at
            // unrelated lines.
            ASSERT_GE(g001, 0);
            EXPECT_TRUE(linhas.value(g001 + 1).startsWith(QStringLiteral("|G020|2|")));
            EXPECT_TRUE(linhas.value(g001 + 2).startsWith(QStringLiteral("|G600|")));
            // Offsets from G001: 1 is G020, 2 is G600, 3 to 6 are the four G605, 7 is G620, 8 to
            // 11 the four G625 and 12 is G990. Counting both ends, that makes the 13 lines G990
            // declares.
            EXPECT_TRUE(linhas.value(g001 + 7).startsWith(QStringLiteral("|G620|1|0|")));
            EXPECT_EQ(linhas.value(g001 + 12), QStringLiteral("|G990|13|"));
        }
    }
}

TEST(GeraRegistros, ArquivoComAQuebraPedidaEmWindows1252)
{
    const struct
    {
        TQuebraLinhaRegistros quebra;
        QByteArray texto;
    } casos[] = {{TQuebraLinhaRegistros::CRLF, "\r\n"}, {TQuebraLinhaRegistros::LF, "\n"}, {TQuebraLinhaRegistros::CR, "\r"}};
    for (const auto &c : casos) {
        // Shown in hexadecimal, such as 0d0a, because the breaks themselves would be invisible in
        // a failure message.
        SCOPED_TRACE(c.texto.toHex().toStdString());
        TOpcoesGeracaoRegistros o;
        o.QtdLinhas = 200;
        o.Quebra = c.quebra;
        const QString caminho = QDir(test::tempDir()).filePath(QStringLiteral("registros.txt"));
        const TResumoGeracaoRegistros r = geraArquivoRegistros(caminho, o);
        QFile f(caminho);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        EXPECT_EQ(bytes.size(), r.QtdBytes);
        // As many breaks as lines means that the last line has one too, which the next check
        // confirms at the end of the file.
        EXPECT_EQ(bytes.count(c.texto), r.QtdLinhas);
        EXPECT_TRUE(bytes.endsWith("|" + c.texto));
        // The file is the list's lines, encoded in Windows-1252 ("ç", "ã" as single bytes).
        QByteArray esperado;
        for (const QString &l : geraListaRegistros(o))
            esperado += text::toWin1252(l) + c.texto;
        EXPECT_EQ(bytes, esperado);
        EXPECT_TRUE(bytes.contains("Jo\xE3o") || bytes.contains("\xE7\xE3o"));
        // In UTF-8 both "ç" and "ã" begin with the byte C3, so its absence shows that the text was
        // not written as UTF-8. In Windows-1252 that byte is "Ã", so the check also relies on the
        // generated text holding no such capital.
        EXPECT_FALSE(bytes.contains("\xC3"));
    }
}

// Checks the generated numbers with the program's own validation functions, over a run of
// consecutive inputs starting at zero, so that different check digits come up.
TEST(GeraRegistros, InscricoesCnpjECpfValidos)
{
    const char *ufs[] = {"DF", "GO", "SP", "RJ", "MG", "PR", "SC", "RS", "BA", "CE", "AM", "PA", "MS", "MT", "ES"};
    for (const char *uf : ufs)
        for (quint64 n = 0; n < 20; ++n) {
            const QString ie = geraInscricaoEstadual(QString::fromLatin1(uf), n);
            SCOPED_TRACE(std::string(uf) + " " + ie.toStdString());
            EXPECT_TRUE(validaInscricaoEstadual(QString::fromLatin1(uf), ie));
        }
    // A state the generator cannot build a registration for gives an empty string rather than an
    // invalid number.
    EXPECT_TRUE(geraInscricaoEstadual(QStringLiteral("PE"), 1).isEmpty());
    for (quint64 n = 0; n < 50; ++n) {
        const QString cnpj = geraCNPJ(n), cpf = geraCPF(n);
        // The full length is required even for small inputs such as 0, so leading zeros must be
        // kept.
        EXPECT_EQ(cnpj.size(), 14);
        EXPECT_TRUE(validaCNPJ(cnpj)) << cnpj.toStdString();
        EXPECT_EQ(cpf.size(), 11);
        EXPECT_TRUE(validaCPF(cpf)) << cpf.toStdString();
    }
}

// The record ids that the record classes of blocks 0 to 9 are built from.
const char *const kIdsDasClasses =
    "0000 0002 0007 0020 0025 0100 0120 0150 0175 0180 0200 0205 0210 0400 0450 0455 0460 0465 0470 A020 A035 A040 "
    "A045 A050 A055 A200 A300 A310 A350 A360 B020 B025 B030 B035 B040 B045 B050 B055 B350 B400 B405 B450 B455 B460 "
    "B465 B470 B475 B490 B700 C020 C030 C035 C040 C250 C255 C260 C265 C300 C315 C320 C325 C550 C560 C600 C610 C700 "
    "C705 C710 C715 C720 C750 C755 D020 D030 D040 D050 D060 D070 D080 D090 D100 D105 D180 D185 D190 D200 D210 D240 "
    "D250 D260 D270 D280 D400 D405 D450 E020 E025 E050 E055 E060 E065 E080 E085 E100 E105 E120 E140 E300 E305 E310 "
    "E330 E340 E350 E360 E500 E520 E525 E540 E550 E560 F025 F030 F035 F205 F210 F215 F220 F225 F230 F255 G025 G030 "
    "G050 G175 G200 G210 G215 G220 G230 G240 G260 G270 G400 G410 G420 G430 G440 G450 G460 G600 G605 G610 G615 G620 "
    "G621 G625 H020 H030 H040 H050 H060 I012 I015 I030 I050 I051 I075 I100 I150 I151 I155 I200 I250 J005 J100 J150 "
    "J900 J930 Z020 Z025 Z050 Z200 8020 8030 8040 8050 8100 8110 8160 8165 8170 8175 8180 8500 8505 8510 8515 8525 "
    "8530 8535 8540 8545 8550 8555 8560 8565 8570 8575 8580 8585 8590 8300 8310 9020 9030 9040";

// The records kept inside another record's object, block E's field definitions, and the opening and
// closing record of every block.
const char *const kOutrosIds = "0005 0030 0035 0040 0045 0215 A355 A365 C305 C310 C605 C615 D025 D410 D455 F020 F200 "
                               "F250 G020 I010 E003 0001 0990 A001 A990 B001 B990 C001 C990 D001 D990 E001 E990 F001 F990 "
                               "G001 G990 H001 H990 I001 I990 J001 J990 Z001 Z990 8001 8990 9001 9900 9990 9999";

// The records of the program's own scratch tables, which no record file carries.
const char *const kIdsDaAplicacao = "E026";

// First pins the record ids of the layout to the lists above, then requires a generated file to
// hold them all except the DeSTDA totals and to pass validation without a critique. Last, it
// spoils two lines of such a file to show that the validator does reach these records.
TEST(GeraRegistros, ArquivoComTodosOsRegistrosDoLeiauteValidaSemCritica)
{
    TContextoZET ctx;
    ASSERT_TRUE(ctx.carregarContextoTxt(QString::fromUtf8(TAVIR_CONTEXTO_RGV_PLANO)));
    TDadosAplicacao &d = ctx.DadosAplicacao();
    // These settings stay in the context for both seeds and for the spoiled file at the end of the
    // test.
    d.TipoValidacao = QLatin1Char('V');
    d.Obrigatoriedade = QLatin1Char('D');
    d.PerfilValidacao = QLatin1Char('A');

    const QStringList classes = QString::fromLatin1(kIdsDasClasses).split(QLatin1Char(' '));
    ASSERT_EQ(classes.size(), 216);
    QStringList todos = classes + QString::fromLatin1(kOutrosIds).split(QLatin1Char(' '));
    // The layout holds exactly these records, no more.
    EXPECT_EQ(ctx.Registros().Count(), todos.size() + QString::fromLatin1(kIdsDaAplicacao).split(QLatin1Char(' ')).size());
    // Together with the count above, finding each listed id leaves no room for a record in the
    // layout that the lists do not name.
    for (const QString &id : QString::fromLatin1(kIdsDaAplicacao).split(QLatin1Char(' ')))
        EXPECT_NE(ctx.Registros().getByIdRegistro(id), nullptr) << id.toStdString();
    for (const QString &id : todos)
        EXPECT_NE(ctx.Registros().getByIdRegistro(id), nullptr) << id.toStdString();

    for (const quint64 semente : {1u, 5u}) {
        SCOPED_TRACE(semente);
        TOpcoesGeracaoRegistros o;
        o.QtdLinhas = 1500;
        o.Semente = semente;
        o.TodosRegistros = true;
        const QStringList linhas = geraListaRegistros(o);
        QSet<QString> presentes;
        // The id is the four characters after the opening bar.
        for (const QString &l : linhas)
            presentes.insert(l.mid(1, 4));
        // The DeSTDA's totals sit under G020 ahead of the GIEF's records, which the layout orders
        // before them: a file holds one or the other (the totals are the default file's).
        const QStringList totaisDeSTDA{QStringLiteral("G600"), QStringLiteral("G605"), QStringLiteral("G610"),
                                       QStringLiteral("G615"), QStringLiteral("G620"), QStringLiteral("G621"),
                                       QStringLiteral("G625")};
        // Works in both directions: an id outside the totals must be present, and a totals id must
        // be absent.
        for (const QString &id : todos)
            EXPECT_EQ(presentes.contains(id), !totaisDeSTDA.contains(id)) << id.toStdString();

        TValidadorZET v;
        // The context gets a path, while the lines to validate go in through the argument of
        // validarArquivo.
        ctx.ArquivoValidar = QDir(test::tempDir()).filePath(QStringLiteral("registros.txt"));
        const bool valido = v.validarArquivo(&ctx, linhas);
        // The critiques are turned into text so that a failure shows line, record, field and
        // message; the output is cut to the first 30.
        QStringList criticas;
        for (int i = 0; i < v.Criticas()->Count(); ++i) {
            const TCritica *c = v.Criticas()->getItem(i);
            criticas << QStringLiteral("linha %1 %2.%3: %4")
                            .arg(c->NumLinhaArquivo())
                            .arg(c->IdRegistro(), c->NomeCampo(), c->MensagemErro());
        }
        EXPECT_TRUE(valido);
        EXPECT_EQ(v.QtdErrosValidacao(), 0);
        EXPECT_TRUE(criticas.isEmpty()) << criticas.mid(0, 30).join(QLatin1Char('\n')).toStdString();
    }

    // The new blocks' records are validated, not skipped: a service document dated after the
    // period and a wrong line count of block G each give their critique.
    TOpcoesGeracaoRegistros o;
    // With the default seed of 1, these are the options of the first pass above, which had to
    // validate without a critique. The critiques expected below can therefore come only from the
    // two edits.
    o.QtdLinhas = 1500;
    o.TodosRegistros = true;
    QStringList linhas = geraListaRegistros(o);
    qsizetype a020 = -1, g990 = -1;
    for (qsizetype i = 0; i < linhas.size(); ++i) {
        // The loop does not stop at the first match, so a020 ends up at the last A020 line. Both
        // indexes remain -1 if nothing matches, which the assertions catch.
        if (linhas[i].startsWith(QLatin1String("|A020|")))
            a020 = i;
        else if (linhas[i].startsWith(QLatin1String("|G990|")))
            g990 = i;
    }
    ASSERT_GE(a020, 0);
    ASSERT_GE(g990, 0);
    // The split keeps the empty pieces outside the first and last bars, so the id sits at index 1
    // and join restores the line with both its bars.
    QStringList a = linhas[a020].split(QLatin1Char('|'));
    a[11] = QStringLiteral("01012099"); // DT_DOC
    linhas[a020] = a.join(QLatin1Char('|'));
    // One line can never be right for a closed block G, since G001 and G990 alone already make
    // two.
    linhas[g990] = QStringLiteral("|G990|1|");
    // A new validator starts with no critiques from the passes above.
    TValidadorZET v;
    ctx.ArquivoValidar = QDir(test::tempDir()).filePath(QStringLiteral("registros.txt"));
    EXPECT_FALSE(v.validarArquivo(&ctx, linhas));
    QStringList criticas;
    for (int i = 0; i < v.Criticas()->Count(); ++i) {
        const TCritica *c = v.Criticas()->getItem(i);
        criticas << QStringLiteral("%1 %2.%3: %4")
                        .arg(c->NumLinhaArquivo())
                        .arg(c->IdRegistro(), c->NomeCampo(), c->MensagemErro());
    }
    // Line numbers in critiques start at 1 and list indexes at 0, hence the + 1.
    const QStringList esperadas{
        QStringLiteral("%1 A020.DT_DOC: E- A data é posterior ao período do arquivo.").arg(a020 + 1),
        QStringLiteral("%1 G990.QTD_LIN_G: E- A quantidade de linhas do bloco G não confere.").arg(g990 + 1),
    };
    // Comparing the joined text fixes the number of critiques, their order and their wording at
    // once, so an additional critique also fails.
    EXPECT_EQ(criticas.join(QLatin1Char('\n')).toStdString(), esperadas.join(QLatin1Char('\n')).toStdString());
}

} // namespace
} // namespace tavir

namespace tavir {
namespace {

// Each document the generator writes: its content code, its blocks, and no critique of the
// layout under its own obligation, validated as the program validates the files it writes.
TEST(GeraRegistros, CadaDocumentoComSeusBlocosValidaNaSuaObrigatoriedade)
{
    TContextoZET ctx;
    ASSERT_TRUE(ctx.carregarContextoTxt(QString::fromUtf8(TAVIR_CONTEXTO_RGV_PLANO)));
    const struct
    {
        TDocumentoRegistros documento;
        char obrigatoriedade;
        const char *conteudo;
        // Blocks in the order they first appear in the file, one character each.
        const char *blocos;
    } casos[] = {
        {TDocumentoRegistros::DeSTDA, 'S', "30", "0CEGH89"},
        {TDocumentoRegistros::ApuracaoICMS, 'D', "20", "0CEH9"},
        {TDocumentoRegistros::GIAM, 'E', "30", "0CEH89"},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.obrigatoriedade);
        TOpcoesGeracaoRegistros o;
        // Asks for documents, so the DeSTDA also has blocks C, E, H and 8 here, unlike its default
        // file of blocks 0, G and 9.
        o.QtdLinhas = 400;
        o.Semente = 4;
        o.Documento = c.documento;
        const QStringList linhas = geraListaRegistros(o);
        ASSERT_FALSE(linhas.isEmpty());
        EXPECT_EQ(camposDe(linhas.first()).value(14), QString::fromLatin1(c.conteudo));
        QString blocos;
        // A block's letter is added only at its first line, so the string records which blocks
        // exist and the order in which they begin.
        for (const QString &l : linhas)
            if (!blocos.contains(l.at(1)))
                blocos += l.at(1);
        EXPECT_EQ(blocos, QString::fromLatin1(c.blocos));

        // The context is shared by the three documents, so the obligation has to be set again on
        // each pass.
        TDadosAplicacao &d = ctx.DadosAplicacao();
        d.TipoValidacao = QLatin1Char('E');
        d.Obrigatoriedade = QLatin1Char(c.obrigatoriedade);
        d.PerfilValidacao = QLatin1Char('A');
        TValidadorZET v;
        ctx.ArquivoValidar = QDir(test::tempDir()).filePath(QStringLiteral("documento.txt"));
        const bool valido = v.validarArquivo(&ctx, linhas);
        QStringList criticas;
        for (int i = 0; i < v.Criticas()->Count(); ++i) {
            const TCritica *k = v.Criticas()->getItem(i);
            criticas << QStringLiteral("linha %1 %2.%3: %4").arg(k->NumLinhaArquivo()).arg(k->IdRegistro(), k->NomeCampo(), k->MensagemErro());
        }
        EXPECT_TRUE(valido);
        EXPECT_TRUE(criticas.isEmpty()) << criticas.mid(0, 20).join(QLatin1Char('\n')).toStdString();
    }
}

// The states where the taxpayer is also a tax substitute: one 0002 each in state order (the
// order asked for does not count), a valid registration of its state, counted in block 9, and
// the file still validates; a state without test registrations is refused.
TEST(GeraRegistros, UFsSubstitutasEmOrdemComInscricoesValidas)
{
    TContextoZET ctx;
    ASSERT_TRUE(ctx.carregarContextoTxt(QString::fromUtf8(TAVIR_CONTEXTO_RGV_PLANO)));
    TOpcoesGeracaoRegistros o;
    o.QtdLinhas = 300;
    o.Semente = 3;
    // Deliberately out of state order; the lines must come out as BA, MG, SP.
    o.UFsSubstitutas = {QStringLiteral("SP"), QStringLiteral("BA"), QStringLiteral("MG")};
    const QStringList linhas = geraListaRegistros(o);
    QStringList ufs;
    int linha0002 = -1;
    for (int i = 0; i < linhas.size(); ++i) {
        const QStringList c = camposDe(linhas[i]);
        if (c.value(0) != QLatin1String("0002"))
            continue;
        // Keeps the position of the first 0002 line only, for the check of what precedes it.
        if (linha0002 < 0)
            linha0002 = i;
        ufs << c.value(1);
        EXPECT_TRUE(validaInscricaoEstadual(c.value(1), c.value(2))) << linhas[i].toStdString();
    }
    EXPECT_EQ(ufs, (QStringList{QStringLiteral("BA"), QStringLiteral("MG"), QStringLiteral("SP")}));
    // The first 0002 must directly follow the opening of block 0. If there were none, the index
    // would be -2, for which value() gives an empty string, and the check fails without reading
    // outside the list.
    EXPECT_EQ(camposDe(linhas.value(linha0002 - 1)).value(0), QStringLiteral("0001"));
    EXPECT_TRUE(linhas.contains(QStringLiteral("|9900|0002|000000003|")));

    TDadosAplicacao &d = ctx.DadosAplicacao();
    d.TipoValidacao = QLatin1Char('E');
    d.Obrigatoriedade = QLatin1Char('S');
    d.PerfilValidacao = QLatin1Char('A');
    TValidadorZET v;
    ctx.ArquivoValidar = QDir(test::tempDir()).filePath(QStringLiteral("substituto.txt"));
    QStringList criticas;
    const bool valido = v.validarArquivo(&ctx, linhas);
    for (int i = 0; i < v.Criticas()->Count(); ++i)
        criticas << v.Criticas()->getItem(i)->MensagemErro();
    EXPECT_TRUE(valido);
    EXPECT_TRUE(criticas.isEmpty()) << criticas.mid(0, 10).join(QLatin1Char('\n')).toStdString();

    // Replaces the whole list, so the unknown state is the only possible reason for the refusal.
    o.UFsSubstitutas = {QStringLiteral("XX")};
    EXPECT_THROW(geraListaRegistros(o), TavirError);
}

// Without options the file is the DeSTDA as the public layout has it: blocks 0, G and 9 in
// that order with the public records and formats, the totals of the taxpayer's state and of each
// substitute state, and no critique of the installed layout under the DeSTDA's obligation.
TEST(GeraRegistros, ArquivoPadraoEADeSTDADoLeiautePublico)
{
    TContextoZET ctx;
    ASSERT_TRUE(ctx.carregarContextoTxt(QString::fromUtf8(TAVIR_CONTEXTO_RGV_PLANO)));
    const struct
    {
        // The second case again lists the states out of order, to exercise the sorting of the G625
        // lines.
        QStringList ufs;
    } casos[] = {{{}}, {{QStringLiteral("SP"), QStringLiteral("BA")}}};
    for (const auto &c : casos) {
        SCOPED_TRACE(c.ufs.join(QLatin1Char(' ')).toStdString());
        TOpcoesGeracaoRegistros o;
        // QtdLinhas stays at 0, which is what selects the file without documents.
        o.Semente = 5;
        o.UFsSubstitutas = c.ufs;
        QByteArray bytes;
        // Builds the file image in memory with CRLF, the default break, for the check against the
        // public layout, which takes bytes rather than lines.
        geraRegistros(o, [&](QByteArrayView l) {
            bytes += l;
            bytes += "\r\n";
        });
        const QStringList faltas = test::faltasLeiautePublicoDeSTDA(bytes);
        EXPECT_TRUE(faltas.isEmpty()) << faltas.join(QLatin1Char('\n')).toStdString();
        // A second generation with the same options gives the same lines, so both checks concern
        // the same file.
        const QStringList linhas = geraListaRegistros(o);
        QMap<QString, int> qtd;
        QStringList ufsG625;
        for (const QString &l : linhas) {
            const QStringList campos = camposDe(l);
            ++qtd[campos.value(0)];
            if (campos.value(0) == QLatin1String("G625") && !ufsG625.contains(campos.value(1)))
                ufsG625 << campos.value(1);
        }
        EXPECT_EQ(qtd.value(QStringLiteral("G600")), 1);
        EXPECT_EQ(qtd.value(QStringLiteral("G605")), 4);
        EXPECT_EQ(qtd.value(QStringLiteral("G620")), 1);
        // Four lines for the taxpayer's state and for each substitute state.
        QStringList estados = c.ufs;
        // The taxpayer's own state is read from the 0000 line. It is added only when not already
        // among the substitutes, so that it is not expected twice.
        const QString propria = camposDe(linhas.value(0)).value(6);
        if (!estados.contains(propria))
            estados << propria;
        estados.sort();
        // With no substitutes there is one state and four lines; with SP and BA and a third state
        // as the taxpayer's own, there are three states and twelve lines.
        EXPECT_EQ(qtd.value(QStringLiteral("G625")), 4 * estados.size());
        EXPECT_EQ(qtd.value(QStringLiteral("0002")), c.ufs.size());
        // ufsG625 keeps the order of first appearance, so equality with the sorted list also
        // proves that the states come in order.
        EXPECT_EQ(ufsG625, estados);

        // 0030 with the profile fields the public layout requires.
        const QStringList r0030 = camposDe(linhas.filter(QStringLiteral("|0030|")).value(0));
        // The filter also matches the 9900 line that counts 0030, but block 0 comes before block
        // 9, so the first match is the record itself. The comparison covers the id and the four
        // fields after it.
        EXPECT_EQ(r0030.mid(0, 5), (QStringList{QStringLiteral("0030"), QStringLiteral("1"), QStringLiteral("7"), QStringLiteral("9"),
                                                QStringLiteral("0")}));

        // Validated as the import validates it: its kind of validation runs the layout's rules.
        TDadosAplicacao &d = ctx.DadosAplicacao();
        d.TipoValidacao = QLatin1Char('I');
        d.Obrigatoriedade = QLatin1Char('S');
        d.PerfilValidacao = QLatin1Char('A');
        TValidadorZET v;
        ctx.ArquivoValidar = QDir(test::tempDir()).filePath(QStringLiteral("destda.txt"));
        const bool valido = v.validarArquivo(&ctx, linhas);
        QStringList criticas;
        for (int i = 0; i < v.Criticas()->Count(); ++i) {
            const TCritica *k = v.Criticas()->getItem(i);
            criticas << QStringLiteral("linha %1 %2.%3: %4").arg(k->NumLinhaArquivo()).arg(k->IdRegistro(), k->NomeCampo(), k->MensagemErro());
        }
        EXPECT_TRUE(valido);
        EXPECT_TRUE(criticas.isEmpty()) << criticas.mid(0, 20).join(QLatin1Char('\n')).toStdString();
    }
}

} // namespace
} // namespace tavir
