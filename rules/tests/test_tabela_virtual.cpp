/*
 * Checks a table from text keys to numbers or texts that lives either wholly in memory or, in file
 * mode, in memory up to a fixed number of keys and in files beyond it. The parameterised tests
 * state the rules both modes share: numbers add up, texts are replaced, and walks follow arrival
 * order and may nest up to a limit. The others compare the two modes over many keys and follow the
 * files through their life, from the first key that does not fit in memory to clearing,
 * destruction and the removal of folders left by ended processes.
 */
#include "rules/tabela_virtual.h"

#include "platform/errors/errors.h"
#include "platform/paths/app_paths.h"
#include "platform/text/win1252.h"
#include "tools/testsupport/test_support.h"
#include "tools/testsupport/texto_teste.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>

#include <random>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

using namespace tavir;

namespace {

// The number is padded to seven digits, so chave(5) is "C190|0000005|5102|18,00" and keys for
// numbers from 0 up have the same length here.
QString chave(int i) { return QStringLiteral("C190|%1|5102|18,00").arg(i, 7, 10, QLatin1Char('0')); }

// Every file below the private scratch folder that the tables of this process made.
QStringList arquivosDeTabela()
{
    // The pattern takes in the .tv file and its companions with a further suffix. Sorting makes
    // the list independent of the order in which the folder is read.
    QStringList r;
    QDirIterator it(AppPaths::privateScratchDir(), {QStringLiteral("*.tv*")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        r << QFileInfo(it.next()).fileName();
    r.sort();
    return r;
}

// One storage mode: nome ends up in the test's name, memoria goes to the table's constructor.
struct Modo
{
    const char *nome;
    bool memoria;
};

// Carries the mode and nothing else; each test builds its own tables from it.
class TabelaVirtualModos : public ::testing::TestWithParam<Modo>
{
};

} // namespace

TEST_P(TabelaVirtualModos, NumericTableAccumulatesAndAnswersMinusOneForAbsentKeys)
{
    TTabelaVirtual t(s("soma"), GetParam().memoria, tvExtended);
    t.addN(s("A"), 5);
    t.addN(s("A"), 7);
    t.addN(s("B"), -1);
    // 5 + 7. For an absent key consultarN gives -1, which a stored sum can equal too.
    EXPECT_EQ(t.consultarN(s("A")), 12);
    EXPECT_EQ(t.consultarN(s("ausente")), -1);
    // A stored -1 is a value, told apart from an absent key by localizarN.
    long double v = 0;
    EXPECT_TRUE(t.localizarN(s("B"), v));
    EXPECT_EQ(v, -1);
    EXPECT_FALSE(t.localizarN(s("ausente"), v));
    // Looking up the absent key did not add it.
    EXPECT_EQ(t.Count(), 2u);
}

TEST_P(TabelaVirtualModos, TextTableReplacesAndAnswersEmptyForAbsentKeys)
{
    TTabelaVirtual t(s("texto"), GetParam().memoria, tvString);
    t.addS(s("A"), s("um"));
    t.addS(s("A"), s("dois"));
    t.addS(s("a"), s("minúscula"));
    EXPECT_EQ(t.consultarS(s("A")), s("dois"));
    EXPECT_EQ(t.consultarS(s("a")), s("minúscula")); // keys compare exactly
    // Qt treats a null and an empty QString as equal, so this holds for either.
    EXPECT_EQ(t.consultarS(s("B")), QString());
    EXPECT_EQ(t.Count(), 2u);
}

// A value stored equal to its key (the read keys) and then replaced by longer, empty and shorter
// texts must neither change the key nor leak into its neighbours, below and beyond the keys a
// file table keeps in memory.
TEST_P(TabelaVirtualModos, ValueEqualToTheKeyCanBeReplacedWithoutTouchingTheKey)
{
    TTabelaVirtual t(s("chaves"), GetParam().memoria, tvString);
    // In file mode the last 2000 keys go past the memory limit, so one loop covers both places.
    const int n = TTabelaVirtual::kMaxChavesMemoria + 2000;
    for (int i = 0; i < n; ++i)
        t.addS(chave(i), chave(i));
    // Key 2 is among the keys kept in memory, key limit + 500 among those in the file.
    for (const int i : {2, TTabelaVirtual::kMaxChavesMemoria + 500}) {
        const QString k = chave(i), vizinha = chave(i + 1);
        // Applied one after another to the same key, so each replacement starts from the length
        // the previous one left, ending with the key's own text again.
        const struct
        {
            const char *caso;
            QString valor;
        } casos[] = {{"mais longo", k + s("+ação")}, {"vazio", QString()}, {"mais curto", s("x")}, {"a chave", k}};
        for (const auto &c : casos) {
            SCOPED_TRACE(std::string(c.caso) + " " + std::to_string(i));
            t.addS(k, c.valor);
            EXPECT_EQ(t.consultarS(k), c.valor);
            EXPECT_EQ(t.consultarS(vizinha), vizinha);
            // The walk must still meet n keys, with k at its arrival position i. A damaged key
            // would not be found, and one stored again as new would raise the total.
            int pos = 0, achada = -1;
            t.processaElementoS([&](const QString &ch, const QString &, bool &) {
                if (ch == k)
                    achada = pos;
                ++pos;
            });
            EXPECT_EQ(pos, n);
            EXPECT_EQ(achada, i);
        }
    }
    EXPECT_EQ(t.Count(), static_cast<quint64>(n));
}

TEST_P(TabelaVirtualModos, ValuesOfTheOtherKindAreRefused)
{
    // The kind given at construction decides which calls are allowed. Walking a numeric table as
    // text is allowed, as the next test shows.
    TTabelaVirtual n(s("n"), GetParam().memoria, tvExtended);
    TTabelaVirtual t(s("t"), GetParam().memoria, tvString);
    EXPECT_THROW(n.addS(s("A"), s("x")), ERangeError);
    EXPECT_THROW(t.addN(s("A"), 1), ERangeError);
    EXPECT_THROW(t.processaElementoN([](const QString &, long double, bool &) {}), ERangeError);
}

TEST_P(TabelaVirtualModos, WalkVisitsKeysInArrivalOrderAndStopsWhenAsked)
{
    TTabelaVirtual t(s("ordem"), GetParam().memoria, tvExtended);
    const int n = 25000; // past the keys a file table keeps in memory
    // Filled from the highest number down, so arrival order is the reverse of key order and a walk
    // that sorted its keys would be noticed.
    for (int i = n - 1; i >= 0; --i)
        t.addN(chave(i), i * 0.5L);
    t.addN(chave(n - 1), 1); // an update keeps the key's place
    int visitados = 0;
    bool emOrdem = true;
    t.processaElementoN([&](const QString &k, long double v, bool &) {
        // The first key visited is chave(24999). Its value is 12499.5 plus the later 1, and
        // multiples of 0.5 are exact in binary, so comparing with == is sound.
        const int esperado = n - 1 - visitados;
        emOrdem = emOrdem && k == chave(esperado) && v == esperado * 0.5L + (esperado == n - 1 ? 1 : 0);
        ++visitados;
    });
    EXPECT_EQ(visitados, n);
    EXPECT_TRUE(emOrdem);

    int vistos = 0;
    // A numeric table can also be walked as text. The first key holds 12500.5, formatted as
    // "12500,50", and setting pare ends the walk after it.
    t.processaElementoS([&](const QString &k, const QString &v, bool &pare) {
        ++vistos;
        EXPECT_EQ(k, chave(n - 1));
        EXPECT_EQ(v, s("12500,50")); // numbers come with two decimals
        pare = true;
    });
    EXPECT_EQ(vistos, 1);
}

TEST_P(TabelaVirtualModos, ClearEmptiesTheTable)
{
    TTabelaVirtual t(s("limpa"), GetParam().memoria, tvString);
    for (int i = 0; i < 12000; ++i)
        t.addS(chave(i), s("v"));
    t.clear();
    EXPECT_EQ(t.Count(), 0u);
    // Asks for one early and one late key, then walks the table, since leftovers could show up in
    // any of these.
    EXPECT_EQ(t.consultarS(chave(5)), QString());
    EXPECT_EQ(t.consultarS(chave(11000)), QString());
    int visitados = 0;
    t.processaElementoS([&](const QString &, const QString &, bool &) { ++visitados; });
    EXPECT_EQ(visitados, 0);
}

TEST_P(TabelaVirtualModos, WalksNestInsideCallbacksUpToFifteenLevels)
{
    TTabelaVirtual t(s("aninhada"), GetParam().memoria, tvString);
    t.addS(s("A"), s("1"));
    int maisFundo = 0;
    // One key is enough: its callback opens a further walk over the same table, one level deeper
    // each time.
    std::function<void(int)> desce = [&](int nivel) {
        t.processaElementoS([&](const QString &, const QString &, bool &) {
            maisFundo = std::max(maisFundo, nivel);
            desce(nivel + 1);
        });
    };
    EXPECT_THROW(desce(1), ERangeError);
    // The walk beyond the limit is refused before its callback runs, so the deepest level recorded
    // is the limit itself.
    EXPECT_EQ(maisFundo, TTabelaVirtual::kMaxIteracoesAninhadas);
    // The refused walk leaves the table usable.
    int visitados = 0;
    // The exception cut short all the open walks. Had they not given their levels back, this one
    // would be refused too.
    t.processaElementoS([&](const QString &, const QString &, bool &) { ++visitados; });
    EXPECT_EQ(visitados, 1);
}

TEST_P(TabelaVirtualModos, PrintWritesOneLinePerKeyInWindows1252)
{
    TTabelaVirtual t(s("impressao"), GetParam().memoria, tvExtended);
    t.addN(s("ação"), 2.5);
    t.addN(s("B"), 1000);
    const QString arquivo = test::tempDir() + QStringLiteral("/tabela.txt");
    t.imprime(arquivo);
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Compared as raw bytes, which fixes the encoding, the indent, the CRLF line ends, the two
    // decimals and the absence of a thousands separator.
    EXPECT_EQ(f.readAll(), text::toWin1252(s("           ação=2,50\r\n           B=1000,00\r\n")));
}

// The one-search forms against localizarN followed by addN, on random keys of a range wide enough
// that a file table spills past its keys in memory.
TEST_P(TabelaVirtualModos, OneSearchFormsAnswerAsLookupThenAdd)
{
    TTabelaVirtual antiga(s("antiga"), GetParam().memoria, tvExtended);
    TTabelaVirtual nova(s("nova"), GetParam().memoria, tvExtended);
    // A fixed seed repeats the same draws on each run, so a step that fails can be reproduced.
    std::mt19937 sorteio(20261216);
    // Keys are drawn from about three times the memory limit and there are eight times as many
    // draws, so keys recur while the table still outgrows memory.
    std::uniform_int_distribution<int> chaves(0, 3 * TAbstractTabelaVirtual::kMaxChavesMemoria);
    std::uniform_int_distribution<int> valores(-3, 3);
    for (int i = 0; i < 8 * TAbstractTabelaVirtual::kMaxChavesMemoria; ++i) {
        const QString k = chave(chaves(sorteio));
        const long double v = valores(sorteio);
        long double usos = 0;
        // Taken before either table changes: it decides what the two-call table does and is the
        // answer expected from the one-call form.
        const bool presente = antiga.localizarN(k, usos);
        if (sorteio() % 2 == 0) {
            if (presente)
                antiga.addN(k, v);
            // Adds to a present key and returns true; for an absent key it returns false and must
            // not create it.
            ASSERT_EQ(nova.somaSePresente(k, v), presente) << i;
        } else {
            if (!presente)
                antiga.addN(k, v);
            // Inserts an absent key and returns true; for a present key it returns false and must
            // leave the value as it was, not add to it.
            ASSERT_EQ(nova.insereSeAusente(k, v), !presente) << i;
        }
    }
    EXPECT_EQ(nova.Count(), antiga.Count());
    if (!GetParam().memoria) {
        // Makes sure the draws really spilled into the file; without that, file mode would prove
        // nothing beyond memory mode.
        EXPECT_GT(nova.ChavesEmArquivo(), 0u);
    }
    QStringList a, n;
    // The walks compare keys, values and arrival order together, which the matching counts alone
    // would not show.
    antiga.processaElementoN([&](const QString &k, long double v, bool &) { a << k + QString::number(double(v)); });
    nova.processaElementoN([&](const QString &k, long double v, bool &) { n << k + QString::number(double(v)); });
    EXPECT_EQ(n, a);

    TTabelaVirtual texto(s("texto"), GetParam().memoria, tvString);
    EXPECT_THROW(texto.somaSePresente(s("A"), 1), ERangeError);
    EXPECT_THROW(texto.insereSeAusente(s("A"), 1), ERangeError);
}

INSTANTIATE_TEST_SUITE_P(Modos, TabelaVirtualModos,
                         ::testing::Values(Modo{"memoria", true}, Modo{"arquivo", false}),
                         [](const auto &caso) { return std::string(caso.param.nome); });

// The same 200000 keys, text and numeric, added, updated and looked up in both modes.
TEST(TabelaVirtual, MemoryAndFileModesGiveTheSameAnswersForManyKeys)
{
    const int n = 200000;
    // Four tables get the same calls, one pair for numbers and one for texts, with the memory
    // table of each pair as reference.
    TTabelaVirtual memoriaN(s("n"), true, tvExtended), arquivoN(s("n"), false, tvExtended);
    TTabelaVirtual memoriaS(s("s"), true, tvString), arquivoS(s("s"), false, tvString);
    for (int i = 0; i < n; ++i) {
        const QString k = chave(i);
        for (TTabelaVirtual *t : {&memoriaN, &arquivoN})
            t->addN(k, i);
        // Long texts are kept whole in both modes.
        const QString v = QStringLiteral("valor de %1 ").arg(i) + QString(i % 7 * 10, QLatin1Char('x'));
        // The texts end in 0 to 60 letters x, depending on i % 7, so stored lengths vary from key
        // to key.
        for (TTabelaVirtual *t : {&memoriaS, &arquivoS})
            t->addS(k, v);
    }
    // Every third key is updated after the filling is over, both those in memory and those already
    // in the file. Two adds of 0.25 raise its number by 0.5.
    for (int i = 0; i < n; i += 3) {
        for (TTabelaVirtual *t : {&memoriaN, &arquivoN}) {
            t->addN(chave(i), 0.25);
            t->addN(chave(i), 0.25);
        }
        // Odd numbers get a short text. Even ones get 40 letters and the number, which may be
        // longer or shorter than before: key 0 grows from 11 to 41 characters, key 6 shrinks from
        // 71 to 41.
        for (TTabelaVirtual *t : {&memoriaS, &arquivoS})
            t->addS(chave(i), i % 2 ? s("curto") : QString(40, QLatin1Char('y')) + QString::number(i));
    }
    EXPECT_EQ(arquivoN.Count(), memoriaN.Count());
    EXPECT_EQ(arquivoS.Count(), memoriaS.Count());
    EXPECT_EQ(memoriaN.Count(), static_cast<quint64>(n));
    // The first keys stay in memory for good and the rest go to the file, so the share is exact
    // and updates do not change it.
    EXPECT_EQ(arquivoN.ChavesEmArquivo(), static_cast<quint64>(n - TTabelaVirtual::kMaxChavesMemoria));
    int diferencas = 0;
    // Goes 50 keys past the end, so the answers for absent keys are compared as well.
    for (int i = 0; i < n + 50; ++i) {
        const QString k = chave(i);
        diferencas += arquivoN.consultarN(k) != memoriaN.consultarN(k);
        diferencas += arquivoS.consultarS(k) != memoriaS.consultarS(k);
    }
    EXPECT_EQ(diferencas, 0);
    EXPECT_EQ(arquivoN.consultarN(chave(3)), 3.5);
    EXPECT_EQ(arquivoN.consultarN(chave(150000)), 150000.5);
    EXPECT_EQ(arquivoN.consultarN(chave(n)), -1);
    // 150001 is not a multiple of 3, so it keeps its first text; 150001 % 7 is 5, hence 50 letters
    // x.
    EXPECT_EQ(arquivoS.consultarS(chave(150001)), s("valor de 150001 ") + QString(150001 % 7 * 10, QLatin1Char('x')));

    QStringList walkMemoria, walkArquivo;
    memoriaS.processaElementoS([&](const QString &k, const QString &v, bool &) { walkMemoria << k + v; });
    arquivoS.processaElementoS([&](const QString &k, const QString &v, bool &) { walkArquivo << k + v; });
    EXPECT_EQ(walkArquivo.size(), n);
    EXPECT_TRUE(walkArquivo == walkMemoria);
}

TEST(TabelaVirtual, FileTableKeepsLongKeysAndValuesWhole)
{
    TTabelaVirtual t(s("longas"), false, tvString);
    // Takes up the places in memory, so the two long keys that follow land in the file, as the
    // assertion on ChavesEmArquivo confirms.
    for (int i = 0; i < TTabelaVirtual::kMaxChavesMemoria; ++i)
        t.addS(chave(i), s("v"));
    // The two keys agree in their first 201 characters and differ in the last one. Cutting long
    // keys would merge them into one.
    const QString longa = QString(200, QLatin1Char('K')) + QStringLiteral("ø1");
    const QString outra = QString(200, QLatin1Char('K')) + QStringLiteral("ø2");
    const QString valor = QString(30, QLatin1Char('V'));
    t.addS(longa, valor);
    t.addS(outra, s("outro"));
    ASSERT_EQ(t.ChavesEmArquivo(), 2u);
    EXPECT_EQ(t.consultarS(longa), valor);
    EXPECT_EQ(t.consultarS(outra), s("outro"));
    t.addS(longa, QString(100, QLatin1Char('W'))); // a longer text moves, a shorter one stays
    t.addS(outra, s("o"));
    EXPECT_EQ(t.consultarS(longa), QString(100, QLatin1Char('W')));
    // Outra was stored after longa, so its text must survive the change that made longa's longer.
    EXPECT_EQ(t.consultarS(outra), s("o"));
    EXPECT_EQ(t.Count(), static_cast<quint64>(TTabelaVirtual::kMaxChavesMemoria + 2));
}

TEST(TabelaVirtual, FilesLiveInAPrivateFolderAndGoWithTheTable)
{
    {
        // The table name holds dots, slashes and a blank. Each becomes an underscore in the file
        // names below, so the name adds no folder level to the path.
        TTabelaVirtual t(s("../fora/C100 chaves"), false, tvExtended);
        for (int i = 0; i < TTabelaVirtual::kMaxChavesMemoria; ++i)
            t.addN(chave(i), 1);
        EXPECT_TRUE(arquivosDeTabela().isEmpty()); // the first keys stay in memory
        // A key not yet present, one more than memory takes: this is the moment the three files
        // appear.
        t.addN(chave(-1), 1);
        EXPECT_EQ(arquivosDeTabela(),
                  QStringList({s("___fora_C100_chaves_1.tv"), s("___fora_C100_chaves_1.tv.dataN"),
                               s("___fora_C100_chaves_1.tv.heap")}));
        // Cleared and filled again, the table starts files under a new number.
        t.clear();
        // Clearing removes the files at once, without waiting for the table to be destroyed.
        EXPECT_TRUE(arquivosDeTabela().isEmpty());
        // The <= gives one key more than fits in memory, just enough to start files again.
        for (int i = 0; i <= TTabelaVirtual::kMaxChavesMemoria; ++i)
            t.addN(chave(i), 1);
        EXPECT_EQ(arquivosDeTabela().first(), s("___fora_C100_chaves_2.tv"));
        QDirIterator it(AppPaths::privateScratchDir(), {QStringLiteral("db-*")}, QDir::Dirs);
        ASSERT_TRUE(it.hasNext());
        // Neither the group nor other users may read the folder.
        EXPECT_EQ(QFileInfo(it.next()).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    }
    // The table went out of scope with the closing brace above, and both its files and its folder
    // must go with it.
    EXPECT_TRUE(arquivosDeTabela().isEmpty());
    EXPECT_TRUE(QDir(AppPaths::privateScratchDir()).entryList({QStringLiteral("db-*")}, QDir::Dirs).isEmpty());
}

TEST(TabelaVirtual, TablesOfOneRunShareItsFolder)
{
    // Passing the same folder object to both tables makes them put their files side by side
    // instead of each making a folder.
    auto pasta = std::make_shared<TPastaTabelasVirtuais>();
    TTabelaVirtual a(s("a"), false, tvString, pasta), b(s("b"), false, tvString, pasta);
    for (int i = 0; i <= TTabelaVirtual::kMaxChavesMemoria; ++i) {
        a.addS(chave(i), s("x"));
        b.addS(chave(i), s("y"));
    }
    // Two tables with three files each.
    EXPECT_EQ(QDir(pasta->caminho()).entryList(QDir::Files).size(), 6);
    // This key lies in the file, and the same key in the other table holds "x", so mixed-up files
    // would show.
    EXPECT_EQ(b.consultarS(chave(TTabelaVirtual::kMaxChavesMemoria)), s("y"));
}

TEST(TabelaVirtual, StartOfAValidationRemovesOnlyFoldersOfEndedProcesses)
{
    const QString raiz = AppPaths::privateScratchDir();
    // A folder left by a process that has ended, and the folder of a live table of this one.
    const pid_t filho = ::fork();
    // The child leaves through _exit, which skips the exit handlers and buffered output inherited
    // from the parent. Waiting for it matters as well: an ended child that has not been collected
    // still occupies its process number.
    if (filho == 0)
        ::_exit(0);
    ::waitpid(filho, nullptr, 0);
    // The folder name carries the process number, here that of the ended child.
    const QString orfa = raiz + QStringLiteral("/db-%1-abc123").arg(filho);
    ASSERT_TRUE(QDir().mkpath(orfa));
    // Puts a file inside, so the removal has to cope with a folder that is not empty.
    QFile(orfa + QStringLiteral("/x_1.tv")).open(QIODevice::WriteOnly);
    TTabelaVirtual viva(s("viva"), false, tvString);
    // One key past the limit, so the live table has files on disk when the clean-up runs.
    for (int i = 0; i <= TTabelaVirtual::kMaxChavesMemoria; ++i)
        viva.addS(chave(i), s("x"));

    TTabelaVirtual::initializarValidacao();

    EXPECT_FALSE(QDir(orfa).exists());
    // The last key lies in the file, so this answer needs the live table's files to be still
    // there.
    EXPECT_EQ(viva.consultarS(chave(TTabelaVirtual::kMaxChavesMemoria)), s("x"));
    // The live table's own three; the file planted in the other folder would have made four.
    EXPECT_EQ(arquivosDeTabela().size(), 3);
}
