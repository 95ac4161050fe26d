// Reading as a stream: the same lines as the query module's datasets, a number of prepared
// statements that does not grow with the period, and runs that fail or are killed midway
// without leaving a file under the final name.

#include "generation/tests/geracao_teste.h"

#include "database/datamodules/datasets_leiaute.h"
#include "generation/gerador_periodo.h"
#include "generation/leitura_fluxo.h"
#include "generation/registros_gerados.h"
#include "layout/contexto_zet.h"
#include "layout/tabela.h"
#include "platform/dataset/cursor_data_set.h"
#include "platform/firebird/fb_transaction.h"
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

//! The values of a row's fields as one text.
QString textoDaLinha(const TDataSet &d)
{
    QStringList v;
    for (int i = 0; i < d.FieldCount(); ++i)
        v << d.Fields(i).FieldName() + u'=' + (d.Fields(i).IsNull() ? QStringLiteral("<nulo>") : d.Fields(i).Value().toText());
    return v.join(u'|');
}

//! Asks the stream for the child rows of each parent row of a walk and compares them with the
//! child table's own per-parent query. The walk visits the parent's rows in key order, in
//! reverse, or in an order that goes back every few rows; it takes each row, every other one,
//! each twice, or the second half only. Returns the cursors the stream opened per walk.
struct TComparacaoFilhos
{
    qint64 linhasFilhas = 0;
    std::vector<qint64> cursores;
};

TComparacaoFilhos comparaFilhos(TDM &dm, const TTabela &pai, const TTabela &filho)
{
    TComparacaoFilhos r;
    FbTransactionOptions o;
    o.isolation = FbTransactionOptions::Isolation::Snapshot;
    o.readOnly = true;
    FbTransaction tr(dm.sqlCon.attachment(), FbTransaction::Scope::Autonomous, o);
    const QStringList &chavesFilho = filho.KeyCompletoSl();
    const QStringList chavesPai = pai.KeyCompletoSl().mid(1);
    TCursorDataSet referencia(leiaute::nomeDataSet(filho), TDMConsulta::montaSelectConsulta(filho));
    const QString ordens[3] = {chavesPai.join(u','), chavesPai.join(QStringLiteral(" desc,")) + QStringLiteral(" desc"),
                               QStringLiteral("mod(%1, 3), ").arg(chavesPai.last()) + chavesPai.join(u',')};
    for (int ordem = 0; ordem < 3; ++ordem)
        for (int passeio = 0; passeio < 4; ++passeio) {
            SCOPED_TRACE(testing::Message() << "order " << ordem << ", walk " << passeio);
            TCursorDataSet pais(leiaute::nomeDataSet(pai), QStringLiteral("select * from ") + pai.NomeCompleto() +
                                                               QStringLiteral(" where T000_MOVIMENTO = :T000_MOVIMENTO order by ") + ordens[ordem]);
            int total = 0;
            for (bool tem = pais.abre(tr, {{QStringLiteral("T000_MOVIMENTO"), FbValue(dm.MovimentoAberto())}}); tem; tem = pais.proxima())
                ++total;
            TLeituraFluxo fluxo(dm);
            qint64 cursores = 0;
            int indice = 0;
            for (bool tem = pais.abre(tr, {{QStringLiteral("T000_MOVIMENTO"), FbValue(dm.MovimentoAberto())}}); tem;
                 tem = pais.proxima(), ++indice) {
                if ((passeio == 1 && indice % 2 == 1) || (passeio == 3 && indice < total / 2))
                    continue;
                for (int vez = 0; vez < (passeio == 2 ? 2 : 1); ++vez) {
                    QStringList esperadas, obtidas;
                    std::vector<std::pair<QString, FbValue>> valores;
                    for (qsizetype c = 0; c + 1 < chavesFilho.size(); ++c)
                        valores.emplace_back(chavesFilho[c], pais.FindField(chavesFilho[c])->Value());
                    for (bool temFilha = referencia.abre(tr, valores); temFilha; temFilha = referencia.proxima())
                        esperadas << textoDaLinha(referencia);
                    const qint64 antes = fbCursorsOpened();
                    fluxo.percorre(leiaute::nomeDataSet(filho), &pais, [&](TDataSet &d) { obtidas << textoDaLinha(d); });
                    cursores += fbCursorsOpened() - antes;
                    EXPECT_EQ(obtidas, esperadas) << "parent row " << indice;
                    if (obtidas != esperadas)
                        return r;
                    r.linhasFilhas += obtidas.size();
                }
            }
            EXPECT_EQ(indice, total);
            r.cursores.push_back(cursores);
        }
    return r;
}

