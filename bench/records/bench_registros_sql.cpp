// Records of blocks C and E written through the statement path (line -> factory -> object ->
// INSERT parameters -> engine) into a database of the test layout's tables, against the same
// inserts made directly through the engine's API from prepared message buffers. Prints the rows
// per second of both, their ratio and the peak memory of the process.
//   bench_registros_sql [--registros N] [Google Benchmark options]

#include "bench/comum/anexo_api.h"
#include "bench/comum/relatorio_taxas.h"
#include "database/datamodules/datasets_leiaute.h"
#include "database/layout_schema.h"
#include "database/layout_tables.h"
#include "database/schema.h"
#include "layout/campo_zet.h"
#include "layout/contexto_zet.h"
#include "layout/registro_zet.h"
#include "layout/tabela.h"
#include "platform/dataset/sql_connection.h"
#include "platform/dataset/sql_data_set.h"
#include "platform/firebird/fb_attachment.h"
#include "platform/firebird/fb_environment.h"
#include "platform/firebird/fb_error.h"
#include "records/base/classe_registro.h"
#include "records/base/fabrica_registros.h"
#include "records/base/registro_declarado.h"
#include "rules/interface_registro.h"

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <firebird/Interface.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace tavir;

namespace {

// The records of one document, in file order; each hangs under the last record of its owner's
// class. Ids without a class in the catalogue are left out (and named at the start).
const std::vector<const char *> kRegistros = {"C020", "C030", "C035", "E020", "E025"};
// A commit after this many statements, as the importers do.
constexpr int kComandosPorTransacao = 15000;
// The two movement numbers keep the runs apart: both benchmarks write to the same tables of one
// database, and this number goes into the T000_MOVIMENTO key, so the second run does not meet the
// keys of the first.
constexpr int kMovimentoCamada = 1;
constexpr int kMovimentoApi = 2;

long picoMemoriaKb()
{
    // ru_maxrss is the high-water mark of the whole process, in kilobytes on Linux, and it does
    // not fall when memory is freed. A later reading therefore includes whatever earlier phases
    // reached.
    rusage uso{};
    getrusage(RUSAGE_SELF, &uso);
    return uso.ru_maxrss;
}

// A value of the field's kind that the line, the object and the column all keep.
QString valorDoCampo(const TCampoZET &c)
{
    switch (c.Tipo.toUpper().unicode()) {
    // Day, month and year without separators, the order in which BM_ApiFirebird cuts the text
    // apart again.
    case u'D': return QStringLiteral("15032024");
    case u'N':
        // The comma is the decimal mark and the fraction gets exactly Decimal digits: Decimal 2
        // gives "123,44". Without decimals the text has at most two digits, so a field of size 1
        // gets "1".
        if (c.Decimal > 0)
            return QStringLiteral("123,") + QString(c.Decimal, QLatin1Char('4'));
        return c.Tamanho >= 2 ? QStringLiteral("12") : QStringLiteral("1");
    // Cut to the size of the field; a size of zero or less still gives one character, so the text
    // is not empty.
    default: return QStringLiteral("TEXTO DO CAMPO").left(c.Tamanho > 0 ? c.Tamanho : 1);
    }
}

// One record of the document: its class, table, fields and their texts (NUM_DOC varies).
struct Registro
{
    QString id;
    const TClasseRegistro *classe = nullptr;
    TTabela *tabela = nullptr;
    int dono = -1; //!< the position of the owner's record in the document, or -1
    // The field pointers come from the shared Ambiente::linha and are kept while other records are
    // selected on it, so they must stay valid across setIdRegistro and must not outlive linha.
    std::vector<std::pair<TCampoZET *, QString>> campos;
    int numDoc = -1; //!< the position of NUM_DOC in campos, or -1
};

// Everything both benchmarks share: the temporary database, the loaded layout and the document to
// write. The member order matters on destruction: linha holds a pointer to contexto and goes
// before it, and dir, declared first, is removed last.
struct Ambiente
{
    QTemporaryDir dir;
    TContextoZET contexto;
    FbConnectParams params;
    std::vector<Registro> documento;
    std::unique_ptr<TInterfaceRegistro> linha;
    long memoriaInicialKb = 0;
    long memoriaCamadaKb = 0;
    long memoriaApiKb = 0;
    QStringList deixados;

