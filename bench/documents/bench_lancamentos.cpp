// Posts a period of 10,000 pending documents of 20 items each, once overwriting and once keeping
// coincident entries (the documents written again before each run): documents per second and the
// process's peak resident memory after each run.

#include "database/datamodules/dm.h"
#include "database/datamodules/trabalho_sql.h"
#include "database/layout_tables.h"
#include "database/schema.h"
#include "documents/gravacao_pendentes.h"
#include "layout/contexto_zet.h"
#include "tools/fixture_relatorios/fixture_relatorios.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <exception>
#include <memory>

namespace {

long picoKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &linha : f.readAll().split('\n'))
        if (linha.startsWith("VmHWM:"))
            return linha.mid(6).trimmed().split(' ').front().toLong();
    return -1;
}

constexpr int kDocumentos = 10000;
constexpr int kItens = 20;

void preenche(tavir::TDM &dm, int pMovimento)
{
    tavir::trabalho::TTransacao t(dm.sqlCon);
    tavir::trabalho::TComando cmd(dm.sqlCon);
    for (const char *tabela : {"T309_DOCNFITEM", "T301_DOCNF", "T371_LANCNFVALORPARCIAL", "T370_LANCNF"})
        cmd.executa(QStringLiteral("DELETE FROM %1 WHERE T000_MOVIMENTO = %2").arg(QString::fromLatin1(tabela)).arg(pMovimento));
    const tavir::FbValue m(pMovimento);
    for (int d = 1; d <= kDocumentos; ++d) {
        cmd.executa(QStringLiteral("INSERT INTO T301_DOCNF (T000_MOVIMENTO, T001_SEQUENCIAL, T301_IND_OPER, T301_IND_EMIT, "
                                   "T301_COD_PART, T301_COD_MOD, T301_COD_SIT, T301_SER, T301_NUM_DOC, T301_DT_DOC, T301_VL_DOC, "
                                   "T301_VL_MERC, T301_IND_CONV) VALUES (:M, :D, 0, 1, 'PART1', '55', 0, '1', :D, '2015-03-03', "
                                   "210, 200, 'S')"),
                    {{"M", m}, {"D", tavir::FbValue(d)}});
        for (int i = 1; i <= kItens; ++i)
            cmd.executa(QStringLiteral("INSERT INTO T309_DOCNFITEM (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T309_NUM_ITEM, "
                                       "T309_COD_ITEM, T309_CFOP, T309_VL_ITEM, T309_ALIQ_ICMS, T309_VL_BC_ICMS_I, T309_VL_ICMS_I) "
                                       "VALUES (:M, :D, :I, :I, 'P1', :C, 10, 18, 10, 1.8)"),
                        {{"M", m}, {"D", tavir::FbValue(d)}, {"I", tavir::FbValue(i)}, {"C", tavir::FbValue(5101 + i % 3)}});
    }
    t.confirma();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir banco;
    try {
        tavir::fixture::TFixtureRelatorios fx(banco.path() + QStringLiteral("/dados"), QStringLiteral(TAVIR_CONTEXTO_RGV_CIFRADO));
        QDir().mkpath(banco.path() + QStringLiteral("/arquivo"));
        const int movimento = fx.importaGerado(banco.path() + QStringLiteral("/arquivo"), 60);
        fx.abre(movimento);
        tavir::TDM &dm = fx.dm();
        tavir::trabalho::TComando cmd(dm.sqlCon);
        if (!cmd.existe(QStringLiteral("SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'TA03_NATUREZAOPERACAO_PRUMO'"))) {
            for (QString sql : tavir::schemaScript(tavir::tabelasDocumentosCarregados(tavir::layoutTables(dm.Contexto()->Tabelas())))) {
                if (sql.startsWith(QLatin1String("SET TERM")))
                    continue;
                sql.chop(1);
                tavir::trabalho::TTransacao t(dm.sqlCon);
                cmd.executa(sql);
                t.confirma();
            }
        }
        for (const bool mantem : {false, true}) {
            preenche(dm, movimento);
            QElapsedTimer relogio;
            relogio.start();
            const tavir::documents::TResultadoGravacao r = tavir::documents::GravaLancamentosPendentes(dm, mantem);
            const double s = relogio.elapsed() / 1000.0;
            if (!r.Sucesso) {
                std::fprintf(stderr, "%s\n", r.Erro.toUtf8().constData());
                return 1;
            }
            std::printf("%s: %d documents of %d items posted in %.1f s, %.0f documents/s, peak memory %ld kB\n",
                        mantem ? "keep" : "overwrite", r.Lancados, kItens, s, r.Lancados / (s > 0 ? s : 1), picoKb());
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
    return 0;
}