// The child rows of each parent row, read as a stream, are those of the child table's own query
// for that parent, in the same order, whatever order the parents are asked in and however many
// of them are left out or asked twice. Asked in key order, they come from one cursor for the
// whole period, not one per parent.
TEST_F(Fluxo, FilhosDeCadaPaiComoNaConsultaDaTabelaEmQualquerOrdemDosPais)
{
    const int m = importa(3, 2023, true, 3000, 13);
    ASSERT_GT(m, 0);
    abre(m);
    const TTabelas &tabelas = dm().Contexto()->Tabelas();
    const std::pair<const char *, const char *> pares[] = {{"DOCNF", "DOCNFITEM"},
                                                           {"DOCNF", "DOCNFFATURA"},
                                                           {"DOCNFFATURA", "DOCNFFATURAPARCELA"},
                                                           {"LANCNF", "LANCNFVALORPARCIAL"},
                                                           {"INVENTARIO", "INVENTARIODETALHE"}};
    for (const auto &[nomePai, nomeFilho] : pares) {
        SCOPED_TRACE(nomeFilho);
        const TTabela *pai = tabelas.getTabelaByName(s(nomePai));
        const TTabela *filho = tabelas.getTabelaByName(s(nomeFilho));
        ASSERT_NE(pai, nullptr);
        ASSERT_NE(filho, nullptr);
        const qint64 pais = um(QStringLiteral("select count(*) from %1 where T000_MOVIMENTO = %2").arg(pai->NomeCompleto()).arg(m)).toLongLong();
        const qint64 filhas = um(QStringLiteral("select count(*) from %1 where T000_MOVIMENTO = %2").arg(filho->NomeCompleto()).arg(m)).toLongLong();
        ASSERT_GT(pais, 0);
        ASSERT_GT(filhas, 5);
        const TComparacaoFilhos r = comparaFilhos(dm(), *pai, *filho);
        ASSERT_EQ(r.cursores.size(), 12u);
        // Each row of each parent asked for, in key order, and every one of them twice.
        EXPECT_GE(r.linhasFilhas, filhas * 2);
        // Every parent in key order: a handful of cursors (the merged one and its look-ups).
        EXPECT_LE(r.cursores[0], 6) << pais << " parents";
        std::printf("%s: %lld parents, %lld rows; cursors per walk:", nomeFilho, pais, filhas);
        for (qint64 c : r.cursores)
            std::printf(" %lld", c);
        std::printf("\n");
    }
}

// The rows of each table of the period alone come from the stream as the query module's query
// gives them, in its order, also with two rows whose order texts differ only by a character
// below the space at their end.
TEST_F(Fluxo, LinhasDoPeriodoComoNaConsultaDaTabela)
{
    const int m = importa(6, 2023, true, 3000, 19);
    ASSERT_GT(m, 0);
    const QString mov = m_(m);
    executa({QStringLiteral("update T110_PARTICIPANTE set T110_COD_PART = 'Q-' || T001_SEQUENCIAL where T000_MOVIMENTO = %1").arg(mov),
             QStringLiteral("update T110_PARTICIPANTE set T110_COD_PART = 'Q7' || iif(T001_SEQUENCIAL = (select min(T001_SEQUENCIAL) "
                            "from T110_PARTICIPANTE where T000_MOVIMENTO = %1), ascii_char(9), '') where T000_MOVIMENTO = %1 and "
                            "T001_SEQUENCIAL in (select first 2 T001_SEQUENCIAL from T110_PARTICIPANTE where T000_MOVIMENTO = %1 "
                            "order by 1)").arg(mov)});
    abre(m);
    FbTransactionOptions o;
    o.isolation = FbTransactionOptions::Isolation::Snapshot;
    o.readOnly = true;
    FbTransaction tr(dm().sqlCon.attachment(), FbTransaction::Scope::Autonomous, o);
    const TTabelas &tabelas = dm().Contexto()->Tabelas();
    for (const char *nome : {"PARTICIPANTE", "PRODUTO", "DOCNF", "LANCNF", "INVENTARIO"}) {
        SCOPED_TRACE(nome);
        const TTabela *tabela = tabelas.getTabelaByName(s(nome));
        ASSERT_NE(tabela, nullptr);
        QStringList esperadas, obtidas;
        TCursorDataSet referencia(leiaute::nomeDataSet(*tabela), TDMConsulta::montaSelectConsulta(*tabela));
        for (bool tem = referencia.abre(tr, {{s("T000_MOVIMENTO"), FbValue(m)}}); tem; tem = referencia.proxima())
            esperadas << textoDaLinha(referencia);
        TLeituraFluxo fluxo(dm());
        fluxo.percorre(leiaute::nomeDataSet(*tabela), nullptr, [&](TDataSet &d) { obtidas << textoDaLinha(d); });
        EXPECT_GT(obtidas.size(), 0);
        EXPECT_EQ(obtidas, esperadas);
    }
}

