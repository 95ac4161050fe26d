// The whole period written back out: a record file of the test layout imported with the headless
// import comes back line for line, byte for byte, and validates without critiques; a failure in
// block E and a run killed in block E leave nothing under the final name.

#include "generation/tests/geracao_teste.h"

#include "generation/gerador_periodo.h"
#include "generation/registros_gerados.h"
#include "rules/interface_registro.h"
#include "tools/testsupport/print_qt.h"

#include <QDir>
#include <QProcess>

#include <csignal>

namespace tavir::test {
namespace {

//! The record ids whose lines may differ between the imported file and the file written back.
//! None: every record the test tool writes is stored by the import and written by the
//! generators as it was read.
const QStringList kIdsNaoComparados{};

class PeriodoCompleto : public Geracao
{
protected:
    static QByteArray bytesDe(const QString &arquivo)
    {
        QFile f(arquivo);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    //! Validates a record file without importing it; returns its critiques.
    static QStringList criticasDe(const QString &arquivo)
    {
        TOpcoesImportacaoArquivo op;
        op.Arquivo = arquivo;
        op.PastaRegras = ambiente->folders().instalacao + QStringLiteral("/RegrasValidacao");
        op.Pergunta = [](const QString &) { return true; };
        op.SoValidar = true;
        const TResultadoImportacaoArquivo r = TImportacaoArquivo(dm()).Executa(op);
        QStringList c = r.Criticas;
        if (!r.Erro.isEmpty())
            c.prepend(r.Erro);
        return c;
    }
    static QString fixture(int mes, int ano) { return tempDir() + QStringLiteral("/fixture_%1_%2.txt").arg(ano).arg(mes); }
};

// 20,000 lines of blocks 0, C, E, G, H, 8 and 9 go in and come out the same.
TEST_F(PeriodoCompleto, IdaEVoltaByteAByte)
{
    const int m = importa(5, 2021, false, 20000, 7);
    ASSERT_GT(m, 0);
    const QByteArray entrada = bytesDe(fixture(5, 2021));
    ASSERT_GT(entrada.count('\n'), 19000);
    abre(m);
    const QString saida = tempDir() + s("/periodo_completo.txt");
    const int linhas = gerarArquivoPeriodoCompleto(dm(), saida);
    const QByteArray gerado = bytesDe(saida);
    EXPECT_EQ(linhas, gerado.count('\n'));

    const QList<QByteArray> a = entrada.split('\n'), b = gerado.split('\n');
    ASSERT_EQ(a.size(), b.size()) << "lines: " << a.size() << " read, " << b.size() << " written";
    int diferentes = 0;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i] == b[i] || kIdsNaoComparados.contains(QString::fromLatin1(a[i].mid(1, 4))))
            continue;
        if (++diferentes <= 5)
            ADD_FAILURE() << "line " << i + 1 << "\n  read:    " << a[i].constData() << "\n  written: " << b[i].constData();
    }
    EXPECT_EQ(diferentes, 0);
    EXPECT_TRUE(gerado.endsWith("\r\n"));
    EXPECT_EQ(gerado.count('\n'), gerado.count("\r\n"));
    if (kIdsNaoComparados.isEmpty()) {
        EXPECT_TRUE(gerado == entrada);
    }

    const QStringList criticas = criticasDe(saida);
    EXPECT_TRUE(criticas.isEmpty()) << criticas.mid(0, 10).join(QLatin1Char('\n')).toStdString();
}

// Every record of a small period read as a stream or through the query module's datasets gives
// the same file, the quadros and GIEF documents under the identification included.
TEST_F(PeriodoCompleto, FluxoEConjuntosDeDadosDaoOMesmoArquivo)
{
    // The DeSTDA's totals under G020 (its G605 and G625 children) of a period of documents.
    {
        const int m = importa(12, 2021, false);
        ASSERT_GT(m, 0);
        abre(m);
        TOpcoesGeracaoArquivo datasets;
        datasets.Fluxo = false;
        const QStringList porDataSets = gera(blocosPeriodoCompleto(*dm().Contexto()), datasets, s("datasets_destda.txt"));
        abre(m);
        const QStringList porFluxo = gera(blocosPeriodoCompleto(*dm().Contexto()), {}, s("fluxo_destda.txt"));
        EXPECT_EQ(porFluxo, porDataSets);
        const QStringList ids = idsDe(porFluxo);
        for (const char *id : {"C020", "G020", "G600", "G605", "G620", "G625", "9999"})
            EXPECT_TRUE(ids.contains(s(id))) << id;
    }
    const int m = importa(8, 2021, true);
    ASSERT_GT(m, 0);
    abre(m);
    TOpcoesGeracaoArquivo datasets;
    datasets.Fluxo = false;
    const QStringList porDataSets = gera(blocosPeriodoCompleto(*dm().Contexto()), datasets, s("datasets.txt"));
    abre(m);
    const QStringList porFluxo = gera(blocosPeriodoCompleto(*dm().Contexto()), {}, s("fluxo.txt"));
    EXPECT_EQ(porFluxo, porDataSets);
    const QStringList ids = idsDe(porFluxo);
    for (const char *id : {"C020", "E020", "E500", "G020", "G025", "H020", "8020", "8160", "8500", "9999"})
        EXPECT_TRUE(ids.contains(s(id))) << id;
    for (const char *id : {"F001", "A001"})
        EXPECT_FALSE(ids.contains(s(id))) << id;
}

// A failure while block E is written raises and leaves no file under the final name, nor its
// temporary.
TEST_F(PeriodoCompleto, FalhaNoBlocoENaoDeixaArquivo)
{
    const int m = importa(6, 2021, false, 2000, 8);
    ASSERT_GT(m, 0);
    abre(m);
    const QString arquivo = tempDir() + s("/falha_e/periodo.txt");
    bool chegouAoBlocoE = false;
    matriz().OnGerarRegistro = [&](TInterfaceRegistro *ir, bool &) {
        if (ir->IdRegistro() == QLatin1String("E020")) {
            chegouAoBlocoE = true;
            throw EInOutError(s("falha provocada"));
        }
    };
    EXPECT_THROW(gerarArquivoPeriodoCompleto(dm(), arquivo), EInOutError);
    EXPECT_TRUE(chegouAoBlocoE);
    EXPECT_FALSE(QFile::exists(arquivo));
    EXPECT_TRUE(QDir(tempDir() + s("/falha_e")).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// A run killed in block E leaves its temporary, never the final name.
TEST_F(PeriodoCompleto, ProcessoMortoNoBlocoENaoDeixaArquivo)
{
    const int m = importa(7, 2021, false, 2000, 9);
    ASSERT_GT(m, 0);
    const QString arquivo = tempDir() + s("/morto_e/periodo.txt");
    ambiente->fecha();
    const TPastasPrograma &p = ambiente->folders();
    const GeracaoMorta r = geraEMata(s(TAVIR_GERACAO_INTERROMPIDA),
                                     {p.instalacao, p.dados, p.pastaTrava, QString::number(m), arquivo, s("1"), s("E020")}, arquivo);
    ambiente->reinicia();
    ASSERT_TRUE(r.gerando) << r.saida.constData() << r.erros.constData();
    EXPECT_EQ(r.fim, QProcess::CrashExit);
    EXPECT_TRUE(r.temporarioExistia);
    EXPECT_FALSE(QFile::exists(arquivo));
}

} // namespace
} // namespace tavir::test
