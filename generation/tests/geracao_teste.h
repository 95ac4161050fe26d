#pragma once

// One started main data module of the test layout with its query module, shared by the tests of
// a program; fixture periods are imported from small record files with the headless import, then
// shaped with SQL, opened and generated.

#include "database/datamodules/dm_consulta.h"
#include "database/datamodules/tests/ambiente_compartilhado.h"
#include "generation/contexto_validacao.h"
#include "generation/gerador_arquivo.h"
#include "generation/registros_gerados.h"
#include "generation/util_validacao.h"
#include "periods/matriz_obrigatoriedade.h"
#include "periods/tests/periodo_teste.h"
#include "platform/firebird/fb_attachment.h"
#include "reading/importacao_arquivo.h"
#include "records/base/zet_reg.h"
#include "generation/uv_bloco.h"
#include "tools/gera_registros/gera_registros.h"
#include "tools/testsupport/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <memory>

namespace tavir::test {

class AmbienteGeracao : public Periodo
{
public:
    void TestBody() override {}
    void prepara()
    {
        SetUp();
        if (HasFatalFailure())
            return;
        // The per-state ST totals as the program's layout has them.
        completaEsquema(tabelasDoArquivoCompletoTeste()
                        + QStringList{QStringLiteral("alter table TA02_GIEFSTDASTTOTALUF add TA02_VL_TOT_ST_NF numeric(18,2)"),
                                      QStringLiteral("alter table TA02_GIEFSTDASTTOTALUF add TA02_VL_TOT_AJ_ST numeric(18,2)")});
        motor.reset();
        reinicia();
        dm->GeradorChaves().AtualizaID(QStringLiteral("CONTRIBUINTE"), QStringLiteral("CONTRIBUINTE"), 1);
    }
    //! Starts the data module (again) with its query module.
    void reinicia()
    {
        consulta.reset();
        // The module makes the forms' validation context, as the program does.
        TContextoValidacao::registraNoModulo();
        ASSERT_TRUE(inicia());
        TClientDataSet *ident = dm->FindClientDataSet(QStringLiteral("cdsIdentificacao"));
        ASSERT_NE(ident, nullptr);
        ident->setCommandText(QStringLiteral("select * from T101_IDENTIFICACAO where T000_MOVIMENTO = :T000_MOVIMENTO"));
        consulta = std::make_unique<TDMConsulta>(*dm);
        TUtilValidacao::RegistrarContextoAplicacao(dm->ContextoAplicacao());
        TMatrizObrigatoriedade::obtemInstancia().carregaRegistrosObrigatoriedade(*dm->Contexto());
    }
    void fecha()
    {
        TUtilValidacao::RegistrarContextoAplicacao(nullptr);
        consulta.reset();
        dm.reset();
    }
    void encerra()
    {
        fecha();
        TearDown();
    }
    TDM &modulo() { return *dm; }
    const TPastasPrograma &folders() const { return pastas; }
    using Inicio::anexa;
    using Inicio::coluna;
    using Inicio::colunaEm;
    using Inicio::executa;
    using Inicio::contextoVariante;