// Child rows whose order texts differ only by a character below the space at their end (where
// comparing texts padded with spaces and comparing index keys without them would disagree).
// Each parent's rows still come as the table's own query gives them, and the period's file is
// the same read as a stream or through the datasets.
TEST_F(Fluxo, FilhosQueUmaOrdenacaoPoeEmOutraOrdemComoNaConsultaDaTabela)
{
    const int m = importa(5, 2023, true, 3000, 17);
    ASSERT_GT(m, 0);
    const QString mov = m_(m);
    const QString inv = um(QStringLiteral("select first 1 T001_SEQUENCIAL from T552_INVENTARIODETALHE where T000_MOVIMENTO = %1 "
                                          "group by T001_SEQUENCIAL order by count(*) desc, T001_SEQUENCIAL").arg(mov));
    ASSERT_FALSE(inv.isEmpty());
    const QString ondeInv = QStringLiteral("T000_MOVIMENTO = %1 and T001_SEQUENCIAL = %2").arg(mov, inv);
    ASSERT_GE(um(QStringLiteral("select count(*) from T552_INVENTARIODETALHE where ") + ondeInv).toInt(), 3);
    const QString doisPrimeiros =
        QStringLiteral("T002_1_INCREMENTO in (select first 2 T002_1_INCREMENTO from T552_INVENTARIODETALHE where %1 order by 1)").arg(ondeInv);
    // Two items of the inventory told apart only by a control character after the code: "Z9"
    // and "Z9\x01", in either order of their increments.
    for (int vez = 0; vez < 2; ++vez) {
        SCOPED_TRACE(vez);
        executa({QStringLiteral("update T552_INVENTARIODETALHE set T552_COD_ITEM = 'Z' || T002_1_INCREMENTO where %1 and %2")
                     .arg(ondeInv, doisPrimeiros),
                 QStringLiteral("update T552_INVENTARIODETALHE set T552_IND_POSSE = 0, T552_COD_PART = null, T552_UNID = 'UN', "
                                "T552_COD_ITEM = 'Z9' || iif(T002_1_INCREMENTO %3 (select min(T002_1_INCREMENTO) from "
                                "T552_INVENTARIODETALHE where %1), ascii_char(1), '') where %1 and %2")
                     .arg(ondeInv, doisPrimeiros, vez == 0 ? s("=") : s("<>"))});
    abre(m);
    const TTabelas &tabelas = dm().Contexto()->Tabelas();
        const TTabela *pai = tabelas.getTabelaByName(s("INVENTARIO"));
        const TTabela *filho = tabelas.getTabelaByName(s("INVENTARIODETALHE"));
        ASSERT_NE(pai, nullptr);
        ASSERT_NE(filho, nullptr);
        const TComparacaoFilhos r = comparaFilhos(dm(), *pai, *filho);
        EXPECT_EQ(r.cursores.size(), 12u);
        TOpcoesGeracaoArquivo datasets;
        datasets.Fluxo = false;
        const QStringList porDataSets = gera(blocosPeriodoCompleto(*dm().Contexto()), datasets, s("datasets.txt"));
        const QStringList porFluxo = gera(blocosPeriodoCompleto(*dm().Contexto()), {}, s("fluxo.txt"));
        ASSERT_GT(porFluxo.size(), 1000);
        EXPECT_EQ(porFluxo, porDataSets);
    }
}

// Block 0 of 10 participants and of 100,000 (each with 0175 and 0180) prepares the same number
// of statements: one per table, bound again for each parent row.
TEST_F(Fluxo, DeclaracoesPreparadasNaoCrescemComOPeriodo)
{
    const int m = importa(2, 2023, true);
    ASSERT_GT(m, 0);
    qint64 preparadas[2] = {0, 0};
    const int quantos[2] = {10, 100000};
    const QString prefixos[3] = {s("|0150|"), s("|0175|"), s("|0180|")};
    for (int i = 0; i < 2; ++i) {
        participantes(m, quantos[i]);
        abre(m);
        const qint64 antes = fbStatementsPrepared();
        const QStringList l = gera({&TuvBloco0::classe()}, {}, s("participantes.txt"));
        preparadas[i] = fbStatementsPrepared() - antes;
        qint64 n[3] = {0, 0, 0};
        for (const QString &linha : l)
            for (int k = 0; k < 3; ++k)
                if (linha.startsWith(prefixos[k]))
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