    Ambiente()
    {
        const QByteArray path = QFile::encodeName(dir.path());
        // Both variables are set before the layout is loaded and the database created, so code
        // that reads them from here on works inside the temporary directory.
        setenv("TMPDIR", path.constData(), 1);
        setenv("TAVIR_HOME", path.constData(), 1);
        if (!contexto.carregarContextoTxt(QString::fromUtf8(TAVIR_CONTEXTO_RGV_PLANO))) {
            std::fprintf(stderr, "the test layout's contexto.rgv does not load\n");
            std::exit(1);
        }
        params.database = dir.path() + QStringLiteral("/registros.fdb");
        params.userName = QStringLiteral("SYSDBA");
        FbAttachment::createDatabase(params);
        FbAttachment db;
        db.attach(params);
        for (QString sql : schemaScript(layoutSchema(layoutTables(contexto.Tabelas())))) {
            // SET TERM is a command of the isql tool, not a statement the engine accepts. The
            // other statements still end in their one-character terminator, which the chop below
            // takes off whichever character it is.
            if (sql.startsWith(QLatin1String("SET TERM")))
                continue;
            sql.chop(1);
            db.executeImmediate(sql);
        }
        leiaute::completaCamposControle(contexto.Tabelas());
        linha = std::make_unique<TInterfaceRegistro>(&contexto);
        const TCatalogoClasses &catalogo = TCatalogoClasses::instancia();
        for (const char *id : kRegistros) {
            Registro r;
            r.id = QString::fromLatin1(id);
            r.classe = catalogo.porId(r.id);
            // A record needs both a class and that class's Sql part to be written through the
            // statement path; otherwise its id goes to the list that main prints.
            if (!r.classe || !r.classe->Sql) {
                deixados << r.id;
                continue;
            }
            r.tabela = contexto.Tabelas().getTabelaByName(r.classe->Tabela);
            // Searches backwards so that the nearest earlier record of the owner's class wins:
            // with three records accepted, positions 2, 1, 0 are tried. A class without an owner
            // skips the loop and keeps dono at -1.
            for (int i = int(documento.size()) - 1; i >= 0 && !r.classe->ClasseDono.isEmpty(); --i) {
                if (documento[size_t(i)].classe->Nome == r.classe->ClasseDono) {
                    r.dono = i;
                    break;
                }
            }
            // A record whose owner was itself left out is dropped too. So dono is either -1 or a
            // lower position than the record's own, and the loops over the document can count on
            // the parent being handled first.
            if (!r.classe->ClasseDono.isEmpty() && r.dono < 0) {
                deixados << r.id;
                continue;
            }
            linha->setIdRegistro(r.id);
            const TRegistroZET *reg = contexto.Registros().getById(r.id);
            // Starts at 1, so field 0 of the record gets no entry in campos, and numDoc counts
            // positions in campos, not in the record.
            for (int i = 1; i < reg->Count(); ++i) {
                TCampoZET *c = linha->FieldByName(reg->getCampoZET(i)->Nome());
                // Read before the field is appended, so the current size is the position the field
                // is about to take.
                if (c->Nome() == QLatin1String("NUM_DOC"))
                    r.numDoc = int(r.campos.size());
                r.campos.emplace_back(c, valorDoCampo(*c));
            }
            documento.push_back(std::move(r));
        }
        // Taken last, so the baseline includes loading the layout and creating the database.
        memoriaInicialKb = picoMemoriaKb();
    }

