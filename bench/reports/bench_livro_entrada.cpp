// The book of entries of a period of many notes (100,000 and 10,000 by default): the period is
// imported from the report fixture's record file and its entry notes written beside it outside
// the timing; then the book is prepared (its queries, rows, totals, order and payloads of a
// generated period) and drawn to PDF with its terms. Prints pages per second, the peak memory of
// the book's work and the queries it ran.

#include "../comum/memoria.h"

#include "database/datamodules/contexto_aplicacao.h"
#include "database/datamodules/dm.h"
#include "platform/firebird/fb_attachment.h"
#include "platform/firebird/fb_insert_batch.h"
#include "platform/firebird/fb_transaction.h"
#include "reports/books/livro_entrada.h"
#include "reports/engine/relatorio.h"
#include "tools/fixture_relatorios/fixture_relatorios.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <malloc.h>

#include <cstdio>
#include <cstring>
#include <vector>

using namespace tavir;

namespace {

//! Writes pNotas entry notes of the period, each with one partial value, over 200 participants.
void escreveNotas(TDM &pDM, int pMovimento, int pNotas)
{
    // One transaction takes all the rows. The inner block ends the life of the batches before the
    // commit below.
    FbTransaction tr(pDM.sqlCon.attachment());
    {
        FbInsertBatch part(tr, QStringLiteral("T110_PARTICIPANTE"),
                           {QStringLiteral("T000_MOVIMENTO"), QStringLiteral("T001_SEQUENCIAL"), QStringLiteral("T110_COD_PART"),
                            QStringLiteral("T110_NOME"), QStringLiteral("T110_CNPJ"), QStringLiteral("T110_IE"), QStringLiteral("T110_UF")});
        for (int p = 0; p < 200; ++p) {
            const FbValue v[] = {FbValue(pMovimento), FbValue(800000 + p), FbValue(QStringLiteral("BENCH%1").arg(p)),
                                 FbValue(QStringLiteral("FORNECEDOR DE BENCH %1 LTDA").arg(p)),
                                 FbValue(QStringLiteral("%1").arg(11222333000100LL + p, 14, 10, QLatin1Char('0'))),
                                 FbValue(QStringLiteral("%1").arg(280000000 + p)), FbValue(QStringLiteral("MS"))};
            part.add(tr, v);
        }
        // Sends the participants before the first note that names one of them.
        part.flush();
        FbInsertBatch notas(tr, QStringLiteral("T370_LANCNF"),
                            {QStringLiteral("T000_MOVIMENTO"), QStringLiteral("T001_SEQUENCIAL"), QStringLiteral("T370_IND_OPER"),
                             QStringLiteral("T370_IND_EMIT"), QStringLiteral("T370_COD_PART"), QStringLiteral("T370_COD_MOD"),
                             QStringLiteral("T370_COD_SIT"), QStringLiteral("T370_SER"), QStringLiteral("T370_NUM_DOC"),
                             QStringLiteral("T370_DT_EMIS"), QStringLiteral("T370_DT_DOC"), QStringLiteral("T370_COP"),
                             QStringLiteral("T370_VL_CONT"), QStringLiteral("T370_VL_BC_ICMS"), QStringLiteral("T370_VL_ICMS"),
                             QStringLiteral("T370_VL_ICMS_ST")});
        FbInsertBatch parciais(tr, QStringLiteral("T371_LANCNFVALORPARCIAL"),
                               {QStringLiteral("T000_MOVIMENTO"), QStringLiteral("T001_SEQUENCIAL"), QStringLiteral("T002_1_INCREMENTO"),
                                QStringLiteral("T371_CFOP")});
        for (int i = 0; i < pNotas; ++i) {
            // The amount in cents, spread by a multiplier so that neighbouring notes differ: i = 1
            // gives 17919, or 179.19. It stays between 100.00 and 50,099.99, and the 64-bit
            // product avoids overflow for large i.
            const qint64 valor = 10000 + (i * 7919LL) % 5000000;
            // March has 31 days, so the remainder always gives a valid date: i = 30 is the 31st
            // and i = 31 the 1st again.
            const QDate dia(2015, 3, 1 + i % 31);
            // The tax is 17% in whole cents with the rest cut off: 17919 gives 3046. Every third
            // note also carries 10% as its last amount, the others zero.
            const FbValue n[] = {FbValue(pMovimento), FbValue(900000 + i), FbValue(0), FbValue(1),
                                 FbValue(QStringLiteral("BENCH%1").arg(i % 200)), FbValue(QStringLiteral("55")), FbValue(0),
                                 FbValue(QStringLiteral("1")), FbValue(100000 + i), FbValue(dia), FbValue(dia), FbValue(QStringLiteral("SV20")),
                                 FbValue::numeric(valor, 2), FbValue::numeric(valor, 2), FbValue::numeric(valor * 17 / 100, 2),
                                 FbValue::numeric(i % 3 == 0 ? valor / 10 : 0, 2)};
            notas.add(tr, n);
            // Repeats the note's movement and sequence, which ties the partial value to its note,
            // with 1 as the increment.
            const FbValue p[] = {FbValue(pMovimento), FbValue(900000 + i), FbValue(1), FbValue(1102)};
            parciais.add(tr, p);
        }
        notas.flush();
        parciais.flush();
    }
    tr.commit();
}

struct TMedida
{
    int paginas = 0;
    double segundos = 0;
    double picoMb = 0;
    int consultas = 0;
    int cargas = 0;
    //! Seconds of the book's preparation (queries, rows, order, payloads) and of the page plan.
    double preparo = 0, plano = 0;
    //! Peak (MB) at the end of the preparation and of the page plan.
    double picoPreparo = 0, picoPlano = 0;
};

// Measures one size from import to PDF. The import, the extra notes and the generation come first
// because the book reads them; the clock and the peak start after that.
TMedida mede(const QString &pPasta, int pNotas)
{
    // A folder per size, such as /n10000, keeps the two runs from sharing a database.
    fixture::TFixtureRelatorios fx(pPasta + QStringLiteral("/n%1").arg(pNotas), QStringLiteral(TAVIR_CONTEXTO_RGV_CIFRADO));
    const int movimento = fx.importa(fixture::arquivoRegistrosMarco2015(QStringLiteral(TAVIR_TESTDATA)));
    escreveNotas(fx.dm(), movimento, pNotas);
    fx.abre(movimento);
    // A generated period: every page carries its payload's symbol.
    fx.gravaGeracaoDoMovimento(movimento);

    // Gives heap memory freed by the setup back to the system before the peak is reset and the
    // base is read, so that the setup weighs less in the book's figure.
    malloc_trim(0);
    bench::zeraPico();
    const long base = bench::picoKb();
    QElapsedTimer t;
    t.start();
    TMedida m;
    {
        TLivroEntradaSemJanela livro(&fx.dm(), nullptr);
        livro.Prepara();
        m.preparo = double(t.nsecsElapsed()) / 1e9;
        m.picoPreparo = double(bench::picoKb()) / 1024.0;
        TRelatorio r;
        livro.montaRelatorio(r);
        r.Titulo = QStringLiteral("Livro Registro de Entrada");
        TRelatorioComposto c;
        // The lambda holds references to livro and r, so both are declared before c and outlive
        // it; it must not be called after this block.
        c.OnAddReports = [&](TRelatorioComposto &k) { livro.compoe(k, r); };
        const TPlanoRelatorio plano = c.prepara();
        // The clock is not restarted, so the plan's time is the total so far minus the
        // preparation: 5 s elapsed with 3 s of preparation gives 2 s.
        m.plano = double(t.nsecsElapsed()) / 1e9 - m.preparo;
        m.picoPlano = double(bench::picoKb()) / 1024.0;
        const QString pdf = pPasta + QStringLiteral("/entradas_%1.pdf").arg(pNotas);
        renderizaPDF(plano, pdf);
        m.paginas = plano.quantidadePaginas();
        m.consultas = livro.Entrada().QuantidadeConsultas();
        m.cargas = livro.RodapedoRelatorio().cdsCodBarDados().RecordCount();
        QFile::remove(pdf);
    }
    // Read after the block, so the total also covers deleting the PDF and destroying the book and
    // its plan. The drawing time printed below is what remains after preparation and plan, and
    // includes that cleanup.
    m.segundos = double(t.nsecsElapsed()) / 1e9;
    m.picoMb = double(bench::picoKb()) / 1024.0;
    std::printf("%d notas: %d páginas em %.2f s (%.0f páginas/s); pico de memória %.1f MB (%.1f MB acima do início); %d consultas; %d páginas com símbolo\n",
                pNotas, m.paginas, m.segundos, m.paginas / m.segundos, m.picoMb, (m.picoMb * 1024.0 - double(base)) / 1024.0, m.consultas, m.cargas);
    std::printf("  preparo do livro %.2f s, plano das páginas %.2f s, desenho do PDF %.2f s\n", m.preparo, m.plano,
                m.segundos - m.preparo - m.plano);
    std::printf("  pico ao fim do preparo %.1f MB, do plano %.1f MB\n", m.picoPreparo, m.picoPlano);
    std::fflush(stdout);
    return m;
}

} // namespace

