// Whole record files validated and imported into new periods through the import context, over
// one started main data module of the test layout: rows and key counters as the file gives them,
// a period of the same taxpayer and month replaced only by an import that succeeds, faults that
// leave the database as it was, and a killed import that the next start undoes.

#include "database/datamodules/tests/ambiente_compartilhado.h"
#include "database/tabela_auto_incremento.h"
#include "database/tests/linhas_banco.h"
#include "import/contexto_importacao.h"
#include "import/controle_transacao.h"
#include "import/importa_bloco_0.h"
#include "layout/campo_zet.h"
#include "layout/contexto_zet.h"
#include "layout/registro_zet.h"
#include "layout/tabela.h"
#include "periods/registros_periodo.h"
#include "periods/substituicao_movimento.h"
#include "periods/tests/periodo_teste.h"
#include "reading/despacho_blocos.h"
#include "reading/importacao_arquivo.h"
#include "rules/criticas_zet.h"
#include "rules/interface_registro.h"
#include "tools/gera_registros/gera_registros.h"
#include "tools/testsupport/print_qt.h"
#include "tools/testsupport/texto_teste.h"

#include <QFile>
#include <QMap>
#include <QProcess>
#include <QSet>
#include <QThread>

#include <gtest/gtest.h>

#include <cerrno>
#include <ibase.h>
#include <iberror.h>

#include <csignal>
#include <limits>
#include <map>

namespace tavir::test {
namespace {

// The folders, the database and the main data module shared by every test of the binary.
class Ambiente : public Periodo
{
public:
    void TestBody() override {}
    void prepara()
    {
        SetUp();
        if (HasFatalFailure())
            return;
        completaEsquema(tabelasDoArquivoCompletoTeste());
        motor.reset();
        reinicia();
        // The taxpayer the engine's database holds was written without drawing its key.
        dm->GeradorChaves().AtualizaID(s("CONTRIBUINTE"), s("CONTRIBUINTE"), 1);
    }
    //! Starts the data module again (after another process used the database).
    void reinicia()
    {
        ASSERT_TRUE(inicia());
        TClientDataSet *ident = dm->FindClientDataSet(s("cdsIdentificacao"));
        ASSERT_NE(ident, nullptr);
        ident->setCommandText(s("select * from T101_IDENTIFICACAO where T000_MOVIMENTO = :T000_MOVIMENTO"));
    }
    void encerra() { TearDown(); }
    void fecha() { dm.reset(); }
    TDM &modulo() { return *dm; }
    const TPastasPrograma &folders() const { return pastas; }
    using Inicio::anexa;
    using Inicio::coluna;
    using Inicio::colunaEm;
    using Inicio::executa;
};

Ambiente *ambiente = nullptr;

class ImportacaoArquivo : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ambiente = test::AmbienteCompartilhado<Ambiente>::obtem();
    }

    void SetUp() override
    {
        ASSERT_NE(ambiente, nullptr);
        ASSERT_FALSE(ambiente->HasFailure());
    }

    static TDM &dm() { return ambiente->modulo(); }

    //! A generated file with one line of every record of the layout, of the month and seed.
    static QString arquivoCompleto(const QString &nome, int mes = 3, quint64 semente = 1, qint64 linhas = 400)
    {
        TOpcoesGeracaoRegistros o;
        o.QtdLinhas = linhas;
        o.Semente = semente;
        o.Mes = mes;
        o.TodosRegistros = true;
        const QString caminho = tempDir() + QLatin1Char('/') + nome;
        QFile f(caminho);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        s_resumo = geraRegistros(o, [&](QByteArrayView l) { f.write(l.toByteArray() + "\r\n"); });
        return caminho;
    }

    static QStringList linhasDe(const QString &arquivo)
    {
        QFile f(arquivo);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        QStringList out;
        for (const QByteArray &l : f.readAll().split('\n'))
            if (!l.trimmed().isEmpty())
                out.append(QString::fromLatin1(l.trimmed()));
        return out;
    }