    int registrosPorDocumento() const { return int(documento.size()); }
};

Ambiente &ambiente()
{
    // Built on the first call, which main makes before running the benchmarks, so the setup stays
    // out of their times. It is destroyed at program exit, and the database directory with it.
    static Ambiente a;
    return a;
}

// Target number of rows per benchmark, rounded down to whole documents: with 3 records per
// document, 200000 gives 66666 documents and 199998 rows.
int g_registros = 200000;

// The statement path, as the block importers use it: one INSERT per table prepared once per
// transaction, each object's keys and values bound to it, the UPDATE of a repeated row built.
void BM_CaminhoSql(benchmark::State &state)
{
    Ambiente &a = ambiente();
    const int n = a.registrosPorDocumento();
    // Checked before the division by n below.
    if (n == 0) {
        state.SkipWithError("no record of the list has a class with the statement path");
        return;
    }
    TSQLConnection conexao;
    conexao.Params = a.params;
    conexao.Open();
    const TFabricaRegistros &fabrica = TFabricaRegistros::instancia();
    const int documentos = g_registros / n;
    for (auto _ : state) {
        // One statement and one parameter set per position in the document, filled during the
        // first document and then reused, also across the commits in the middle of the run.
        std::vector<std::unique_ptr<TSQLDataSet>> inserts(static_cast<size_t>(n));
        std::vector<std::unique_ptr<TParams>> lotes(static_cast<size_t>(n));
        TSQLDataSet update;
        TSQLDataSet consulta;
        update.setSQLConnection(&conexao);
        consulta.setSQLConnection(&conexao);
        // Holds the objects of the current document. A parent sits at a lower position, so its
        // slot already has this document's object when the child is created from it.
        std::vector<std::unique_ptr<TZetReg>> objetos(static_cast<size_t>(n));
        int comandos = 0;
        conexao.StartTransaction();
        for (int d = 0; d < documentos; ++d) {
            for (int i = 0; i < n; ++i) {
                Registro &r = a.documento[size_t(i)];
                // The shared line is switched to this record before its fields are set. Every
                // field is set again for each row, although only NUM_DOC changes, because turning
                // texts into an object is part of what is measured.
                a.linha->setIdRegistro(r.id);
                for (size_t k = 0; k < r.campos.size(); ++k) {
                    if (int(k) == r.numDoc)
                        r.campos[k].first->setAsString(QString::number(d + 1));
                    else
                        r.campos[k].first->setAsString(r.campos[k].second);
                }
                objetos[size_t(i)] = fabrica.cria(r.dono >= 0 ? objetos[size_t(r.dono)].get() : nullptr, *a.linha);
                // The cast is unchecked: the factory must return a TRegistroDeclarado for each id
                // in kRegistros.
                const auto &objeto = static_cast<const TRegistroDeclarado &>(*objetos[size_t(i)]);
                const TParams *pai = r.dono >= 0 ? lotes[size_t(r.dono)].get() : nullptr;
                // True only in the first document. ResgataSql sets up the INSERT and returns the
                // parameter set that later rows refill and that child records receive as pai.
                if (!inserts[size_t(i)]) {
                    inserts[size_t(i)] = std::make_unique<TSQLDataSet>();
                    inserts[size_t(i)]->setSQLConnection(&conexao);
                    lotes[size_t(i)] = objeto.ResgataSql(*r.tabela, *inserts[size_t(i)], pai);
                }
                // Runs for each row, the first included: it binds this object's keys and values,
                // and a child takes the parent's parameter set, already filled for the same
                // document. That is why parents must come first.
                objeto.ResgataParametroSql(*r.tabela, *inserts[size_t(i)], kMovimentoCamada, *lotes[size_t(i)], pai,
                                           &update);
                try {
                    inserts[size_t(i)]->ExecSQL();
                } catch (const EDatabaseError &e) {
                    // A database error on the INSERT is handed over with the prepared update, the
                    // query dataset and the row's parameters, and the loop goes on if the call
                    // returns. Other exception types leave the benchmark.
                    TZetReg::TratamentoRegDuplicado(*r.tabela, e, e.message(), update, consulta, *lotes[size_t(i)]);
                }
                // Counts statements, not documents, so a commit can fall between a parent and its
                // child. With 200000 rows there are 13 commits here, and the final one below
                // covers the last 5000.
                if (++comandos % kComandosPorTransacao == 0) {
                    conexao.Commit();
                    conexao.StartTransaction();
                }
            }
        }
        conexao.Commit();
    }
    a.memoriaCamadaKb = picoMemoriaKb();
    state.SetItemsProcessed(state.iterations() * documentos * n);
}

// The INSERT text of a table with "?" for its parameters and the names in their order.
struct InsertApi
{
    std::string sql;
    // Entry c names the column of the c-th "?", which is how BM_ApiFirebird matches message fields
    // to columns.
    QStringList colunas;
};

InsertApi insertApi(const Registro &r)
{
    // The same column list the statement path writes.
    Ambiente &a = ambiente();
    a.linha->setIdRegistro(r.id);
    for (const auto &[campo, texto] : r.campos)
        campo->setAsString(texto);
    auto objeto = criaRegistroDaLinha(*r.classe, nullptr, *a.linha);
    TSQLDataSet work;
    TParams pai;
    for (const QString &k : r.tabela->KeyCompletoSl())
        pai.CreateParam(k, TFieldType::ftInteger);
    static_cast<const TRegistroDeclarado &>(*objeto).ResgataSql(*r.tabela, work, r.dono >= 0 ? &pai : nullptr);
    const QString texto = work.CommandText();
    // The first "(" and the first ")" enclose the column list: "insert into X(A,B) values (:A,:B)"
    // yields A and B. The names are not trimmed and are later compared exactly, so the list must
    // have no spaces.
    const qsizetype abre = texto.indexOf(QLatin1Char('('));
    const qsizetype fecha = texto.indexOf(QLatin1Char(')'));
    InsertApi out;
    out.colunas = texto.mid(abre + 1, fecha - abre - 1).split(QLatin1Char(','));
    QStringList marcas;
    for (qsizetype i = 0; i < out.colunas.size(); ++i)
        marcas << QStringLiteral("?");
    out.sql = (QStringLiteral("insert into ") + r.tabela->NomeCompleto() + QLatin1Char('(') + out.colunas.join(u',')
               + QStringLiteral(") values (") + marcas.join(u',') + QLatin1Char(')'))
                  .toStdString();
    return out;
}

// A decimal text ("123,44") as an integer at the scale.
qint64 escalado(const QString &texto, int escala)
{
    qint64 v = 0;
    // -1 until the comma is seen, then the number of decimals taken so far.
    int decimais = -1;
    bool negativo = false;
    for (QChar c : texto) {
        if (c == QLatin1Char('-'))
            negativo = true;
        else if (c == QLatin1Char(','))
            decimais = 0;
        else if (c.isDigit()) {
            // The scale is zero or negative, as the engine reports it. Surplus decimals are
            // dropped, not rounded: "123,444" at scale -2 gives 12344, and "123,44" at scale 0
            // gives 123.
            if (decimais >= 0 && decimais >= -escala)
                continue;
            v = v * 10 + c.digitValue();
            if (decimais >= 0)
                ++decimais;
        }
    }
    // Fills up missing decimals with zeros: "12" at scale -2 has no comma, so two rounds turn 12
    // into 1200.
    for (int d = std::max(decimais, 0); d < -escala; ++d)
        v *= 10;
    return negativo ? -v : v;
}

// The same rows straight through the engine's interfaces: each table's message buffer is made
// once from the same texts, and per row only its keys and the document number change.
void BM_ApiFirebird(benchmark::State &state)
{
    using namespace Firebird;
    Ambiente &a = ambiente();
    const int n = a.registrosPorDocumento();
    if (n == 0) {
        state.SkipWithError("no record of the list has a class with the statement path");
        return;
    }
    const int documentos = g_registros / n;
    IMaster *master = FbEnvironment::master();
    // This wrapper turns an error status into an FbException, so the engine calls below need no
    // checks of their own and failures reach the catch at the end.
    ThrowStatusWrapper st(master->getStatus());
    try {
        IProvider *prov = nullptr;
        IAttachment *att = bench::anexaApi(st, a.params.database, prov);
        for (auto _ : state) {
            ITransaction *tra = att->startTransaction(&st, 0, nullptr);
            struct Tabela
            {
                // Raw engine interfaces with no owner class; they are released by hand after the
                // last commit.
                IStatement *stmt = nullptr;
                IMessageMetadata *meta = nullptr;
                std::string buffer;
                std::vector<std::pair<QString, unsigned>> chaves; //!< key column and its offset
                int offsetNumDoc = -1;
                unsigned tipoNumDoc = 0;
            };
            std::vector<Tabela> tabelas(static_cast<size_t>(n));
            // Day zero of the engine's DATE type, which stores a count of days.
            const QDate epoca(1858, 11, 17);
            for (int i = 0; i < n; ++i) {
                const Registro &r = a.documento[size_t(i)];
                const InsertApi ins = insertApi(r);
                Tabela &t = tabelas[size_t(i)];
                // Prepared inside the timed loop, as the statement path also sets up its INSERTs
                // there. The statements then serve all transactions of the run.
                t.stmt = att->prepare(&st, tra, 0, ins.sql.c_str(), SQL_DIALECT_V6, IStatement::PREPARE_PREFETCH_METADATA);
                t.meta = t.stmt->getInputMetadata(&st);
                t.buffer.assign(t.meta->getMessageLength(&st), '\0');
                for (unsigned c = 0; c < t.meta->getCount(&st); ++c) {
                    const QString coluna = ins.colunas[qsizetype(c)];
                    const unsigned off = t.meta->getOffset(&st, c);
                    short nulo = 0;
                    // The lowest bit of the type code only tells whether the column is nullable;
                    // clearing it lets one case serve both variants.
                    const unsigned tipo = t.meta->getType(&st, c) & ~1u;
                    // The test takes the name without its table prefix: T000_MOVIMENTO becomes
                    // MOVIMENTO. Key columns are marked not null here and get their value per row,
                    // so the rest of the setup is skipped for them.
                    if (TTabela::campoEhChaveFisica(coluna.section(QLatin1Char('_'), 1))) {
                        t.chaves.emplace_back(coluna, off);
                        std::memcpy(&t.buffer[t.meta->getNullOffset(&st, c)], &nulo, sizeof nulo);
                        continue;
                    }
                    QString texto;
                    for (const auto &[campo, valor] : r.campos) {
                        if (r.tabela->Apelido + QLatin1Char('_') + campo->Nome() == coluna)
                            texto = valor;
                    }
                    if (coluna == r.tabela->Apelido + QStringLiteral("_NUM_DOC")) {
                        t.offsetNumDoc = int(off);
                        t.tipoNumDoc = tipo;
                    }
                    // A null indicator of -1 means null and 0 means a value follows. A column that
                    // matches no field of the record keeps an empty text and is sent as null for
                    // all rows.
                    nulo = texto.isEmpty() ? -1 : 0;
                    std::memcpy(&t.buffer[t.meta->getNullOffset(&st, c)], &nulo, sizeof nulo);
                    if (nulo)
                        continue;
                    const int escala = t.meta->getScale(&st, c);
                    char *p = &t.buffer[off];
                    switch (tipo) {
                    // VARCHAR data is a two-byte length followed by the bytes, without a
                    // terminator. Latin-1 gives one byte per character, so cutting to the column
                    // length cannot overrun the buffer.
                    case SQL_VARYING: {
                        const QByteArray b = texto.toLatin1().left(int(t.meta->getLength(&st, c)));
                        const unsigned short len = static_cast<unsigned short>(b.size());
                        std::memcpy(p, &len, sizeof len);
                        std::memcpy(p + 2, b.constData(), len);
                        break;
                    }
                    case SQL_TEXT: {
                        // CHAR has no length prefix, so the text is padded with spaces, or cut, to
                        // the full width.
                        const QByteArray b = texto.toLatin1().leftJustified(int(t.meta->getLength(&st, c)), ' ', true);
                        std::memcpy(p, b.constData(), size_t(b.size()));
                        break;
                    }
                    case SQL_SHORT: {
                        const auto v = static_cast<short>(escalado(texto, escala));
                        std::memcpy(p, &v, sizeof v);
                        break;
                    }
                    case SQL_LONG: {
                        const auto v = static_cast<ISC_LONG>(escalado(texto, escala));
                        std::memcpy(p, &v, sizeof v);
                        break;
                    }
                    case SQL_INT64: {
                        const ISC_INT64 v = escalado(texto, escala);
                        std::memcpy(p, &v, sizeof v);
                        break;
                    }
                    case SQL_TYPE_DATE: {
                        // "15032024" gives year 2024, month 3, day 15, which is stored as 60384
                        // days.
                        const QDate dia(texto.mid(4, 4).toInt(), texto.mid(2, 2).toInt(), texto.left(2).toInt());
                        const ISC_DATE v = ISC_DATE(epoca.daysTo(dia));
                        std::memcpy(p, &v, sizeof v);
                        break;
                    }
                    default: {
                        nulo = -1; // a kind these records do not use
                        std::memcpy(&t.buffer[t.meta->getNullOffset(&st, c)], &nulo, sizeof nulo);
                        break;
                    }
                    }
                }
            }
            // The keys as the statement path draws them: the period and a sequence for a top-level
            // table, an increment for a child table, the parent's keys copied.
            std::vector<QHash<QString, int>> chavesAtuais(static_cast<size_t>(n));
            // Counters run per table and are not reset for a new parent, so increments stay unique
            // within the table for the whole run.
            QHash<const TTabela *, int> contadores;
            int comandos = 0;
            for (int d = 0; d < documentos; ++d) {
                for (int i = 0; i < n; ++i) {
                    const Registro &r = a.documento[size_t(i)];
                    Tabela &t = tabelas[size_t(i)];
                    QHash<QString, int> &chaves = chavesAtuais[size_t(i)];
                    // Starts from the parent's keys of this same document, ready because the
                    // parent has a lower position. The record's own key is then added on top.
                    if (r.dono >= 0)
                        chaves = chavesAtuais[size_t(r.dono)];
                    if (r.tabela->Tipo == 1) {
                        chaves[QStringLiteral("T000_MOVIMENTO")] = kMovimentoApi;
                        chaves[QStringLiteral("T001_SEQUENCIAL")] = ++contadores[r.tabela];
                    }
                    if (r.tabela->TemIncremento)
                        chaves[leiaute::campoIncremento(*r.tabela)] = ++contadores[r.tabela];
                    for (const auto &[coluna, off] : t.chaves) {
                        // Keys are written as 32-bit integers, and a column missing from the hash
                        // would get 0.
                        const ISC_LONG v = chaves.value(coluna);
                        std::memcpy(&t.buffer[off], &v, sizeof v);
                    }
                    if (t.offsetNumDoc >= 0) {
                        const ISC_LONG v = d + 1;
                        // The width follows the column type: eight bytes for a BIGINT, four
                        // otherwise. The null indicator was already cleared during setup.
                        if (t.tipoNumDoc == SQL_INT64) {
                            const ISC_INT64 v64 = v;
                            std::memcpy(&t.buffer[size_t(t.offsetNumDoc)], &v64, sizeof v64);
                        } else {
                            std::memcpy(&t.buffer[size_t(t.offsetNumDoc)], &v, sizeof v);
                        }
                    }
                    t.stmt->execute(&st, tra, t.meta, t.buffer.data(), nullptr, nullptr);
                    // Same commit interval as the statement path, so transaction size does not
                    // tilt the comparison.
                    if (++comandos % kComandosPorTransacao == 0) {
                        tra->commit(&st);
                        tra = att->startTransaction(&st, 0, nullptr);
                    }
                }
            }
            tra->commit(&st);
            for (Tabela &t : tabelas) {
                t.meta->release();
                t.stmt->free(&st);
            }
        }
        att->detach(&st);
        prov->release();
    } catch (const FbException &e) {
        bench::falhaApi(state, e);
    }
    st.dispose();
    a.memoriaApiKb = picoMemoriaKb();
    state.SetItemsProcessed(state.iterations() * documentos * n);
}

// One iteration only: the API run restarts its counters in each iteration and would draw the same
// keys again. Real time is used because the rate should include waiting for the engine and the
// disk. The order also matters, since the second memory peak contains the first.
BENCHMARK(BM_CaminhoSql)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApiFirebird)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--registros") == 0) {
            g_registros = std::atoi(argv[i + 1]);
            // Closes the gap left by the option and its value before the library reads the
            // arguments. The bound includes argv[argc], so the closing null pointer moves too:
            // with argc 4 and the option at 1, entries 3 and 4 move to 1 and 2.
            for (int j = i; j + 2 <= argc; ++j)
                argv[j] = argv[j + 2];
            argc -= 2;
            break;
        }
    }
    benchmark::Initialize(&argc, argv);
    // Forces the setup now, outside the timings, and makes the accepted and omitted ids available
    // for printing.
    Ambiente &a = ambiente();
    QStringList ids;
    for (const Registro &r : a.documento)
        ids << r.id;
    std::printf("records per document: %s; left out (no class with the statement path yet): %s\n",
                ids.join(u' ').toLatin1().constData(),
                a.deixados.isEmpty() ? "none" : a.deixados.join(u' ').toLatin1().constData());
    std::printf("records written by each benchmark: %d\n",
                a.documento.empty() ? 0 : g_registros / int(a.documento.size()) * int(a.documento.size()));
    bench::TRelatorioTaxas relatorio;
    benchmark::RunSpecifiedBenchmarks(&relatorio);
    // The rates are looked up by name, so these texts must follow the names of the registered
    // functions.
    const double camada = relatorio.taxa("BM_CaminhoSql");
    const double api = relatorio.taxa("BM_ApiFirebird");
    std::printf("statement path: %.0f rows/s; bare engine API: %.0f rows/s; ratio %.2f\n", camada, api,
                api > 0 ? camada / api : 0.0);
    // The figures are successive readings of one rising peak, not separate costs. A benchmark
    // excluded by a filter leaves its figure at 0.
    std::printf("peak memory: %.1f MB after the layout and the database, %.1f MB after the statement path, "
                "%.1f MB after the API\n",
                double(a.memoriaInicialKb) / 1024.0, double(a.memoriaCamadaKb) / 1024.0,
                double(a.memoriaApiKb) / 1024.0);
    benchmark::Shutdown();
    return 0;
}
