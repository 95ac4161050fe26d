// A generated record file of about a million lines (--linhas N) validated and imported into a new
// period, end to end, as the program does it; then the same rows written again by bare prepared
// inserts, table by table in one transaction, for the ratio; and the same file validated alone.
// Prints lines per second, the peak memory of the process, the CPU of each part, the ratio of the
// import's rows per second to the bare inserts' and the ratio of the import's time to the
// validation's. --escritores N (N > 1) also inserts the same rows by N attachments side by side,
// each on a thread of its own with whole table trees, to weigh what writers in parallel would
// gain; the import writes with one. --so-importacao stops after the import (for profiling it
// alone); --so-validacao only validates the file, for the validator's own time and peak.
// --linhas-por-bloco N caps the rows an insert batch sends to the engine in one statement (1: one
// row per call). --etapas prints when each step of the import begins, with the memory in use.
// --sem-indices-secundarios drops, in this benchmark's database only, every index of the layout
// tables but their primary keys (foreign keys, alternate keys), to weigh what they cost the
// inserts; --sem-chaves-estrangeiras drops only the foreign-key (and unique) constraints with
// their indexes and keeps the alternate keys. --sem-gravacao-adiada writes each row of the import
// pass as its line is handled instead of by the thread that writes behind the reading.
//
// Beside the engine on the same rows: the database just imported is backed up and restored by
// gbak (-b, then -c: every row, index and constraint loaded by the engine alone), less the same
// for the empty database before the import, for the CPU per row the engine needs to load the
// period; and the same rows inserted by the engine itself, each table's rows by one EXECUTE
// BLOCK of an INSERT ... SELECT (a loop inside the server, forced writes as the database has
// them, committed), for the ceiling of the import's rate. From these: the import's CPU as a
// ratio to gbak's, its rate as a ratio to the loop's, the share of its CPU the engine spends
// (the loop's CPU over the import's), and the allocations of the process per line of the file.

#include "../comum/ambiente_importacao.h"
#include "../comum/memoria.h"
#include "../comum/contagem_alocacoes.h"
#include "../comum/gbak.h"

#include "layout/contexto_zet.h"
#include "layout/tabela.h"
#include "platform/firebird/fb_environment.h"
#include "platform/firebird/fb_insert_batch.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"
#include "periods/operacoes_movimento.h"
#include "reading/identificacao_arquivo.h"
#include "reading/importacao_arquivo.h"
#include "rules/validador_zet.h"
#include "tools/gera_registros/gera_registros.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <firebird/Interface.h>

#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <map>
#include <numeric>
#include <atomic>
#include <vector>

using namespace tavir;