    static void escreve(const QString &arquivo, const QStringList &linhas)
    {
        QFile f(arquivo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        for (const QString &l : linhas)
            f.write(l.toLatin1() + "\r\n");
    }

    static TResultadoImportacaoArquivo importa(const QString &arquivo,
                                               std::function<void(const TInterfaceRegistro &, qint64)> antes = {},
                                               QStringList *perguntas = nullptr, const QString &obrigatoriedade = {},
                                               const std::function<void(TOpcoesImportacaoArquivo &)> &ajusta = {})
    {
        TOpcoesImportacaoArquivo o;
        o.Arquivo = arquivo;
        o.Obrigatoriedade = obrigatoriedade;
        o.PastaRegras = ambiente->folders().instalacao + s("/RegrasValidacao");
        // The kind of document comes from the file, as for a user.
        o.AntesDeImportar = std::move(antes);
        o.Pergunta = [perguntas](const QString &p) {
            if (perguntas)
                perguntas->append(p);
            return true;
        };
        if (ajusta)
            ajusta(o);
        return TImportacaoArquivo(dm()).Executa(o);
    }

    //! Every row of the period in each table with the period column, without that column, sorted:
    //! the same list for two periods means the same rows, value for value.
    static QStringList linhasSemOPeriodo(int m)
    {
        FbAttachment a;
        ambiente->anexa(a);
        FbTransaction tr(a, FbTransaction::Scope::Autonomous);
        QStringList out;
        for (const QString &t : test::linhas_banco::tabelasDePeriodo(tr)) {
            const QStringList colunas = test::linhas_banco::nomes(
                tr, QStringLiteral("select trim(rdb$field_name) from rdb$relation_fields where rdb$relation_name = '%1' and "
                                   "rdb$field_name <> 'T000_MOVIMENTO' order by rdb$field_position")
                        .arg(t));
            if (colunas.isEmpty())
                continue;
            FbStatement st(tr, QStringLiteral("select %1 from \"%2\" where T000_MOVIMENTO = %3").arg(colunas.join(QLatin1Char(',')), t).arg(m));
            test::linhas_banco::anexaLinhas(out, t, st, tr);
        }
        out.sort();
        return out;
    }

    //! Every row of every table of the database, as text, sorted.
    static QStringList todasAsLinhas()
    {
        FbAttachment a;
        ambiente->anexa(a);
        return test::todasAsLinhasDoBanco(a);
    }

    //! The rows only one of the two lists holds, each marked "+" (in a) or "-" (in b).
    static QStringList diferenca(const QStringList &a, const QStringList &b)
    {
        QStringList out;
        const QSet<QString> sa(a.begin(), a.end()), sb(b.begin(), b.end());
        for (const QString &l : a)
            if (!sb.contains(l))
                out.append(QLatin1Char('+') + l);
        for (const QString &l : b)
            if (!sa.contains(l))
                out.append(QLatin1Char('-') + l);
        return out;
    }

    static QString um(const QString &sql) { return ambiente->coluna(sql).value(0); }
    //! The same over an open attachment (one for the queries of every table: one each took most
    //! of a case's time).
    static QString um(FbAttachment &a, const QString &sql) { return Ambiente::colunaEm(a, sql).value(0); }

    //! Rows of the period in each layout table that has a period column, "TABLE=n" for n > 0.
    static QStringList linhasDoMovimento(int m)
    {
        QStringList out;
        FbAttachment a;
        ambiente->anexa(a);
        TTabelas &tabelas = dm().Contexto()->Tabelas();
        for (int i = 0; i < tabelas.Count(); ++i) {
            const TTabela &t = *tabelas.getItem(i);
            const QString n = um(a, QStringLiteral("select count(*) from %1 where T000_MOVIMENTO = %2").arg(t.NomeCompleto()).arg(m));
            if (n.toInt() > 0)
                out.append(t.NomeCompleto() + QLatin1Char('=') + n);
        }
        return out;
    }

    static TResumoGeracaoRegistros s_resumo;
};

TResumoGeracaoRegistros ImportacaoArquivo::s_resumo;

// The rows the file gives each table: one per line of the table's first record, for the tables
// that keep one record each (the others merge lines into rows).
QMap<QString, qint64> linhasEsperadas(const TResumoGeracaoRegistros &r)
{
    QMap<QString, qint64> out;
    TTabelas &tabelas = ambiente->modulo().Contexto()->Tabelas();
    for (int i = 0; i < tabelas.Count(); ++i) {
        const TTabela &t = *tabelas.getItem(i);
        if (t.CountReg() != 1)
            continue;
        const QString id = t.getRegistro(0)->Id();
        // G610 and G615 are never imported; the block G importer does not write G175.
        if (id == QLatin1String("G610") || id == QLatin1String("G615") || id == QLatin1String("G175"))
            continue;
        if (r.QtdPorRegistro.value(id) > 0)
            out.insert(t.NomeCompleto(), r.QtdPorRegistro.value(id));
    }
    return out;
}

TEST_F(ImportacaoArquivo, ArquivoComTodosOsRegistrosViraUmMovimentoNovoComAsLinhasEOsContadores)
{
    const QString arquivo = arquivoCompleto(s("completo.txt"));
    const TResumoGeracaoRegistros resumo = s_resumo;
    QStringList perguntas;
    // What the main window's ribbon is told while the import runs: nothing until it ends, then
    // once, with no period open.
    QList<int> avisos;
    dm().AoMudarMovimentoAberto = [this, &avisos] { avisos << dm().MovimentoAberto(); };
    const TResultadoImportacaoArquivo r = importa(arquivo, {}, &perguntas);
    dm().AoMudarMovimentoAberto = nullptr;
    EXPECT_EQ(avisos, QList<int>{-1}) << "the ribbon never shows the import's period as open";
    ASSERT_TRUE(r.Valido) << r.Erro.toStdString() << r.Criticas.mid(0, 20).join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(r.Importado) << r.Erro.toStdString();
    EXPECT_TRUE(r.Erro.isEmpty());
    const int m = r.Movimento;
    ASSERT_GT(m, 0);
    EXPECT_EQ(r.MovimentoSubstituido, 0);
    EXPECT_TRUE(perguntas.isEmpty()) << perguntas.join(QLatin1Char('\n')).toStdString();
    // Every record belongs to the kind block 9 names (the file of every record holds no DeSTDA
    // totals, so neither the G610 nor the G615 the import never takes).
    EXPECT_EQ(r.RegistrosNaoIncorporados, QString());

    // Complete and closed: no mark, the period row of the file's month and taxpayer.
    EXPECT_EQ(um(s("select count(*) from MOVIMENTOPENDENTE")), s("0"));
    EXPECT_EQ(um(QStringLiteral("select PERIODO_FISCAL from MOVIMENTO where MOVIMENTO = %1").arg(m)), s("032024"));
    // Blocks G and 8 counted in block 9: a DeSTDA.
    EXPECT_EQ(um(QStringLiteral("select OBRIGATORIEDADE from MOVIMENTO where MOVIMENTO = %1").arg(m)), s("S"));
    EXPECT_EQ(um(QStringLiteral("select T101_IND_ED from T101_IDENTIFICACAO where T000_MOVIMENTO = %1").arg(m)), s("1"));
    EXPECT_EQ(dm().MovimentoAberto(), -1);

    // Every single-record table holds one row per line of its record.
    const QMap<QString, qint64> esperadas = linhasEsperadas(resumo);
    ASSERT_GT(esperadas.size(), 50);
    QStringList diferencas;
    FbAttachment a;
    ambiente->anexa(a);
    for (auto it = esperadas.cbegin(); it != esperadas.cend(); ++it) {
        const QString n = um(a, QStringLiteral("select count(*) from %1 where T000_MOVIMENTO = %2").arg(it.key()).arg(m));
        if (n.toLongLong() != it.value())
            diferencas << it.key() + QStringLiteral(": arquivo %1, banco %2").arg(it.value()).arg(n);
    }
    EXPECT_TRUE(diferencas.isEmpty()) << diferencas.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(um(QStringLiteral("select count(*) from T110_PARTICIPANTE where T000_MOVIMENTO = %1").arg(m)).toLongLong(),
              resumo.QtdParticipantes);
    EXPECT_EQ(um(QStringLiteral("select count(*) from T301_DOCNF where T000_MOVIMENTO = %1").arg(m)).toLongLong(), resumo.QtdDocumentos);

    // The stored key counter of every table with rows stands at its largest key, so the next
    // row a form adds to the period gets a key of its own.
    QStringList contadores;
    TTabelas &tabelas = dm().Contexto()->Tabelas();
    for (int i = 0; i < tabelas.Count(); ++i) {
        const TTabela &t = *tabelas.getItem(i);
        const QString coluna = t.Tipo == 1 ? s("T001_SEQUENCIAL") : QStringLiteral("T002_%1_INCREMENTO").arg(t.Tipo - 2);
        if (t.Tipo != 1 && !t.TemIncremento)
            continue;
        const QString maior = um(a, QStringLiteral("select max(%1) from %2 where T000_MOVIMENTO = %3").arg(coluna, t.NomeCompleto()).arg(m));
        if (maior == s("nulo"))
            continue;
        const QString contador = um(a, QStringLiteral("select max(VALOR) from CONTROLEAUTOINCREMENTO where TABELA = '%1' and CAMPO = '%2'")
                                        .arg(TContextoImportacao::ChaveContador(m, t), coluna));
        if (contador != maior)
            contadores << t.NomeCompleto() + QStringLiteral(": maior %1, contador %2").arg(maior, contador);
    }
    EXPECT_TRUE(contadores.isEmpty()) << contadores.join(QLatin1Char('\n')).toStdString();

    // The file's codes are not numbers: no participant counter is stored for them.
    EXPECT_EQ(dm().GeradorChaves().getID(registros::contadorParticipante(m), registros::kCampoParticipante), 0);
}

// New participants continue after the greatest numeric code the file brought; a code beyond the
// counters' range (a CNPJ used as code) does not count.
TEST_F(ImportacaoArquivo, ContadorDeParticipantesContinuaDepoisDoMaiorCodigoDoArquivo)
{
    const QString arquivo = arquivoCompleto(s("codigos.txt"), 5, 3, 150);
    QStringList linhas = linhasDe(arquivo);
    for (QString &l : linhas)
        l.replace(s("PART000001"), s("41")).replace(s("PART000002"), s("11222333000181"));
    escreve(arquivo, linhas);
    const TResultadoImportacaoArquivo r = importa(arquivo, {}, nullptr);
    ASSERT_TRUE(r.Importado) << r.Erro.toStdString() << r.Criticas.mid(0, 5).join(QLatin1Char('\n')).toStdString();
    const int m = r.Movimento;
    ASSERT_EQ(um(QStringLiteral("select count(*) from T110_PARTICIPANTE where T000_MOVIMENTO = %1 and T110_COD_PART = '41'").arg(m)), s("1"));
    EXPECT_EQ(dm().GeradorChaves().getID(registros::contadorParticipante(m), registros::kCampoParticipante), 41);
}

TEST_F(ImportacaoArquivo, SegundaImportacaoDoMesmoPeriodoSubstituiOAnterior)
{
    const QString arquivo = arquivoCompleto(s("substitui.txt"), 5, 7);
    const TResultadoImportacaoArquivo primeira = importa(arquivo);
    ASSERT_TRUE(primeira.Importado) << primeira.Erro.toStdString() << primeira.Criticas.join(QLatin1Char('\n')).toStdString();
    const QStringList linhasPrimeira = linhasDoMovimento(primeira.Movimento);
    ASSERT_FALSE(linhasPrimeira.isEmpty());
    const QString contribuintes = um(s("select count(*) from CONTRIBUINTE"));
    const QString contribuinte =
        um(QStringLiteral("select CONTRIBUINTE from MOVIMENTO where MOVIMENTO = %1").arg(primeira.Movimento));
    ambiente->executa({QStringLiteral("update CONTRIBUINTE set FANTASIA = 'Fantasia de antes' where CONTRIBUINTE = %1").arg(contribuinte)});

    QStringList perguntas;
    const TResultadoImportacaoArquivo segunda = importa(arquivo, {}, &perguntas);
    ASSERT_TRUE(segunda.Importado) << segunda.Erro.toStdString();
    EXPECT_EQ(segunda.MovimentoSubstituido, primeira.Movimento);
    EXPECT_NE(segunda.Movimento, primeira.Movimento);
    // The taxpayer question, then the replacement warning.
    ASSERT_EQ(perguntas.size(), 2);
    EXPECT_TRUE(perguntas[0].startsWith(s("O Contribuinte: \""))) << perguntas[0].toStdString();
    EXPECT_TRUE(perguntas[1].startsWith(s("A T E N Ç Ã O\r\rJá existe na base do TAVIR um movimento deste mesmo período")));
    // The old period is gone with all its rows; the new one holds the same rows; one taxpayer.
    EXPECT_EQ(um(QStringLiteral("select count(*) from MOVIMENTO where MOVIMENTO = %1").arg(primeira.Movimento)), s("0"));
    EXPECT_TRUE(linhasDoMovimento(primeira.Movimento).isEmpty());
    EXPECT_EQ(linhasDoMovimento(segunda.Movimento), linhasPrimeira);
    EXPECT_EQ(um(s("select count(*) from CONTRIBUINTE")), contribuintes);
    EXPECT_EQ(um(s("select count(*) from MOVIMENTOPENDENTE")), s("0"));
    // Asked to, the import rewrote the taxpayer from the file, in its last step.
    EXPECT_EQ(um(QStringLiteral("select CONTRIBUINTE from MOVIMENTO where MOVIMENTO = %1").arg(segunda.Movimento)), contribuinte);
    EXPECT_NE(um(QStringLiteral("select FANTASIA from CONTRIBUINTE where CONTRIBUINTE = %1").arg(contribuinte)), s("Fantasia de antes"));
}

// A validation only: the validation kind of a plain check, the records noted for the delivery,
// nothing written; its critiques go with the result, readable with their layout.
TEST_F(ImportacaoArquivo, SoValidarNaoGravaNadaENotaOsItens)
{
    const QString arquivo = arquivoCompleto(s("so_valida.txt"), 11, 23);
    const QStringList antes = todasAsLinhas();
    TOpcoesImportacaoArquivo o;
    o.Arquivo = arquivo;
    o.PastaRegras = ambiente->folders().instalacao + s("/RegrasValidacao");
    o.SoValidar = true;
    QStringList perguntas;
    o.Pergunta = [&](const QString &p) {
        perguntas << p;
        return true;
    };
    std::vector<TProgressoLeitura> lugares;
    o.ProgressoLeitura = [&](const TProgressoLeitura &p) { lugares.push_back(p); };
    const TResultadoImportacaoArquivo r = TImportacaoArquivo(dm()).Executa(o);
    ASSERT_TRUE(r.Valido) << r.Erro.toStdString() << r.Criticas.mid(0, 5).join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(r.Importado);
    EXPECT_TRUE(perguntas.isEmpty());
    EXPECT_EQ(diferenca(todasAsLinhas(), antes), QStringList{});
    EXPECT_TRUE(r.ItemEntrada == s("S") || r.ItemSaida == s("S"));
    ASSERT_TRUE(r.CriticasValidador);
    EXPECT_EQ(r.CriticasValidador->Count(), 0);
    // The reader's place: from 0 to the file's size, in the validation pass only.
    ASSERT_GE(lugares.size(), 2u);
    const qint64 tamanho = QFileInfo(arquivo).size();
    EXPECT_EQ(lugares.front().BytesLidos, 0);
    EXPECT_EQ(lugares.back().BytesLidos, tamanho);
    EXPECT_EQ(lugares.back().Tamanho, tamanho);
    EXPECT_GT(lugares.back().Linha, 0);
    EXPECT_FALSE(lugares.back().IdRegistro.isEmpty());
    for (const TProgressoLeitura &p : lugares)
        EXPECT_EQ(p.Passo, TProgressoLeitura::TPasso::Validacao);

    // A critique keeps its record and field readable after the run.
    QStringList linhas = linhasDe(arquivo);
    linhas[19] = s("|0XYZ|1|");
    escreve(arquivo, linhas);
    const TResultadoImportacaoArquivo e = TImportacaoArquivo(dm()).Executa(o);
    EXPECT_FALSE(e.Valido);
    ASSERT_TRUE(e.CriticasValidador);
    ASSERT_GT(e.CriticasValidador->Count(), 0);
    EXPECT_EQ(e.CriticasValidador->getItem(0)->NumLinhaArquivo(), 20u);
    EXPECT_EQ(diferenca(todasAsLinhas(), antes), QStringList{});
}

// The period of a taxpayer whose profile for its dates has the incentive indicator 0 gets the
// incentive quadro; the import records the taxpayer's profile for the month.
TEST_F(ImportacaoArquivo, PerfilComIndicadorDeIncentivoZeroGanhaOQuadroQAF)
{
    // A file without the incentive quadro (records 85xx and their counts taken out, the block
    // totals lowered to match): only the taxpayer's profile can give the period its quadro row.
    const QString arquivo = arquivoCompleto(s("qaf.txt"), 1, 29);
    QStringList linhas;
    int tirados = 0, contagensTiradas = 0;
    for (const QString &l : linhasDe(arquivo)) {
        if (l.startsWith(s("|85")))
            ++tirados;
        else if (l.startsWith(s("|9900|85")))
            ++contagensTiradas;
        else
            linhas << l;
    }
    ASSERT_GT(tirados, 0);
    const auto baixa = [](QString &l, int n) {
        QStringList c = l.split(QLatin1Char('|'));
        const int campo = c[1] == QLatin1String("9900") ? 3 : 2;
        c[campo] = QString::number(c[campo].toInt() - n);
        l = c.join(QLatin1Char('|'));
    };
    for (QString &l : linhas) {
        if (l.startsWith(s("|8990|")))
            baixa(l, tirados);
        else if (l.startsWith(s("|9990|")))
            baixa(l, contagensTiradas);
        else if (l.startsWith(s("|9999|")))
            baixa(l, tirados + contagensTiradas);
        else if (l.startsWith(s("|9900|9900|")))
            baixa(l, contagensTiradas);
    }
    escreve(arquivo, linhas);
    const TResultadoImportacaoArquivo primeira = importa(arquivo);
    ASSERT_TRUE(primeira.Importado) << primeira.Erro.toStdString() << primeira.Criticas.mid(0, 5).join(QLatin1Char('\n')).toStdString();
    const int m1 = primeira.Movimento;
    EXPECT_EQ(um(QStringLiteral("select count(*) from T811_QAF where T000_MOVIMENTO = %1").arg(m1)), s("0"));
    const QString contribuinte = um(QStringLiteral("select CONTRIBUINTE from MOVIMENTO where MOVIMENTO = %1").arg(m1));
    // The month's profile was recorded, with the letters of a profile written for the month.
    EXPECT_EQ(primeira.PerfilPeriodo, s("h"));
    EXPECT_EQ(um(QStringLiteral("select count(*) from PERFIL p join MOVIMENTO m on m.CONTRIBUINTE = p.CONTRIBUINTE and "
                                "p.DATA_INICIAL = m.DATA_INICIAL and p.DATA_FINAL = m.DATA_FINAL where m.MOVIMENTO = %1")
                     .arg(m1)),
              s("1"));

    ambiente->executa({QStringLiteral("update PERFIL set COD_BF_ICMS = 0 where CONTRIBUINTE = %1").arg(contribuinte)});
    const TResultadoImportacaoArquivo segunda = importa(arquivo);
    ASSERT_TRUE(segunda.Importado) << segunda.Erro.toStdString();
    const int m2 = segunda.Movimento;
    EXPECT_EQ(um(QStringLiteral("select count(*) from T811_QAF where T000_MOVIMENTO = %1").arg(m2)), s("1"));
    EXPECT_EQ(um(QStringLiteral("select T811_DT_INI || ' ' || T811_DT_FIN from T811_QAF where T000_MOVIMENTO = %1").arg(m2)),
              um(QStringLiteral("select DATA_INICIAL || ' ' || DATA_FINAL from MOVIMENTO where MOVIMENTO = %1").arg(m2)));
}

// A file whose block 9 names no kind of document is refused before anything is written, not
// imported as some kind with every record of another one dropped; so is a kind given blank.
TEST_F(ImportacaoArquivo, ArquivoSemTipoDeDocumentoERecusado)
{
    const QString arquivo = arquivoCompleto(s("sem_tipo.txt"), 10, 19);
    QStringList linhas;
    // Without blocks G, 8 and J and their counts: block 9 names only the other blocks.
    for (const QString &l : linhasDe(arquivo)) {
        const QString id = l.mid(1, 4);
        const QChar bloco = (id == QLatin1String("9900") ? l.mid(6, 4) : id).front();
        if (bloco != QLatin1Char('G') && bloco != QLatin1Char('8') && bloco != QLatin1Char('J'))
            linhas << l;
    }
    escreve(arquivo, linhas);
    const QStringList antes = todasAsLinhas();
    const struct
    {
        const char *obrigatoriedade;
        const char *erro;
    } casos[] = {{"", "Não foi possível identificar o tipo de documento."}, {"  ", "Tipo de documento não informado."}};
    for (const auto &c : casos) {
        SCOPED_TRACE(c.obrigatoriedade);
        const TResultadoImportacaoArquivo r = importa(arquivo, {}, nullptr, s(c.obrigatoriedade));
        EXPECT_FALSE(r.Importado);
        EXPECT_EQ(r.Movimento, 0);
        EXPECT_EQ(r.Erro, s(c.erro));
        EXPECT_TRUE(r.RegistrosNaoIncorporados.isEmpty()) << r.RegistrosNaoIncorporados.toStdString();
        EXPECT_EQ(diferenca(todasAsLinhas(), antes), QStringList{});
    }
}

// The rows of the import pass written behind the reading, by a thread of their own, are the rows
// written as each line is handled: the same file imported both ways gives the same rows, value
// for value (the period's number aside), also where a document repeats the alternate key of an
// earlier one and its row updates that one. Stopped by the caller in the middle of that pass, the
// import leaves every table as it was.
TEST_F(ImportacaoArquivo, LinhasGravadasAtrasDaLeituraSaoAsDaGravacaoLinhaALinha)
{
    const QString arquivo = arquivoCompleto(s("atras.txt"), 9, 31, 3000);
    QStringList linhas = linhasDe(arquivo);
    // The first document of block E once more, right after itself: same key, its row updated.
    const qsizetype e020 = linhas.indexOf(linhas.filter(s("|E020|")).value(0));
    ASSERT_GT(e020, 0);
    qsizetype fim = e020 + 1;
    while (fim < linhas.size() && !linhas[fim].startsWith(s("|E020|")) && !linhas[fim].startsWith(s("|E990|")))
        ++fim;
    const QStringList documento = linhas.mid(e020, fim - e020);
    for (qsizetype i = 0; i < documento.size(); ++i)
        linhas.insert(fim + i, documento[i]);
    // The block's and the file's counts take the lines in.
    QMap<QString, int> porId;
    for (const QString &l : documento)
        ++porId[l.section(QLatin1Char('|'), 1, 1)];
    const auto soma = [](QString &l, int campo, int n) {
        QStringList c = l.split(QLatin1Char('|'));
        c[campo] = QString::number(c[campo].toInt() + n);
        l = c.join(QLatin1Char('|'));
    };
    for (QString &l : linhas) {
        const QString id = l.section(QLatin1Char('|'), 1, 1);
        if (id == s("E990") || id == s("9999"))
            soma(l, 2, int(documento.size()));
        else if (id == s("9900") && porId.contains(l.section(QLatin1Char('|'), 2, 2)))
            soma(l, 3, porId.value(l.section(QLatin1Char('|'), 2, 2)));
    }
    const QString repetido = tempDir() + s("/atras_repetido.txt");
    escreve(repetido, linhas);

    for (const QString &f : {arquivo, repetido}) {
        SCOPED_TRACE(f.toStdString());
        TResultadoImportacaoArquivo r[2];
        QStringList por[2];
        for (const bool adiada : {false, true}) {
            r[adiada] = importa(f, {}, nullptr, {}, [adiada](TOpcoesImportacaoArquivo &o) { o.GravacaoAdiada = adiada; });
            if (r[adiada].Importado)
                por[adiada] = linhasSemOPeriodo(r[adiada].Movimento);
        }
        // The first file imports; the one that repeats a document ends the same way both ways.
        if (f == arquivo) {
            ASSERT_TRUE(r[0].Importado) << r[0].Erro.toStdString() << r[0].Criticas.mid(0, 5).join(QLatin1Char('\n')).toStdString();
            ASSERT_GT(por[0].size(), 3000);
        }
        EXPECT_EQ(r[1].Valido, r[0].Valido);
        EXPECT_EQ(r[1].Importado, r[0].Importado);
        EXPECT_EQ(r[1].Erro, r[0].Erro);
        EXPECT_EQ(r[1].Criticas, r[0].Criticas);
        EXPECT_EQ(por[1], por[0]) << test::diferencaLinhas(por[0], por[1]).left(4000).toStdString();
    }

    // A stop asked while the rows of the pass are still being written.
    const QStringList antes = todasAsLinhas();
    bool parar = false;
    const TResultadoImportacaoArquivo r = importa(arquivo, [&](const TInterfaceRegistro &, qint64 linha) {
        if (linha == 2000) {
            parar = true;
            // The next turn comes after 50 ms.
            QThread::msleep(60);
        }
    }, nullptr, {}, [&](TOpcoesImportacaoArquivo &o) {
        o.CedeVez = [&] {
            if (parar)
                throw EImportacaoInterrompida(s("parada pedida pelo teste"));
        };
    });
    EXPECT_TRUE(r.Interrompido);
    EXPECT_FALSE(r.Importado);
    EXPECT_EQ(r.Erro, s("parada pedida pelo teste"));
    EXPECT_EQ(diferenca(todasAsLinhas(), antes), QStringList{});
}

// A fault at a record leaves every table as it was, also when the file replaces a period.
TEST_F(ImportacaoArquivo, FalhaNumRegistroDeixaOBancoComoEstava)
{
    const QString arquivo = arquivoCompleto(s("falha.txt"), 7, 11);
    const QStringList linhas = linhasDe(arquivo);
    // The first document of block C comes after block 0 was committed.
    const qint64 linhaC = linhas.indexOf(linhas.filter(s("|C020|")).value(0)) + 1;
    ASSERT_GT(linhaC, 20);

    struct Caso
    {
        const char *nome;
        qint64 linha;
        bool substitui;
    };
    for (const Caso &c : {Caso{"registro 20", 20, false}, Caso{"primeiro documento", linhaC, false}, Caso{"registro 20, substituindo", 20, true},
                          Caso{"primeiro documento, substituindo", linhaC, true}}) {
        SCOPED_TRACE(c.nome);
        int antigo = 0;
        if (c.substitui && um(s("select count(*) from MOVIMENTO m join T101_IDENTIFICACAO i on i.T000_MOVIMENTO = m.MOVIMENTO "
                                "where m.PERIODO_FISCAL = '072024'")) == s("0")) {
            const TResultadoImportacaoArquivo r = importa(arquivo);
            ASSERT_TRUE(r.Importado) << r.Erro.toStdString();
            antigo = r.Movimento;
        }
        // The taxpayer's registration as the user changed it: only an import that succeeds
        // rewrites it from the file.
        ambiente->executa({s("update CONTRIBUINTE set FANTASIA = 'Fantasia de antes' where CONTRIBUINTE > 1")});
        const QStringList antes = todasAsLinhas();
        QString id;
        const TResultadoImportacaoArquivo r = importa(arquivo, [&](const TInterfaceRegistro &ir, qint64 linha) {
            if (linha == c.linha) {
                id = ir.IdRegistro();
                throw EDatabaseError(s("violação provocada na gravação"));
            }
        });
        EXPECT_TRUE(r.Valido);
        EXPECT_FALSE(r.Importado);
        EXPECT_EQ(r.Movimento, 0);
        EXPECT_EQ(r.Erro, s("Erro na gravação das informações:Exception(Falha no processamento do evento de leitura do registro (") + id
                              + s(")\r\nviolação provocada na gravação)"));
        EXPECT_EQ(diferenca(todasAsLinhas(), antes), QStringList{});
        if (antigo > 0) {
            EXPECT_EQ(um(QStringLiteral("select STATUS from MOVIMENTO where MOVIMENTO = %1").arg(antigo)), s("F"));
        }
    }
}

// The layout's rules run under the profile the import validates with (the period's resulting
// one): a line removed from a block or a wrong block count is refused with the layout's critique,
// and nothing is written.
TEST_F(ImportacaoArquivo, RegrasDoLeiauteRodamNoPerfilDaImportacao)
{
    const QString arquivo = arquivoCompleto(s("regras_perfil.txt"), 4, 31);
    const QStringList linhas = linhasDe(arquivo);
    const auto posicao = [&](const char *prefixo) {
        for (qsizetype i = 0; i < linhas.size(); ++i)
            if (linhas[i].startsWith(s(prefixo)))
                return i;
        return qsizetype(-1);
    };
    struct Caso
    {
        const char *nome;
        std::function<void(QStringList &)> muda;
        const char *critica;
    };
    const Caso casos[] = {
        {"linha removida do bloco C", [&](QStringList &l) { l.removeAt(posicao("|C020|")); }, "registro C990"},
        {"contagem do bloco E", [&](QStringList &l) { l[posicao("|E990|")] = s("|E990|1|"); }, "registro E990"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        QStringList l = linhas;
        c.muda(l);
        const QString danificado = tempDir() + s("/regras_perfil_danificado.txt");
        escreve(danificado, l);
        const QStringList antes = todasAsLinhas();
        const TResultadoImportacaoArquivo r = importa(danificado);
        EXPECT_FALSE(r.Valido);
        EXPECT_FALSE(r.Importado);
        EXPECT_TRUE(r.Criticas.join(QLatin1Char('\n')).contains(s(c.critica))) << r.Criticas.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(diferenca(todasAsLinhas(), antes), QStringList{});
    }
    EXPECT_TRUE(importa(arquivo).Importado);
}

// A disk that fills while the file is written: the half period goes at once, and the user reads
// what to do rather than the engine's text.
TEST_F(ImportacaoArquivo, DiscoCheioRemoveOMovimentoJaEDizEmPortugues)
{
    const QString arquivo = arquivoCompleto(s("disco_cheio.txt"), 2, 29);
    const QStringList linhas = linhasDe(arquivo);
    const qint64 linhaC = linhas.indexOf(linhas.filter(s("|C300|")).value(0)) + 1;
    ASSERT_GT(linhaC, 20);
    const QStringList antes = todasAsLinhas();
    const TResultadoImportacaoArquivo r = importa(arquivo, [&](const TInterfaceRegistro &, qint64 linha) {
        // What the database layer raises for the engine's failed write: its codes and the system's
        // error, its text already in Portuguese.
        if (linha == linhaC)
            throw EDatabaseError(s("Não foi possível usar o arquivo da base de dados (não há espaço livre no disco)."),
                                 s("write: I/O error during \"write\" operation for file \"TAVIR.fdb\""),
                                 {isc_io_error, isc_io_write_err}, ENOSPC);
    });
    EXPECT_FALSE(r.Importado);
    EXPECT_EQ(r.Movimento, 0);
    EXPECT_EQ(r.Erro, s("Não há espaço em disco para gravar as informações do arquivo. Libere espaço no disco da pasta de dados e "
                        "importe o arquivo novamente."));
    EXPECT_EQ(r.Avisos, QStringList{});
    EXPECT_EQ(diferenca(todasAsLinhas(), antes), QStringList{});
    EXPECT_EQ(um(s("select count(*) from MOVIMENTOPENDENTE")), s("0"));
}

TEST_F(ImportacaoArquivo, CriticaNoRegistro20NaoTocaNoBanco)
{
    const QString arquivo = arquivoCompleto(s("critica.txt"), 8, 13);
    QStringList linhas = linhasDe(arquivo);
    ASSERT_GT(linhas.size(), 20);
    // A record id the layout does not have.
    linhas[19] = s("|0XYZ|1|");
    escreve(arquivo, linhas);
    const QStringList antes = todasAsLinhas();
    const TResultadoImportacaoArquivo r = importa(arquivo);
    EXPECT_FALSE(r.Valido);
    EXPECT_FALSE(r.Importado);
    ASSERT_FALSE(r.Criticas.isEmpty());
    EXPECT_TRUE(r.Criticas.filter(s("Linha 20,")).size() > 0) << r.Criticas.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(diferenca(todasAsLinhas(), antes), QStringList{});
}

// The import pass reads the validated bytes without checking them again: a file changed while
// the questions between the passes waited is never imported, whether the change shows in its
// size (refused before anything is written) or only in its bytes (the import pass's sum differs
// and the new period goes), and the period it was to replace stays.
TEST_F(ImportacaoArquivo, ArquivoAlteradoDepoisDaValidacaoNaoEImportado)
{
    const QString arquivo = arquivoCompleto(s("alterado.txt"), 9, 17);
    const QStringList original = linhasDe(arquivo);
    // The company name of the header, one letter changed (the line keeps its size and is valid).
    const qsizetype i0000 = original.indexOf(original.filter(s("|0000|")).value(0));
    ASSERT_GE(i0000, 0);
    QStringList mesmoTamanho = original;
    QStringList campos = mesmoTamanho[i0000].split(QLatin1Char('|'));
    ASSERT_GT(campos.size(), 6);
    ASSERT_FALSE(campos[5].isEmpty());
    campos[5][0] = campos[5][0] == QLatin1Char('X') ? QLatin1Char('Y') : QLatin1Char('X');
    mesmoTamanho[i0000] = campos.join(QLatin1Char('|'));
    // An item line of block C removed.
    QStringList menor = original;
    menor.removeAt(menor.indexOf(menor.filter(s("|C300|")).value(0)));

    escreve(arquivo, original);
    const TResultadoImportacaoArquivo primeira = importa(arquivo);
    ASSERT_TRUE(primeira.Importado) << primeira.Erro.toStdString() << primeira.Criticas.join(QLatin1Char('\n')).toStdString();

    struct Caso
    {
        const char *nome;
        QStringList linhas;
    };
    for (const Caso &c : {Caso{"mesmo tamanho", mesmoTamanho}, Caso{"outro tamanho", menor}}) {
        SCOPED_TRACE(c.nome);
        escreve(arquivo, original);
        const QStringList antes = todasAsLinhas();
        TOpcoesImportacaoArquivo o;
        o.Arquivo = arquivo;
        o.PastaRegras = ambiente->folders().instalacao + s("/RegrasValidacao");
        int perguntas = 0;
        // The taxpayer of the file exists: its question comes after the validation pass.
        o.Pergunta = [&](const QString &) {
            if (perguntas++ == 0)
                escreve(arquivo, c.linhas);
            return true;
        };
        const TResultadoImportacaoArquivo r = TImportacaoArquivo(dm()).Executa(o);
        EXPECT_TRUE(r.Valido);
        EXPECT_FALSE(r.Importado);
        EXPECT_EQ(r.Movimento, 0);
        EXPECT_TRUE(r.Erro.contains(s("O arquivo foi alterado depois de validado."))) << r.Erro.toStdString();
        EXPECT_EQ(diferenca(todasAsLinhas(), antes), QStringList{});
        EXPECT_EQ(um(QStringLiteral("select STATUS from MOVIMENTO where MOVIMENTO = %1").arg(primeira.Movimento)), s("F"));
    }
    // As it was validated, the file imports.
    escreve(arquivo, original);
    const TResultadoImportacaoArquivo r = importa(arquivo);
    EXPECT_TRUE(r.Importado) << r.Erro.toStdString();
}

// Starts the import helper program over the shared folders and waits until it stands at the step
// named, having said "importando <period>"; false, with what it said, when it never got there.
bool paraNoPasso(QProcess &pFilho, const QString &pArquivo, const QString &pPasso, QByteArray &pSaida)
{
    const TPastasPrograma &p = ambiente->folders();
    pFilho.start(QString::fromUtf8(TAVIR_IMPORTACAO_ARQUIVO_INTERROMPIDA), {p.instalacao, p.dados, p.pastaTrava, pArquivo, pPasso});
    if (!pFilho.waitForStarted(30000))
        return false;
    while (!pSaida.contains("importando") && pFilho.state() == QProcess::Running)
        if (pFilho.waitForReadyRead(120000))
            pSaida += pFilho.readAllStandardOutput();
    return pSaida.contains("importando");
}

// A process killed in the middle of an import leaves the database opening with the old period
// whole; the start removes the half-imported one.
TEST_F(ImportacaoArquivo, ProcessoMortoNoMeioDaImportacaoDeixaOAntigoEORemoveNoInicio)
{
    const QString arquivo = arquivoCompleto(s("morto.txt"), 9, 17);
    const TResultadoImportacaoArquivo antigo = importa(arquivo);
    ASSERT_TRUE(antigo.Importado) << antigo.Erro.toStdString();
    const QStringList linhasAntigo = linhasDoMovimento(antigo.Movimento);
    const QStringList antes = todasAsLinhas();
    ambiente->fecha();

    QProcess filho;
    QByteArray saida;
    ASSERT_TRUE(paraNoPasso(filho, arquivo, s("E001"), saida)) << saida.constData() << filho.readAllStandardError().constData();
    const int m = saida.mid(saida.indexOf("importando") + 11).trimmed().toInt();
    ASSERT_GT(m, antigo.Movimento);
    filho.kill(); // SIGKILL, and nothing when the child has already ended
    ASSERT_TRUE(filho.waitForFinished(30000));
    EXPECT_EQ(filho.exitStatus(), QProcess::CrashExit);

    ambiente->reinicia();
    // Blocks 0 and C were committed under the incomplete mark; the old period is untouched.
    EXPECT_EQ(ambiente->coluna(s("select MOVIMENTO || SITUACAO from MOVIMENTOPENDENTE")), QStringList{QString::number(m) + s("I")});
    EXPECT_GT(um(QStringLiteral("select count(*) from T301_DOCNF where T000_MOVIMENTO = %1").arg(m)).toInt(), 0);
    EXPECT_EQ(linhasDoMovimento(antigo.Movimento), linhasAntigo);
    TSubstituicaoMovimento(dm()).retomaPendencias();
    EXPECT_EQ(diferenca(todasAsLinhas(), antes), QStringList{});
}

// Killed once the new period has taken the old one's place, before the values derived from it:
// the swap left the period owed them, and the next start makes them.
TEST_F(ImportacaoArquivo, ProcessoMortoLogoDepoisDaTrocaTemOMovimentoConcluidoNoInicio)
{
    const QString arquivo = arquivoCompleto(s("morto_troca.txt"), 10, 19);
    const TResultadoImportacaoArquivo antigo = importa(arquivo);
    ASSERT_TRUE(antigo.Importado) << antigo.Erro.toStdString();
    const QString situacao = s("select STATUS || '|' || EXEC_CA from MOVIMENTO where MOVIMENTO = %1");
    const QString concluido = um(situacao.arg(antigo.Movimento));
    ambiente->fecha();

    QProcess filho;
    QByteArray saida;
    ASSERT_TRUE(paraNoPasso(filho, arquivo, s("concluindo"), saida)) << saida.constData() << filho.readAllStandardError().constData();
    filho.kill(); // SIGKILL, and nothing when the child has already ended
    ASSERT_TRUE(filho.waitForFinished(30000));
    EXPECT_EQ(filho.exitStatus(), QProcess::CrashExit);

    ambiente->reinicia();
    const QString m = um(s("select max(MOVIMENTO) from MOVIMENTO"));
    ASSERT_GT(m.toInt(), antigo.Movimento);
    // The swap is in: the old period is gone, the new one owes its derived values.
    EXPECT_EQ(um(QStringLiteral("select count(*) from MOVIMENTO where MOVIMENTO = %1").arg(antigo.Movimento)), s("0"));
    EXPECT_EQ(ambiente->coluna(s("select MOVIMENTO || SITUACAO from MOVIMENTOPENDENTE")), QStringList{m + s("C")});
    EXPECT_NE(um(situacao.arg(m)), concluido);
    // What the program's start runs: nothing to remove, one period to finish.
    EXPECT_EQ(TSubstituicaoMovimento(dm()).retomaPendencias(), 0);
    EXPECT_EQ(TImportacaoArquivo(dm()).retomaDerivados(), 1);
    EXPECT_EQ(um(s("select count(*) from MOVIMENTOPENDENTE")), s("0"));
    EXPECT_EQ(um(situacao.arg(m)), concluido);
    EXPECT_EQ(TImportacaoArquivo(dm()).retomaDerivados(), 0);
}

// A step after the swap that fails fails the import; the period stays owed its derived values
// until a later start makes them.
TEST_F(ImportacaoArquivo, FalhaNumPassoDepoisDaTrocaEImportacaoFalha)
{
    const QString arquivo = arquivoCompleto(s("falha_troca.txt"), 11, 23);
    const QString maior = um(s("select coalesce(max(MOVIMENTO), 0) from MOVIMENTO"));
    // The closing of a period newer than those there refuses while the control table has a row.
    ambiente->executa({s("create table TESTE_FALHA_FECHA (LIMITE integer)"),
                       s("create exception E_FALHA_FECHA 'fechamento recusado pelo teste'"),
                       s("create trigger TG_FALHA_FECHA for MOVIMENTO before update as begin if (new.STATUS = 'F' and "
                         "old.STATUS is distinct from 'F' and new.MOVIMENTO > (select max(LIMITE) from TESTE_FALHA_FECHA)) "
                         "then exception E_FALHA_FECHA; end"),
                       QStringLiteral("insert into TESTE_FALHA_FECHA values (%1)").arg(maior)});
    const TResultadoImportacaoArquivo r = importa(arquivo);
    ambiente->executa({s("delete from TESTE_FALHA_FECHA")});
    EXPECT_TRUE(r.Valido);
    EXPECT_FALSE(r.Importado);
    ASSERT_GT(r.Movimento, maior.toInt());
    EXPECT_TRUE(r.Erro.startsWith(QStringLiteral("O movimento %1 foi gravado, mas não foi concluído:").arg(r.Movimento)) &&
                r.Erro.contains(s("fechamento recusado pelo teste")))
        << r.Erro.toStdString();
    EXPECT_EQ(ambiente->coluna(s("select MOVIMENTO || SITUACAO from MOVIMENTOPENDENTE")),
              QStringList{QString::number(r.Movimento) + s("C")});
    EXPECT_EQ(TImportacaoArquivo(dm()).retomaDerivados(), 1);
    EXPECT_EQ(um(s("select count(*) from MOVIMENTOPENDENTE")), s("0"));
    EXPECT_EQ(um(QStringLiteral("select STATUS from MOVIMENTO where MOVIMENTO = %1").arg(r.Movimento)), s("F"));
}

// --- The dispatch without a database: records of another obligation ------------------------------

TEST_F(ImportacaoArquivo, RegistrosDeOutraObrigatoriedadeSaoListadosUmaVezEmOrdem)
{
    TContextoImportacao ci;
    TDespachoBlocos d(ci);
    d.Obrigatoriedade = QLatin1Char('Q');
    TInterfaceRegistro ir(dm().Contexto());
    const auto le = [&](const char *id, std::initializer_list<std::pair<const char *, const char *>> campos = {}) {
        ir.setIdRegistro(s(id));
        ir.Clear();
        ir.setIdRegistro(s(id));
        for (const auto &[n, v] : campos)
            ir.FieldByName(s(n))->setAsString(s(v));
        d.LeuRegistro(ir, 1);
    };
    le("0000");
    le("0150", {{"COD_PART", "12"}});
    le("0150", {{"COD_PART", "7"}});
    le("0150", {{"COD_PART", "ABC"}});
    le("0400", {{"COD_NAT", "2,5"}});
    le("0990");
    EXPECT_EQ(d.ProcessaBlocoAtual, nullptr);
    le("A001");
    EXPECT_EQ(d.ProcessaBlocoAtual, &ProcessaRegistroBlocoA);
    le("A990");
    // After the block's end no handler is set: a stray record is neither imported nor listed.
    le("A010");
    EXPECT_EQ(d.ProcessaBlocoAtual, nullptr);
    le("C001");
    le("C990");
    le("9999");
    EXPECT_EQ(d.RegistrosNaoIncorporados, s(" , 0000 , 0150 , 0400 , 0990 , A001 , A990 , C001 , C990"));
    EXPECT_EQ(d.MaxCodPar, 12);
    EXPECT_EQ(d.MaxNatOper, 2);
    le("0400", {{"COD_NAT", "3,5"}});
    EXPECT_EQ(d.MaxNatOper, 4);
}

// Participant codes are often the participant's CNPJ: the highest code keeps all its digits.
TEST_F(ImportacaoArquivo, MaiorCodigoDeParticipanteGuardaCodigosLongosEm64Bits)
{
    const struct
    {
        std::initializer_list<const char *> codigos;
        qint64 maior;
    } casos[] = {
        {{"7", "11222333000181", "12"}, Q_INT64_C(11222333000181)},
        {{"11222333000181", "  33000167000101 "}, Q_INT64_C(33000167000101)},
        {{"9223372036854775807", "5"}, std::numeric_limits<qint64>::max()},
        {{"12", "99999999999999999999999"}, std::numeric_limits<qint64>::max()},
        {{"123456789012345678", "123456789012345677"}, Q_INT64_C(123456789012345678)},
        {{"ABC", "2,5"}, 2},
        {{"-4", "ABC"}, 0},
    };
    for (const auto &c : casos) {
        TContextoImportacao ci;
        TDespachoBlocos d(ci);
        d.Obrigatoriedade = QLatin1Char('Q');
        TInterfaceRegistro ir(dm().Contexto());
        for (const char *codigo : c.codigos) {
            ir.setIdRegistro(s("0150"));
            ir.Clear();
            ir.setIdRegistro(s("0150"));
            ir.FieldByName(s("COD_PART"))->setAsString(s(codigo));
            d.LeuRegistro(ir, 1);
            ir.setIdRegistro(s("0400"));
            ir.Clear();
            ir.setIdRegistro(s("0400"));
            ir.FieldByName(s("COD_NAT"))->setAsString(s(codigo));
            d.LeuRegistro(ir, 2);
        }
        EXPECT_EQ(d.MaxCodPar, c.maior) << *c.codigos.begin();
        EXPECT_EQ(d.MaxNatOper, c.maior) << *c.codigos.begin();
    }
}

TEST_F(ImportacaoArquivo, SelecionaMetodoPelaAberturaDoBloco)
{
    TInterfaceRegistro ir(dm().Contexto());
    const struct
    {
        const char *id;
        TProcessaRegistroBloco metodo;
    } casos[] = {{"0000", ProcessaRegistroBloco0}, {"A001", ProcessaRegistroBlocoA}, {"C001", ProcessaRegistroBlocoC},
                 {"E001", ProcessaRegistroBlocoE}, {"G001", ProcessaRegistroBlocoG}, {"8001", ProcessaRegistroBloco8},
                 {"9001", ProcessaRegistroBloco9}, {"0001", nullptr},                {"C020", nullptr},
                 {"9999", nullptr}};
    for (const auto &c : casos) {
        ir.setIdRegistro(s(c.id));
        EXPECT_EQ(SelecionaMetodo(ir), c.metodo) << c.id;
    }
}

// --- The key counters of the context ----------------------------------------------------------------

TEST_F(ImportacaoArquivo, ContadoresDoContextoSobemDoBancoENuncaDescem)
{
    TContextoZET ctx;
    ASSERT_TRUE(ctx.carregarContextoTxt(ambiente->folders().instalacao + s("/RegrasValidacao")));
    TTabela *participante = ctx.Tabelas().getTabelaByName(s("PARTICIPANTE"));
    TTabela *docnf = ctx.Tabelas().getTabelaByName(s("DOCNF"));
    ASSERT_TRUE(participante && docnf);
    EXPECT_EQ(TContextoImportacao::ChaveContador(7, *participante), s("0000007T110_PARTICIPANTE"));
    EXPECT_EQ(TContextoImportacao::ChaveContador(12345678, *participante), s("12345678T110_PARTICIPANTE"));

    const int m = 4711;
    TTabelaAutoIncremento &g = dm().GeradorChaves();
    g.AtualizaID(TContextoImportacao::ChaveContador(m, *participante), s("T001_SEQUENCIAL"), 40);
    g.AtualizaID(TContextoImportacao::ChaveContador(m, *docnf), s("T001_SEQUENCIAL"), 9);
    TContextoImportacao ci;
    ci.DataModule = &dm();
    ci.setContexto(&ctx);
    ci.NumMovimento = m;
    participante->IdSeq = 10;
    docnf->IdSeq = 25;
    ci.atualizaContadoresTabelasContexto();
    EXPECT_EQ(participante->IdSeq, 40);
    EXPECT_EQ(docnf->IdSeq, 25);

    // Stored back: raised where the table drew further, never lowered, a table at 0 untouched.
    participante->IdSeq = 55;
    docnf->IdSeq = 0;
    ci.sincronizaContadoresTabelasContexto();
    EXPECT_EQ(g.getID(TContextoImportacao::ChaveContador(m, *participante), s("T001_SEQUENCIAL")), 55);
    EXPECT_EQ(g.getID(TContextoImportacao::ChaveContador(m, *docnf), s("T001_SEQUENCIAL")), 9);
    g.AtualizaID(TContextoImportacao::ChaveContador(m, *participante), s("T001_SEQUENCIAL"), 80);
    ci.sincronizaContadoresTabelasContexto();
    EXPECT_EQ(g.getID(TContextoImportacao::ChaveContador(m, *participante), s("T001_SEQUENCIAL")), 80);
    // Whichever block drew the keys: a top-level table and a child table with its own increment,
    // with and without a counter stored before.
    TTabela *bomba = ctx.Tabelas().getTabelaByName(s("CADASTROBOMBA"));
    TTabela *daUF = ctx.Tabelas().getTabelaByName(s("GIEFSTDADAUF"));
    ASSERT_TRUE(bomba && daUF && daUF->TemIncremento && daUF->Tipo == 3);
    g.AtualizaID(TContextoImportacao::ChaveContador(m, *bomba), s("T001_SEQUENCIAL"), 3);
    bomba->IdSeq = 99;
    daUF->IdSeq = 4;
    ci.sincronizaContadoresTabelasContexto();
    EXPECT_EQ(g.getID(TContextoImportacao::ChaveContador(m, *bomba), s("T001_SEQUENCIAL")), 99);
    EXPECT_EQ(g.getID(TContextoImportacao::ChaveContador(m, *daUF), s("T002_1_INCREMENTO")), 4);
    EXPECT_EQ(g.getID(TContextoImportacao::ChaveContador(m, *daUF), s("T001_SEQUENCIAL")), 0);
    bomba->IdSeq = 7;
    ci.sincronizaContadoresTabelasContexto();
    EXPECT_EQ(g.getID(TContextoImportacao::ChaveContador(m, *bomba), s("T001_SEQUENCIAL")), 99);
    ci.setContexto(nullptr);
}

TEST_F(ImportacaoArquivo, LigarAdicionarCarregaOsCadastrosUmaVezEEmprestaAosBlocos)
{
    TContextoImportacao ci;
    ci.DataModule = &dm();
    ci.ControleBase = dm().ControleBaseDados;
    ci.setContexto(dm().Contexto());
    ci.ParaCadaImportador([&](TImportaBlocoGenerico &i) { i.setDataModule(&dm()); });
    // The lookups are read in the import's transaction.
    TControleTransacao transacao(dm().sqlCon);
    ci.setControleTransacao(&transacao);
    transacao.startTransaction();
    ci.setExecutandoAdicionar(true);
    TListaValoresParticipante *participantes = ci.Bloco0().LstBinariaParticipantes();
    ASSERT_NE(participantes, nullptr);
    ASSERT_NE(ci.Bloco0().LstBinariaObservacoes(), nullptr);
    EXPECT_TRUE(ci.BlocoC().ExecutandoAdicionar && ci.Bloco9().ExecutandoAdicionar);
    EXPECT_EQ(ci.BlocoC().LstBinariaObservacoes, ci.Bloco0().LstBinariaObservacoes());
    EXPECT_EQ(ci.BlocoC().LstBinariaParticipantesCNPJ, ci.Bloco0().LstBinariaParticipantesCNPJ());
    EXPECT_EQ(ci.BlocoE().LstBinariaCodParticipantes, ci.Bloco0().LstBinariaCodParticipantes());
    ci.setExecutandoAdicionar(false);
    EXPECT_FALSE(ci.BlocoC().ExecutandoAdicionar);
    ci.setExecutandoAdicionar(true);
    EXPECT_EQ(ci.Bloco0().LstBinariaParticipantes(), participantes);
    transacao.rollbackTransaction();
    ci.setContexto(nullptr);
}

// A row the database refuses while a block kept during the reading is written, after the whole
// file was read and blocks 0 and C to H were stored, fails the import and leaves every table as
// it was; the import that follows brings no row of the failed ones with it.
TEST_F(ImportacaoArquivo, FalhaNumEscritorDepoisDaLeituraDeixaOBancoComoEstava)
{
    const QString arquivo = arquivoCompleto(s("falha_escritor.txt"), 9, 17);
    const TResumoGeracaoRegistros resumo = s_resumo;
    struct Caso
    {
        //! A record the block writes first, and the record whose table refuses its row.
        const char *anterior;
        const char *registro;
        const char *tabela;
    };
    // The blocks written before and the block's first document are in when the row is refused:
    // block D's ticket and block Z's movement summary through the datasets, block 9's record
    // count by its statements.
    const Caso casos[] = {{"D020", "D200", "T353_DOCBILHETE"},
                          {"Z025", "Z050", "T683_RESULTADOTIPOMOVIMENTACAO"},
                          {"9020", "9030", "T902_REGISTROARQUIVOASSOCIADO"}};
    // Each table refuses its rows while the control table names it; a trigger dropped while the
    // data module's attachment has the table in use would go on firing there.
    QStringList ddl{s("create table TESTE_RECUSA (TABELA varchar(31))"),
                    s("create exception E_RECUSA_TESTE 'gravacao recusada pelo teste'")};
    for (const Caso &c : casos)
        ddl << QStringLiteral(
                   "create trigger TG_RECUSA_%1 for %2 before insert as begin if (exists(select 1 from TESTE_RECUSA "
                   "where TABELA = '%2')) then exception E_RECUSA_TESTE; end")
                   .arg(s(c.tabela).left(4), s(c.tabela));
    ambiente->executa(ddl);
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.tabela);
        ASSERT_GT(resumo.QtdPorRegistro.value(s(c.anterior)), 0);
        ASSERT_GT(resumo.QtdPorRegistro.value(s(c.registro)), 0);
        ambiente->executa({QStringLiteral("insert into TESTE_RECUSA values ('%1')").arg(s(c.tabela))});
        const QStringList antes = todasAsLinhas();
        const TResultadoImportacaoArquivo r = importa(arquivo);
        const QStringList depois = todasAsLinhas();
        ambiente->executa({s("delete from TESTE_RECUSA")});
        EXPECT_TRUE(r.Valido);
        EXPECT_FALSE(r.Importado);
        EXPECT_EQ(r.Movimento, 0);
        EXPECT_TRUE(r.Erro.startsWith(s("Erro na gravação das informações:"))) << r.Erro.toStdString();
        EXPECT_TRUE(r.Erro.contains(s("registro ") + s(c.registro)) &&
                    r.Erro.contains(s("gravacao recusada pelo teste")))
            << r.Erro.toStdString();
        EXPECT_EQ(diferenca(depois, antes), QStringList{});
    }