    std::unique_ptr<TDMConsulta> consulta;
};

//! Blocks 0 and 9, the file the export writes without block G.
inline const std::vector<const TClasseBloco *> &blocos09()
{
    static const std::vector<const TClasseBloco *> b{&TuvBloco0::classe(), &TuvBloco9::classe()};
    return b;
}
//! The record ids of the lines.
inline QStringList idsDe(const QStringList &linhas)
{
    QStringList out;
    for (const QString &l : linhas)
        out << l.mid(1, 4);
    return out;
}
//! The field n of a line (1 is the record id).
inline QString campoDe(const QString &l, int n) { return l.split(QLatin1Char('|')).value(n); }

//! Compares the generated file with its reference in testdata/golden/generation, byte for byte.
inline void confereReferencia(const char *nome, const QString &gerado)
{
    const QString referencia = testData(QStringLiteral("golden/generation/") + QString::fromUtf8(nome) + QStringLiteral(".txt"));
    QFile g(gerado);
    ASSERT_TRUE(g.open(QIODevice::ReadOnly));
    const QByteArray bytes = g.readAll();
    if (qEnvironmentVariableIsSet("TAVIR_GRAVA_REFERENCIAS")) {
        QDir().mkpath(QFileInfo(referencia).absolutePath());
        QFile r(referencia);
        ASSERT_TRUE(r.open(QIODevice::WriteOnly | QIODevice::Truncate));
        r.write(bytes);
        return;
    }
    QFile r(referencia);
    ASSERT_TRUE(r.open(QIODevice::ReadOnly)) << "reference missing: " << referencia.toStdString()
                                              << "\nto create it: TAVIR_GRAVA_REFERENCIAS=1 ctest --test-dir build -L generation -R "
                                              << ::testing::UnitTest::GetInstance()->current_test_info()->name();
    EXPECT_EQ(QString::fromLatin1(bytes), QString::fromLatin1(r.readAll())) << "generated: " << gerado.toStdString();
}

class Geracao : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ambiente = AmbienteCompartilhado<AmbienteGeracao>::obtem(); }

    void SetUp() override
    {
        ASSERT_NE(ambiente, nullptr);
        ASSERT_FALSE(ambiente->HasFailure());
        matriz().OnGerarRegistro = nullptr;
    }
    void TearDown() override
    {
        matriz().OnGerarRegistro = nullptr;
        matriz().setObrigatoriedadeValidacao(TObrigatoriedadeValidacao::ovAll);
    }

    static TDM &dm() { return ambiente->modulo(); }
    static TMatrizObrigatoriedade &matriz() { return TMatrizObrigatoriedade::obtemInstancia(); }
    static QString s(const char *t) { return QString::fromUtf8(t); }

    //! Imports a generated record file of that month and year as a new period and returns it.
    static int importa(int mes, int ano, bool todos, qint64 linhas = 60, quint64 semente = 3)
    {
        TOpcoesGeracaoRegistros o;
        o.QtdLinhas = linhas;
        o.Semente = semente;
        o.Mes = mes;
        o.Ano = ano;
        o.TodosRegistros = todos;
        const QString arquivo = tempDir() + QStringLiteral("/fixture_%1_%2.txt").arg(ano).arg(mes);
        geraArquivoRegistros(arquivo, o);
        TOpcoesImportacaoArquivo op;
        op.Arquivo = arquivo;
        op.PastaRegras = ambiente->folders().instalacao + QStringLiteral("/RegrasValidacao");
        op.Pergunta = [](const QString &) { return true; };
        const TResultadoImportacaoArquivo r = TImportacaoArquivo(dm()).Executa(op);
        EXPECT_TRUE(r.Importado) << r.Erro.toStdString() << r.Criticas.mid(0, 10).join(QLatin1Char('\n')).toStdString();
        return r.Movimento;
    }

    //! Makes the period the open one, with the obligation of that letter.
    static void abre(int m, const char *obrigatoriedade = "D")
    {
        dm().cdsMovimento.Close();
        dm().ContextoAplicacao()->DadosMovimento().atualizaDados(m);
        ASSERT_EQ(dm().MovimentoAberto(), m);
        matriz().setObrigatoriedadeValidacaoMovimento(s(obrigatoriedade));
        ambiente->consulta->fecharDataSets();
    }

    //! The lines of a file.
    static QStringList linhasDe(const QString &arquivo)
    {
        QFile f(arquivo);
        if (!f.open(QIODevice::ReadOnly))
            return {s("<ausente>")};
        QStringList out;
        for (const QByteArray &l : f.readAll().split('\n'))
            if (!l.isEmpty())
                out.append(QString::fromLatin1(l.chopped(l.endsWith('\r') ? 1 : 0)));
        return out;
    }

    //! The lines of one document of a dataset, validated alone (framed), counted by themselves.
    static QStringList valida(const TClasseUtilValidacao &classe)
    {
        ambiente->consulta->fecharDataSets();
        // The closing record counts this validation's lines alone.
        dm().Contexto()->reconstroiContextoRunTime();
        std::unique_ptr<TUtilValidacao> g = classe.Create(dm().Contexto());
        std::unique_ptr<TZetReg> doc = g->gerarClasseZet(true);
        EXPECT_NE(doc, nullptr);
        return *g->RegistrosGerados().RegStrLst();
    }

    //! Writes the blocks of the open period into a file and returns its lines.
    static QStringList gera(const std::vector<const TClasseBloco *> &blocos, const TOpcoesGeracaoArquivo &o = {},
                            const QString &nome = QStringLiteral("gerado.txt"))
    {
        const QString arquivo = tempDir() + QLatin1Char('/') + nome;
        gerarArquivoBlocos(dm(), arquivo, blocos, o);
        return linhasDe(arquivo);
    }

    //! Removes the registries of a period: participants, items, natures and observations.
    static void semCadastros(int m)
    {
        QStringList c;
        for (const char *t : {"T111_PARTICIPANTERELACIONADO", "T110_PARTICIPANTE", "T113_PRODUTOANTERIOR", "T114_PRODUTOCOMPONENTE",
                              "T112_PRODUTO", "T115_NATUREZAOPERACAO", "T117_OBSERVACAONORMA", "T118_OBSERVACAODOCARRECADACAO",
                              "T119_OBSERVACAODOCFISCAL", "T120_OBSERVACAOCUPOMFISCAL", "T116_OBSERVACAO"})
            c << QStringLiteral("delete from %1 where T000_MOVIMENTO = %2").arg(s(t)).arg(m);
        executa(c);
    }

    static QString um(const QString &sql) { return ambiente->coluna(sql).value(0); }
    static void executa(const QStringList &comandos) { ambiente->executa(comandos); }
    static QString m_(int m) { return QString::number(m); }

    //! The row's own increment column of a child table (its deepest level).
    static QString incremento(const QString &tabela)
    {
        QString ultimo;
        for (const QString &c : colunas(tabela))
            if (c.startsWith(QLatin1String("T002_")))
                ultimo = c;
        return ultimo;
    }
    //! The columns of a table, in order.
    static QStringList colunas(const QString &tabela)
    {
        FbAttachment a;
        ambiente->anexa(a);
        return colunasEm(a, tabela);
    }
    //! The same over an open attachment.
    static QStringList colunasEm(FbAttachment &a, const QString &tabela)
    {
        return AmbienteGeracao::colunaEm(a, QStringLiteral("select trim(rdb$field_name) from rdb$relation_fields where rdb$relation_name = '%1' "
                                                           "order by rdb$field_position")
                                                .arg(tabela));
    }
    //! An INSERT that copies the rows the condition selects, with some columns replaced by
    //! expressions.
    static QString copia(const QString &tabela, const QString &condicao, const std::map<QString, QString> &troca)
    {
        const QStringList cs = colunas(tabela);
        QStringList exprs;
        for (const QString &c : cs) {
            const auto it = troca.find(c);
            exprs << (it == troca.end() ? c : it->second);
        }
        return QStringLiteral("insert into %1 (%2) select %3 from %1 where %4")
            .arg(tabela, cs.join(QLatin1Char(',')), exprs.join(QLatin1Char(',')), condicao);
    }

    static inline AmbienteGeracao *ambiente = nullptr;
};

// A generation run in a child program, killed with SIGKILL once it says it is writing: what was
// on disk at that moment and how the child ended.
struct GeracaoMorta {
    bool gerando = false;
    bool temporarioExistia = false;
    QString temporario;
    QProcess::ExitStatus fim = QProcess::NormalExit;
    QByteArray saida;
    QByteArray erros;
};

inline GeracaoMorta geraEMata(const QString &programa, const QStringList &argumentos, const QString &arquivo)
{
    GeracaoMorta r;
    QProcess filho;
    filho.start(programa, argumentos);
    if (!filho.waitForStarted(30000))
        return r;
    while (!r.saida.contains("gerando") && filho.state() == QProcess::Running)
        if (filho.waitForReadyRead(120000))
            r.saida += filho.readAllStandardOutput();
    r.gerando = r.saida.contains("gerando");
    r.temporario = TRegistrosGerados::nomeTemporario(arquivo, filho.processId());
    r.temporarioExistia = QFile::exists(r.temporario);
    filho.kill(); // SIGKILL, and nothing when the child has already ended
    filho.waitForFinished(30000);
    r.fim = filho.exitStatus();
    r.erros = filho.readAllStandardError();
    return r;
}

} // namespace tavir::test
