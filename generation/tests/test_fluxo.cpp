// Reading as a stream: the same lines as the query module's datasets, a number of prepared
// statements that does not grow with the period, and runs that fail or are killed midway
// without leaving a file under the final name.

#include "generation/tests/geracao_teste.h"

#include "generation/registros_gerados.h"
#include "generation/uv_bloco.h"
#include "platform/firebird/fb_contagem.h"
#include "rules/interface_registro.h"
#include "tools/testsupport/print_qt.h"

#include <QDir>
#include <QProcess>

#include <csignal>

namespace tavir::test {
namespace {


class Fluxo : public Geracao
{
protected:
    //! Leaves the period with one participant (with its 0180) and adds copies up to n.
    void participantes(int m, int n)
    {
        const QString ds = um(QStringLiteral("select min(T001_SEQUENCIAL) from T111_PARTICIPANTERELACIONADO where T000_MOVIMENTO = %1").arg(m));
        ASSERT_FALSE(ds.isEmpty());
        const int seq = ds.toInt();
        executa({QStringLiteral("delete from T111_PARTICIPANTERELACIONADO where T000_MOVIMENTO = %1 and T001_SEQUENCIAL <> %2").arg(m).arg(seq),
                 QStringLiteral("delete from T110_PARTICIPANTE where T000_MOVIMENTO = %1 and T001_SEQUENCIAL <> %2").arg(m).arg(seq)});
        if (n <= 1)
            return;
        const QString onde = QStringLiteral("T000_MOVIMENTO = %1 and T001_SEQUENCIAL = %2").arg(m).arg(seq);
        const QString p = copia(s("T110_PARTICIPANTE"), onde,
                                {{s("T001_SEQUENCIAL"), QStringLiteral("%1 + :i").arg(1000000)}, {s("T110_COD_PART"), s("'P' || lpad(:i, 7, '0')")}});
        const QString r = copia(s("T111_PARTICIPANTERELACIONADO"), onde, {{s("T001_SEQUENCIAL"), QStringLiteral("%1 + :i").arg(1000000)}});
        executa({QStringLiteral("execute block as declare i integer = 1; begin while (i < %1) do begin %2; %3; i = i + 1; end end")
                     .arg(n)
                     .arg(p, r)});
        ASSERT_EQ(um(QStringLiteral("select count(*) from T110_PARTICIPANTE where T000_MOVIMENTO = %1").arg(m)), QString::number(n));
    }
};

// A small period gives the same lines read as a stream or through the datasets.
TEST_F(Fluxo, MesmasLinhasQueOsConjuntosDeDados)
{
    const int m = importa(1, 2023, true);
    ASSERT_GT(m, 0);
    abre(m);
    TOpcoesGeracaoArquivo datasets;
    datasets.Fluxo = false;
    const QStringList porDataSets = gera(blocos09(), datasets, s("datasets.txt"));
    const QStringList porFluxo = gera(blocos09(), {}, s("fluxo.txt"));
    ASSERT_GT(porFluxo.size(), 30);
    EXPECT_EQ(porFluxo, porDataSets);
}

// Block 0 of 10 participants and of 100,000 (each with 0175 and 0180) prepares the same number
// of statements: one per table, bound again for each parent row.
TEST_F(Fluxo, DeclaracoesPreparadasNaoCrescemComOPeriodo)
{
    const int m = importa(2, 2023, true);
    ASSERT_GT(m, 0);
    qint64 preparadas[2] = {0, 0};
    const int quantos[2] = {10, 100000};
    for (int i = 0; i < 2; ++i) {
        participantes(m, quantos[i]);
        abre(m);
        const qint64 antes = fbStatementsPrepared();
        const QStringList l = gera({&TuvBloco0::classe()}, {}, s("participantes.txt"));
        preparadas[i] = fbStatementsPrepared() - antes;
        qint64 n[3] = {0, 0, 0};
        for (const QString &linha : l)
            for (int k = 0; k < 3; ++k)
                if (linha.startsWith(QStringLiteral("|%1|").arg(QStringList{s("0150"), s("0175"), s("0180")}[k])))
                    ++n[k];
        EXPECT_EQ(n[0], quantos[i]);
        EXPECT_EQ(n[1], quantos[i]);
        EXPECT_EQ(n[2], quantos[i]);
    }
    EXPECT_GT(preparadas[0], 0);
    EXPECT_EQ(preparadas[1], preparadas[0]);
}

// A failure at the 1,000th line leaves nothing under the final name, and the file that was there
// stays as it was.
TEST_F(Fluxo, FalhaNoMeioNaoDeixaArquivo)
{
    const int m = importa(3, 2023, true);
    ASSERT_GT(m, 0);
    participantes(m, 600);
    abre(m);
    const QString arquivo = tempDir() + s("/falha/arquivo.txt");
    gerarArquivoBlocos(dm(), arquivo, blocos09());
    const QStringList inteiro = linhasDe(arquivo);
    ASSERT_GT(inteiro.size(), 1500);
    int linhas = 0;
    matriz().OnGerarRegistro = [&](TInterfaceRegistro *, bool &) {
        if (++linhas == 1000)
            throw EInOutError(s("falha provocada"));
    };
    EXPECT_THROW(gerarArquivoBlocos(dm(), arquivo, blocos09()), EInOutError);
    EXPECT_EQ(linhas, 1000);
    EXPECT_EQ(linhasDe(arquivo), inteiro);
    EXPECT_EQ(QDir(tempDir() + s("/falha")).entryList(QDir::Files | QDir::Hidden), QStringList{s("arquivo.txt")});
}

// A run killed midway leaves its temporary, never the final name; the next run removes it.
TEST_F(Fluxo, ProcessoMortoNaoDeixaArquivoEOProximoRemoveOTemporario)
{
    const int m = importa(4, 2023, true);
    ASSERT_GT(m, 0);
    participantes(m, 600);
    const QString arquivo = tempDir() + s("/morto/arquivo.txt");
    ambiente->fecha();
    const TPastasPrograma &p = ambiente->folders();
    const GeracaoMorta r = geraEMata(s(TAVIR_GERACAO_INTERROMPIDA),
                                     {p.instalacao, p.dados, p.pastaTrava, QString::number(m), arquivo, s("1000")}, arquivo);
    ambiente->reinicia();
    ASSERT_TRUE(r.gerando) << r.saida.constData() << r.erros.constData();
    EXPECT_EQ(r.fim, QProcess::CrashExit);
    EXPECT_TRUE(r.temporarioExistia);
    EXPECT_TRUE(QFile::exists(r.temporario));
    EXPECT_FALSE(QFile::exists(arquivo));

    abre(m);
    const QStringList l = gera(blocos09(), {}, s("morto/arquivo.txt"));
    EXPECT_GT(l.size(), 1500);
    EXPECT_FALSE(QFile::exists(r.temporario));
    EXPECT_EQ(QDir(tempDir() + s("/morto")).entryList(QDir::Files | QDir::Hidden), QStringList{s("arquivo.txt")});
}

} // namespace
} // namespace tavir::test