    const TResultadoImportacaoArquivo r = importa(arquivo);
    ASSERT_TRUE(r.Importado) << r.Erro.toStdString();
    // Every layout row belongs to a period that exists, and the new one holds the file's rows.
    QStringList semMovimento;
    FbAttachment a;
    ambiente->anexa(a);
    TTabelas &tabelas = dm().Contexto()->Tabelas();
    for (int i = 0; i < tabelas.Count(); ++i) {
        const QString t = tabelas.getItem(i)->NomeCompleto();
        const QString n =
            um(a, QStringLiteral("select count(*) from %1 where T000_MOVIMENTO not in (select MOVIMENTO from MOVIMENTO)")
                   .arg(t));
        if (n.toInt() > 0)
            semMovimento.append(t + QLatin1Char('=') + n);
    }
    EXPECT_EQ(semMovimento, QStringList{});
    for (const Caso &c : casos) {
        for (const char *id : {c.anterior, c.registro}) {
            TTabela *t = nullptr;
            for (int i = 0; i < tabelas.Count() && !t; ++i)
                if (tabelas.getItem(i)->CountReg() > 0 && tabelas.getItem(i)->getRegistro(0)->Id() == s(id))
                    t = tabelas.getItem(i);
            ASSERT_NE(t, nullptr) << id;
            EXPECT_EQ(um(QStringLiteral("select count(*) from %1 where T000_MOVIMENTO = %2")
                             .arg(t->NomeCompleto())
                             .arg(r.Movimento))
                          .toLongLong(),
                      resumo.QtdPorRegistro.value(s(id)))
                << id;
        }
    }
}

