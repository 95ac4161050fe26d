// Rows per second imported through the generic block importer (documents of the test layout's
// table T301_DOCNF: the record's fields bound to the table's prepared statement, the row key
// reserved in blocks from the key counters, the stored key read back for the children, the
// statements counted by the import transaction control), against the same inserts written
// directly against the engine's interfaces with keys from a plain counter. Both commit every
// 15000 rows, each in a database file of its own. Prints the rates and their ratio at the end.

#include "bench/comum/relatorio_taxas.h"
#include "database/database_schema.h"
#include "database/layout_tables.h"
#include "database/tabela_auto_incremento.h"
#include "import/controle_transacao.h"
#include "import/importa_bloco_generico.h"
#include "layout/campo_zet.h"
#include "layout/contexto_zet.h"
#include "layout/tabela.h"
#include "platform/dataset/sql_connection.h"
#include "platform/firebird/fb_environment.h"
#include "platform/firebird/fb_statement.h"
#include "rules/interface_registro.h"

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <firebird/Interface.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace tavir;

namespace {

constexpr int kMovimento = 1;
constexpr int kMovimentoApi = 1;

// The document's fields as a record line gives them; NUM_DOC changes with every row.
const std::vector<std::pair<const char *, const char *>> kCampos = {
    {"IND_OPER", "0"},     {"IND_EMIT", "1"},          {"COD_PART", "PART0001"},  {"COD_MOD", "01"},
    {"COD_SIT", "00"},     {"SER", "1"},               {"DT_EMIS", "02032024"},   {"DT_DOC", "05032024"},
    {"IND_PGTO", "0"},     {"VL_DOC", "1234,56"},      {"VL_DESC", "0,00"},       {"VL_MERC", "1234,56"},
    {"VL_BC_ICMS", "1234,56"}, {"VL_ICMS", "222,22"},  {"COD_NAT", "5102"},
};

struct Ambiente
{
    QTemporaryDir dir;
    TContextoZET contexto;
    // One database file each, so that neither runs on the other's rows.
    FbConnectParams params;
    FbConnectParams paramsApi;

    Ambiente()
    {
        const QByteArray path = QFile::encodeName(dir.path());
        setenv("TMPDIR", path.constData(), 1);
        setenv("TAVIR_HOME", path.constData(), 1);
        if (!contexto.carregarContextoTxt(QStringLiteral(TAVIR_CONTEXTO_RGV_PLANO))) {
            std::fprintf(stderr, "contexto.rgv do leiaute de teste não carregou\n");
            std::exit(1);
        }
        params.database = dir.path() + QStringLiteral("/bench_import.fdb");
        params.userName = QStringLiteral("SYSDBA");
        DatabaseSchema::createEmptyDatabase(params.database, layoutTables(contexto.Tabelas()));
        paramsApi = params;
        paramsApi.database = dir.path() + QStringLiteral("/bench_api.fdb");
        DatabaseSchema::createEmptyDatabase(paramsApi.database, layoutTables(contexto.Tabelas()));
        // The text of the document's insert, as the importer builds it, for the bare API.
        TInterfaceRegistro linha(&contexto);
        linha.setIdRegistro(QStringLiteral("C020"));
        TImportaBlocoGenerico importador;
        importador.PreparaTabelasImportacao(linha);
        insert = importador.Entrada(*contexto.Tabelas().getTabelaByName(QStringLiteral("DOCNF"))).Sql();
    }