namespace {

// Write calls of the process so far (the engine writes its pages one call each) and its CPU
// seconds: both hold still where the wall clock of a loaded machine does not.
qint64 escritasProcesso() { return bench::valorProc("/proc/self/io", "syscw:"); }

double segundosCpu()
{
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

// The rows of one layout table of a period, read back with their column names.
struct TLinhasTabela
{
    QString tabela;
    //! The root table (one with no parent) whose tree holds this one.
    QString ramo;
    QStringList colunas;
    std::vector<std::vector<FbValue>> valores;
};

FbConnectParams parametrosBanco(const QString &pBanco)
{
    FbConnectParams p;
    p.database = pBanco;
    p.userName = QStringLiteral("SYSDBA");
    return p;
}

// The rows of period pMovimento of a layout table, T000_MOVIMENTO set to pDestino.
TLinhasTabela leTabela(FbAttachment &a, const TTabela &pTabela, int pMovimento, int pDestino)
{
    TLinhasTabela t;
    t.tabela = pTabela.NomeCompleto();
    const TTabela *raiz = &pTabela;
    while (raiz->Relacionada())
        raiz = raiz->Relacionada();
    t.ramo = raiz->NomeCompleto();
    FbTransaction leitura(a, FbTransaction::Scope::Autonomous);
    FbStatement sel(leitura, QStringLiteral("select * from %1 where T000_MOVIMENTO = :M").arg(t.tabela));
    sel.setParameter(QStringLiteral("M"), pMovimento);
    FbResultSet rs = sel.openCursor(leitura);
    for (int c = 0; c < rs.columnCount(); ++c)
        t.colunas.append(rs.columnName(c));
    while (rs.next()) {
        std::vector<FbValue> v;
        v.reserve(std::size_t(rs.columnCount()));
        for (int c = 0; c < rs.columnCount(); ++c)
            v.push_back(t.colunas[c] == QLatin1String("T000_MOVIMENTO") ? FbValue(pDestino) : rs.value(c));
        t.valores.push_back(std::move(v));
    }
    rs.close();
    leitura.commit();
    return t;
}

// A table's rows inserted by one prepared statement, parameters set by position.
void insereTabela(FbTransaction &pEscrita, const TLinhasTabela &pTabela)
{
    QStringList marcas;
    for (const QString &c : pTabela.colunas)
        marcas.append(QLatin1Char(':') + c);
    FbStatement ins(pEscrita, QStringLiteral("insert into %1 (%2) values (%3)")
                                  .arg(pTabela.tabela, pTabela.colunas.join(QLatin1Char(',')), marcas.join(QLatin1Char(','))));
    for (const std::vector<FbValue> &v : pTabela.valores) {
        for (int c = 0; c < pTabela.colunas.size(); ++c)
            ins.setParameter(int(c), v[std::size_t(c)]);
        ins.execute(pEscrita);
    }
}

struct TMedida
{
    double segundos = 0;
    double cpu = 0;
    qint64 linhas = 0;
};

// The period's rows of every layout table, inserted again under another period number, table
// by table in one transaction of an attachment of their own, rolled back after: the time and
// CPU of the inserts alone (each table's rows are read before its inserts, untimed).
TMedida reinsereLinhas(const QString &pBanco, const std::vector<const TTabela *> &pTabelas, int pMovimento, int pDestino)
{
    FbAttachment leitor;
    leitor.attach(parametrosBanco(pBanco));
    FbAttachment a;
    a.attach(parametrosBanco(pBanco));
    TMedida m;
    {
        FbTransaction escrita(a, FbTransaction::Scope::Autonomous);
        for (const TTabela *tabela : pTabelas) {
            const TLinhasTabela linhas = leTabela(leitor, *tabela, pMovimento, pDestino);
            if (linhas.valores.empty())
                continue;
            QElapsedTimer t;
            t.start();
            const double cpu = segundosCpu();
            insereTabela(escrita, linhas);
            m.segundos += double(t.nsecsElapsed()) / 1e9;
            m.cpu += segundosCpu() - cpu;
            m.linhas += qint64(linhas.valores.size());
        }
        escrita.rollback();
    }
    a.detach();
    leitor.detach();
    return m;
}

// The period's rows of every layout table inserted again by the engine alone: each table's by
// one EXECUTE BLOCK of an INSERT ... SELECT of its own rows of period pMovimento under period
// pDestino (both bound), in layout order (parents first), in one transaction that is committed.
// The wall time and the process's CPU of the blocks and the commit, and the rows inserted.
TMedida insereNoServidor(const QString &pBanco, const std::vector<const TTabela *> &pTabelas, int pMovimento, int pDestino)
{
    using namespace Firebird;
    FbAttachment a;
    a.attach(parametrosBanco(pBanco));
    IMaster *master = FbEnvironment::master();
    ThrowStatusWrapper st(master->getStatus());
    TMedida m;
    try {
        // The columns of each table, read before the clock starts.
        std::vector<std::pair<QString, QStringList>> tabelas;
        {
            FbTransaction leitura(a, FbTransaction::Scope::Autonomous);
            for (const TTabela *t : pTabelas) {
                FbStatement sel(leitura, QStringLiteral("select * from %1 where T000_MOVIMENTO = :M").arg(t->NomeCompleto()));
                sel.setParameter(QStringLiteral("M"), pMovimento);
                FbResultSet rs = sel.openCursor(leitura);
                QStringList colunas;
                for (int c = 0; c < rs.columnCount(); ++c)
                    colunas.append(rs.columnName(c));
                if (rs.next())
                    tabelas.emplace_back(t->NomeCompleto(), colunas);
                rs.close();
            }
            leitura.commit();
        }
        IMetadataBuilder *b = master->getMetadataBuilder(&st, 2);
        for (unsigned i = 0; i < 2; ++i) {
            b->setType(&st, i, SQL_LONG);
            b->setLength(&st, i, sizeof(ISC_LONG));
            b->setScale(&st, i, 0);
        }
        IMessageMetadata *meta = b->getMetadata(&st);
        b->release();
        std::vector<unsigned char> buffer(meta->getMessageLength(&st), 0);
        const ISC_LONG valores[2] = {pMovimento, pDestino};
        for (unsigned i = 0; i < 2; ++i) {
            std::memcpy(&buffer[meta->getOffset(&st, i)], &valores[i], sizeof(ISC_LONG));
            const short nulo = 0;
            std::memcpy(&buffer[meta->getNullOffset(&st, i)], &nulo, sizeof nulo);
        }
        IAttachment *att = a.handle();
        std::vector<QByteArray> blocos;
        for (const auto &[tabela, colunas] : tabelas) {
            QStringList origem = colunas;
            for (QString &c : origem)
                if (c == QLatin1String("T000_MOVIMENTO"))
                    c = QStringLiteral(":D");
            blocos.push_back(QStringLiteral("execute block (M integer = ?, D integer = ?) as begin insert into %1 (%2) "
                                            "select %3 from %1 where T000_MOVIMENTO = :M; end")
                                 .arg(tabela, colunas.join(QLatin1Char(',')), origem.join(QLatin1Char(',')))
                                 .toLatin1());
        }
        QElapsedTimer relogio;
        relogio.start();
        const double cpu = segundosCpu();
        ITransaction *tra = att->startTransaction(&st, 0, nullptr);
        for (const QByteArray &sql : blocos) {
            IStatement *stmt = att->prepare(&st, tra, 0, sql.constData(), SQL_DIALECT_V6, 0);
            stmt->execute(&st, tra, meta, buffer.data(), nullptr, nullptr);
            stmt->free(&st);
        }
        tra->commit(&st);
        m.segundos = double(relogio.nsecsElapsed()) / 1e9;
        m.cpu = segundosCpu() - cpu;
        meta->release();
        // The rows the blocks stored, counted after.
        FbTransaction leitura(a, FbTransaction::Scope::Autonomous);
        for (const auto &[tabela, colunas] : tabelas) {
            FbStatement conta(leitura, QStringLiteral("select count(*) from %1 where T000_MOVIMENTO = :D").arg(tabela));
            conta.setParameter(QStringLiteral("D"), pDestino);
            FbResultSet rs = conta.openCursor(leitura);
            if (rs.next())
                m.linhas += rs.value(0).toInt64();
            rs.close();
        }
        leitura.commit();
    } catch (const FbException &e) {
        char texto[1024];
        master->getUtilInterface()->formatStatus(texto, sizeof texto, e.getStatus());
        std::fprintf(stderr, "laço no servidor: %s\n", texto);
        m.segundos = -1;
    }
    st.dispose();
    a.detach();
    return m;
}

// The same rows inserted by pEscritores attachments side by side: the tree of the first layout
// table (the period's identification, which the block 0 import writes first) committed first,
// then the trees of the other root tables (a tree's tables in layout order, parents before
// children), each tree to the least loaded writer, the largest first; each writer on a thread of
// its own, in a transaction of its own, rolled back after. Every row is read into memory first,
// untimed. The wall time and the process's CPU until the last writer is done; -1 seconds when a
// writer failed.
TMedida insereEmParalelo(const QString &pBanco, const std::vector<const TTabela *> &pTabelas, int pMovimento, int pDestino,
                         int pEscritores)
{
    std::vector<TLinhasTabela> todas;
    {
        FbAttachment leitor;
        leitor.attach(parametrosBanco(pBanco));
        for (const TTabela *tabela : pTabelas)
            if (TLinhasTabela l = leTabela(leitor, *tabela, pMovimento, pDestino); !l.valores.empty())
                todas.push_back(std::move(l));
        leitor.detach();
    }
    TMedida m;
    QElapsedTimer t;
    t.start();
    const double cpu = segundosCpu();
    std::map<QString, std::pair<std::size_t, std::vector<const TLinhasTabela *>>> ramos;
    {
        FbAttachment a;
        a.attach(parametrosBanco(pBanco));
        FbTransaction escrita(a, FbTransaction::Scope::Autonomous);
        for (const TLinhasTabela &l : todas) {
            m.linhas += qint64(l.valores.size());
            if (l.ramo == todas.front().ramo) {
                insereTabela(escrita, l);
                continue;
            }
            auto &r = ramos[l.ramo];
            r.first += l.valores.size();
            r.second.push_back(&l);
        }
        escrita.commit();
        a.detach();
    }
    std::vector<const std::pair<std::size_t, std::vector<const TLinhasTabela *>> *> ordem;
    for (const auto &[nome, r] : ramos)
        ordem.push_back(&r);
    std::sort(ordem.begin(), ordem.end(), [](const auto *a, const auto *b) { return a->first > b->first; });
    std::vector<std::vector<const TLinhasTabela *>> partes{std::size_t(pEscritores)};
    std::vector<std::size_t> carga(std::size_t(pEscritores), 0);
    for (const auto *r : ordem) {
        const auto menor = std::size_t(std::min_element(carga.begin(), carga.end()) - carga.begin());
        partes[menor].insert(partes[menor].end(), r->second.begin(), r->second.end());
        carga[menor] += r->first;
    }
    std::printf("escritores lado a lado: %lld linhas da árvore de %s antes; linhas de cada um:",
                static_cast<long long>(m.linhas - qint64(std::accumulate(carga.begin(), carga.end(), std::size_t(0)))),
                todas.front().ramo.toLocal8Bit().constData());
    for (std::size_t c : carga)
        std::printf(" %zu", c);
    std::printf("\n");
    std::atomic<bool> falhou{false};
    std::vector<std::thread> fios;
    for (const auto &parte : partes)
        fios.emplace_back([&, parte] {
            try {
                FbAttachment a;
                a.attach(parametrosBanco(pBanco));
                {
                    FbTransaction escrita(a, FbTransaction::Scope::Autonomous);
                    for (const TLinhasTabela *l : parte)
                        insereTabela(escrita, *l);
                    escrita.rollback();
                }
                a.detach();
            } catch (const std::exception &e) {
                std::fprintf(stderr, "escritor: %s\n", e.what());
                falhou = true;
            }
        });
    for (std::thread &f : fios)
        f.join();
    m.segundos = falhou ? -1.0 : double(t.nsecsElapsed()) / 1e9;
    m.cpu = segundosCpu() - cpu;
    return m;
}

// The validation pass of the import alone, over the same file and rules: its time in seconds.
double validacaoSozinha(const QString &pPastaRegras, const QString &pArquivo)
{
    QElapsedTimer t;
    t.start();
    TLeitorIdentificacao leitor;
    const TIdentificacaoArquivo ident = leitor.LeIdentificacaoArquivo(pArquivo);
    const QString obrigatoriedade = ident.Obrigatoriedade.trimmed();
    TContextoZET contexto;
    if (obrigatoriedade.isEmpty() || !contexto.carregarContextoTxt(pPastaRegras))
        throw std::runtime_error("the validation alone cannot start");
    contexto.MaxQtdErr = 0;
    contexto.ArquivoValidar = pArquivo;
    TDadosAplicacao &dados = contexto.DadosAplicacao();
    dados.TipoValidacao = QLatin1Char('I');
    dados.Obrigatoriedade = obrigatoriedade.front();
    const QString perfil = TOperacoesMovimento::calculaPerfilResultante(QStringLiteral("f"), obrigatoriedade);
    if (!perfil.trimmed().isEmpty())
        dados.PerfilValidacao = perfil.front();
    TValidadorZET validador;
    validador.setLimpaCriticasCadaValidacao(true);
    validador.setSoAgrupadoresLidos(true);
    const QString periodo = ident.DataIniPeriodo.toString(QStringLiteral("yyyyMM"));
    validador.OnRecuperaDadosAplicacao = [&](const QString &pNome, const QString &, TValor &pValor) {
        if (pNome == QLatin1String("periodoFiscal")) {
            pValor.ValueS = periodo;
            pValor.ValueN = periodo.toInt();
        }
    };
    if (!validador.validarArquivo(&contexto, pArquivo, false))
        throw std::runtime_error("the file is not valid alone");
    return double(t.nsecsElapsed()) / 1e9;
}

// Every index of the layout tables but the primary keys', dropped from the database at pBanco:
// the foreign and unique constraints first, then the indexes no constraint owns. Returns how
// many constraints and indexes went. With pSoRestricoes the indexes no constraint owns stay.
std::pair<int, int> removeIndicesSecundarios(const QString &pBanco, const QStringList &pTabelas, bool pSoRestricoes)
{
    FbAttachment a;
    FbConnectParams p;
    p.database = pBanco;
    p.userName = QStringLiteral("SYSDBA");
    a.attach(p);
    const auto nomes = [&](const QString &sql) {
        std::vector<std::pair<QString, QString>> r;
        FbTransaction leitura(a, FbTransaction::Scope::Autonomous);
        FbStatement sel(leitura, sql);
        FbResultSet rs = sel.openCursor(leitura);
        while (rs.next()) {
            const QString tabela = rs.value(0).toText().trimmed();
            if (pTabelas.contains(tabela, Qt::CaseInsensitive))
                r.emplace_back(tabela, rs.value(1).toText().trimmed());
        }
        rs.close();
        leitura.commit();
        return r;
    };
    const auto restricoes = nomes(QStringLiteral(
        "select RDB$RELATION_NAME, RDB$CONSTRAINT_NAME from RDB$RELATION_CONSTRAINTS "
        "where RDB$CONSTRAINT_TYPE in ('FOREIGN KEY', 'UNIQUE') order by RDB$CONSTRAINT_TYPE"));
    for (const auto &[tabela, nome] : restricoes)
        a.executeImmediate(QStringLiteral("alter table %1 drop constraint %2").arg(tabela, nome));
    if (pSoRestricoes) {
        a.detach();
        return {int(restricoes.size()), 0};
    }
    const auto indices = nomes(QStringLiteral(
        "select i.RDB$RELATION_NAME, i.RDB$INDEX_NAME from RDB$INDICES i where coalesce(i.RDB$SYSTEM_FLAG, 0) = 0 "
        "and not exists (select 1 from RDB$RELATION_CONSTRAINTS c where c.RDB$INDEX_NAME = i.RDB$INDEX_NAME)"));
    for (const auto &[tabela, nome] : indices)
        a.executeImmediate(QStringLiteral("drop index %1").arg(nome));
    a.detach();
    return {int(restricoes.size()), int(indices.size())};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qint64 qtd = 1000000;
    int escritores = 1;
    bool etapas = false;
    bool soImportacao = false;
    bool soValidacao = false;
    bool semIndices = false;
    bool soRestricoes = false;
    bool gravacaoAdiada = true;
    for (int i = 1; i < argc; ++i) {
        gravacaoAdiada = gravacaoAdiada && std::strcmp(argv[i], "--sem-gravacao-adiada") != 0;
        etapas = etapas || std::strcmp(argv[i], "--etapas") == 0;
        soImportacao = soImportacao || std::strcmp(argv[i], "--so-importacao") == 0;
        soValidacao = soValidacao || std::strcmp(argv[i], "--so-validacao") == 0;
        semIndices = semIndices || std::strcmp(argv[i], "--sem-indices-secundarios") == 0;
        if (std::strcmp(argv[i], "--sem-chaves-estrangeiras") == 0)
            semIndices = soRestricoes = true;
    }
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--linhas") == 0)
            qtd = std::atoll(argv[i + 1]);
        else if (std::strcmp(argv[i], "--escritores") == 0)
            escritores = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--linhas-por-bloco") == 0)
            FbInsertBatch::setDefaultMaxRows(std::atoi(argv[i + 1]));
    }
    std::printf("linhas por bloco de inserção: até %d\n", FbInsertBatch::defaultMaxRows());
    if (escritores > 1)
        std::printf("escritores: %d pedidos; a importação grava com 1\n", escritores);
    QTemporaryDir raiz;
    try {
        bench::TAmbienteImportacao amb(raiz.path(), QStringLiteral(TAVIR_CONTEXTO_RGV_CIFRADO));
        if (semIndices) {
            QStringList tabelas;
            TTabelas &t = amb.dm().Contexto()->Tabelas();
            for (int i = 0; i < t.Count(); ++i)
                tabelas.append(t.getItem(i)->NomeCompleto());
            amb.encerra();
            const auto [restricoes, indices] = removeIndicesSecundarios(amb.banco(), tabelas, soRestricoes);
            amb.inicia();
            std::printf("removidos das %lld tabelas do leiaute: %d restrições (chaves estrangeiras e únicas) e %d "
                        "índices sem restrição (chaves alternativas)\n",
                        static_cast<long long>(tabelas.size()), restricoes, indices);
        }
        {
            // The engine's page cache as an attachment of this process gets it (DefaultDbCachePages
            // of the firebird.conf in the program folder, else the engine's default).
            FbAttachment a;
            FbConnectParams p;
            p.database = amb.banco();
            p.userName = QStringLiteral("SYSDBA");
            a.attach(p);
            FbTransaction leitura(a, FbTransaction::Scope::Autonomous);
            FbStatement sel(leitura, QStringLiteral("select MON$PAGE_BUFFERS, MON$PAGE_SIZE from MON$DATABASE"));
            FbResultSet rs = sel.openCursor(leitura);
            if (rs.next())
                std::printf("cache do banco: %lld páginas de %lld bytes; escrita forçada: %s\n",
                            static_cast<long long>(rs.value(0).toInt64()), static_cast<long long>(rs.value(1).toInt64()),
                            FbEnvironment::forcedWrites() ? "ligada" : "desligada");
            rs.close();
            leitura.commit();
        }
        // The engine alone restoring the empty database: what gbak spends on the tables, indexes
        // and rows that are there before the import, taken off its figures after.
        bench::TReferenciaGbak gbakVazio;
        if (!soImportacao && !soValidacao) {
            amb.encerra();
            gbakVazio = bench::gbak(amb.banco(), raiz.path(), QStringLiteral("vazio"));
            amb.inicia();
        }
        TOpcoesGeracaoRegistros o;
        o.QtdLinhas = qtd;
        o.TodosRegistros = true;
        const QString arquivo = raiz.path() + QStringLiteral("/registros.txt");
        QFile f(arquivo);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw std::runtime_error("the record file cannot be written");
        const TResumoGeracaoRegistros resumo = geraRegistros(o, [&](QByteArrayView l) {
            f.write(l.data(), l.size());
            f.write("\r\n", 2);
        });
        f.close();
        std::printf("arquivo: %lld linhas, %.1f MB\n", static_cast<long long>(resumo.QtdLinhas), double(resumo.QtdBytes) / 1e6);
        std::fflush(stdout);

        if (soValidacao) {
            const double c0 = segundosCpu();
            const double sv = validacaoSozinha(amb.pastaRegras(), arquivo);
            std::printf("validação sozinha: %.2f s, %.0f linhas do arquivo/s, %.2f s de CPU; pico %.1f MB\n", sv,
                        double(resumo.QtdLinhas) / sv, segundosCpu() - c0, double(bench::picoKb()) / 1024.0);
            return 0;
        }
        TOpcoesImportacaoArquivo op;
        op.Arquivo = arquivo;
        op.PastaRegras = amb.pastaRegras();
        op.GravacaoAdiada = gravacaoAdiada;
        std::printf("linhas da importação gravadas %s\n", gravacaoAdiada ? "atrás da leitura, por outra linha de execução"
                                                                        : "uma a uma, na hora da sua linha");
        QElapsedTimer t;
        if (etapas)
            op.Progresso = [&](const QString &texto) {
                std::printf("  %7.2f s  %6.1f MB  %s\n", double(t.nsecsElapsed()) / 1e9,
                            double(bench::valorProc("/proc/self/status", "VmRSS:")) / 1024.0, texto.toLocal8Bit().constData());
                std::fflush(stdout);
            };
        const qint64 escritasAntes = escritasProcesso();
        const double cpuAntes = segundosCpu();
        const unsigned long long alocacoesAntes = bench::alocacoes();
        t.start();
        const TResultadoImportacaoArquivo r = TImportacaoArquivo(amb.dm()).Executa(op);
        const double segundos = double(t.nsecsElapsed()) / 1e9;
        const double cpu = segundosCpu() - cpuAntes;
        const double alocacoesPorLinha = double(bench::alocacoes() - alocacoesAntes) / double(std::max<qint64>(1, resumo.QtdLinhas));
        const qint64 escritas = escritasProcesso() - escritasAntes;
        if (!r.Importado) {
            std::fprintf(stderr, "importação falhou: %s\n%s\n", r.Erro.toLocal8Bit().constData(),
                         r.Criticas.mid(0, 10).join(QLatin1Char('\n')).toLocal8Bit().constData());
            return 1;
        }
        const long pico = bench::picoKb();
        if (soImportacao) {
            std::printf("importação: %.2f s, %.0f linhas do arquivo/s; %.2f s de CPU, %lld escritas; pico %.1f MB; %.2f alocações "
                        "por linha do arquivo\n",
                        segundos, double(resumo.QtdLinhas) / segundos, cpu, static_cast<long long>(escritas), double(pico) / 1024.0,
                        alocacoesPorLinha);
            return 0;
        }
        // The engine alone loading the period: the database as the import left it, backed up and
        // restored by gbak.
        amb.encerra();
        const bench::TReferenciaGbak gbakImportado = bench::gbak(amb.banco(), raiz.path(), QStringLiteral("importado"));
        amb.inicia();
        std::vector<const TTabela *> tabelas;
        for (int i = 0; i < amb.dm().Contexto()->Tabelas().Count(); ++i)
            tabelas.push_back(amb.dm().Contexto()->Tabelas().getItem(i));
        const TMedida api = reinsereLinhas(amb.banco(), tabelas, r.Movimento, r.Movimento + 100000);
        const TMedida paralelo = escritores > 1 ? insereEmParalelo(amb.banco(), tabelas, r.Movimento, r.Movimento + 200000, escritores) : TMedida{};
        const double segundosApi = api.segundos;
        const double cpuApi = api.cpu;
        const qint64 linhasBanco = api.linhas;
        const TMedida servidor = insereNoServidor(amb.banco(), tabelas, r.Movimento, r.Movimento + 300000);
        double c0 = segundosCpu();
        const double segundosValidacao = validacaoSozinha(amb.pastaRegras(), arquivo);
        const double cpuValidacao = segundosCpu() - c0;
        const double taxaImportacao = double(linhasBanco) / segundos;
        const double taxaApi = double(linhasBanco) / segundosApi;
        std::printf("importação (validação + importação + gravações finais): %.2f s, %.0f linhas do arquivo/s, %lld linhas no banco\n",
                    segundos, double(resumo.QtdLinhas) / segundos, static_cast<long long>(linhasBanco));
        std::printf("pico de memória: %.1f MB\n", double(pico) / 1024.0);
        std::printf("importação: %.2f s de CPU, %lld escritas no disco (páginas do banco e arquivos)\n", cpu,
                    static_cast<long long>(escritas));
        std::printf("inserções diretas das mesmas linhas: %.2f s, %.0f linhas/s; %.2f s de CPU\n", segundosApi, taxaApi, cpuApi);
        std::printf("razão importação/inserções diretas (linhas do banco por segundo): %.3f\n", taxaImportacao / taxaApi);
        if (escritores > 1 && paralelo.segundos > 0)
            std::printf("inserções diretas das mesmas linhas por %d escritores lado a lado (tabelas repartidas): %.2f s, %.0f linhas/s; "
                        "%.2f vezes um escritor; %.2f s de CPU\n",
                        escritores, paralelo.segundos, double(linhasBanco) / paralelo.segundos, segundosApi / paralelo.segundos,
                        paralelo.cpu);
        std::printf("validação sozinha: %.2f s, %.0f linhas do arquivo/s, %.2f s de CPU; razão importação/validação (tempo): %.2f\n",
                    segundosValidacao, double(resumo.QtdLinhas) / segundosValidacao, cpuValidacao, segundos / segundosValidacao);
        // What the import spends beyond the engine's inserts and its two passes of the validator.
        std::printf("CPU da importação além das inserções diretas e das duas leituras do validador: %.2f s (%.1f µs por linha do arquivo)\n",
                    cpu - cpuApi - 2 * cpuValidacao, (cpu - cpuApi - 2 * cpuValidacao) * 1e6 / double(resumo.QtdLinhas));
        std::printf("alocações da importação: %.2f por linha do arquivo (o processo todo, o motor embutido também)\n", alocacoesPorLinha);
        // The engine's references on the same rows.
        const double linhasArquivo = double(resumo.QtdLinhas);
        if (gbakVazio.ok() && gbakImportado.ok()) {
            const double cpuGbak = gbakImportado.restauracao.cpu - gbakVazio.restauracao.cpu;
            const double tempoGbak = gbakImportado.restauracao.segundos - gbakVazio.restauracao.segundos;
            std::printf("gbak -b do banco importado: %.2f s, %.2f s de CPU\n", gbakImportado.copia.segundos, gbakImportado.copia.cpu);
            std::printf("gbak -c do banco importado: %.2f s, %.2f s de CPU; do banco vazio: %.2f s, %.2f s de CPU; das linhas do "
                        "movimento: %.2f s, %.2f s de CPU\n",
                        gbakImportado.restauracao.segundos, gbakImportado.restauracao.cpu, gbakVazio.restauracao.segundos,
                        gbakVazio.restauracao.cpu, tempoGbak, cpuGbak);
            std::printf("CPU por linha do arquivo: importação %.2f µs, gbak -c das mesmas linhas %.2f µs; razão importação/gbak -c "
                        "(CPU): %.2f (meta: até 1,6)\n",
                        cpu * 1e6 / linhasArquivo, cpuGbak * 1e6 / linhasArquivo, cpu / cpuGbak);
        } else {
            std::printf("gbak indisponível ou falhou (firebird3.0-utils): sem a razão da CPU\n");
        }
        if (servidor.segundos > 0) {
            std::printf("laço no servidor (EXECUTE BLOCK de INSERT ... SELECT por tabela, escrita forçada %s, com commit): %.2f s, "
                        "%.0f linhas/s, %.2f s de CPU, %lld linhas\n",
                        FbEnvironment::forcedWrites() ? "ligada" : "desligada", servidor.segundos,
                        double(servidor.linhas) / servidor.segundos, servidor.cpu, static_cast<long long>(servidor.linhas));
            std::printf("tempo a %lld linhas do arquivo: importação %.2f s, laço no servidor %.2f s; razão das taxas "
                        "importação/laço: %.2f (meta: 0,8 ou mais)\n",
                        static_cast<long long>(resumo.QtdLinhas), segundos, servidor.segundos,
                        (double(linhasBanco) / segundos) / (double(servidor.linhas) / servidor.segundos));
            std::printf("parte da CPU da importação dentro do motor (CPU do laço no servidor / CPU da importação): %.0f %%; fora "
                        "dele: %.2f s (%.2f µs por linha do arquivo)\n",
                        100.0 * servidor.cpu / cpu, cpu - servidor.cpu, (cpu - servidor.cpu) * 1e6 / linhasArquivo);
        }
        std::printf("perfil: TMPDIR=<pasta> perf record -g -F 499 -o importacao.perf bench_importacao_arquivo --linhas %lld "
                    "--so-importacao; perf report -i importacao.perf --no-children --sort dso,sym\n",
                    static_cast<long long>(qtd));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