// A row the database refuses in the middle of its table's rows (the fifth of the table, more of
// them after it) fails the import at its own line: the report names its line and record, the
// import stands at the line being handled when the row was written (the row's own line, or for a
// block C item, which waits for its complements, the line after them), and every table is left
// as it was. Cases: rows of child tables without children of their own in blocks C, E and H, and
// the items of block C. Writing rows several at a time must keep this report.
TEST_F(ImportacaoArquivo, LinhaRecusadaNoMeioDaTabelaNomeiaASuaLinhaENaoDeixaNada)
{
    const QString arquivo = arquivoCompleto(s("quinta_recusada.txt"), 10, 23, 3000);
    const QStringList linhas = linhasDe(arquivo);
    TTabelas &tabelas = dm().Contexto()->Tabelas();
    const auto tabelaDe = [&](const char *id) {
        for (int i = 0; i < tabelas.Count(); ++i)
            if (tabelas.getItem(i)->CountReg() > 0 && tabelas.getItem(i)->getRegistro(0)->Id() == s(id))
                return tabelas.getItem(i)->NomeCompleto();
        return QString();
    };
    const char *const registros[] = {"C035", "C300", "E025", "H030"};
    // Each table refuses its fifth row while the control table names it.
    QStringList ddl{s("create table TESTE_QUINTA (TABELA varchar(31), N integer)"),
                    s("create exception E_QUINTA_TESTE 'quinta linha recusada pelo teste'")};
    for (const char *id : registros)
        ddl << QStringLiteral("create trigger TG_QUINTA_%1 for %2 before insert as begin "
                              "if (exists(select 1 from TESTE_QUINTA where TABELA = '%2')) then begin "
                              "update TESTE_QUINTA set N = N + 1 where TABELA = '%2'; "
                              "if ((select N from TESTE_QUINTA where TABELA = '%2') = 5) then exception E_QUINTA_TESTE; end end")
                   .arg(s(id), tabelaDe(id));
    ambiente->executa(ddl);
    for (const char *id : registros) {
        SCOPED_TRACE(id);
        const QString tabela = tabelaDe(id);
        ASSERT_FALSE(tabela.isEmpty());
        // The fifth line of the record, which the sixth and more of its table follow.
        qint64 linha = 0;
        int vistas = 0;
        for (qsizetype i = 0; i < linhas.size() && vistas < 6; ++i)
            if (linhas[i].startsWith(QLatin1Char('|') + s(id) + QLatin1Char('|')) && ++vistas == 5)
                linha = i + 1;
        ASSERT_EQ(vistas, 6);
        ambiente->executa({QStringLiteral("insert into TESTE_QUINTA values ('%1', 0)").arg(tabela)});
        const QStringList antes = todasAsLinhas();
        const TResultadoImportacaoArquivo r = importa(arquivo);
        const QStringList depois = todasAsLinhas();
        ambiente->executa({s("delete from TESTE_QUINTA")});

        EXPECT_TRUE(r.Valido);
        EXPECT_FALSE(r.Importado);
        EXPECT_EQ(r.Movimento, 0);
        const bool espera = qstrcmp(id, "C300") == 0;
        if (espera) {
            EXPECT_GT(r.LinhasImportadas, linha);
        } else {
            EXPECT_EQ(r.LinhasImportadas, linha);
        }
        ASSERT_GT(r.LinhasImportadas, 0);
        ASSERT_LE(r.LinhasImportadas, linhas.size());
        // The record being handled: the line the import stands at.
        const QString lido = linhas[r.LinhasImportadas - 1].section(QLatin1Char('|'), 1, 1);
        EXPECT_TRUE(espera || lido == s(id)) << lido.toStdString();
        EXPECT_TRUE(r.Erro.startsWith(s("Erro na gravação das informações:Exception(Falha no processamento do evento de "
                                        "leitura do registro (") + lido + QStringLiteral(")\r\nLinha %1, registro %2: ").arg(linha).arg(s(id))))
            << linha << ": " << r.Erro.toStdString();
        EXPECT_TRUE(r.Erro.contains(s("quinta linha recusada pelo teste"))) << r.Erro.toStdString();
        EXPECT_EQ(diferenca(depois, antes), QStringList{});
    }
    const TResultadoImportacaoArquivo r = importa(arquivo);
    ASSERT_TRUE(r.Importado) << r.Erro.toStdString();
    for (const char *id : registros)
        EXPECT_EQ(um(QStringLiteral("select count(*) from %1 where T000_MOVIMENTO = %2").arg(tabelaDe(id)).arg(r.Movimento)).toLongLong(),
                  s_resumo.QtdPorRegistro.value(s(id)))
            << id;
}