    QString insert;
};

Ambiente &ambiente()
{
    static Ambiente a;
    return a;
}

void BM_ImportaMotor(benchmark::State &state)
{
    Ambiente &a = ambiente();
    TSQLConnection conexao;
    conexao.Params = a.params;
    conexao.Open();
    TTabelaAutoIncremento gerador;
    gerador.setConexao(&conexao.attachment());
    TInterfaceRegistro linha(&a.contexto);
    linha.setIdRegistro(QStringLiteral("C020"));
    for (const auto &[nome, valor] : kCampos)
        linha.FieldByName(QString::fromLatin1(nome))->setAsString(QString::fromLatin1(valor));
    TCampoZET *numDoc = linha.FieldByName(QStringLiteral("NUM_DOC"));
    {
        TControleTransacao transacao(conexao);
        TImportaBlocoGenerico importador;
        importador.setConexao(&conexao);
        importador.setGeradorChaves(&gerador);
        importador.setMovimento(kMovimento);
        importador.PreparaTabelasImportacao(linha);
        transacao.startTransaction();
        // Google Benchmark runs the loop several times: the documents go on numbering.
        static qint64 n = 0;
        for (auto _ : state) {
            numDoc->setAsInteger(++n);
            transacao.executeTransaction();
            importador.ProcessaRegistro(linha);
        }
        transacao.commitTransaction();
        importador.EncerraChaves();
    }
    state.SetItemsProcessed(state.iterations());
}

// One parameter of the bare insert: where it goes and what it holds.
struct Coluna
{
    unsigned tipo = 0;
    unsigned offset = 0;
    unsigned nulo = 0;
    int escala = 0;
    QByteArray texto;
    qint64 inteiro = 0;
    bool isNull = true;
};

void BM_InsertApi(benchmark::State &state)
{
    using namespace Firebird;
    Ambiente &a = ambiente();
    // The same statement with positional markers.
    static const QRegularExpression marcador(QStringLiteral(":[A-Z0-9_]+"));
    QString sql = a.insert;
    QStringList nomes;
    for (auto it = marcador.globalMatch(sql); it.hasNext();)
        nomes.append(it.next().captured(0).mid(1));
    sql.replace(marcador, QStringLiteral("?"));
    IMaster *master = FbEnvironment::master();
    ThrowStatusWrapper st(master->getStatus());
    try {
        IUtil *util = master->getUtilInterface();
        IXpbBuilder *dpb = util->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0);
        dpb->insertString(&st, isc_dpb_user_name, "SYSDBA");
        dpb->insertString(&st, isc_dpb_lc_ctype, "NONE");
        IProvider *prov = master->getDispatcher();
        const QByteArray file = QFile::encodeName(a.paramsApi.database);
        IAttachment *att = prov->attachDatabase(&st, file.constData(), dpb->getBufferLength(&st), dpb->getBuffer(&st));
        dpb->dispose();
        ITransaction *tra = att->startTransaction(&st, 0, nullptr);
        const QByteArray texto = sql.toLatin1();
        IStatement *stmt = att->prepare(&st, tra, 0, texto.constData(), SQL_DIALECT_V6, IStatement::PREPARE_PREFETCH_METADATA);
        IMessageMetadata *meta = stmt->getInputMetadata(&st);
        IMessageMetadata *saida = stmt->getOutputMetadata(&st);
        std::string buffer(meta->getMessageLength(&st), '\0');
        std::string retorno(saida->getMessageLength(&st), '\0');
        // The values of the line, converted once, as a program that read the file would hold them.
        std::vector<Coluna> colunas(meta->getCount(&st));
        int posSeq = -1;
        int posNum = -1;
        for (unsigned i = 0; i < colunas.size(); ++i) {
            Coluna &c = colunas[i];
            c.tipo = meta->getType(&st, i) & ~1u;
            c.offset = meta->getOffset(&st, i);
            c.nulo = meta->getNullOffset(&st, i);
            c.escala = meta->getScale(&st, i);
            const QString nome = nomes.value(int(i));
            if (nome == QLatin1String("T001_SEQUENCIAL"))
                posSeq = int(i);
            if (nome == QLatin1String("T301_NUM_DOC"))
                posNum = int(i);
            if (nome == QLatin1String("T000_MOVIMENTO")) {
                c.inteiro = kMovimentoApi;
                c.isNull = false;
            }
            for (const auto &[campo, valor] : kCampos) {
                if (nome != QStringLiteral("T301_") + QLatin1String(campo))
                    continue;
                c.isNull = false;
                const QString v = QString::fromLatin1(valor);
                if (c.tipo == SQL_TYPE_DATE)
                    c.inteiro = QDate(1858, 11, 17).daysTo(QDate::fromString(v, QStringLiteral("ddMMyyyy")));
                else if (c.tipo == SQL_VARYING || c.tipo == SQL_TEXT)
                    c.texto = v.toLatin1();
                else {
                    FbNumeric num;
                    FbNumeric::fromText(v, num);
                    num.rescale(-c.escala, c.inteiro);
                }
            }
            if (int(i) == posSeq || int(i) == posNum)
                c.isNull = false;
        }
        static int seq = 0;
        for (auto _ : state) {
            ++seq;
            colunas[std::size_t(posSeq)].inteiro = seq;
            colunas[std::size_t(posNum)].inteiro = seq;
            for (const Coluna &c : colunas) {
                const short nulo = c.isNull ? -1 : 0;
                std::memcpy(&buffer[c.nulo], &nulo, sizeof nulo);
                if (c.isNull)
                    continue;
                char *at = &buffer[c.offset];
                switch (c.tipo) {
                case SQL_SHORT: {
                    const short v = short(c.inteiro);
                    std::memcpy(at, &v, sizeof v);
                    break;
                }
                case SQL_LONG:
                case SQL_TYPE_DATE: {
                    const int v = int(c.inteiro);
                    std::memcpy(at, &v, sizeof v);
                    break;
                }
                case SQL_INT64: std::memcpy(at, &c.inteiro, sizeof c.inteiro); break;
                case SQL_VARYING: {
                    const unsigned short len = static_cast<unsigned short>(c.texto.size());
                    std::memcpy(at, &len, sizeof len);
                    std::memcpy(at + 2, c.texto.constData(), len);
                    break;
                }
                default: break;
                }
            }
            stmt->execute(&st, tra, meta, buffer.data(), saida, retorno.data());
            if (seq % (TControleTransacao::kLimiteComandos + 1) == 0) {
                tra->commit(&st);
                tra = att->startTransaction(&st, 0, nullptr);
            }
        }
        tra->commit(&st);
        saida->release();
        meta->release();
        stmt->free(&st);
        att->detach(&st);
        prov->release();
    } catch (const FbException &e) {
        char text[1024];
        master->getUtilInterface()->formatStatus(text, sizeof text, e.getStatus());
        state.SkipWithError(text);
    }
    st.dispose();
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_InsertApi)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_ImportaMotor)->MinTime(3.0)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    ambiente();
    bench::TRelatorioTaxas relatorio;
    benchmark::RunSpecifiedBenchmarks(&relatorio);
    const double motor = relatorio.taxa("BM_ImportaMotor");
    const double api = relatorio.taxa("BM_InsertApi");
    if (motor > 0 && api > 0)
        std::printf("\nImportação de T301_DOCNF: motor %.0f linhas/s, API direta %.0f linhas/s, razão motor/API = %.3f\n", motor,
                    api, motor / api);
    benchmark::Shutdown();
    return 0;
}