int main(int argc, char **argv)
{
    // Must be set before QGuiApplication is constructed, which picks the platform then; offscreen
    // needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    int notas = 100000;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--notas") == 0)
            notas = std::atoi(argv[i + 1]);
    try {
        QTemporaryDir pasta;
        // The smaller run, a tenth of the notes, goes first and is the yardstick for how memory
        // and query count grow.
        const TMedida pequeno = mede(pasta.path(), notas / 10);
        const TMedida grande = mede(pasta.path(), notas);
        const double razao = grande.picoMb / pequeno.picoMb;
        std::printf("pico a %d notas / pico a %d notas: %.2f; consultas iguais: %s\n", notas, notas / 10, razao,
                    pequeno.consultas == grande.consultas ? "sim" : "não");
        // Exits with 0 only if the large run takes under 60 s and peaks below 300 MB, its peak is
        // at most 1.15 times the small one, and both ran the same number of queries. Peaks of 100
        // and 120 MB give 1.20 and exit code 1.
        return grande.segundos < 60 && grande.picoMb < 300 && razao <= 1.15 && pequeno.consultas == grande.consultas ? 0 : 1;
    } catch (const std::exception &e) {
        // Code 2 sets a run that broke off with an exception apart from one that finished but
        // missed a limit.
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
}