// A row refused while the import had moved on is the import's failure however the refusal
// comes to light, as when each row is written at once: a later line's own failure does not take
// its place, and a handler that reads the connection and ignores what that read raised does not
// hide it (the rows written after it would be kept without it). Both ways the report names the
// refused row's line and record, and every table is left as it was.
TEST_F(ImportacaoArquivo, RecusaDeLinhaAtrasDaLeituraNaoSePerdeNemCedeAFalhaPosterior)
{
    const QString arquivo = arquivoCompleto(s("recusa_atras.txt"), 10, 23, 3000);
    const QStringList linhas = linhasDe(arquivo);
    TTabelas &tabelas = dm().Contexto()->Tabelas();
    QString tabela;
    for (int i = 0; i < tabelas.Count() && tabela.isEmpty(); ++i)
        if (tabelas.getItem(i)->CountReg() > 0 && tabelas.getItem(i)->getRegistro(0)->Id() == s("C035"))
            tabela = tabelas.getItem(i)->NomeCompleto();
    ASSERT_FALSE(tabela.isEmpty());
    qint64 linha = 0;
    int vistas = 0;
    for (qsizetype i = 0; i < linhas.size() && vistas < 6; ++i)
        if (linhas[i].startsWith(s("|C035|")) && ++vistas == 5)
            linha = i + 1;
    ASSERT_EQ(vistas, 6);
    ambiente->executa({s("create table TESTE_RECUSA (N integer)"), s("create exception E_RECUSA_TESTE 'linha recusada pelo teste'"),
                       QStringLiteral("create trigger TG_RECUSA_TESTE for %1 before insert as begin "
                                      "if (exists(select 1 from TESTE_RECUSA)) then begin update TESTE_RECUSA set N = N + 1; "
                                      "if ((select N from TESTE_RECUSA) = 5) then exception E_RECUSA_TESTE; end end")
                           .arg(tabela)});
    struct Caso
    {
        const char *nome;
        //! What the handling of the line after the refused row's does first.
        std::function<void()> depois;
    };
    const Caso casos[] = {
        {"consulta que ignora o que ela levanta",
         [] {
             try {
                 um(dm().sqlCon.attachment(), s("select count(*) from rdb$database"));
             } catch (const std::exception &) {
             }
         }},
        {"falha própria da linha seguinte", [] { throw TavirError(s("falha posterior do teste")); }},
    };
    for (const Caso &c : casos) {
        for (const bool adiada : {false, true}) {
            SCOPED_TRACE(std::string(c.nome) + (adiada ? " (atrás da leitura)" : " (linha a linha)"));
            ambiente->executa({s("insert into TESTE_RECUSA values (0)")});
            const QStringList antes = todasAsLinhas();
            const TResultadoImportacaoArquivo r = importa(
                arquivo,
                [&](const TInterfaceRegistro &, qint64 l) {
                    if (l == linha + 1)
                        c.depois();
                },
                nullptr, {}, [adiada](TOpcoesImportacaoArquivo &o) { o.GravacaoAdiada = adiada; });
            const QStringList depois = todasAsLinhas();
            ambiente->executa({s("delete from TESTE_RECUSA")});
            EXPECT_FALSE(r.Importado);
            EXPECT_EQ(r.Movimento, 0);
            EXPECT_EQ(r.LinhasImportadas, linha);
            EXPECT_TRUE(r.Erro.startsWith(s("Erro na gravação das informações:Exception(Falha no processamento do evento de "
                                            "leitura do registro (C035)\r\nLinha %1, registro C035: ").arg(linha)))
                << r.Erro.toStdString();
            EXPECT_TRUE(r.Erro.contains(s("linha recusada pelo teste"))) << r.Erro.toStdString();
            EXPECT_EQ(diferenca(depois, antes), QStringList{});
        }
    }
}

} // namespace
} // namespace tavir::test
