// A generated record file of about a million lines (--linhas N) validated and imported into a new
// period, end to end, as the program does it; then the same rows written again by bare prepared
// inserts, table by table in one transaction, for the ratio; and the same file validated alone.
// Prints lines per second, the peak memory of the process, the ratio of the import's rows per
// second to the bare inserts' and the ratio of the import's time to the validation's.
// --escritores N asks for N writers; the import writes with one. --linhas-por-bloco N caps the
// rows the import sends to the engine in one statement (1: one row per call). --etapas prints
// when each step of the import begins. --sem-indices-secundarios drops, in this benchmark's
// database only, every index of the layout tables but their primary keys (foreign keys, alternate
// keys), to weigh what they cost the inserts; --sem-chaves-estrangeiras drops only
// the foreign-key (and unique) constraints with their indexes and keeps the alternate keys.

#include "../comum/ambiente_importacao.h"
#include "../comum/memoria.h"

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

#include <cstdio>
#include <sys/resource.h>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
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

// The period's rows of every layout table, inserted again under another period number; the time
// of the inserts alone and the rows written.
std::pair<double, qint64> reinsereLinhas(bench::TAmbienteImportacao &amb, int pMovimento, int pDestino)
{
    FbAttachment a;
    FbConnectParams p;
    p.database = amb.banco();
    p.userName = QStringLiteral("SYSDBA");
    a.attach(p);
    TTabelas &tabelas = amb.dm().Contexto()->Tabelas();
    double segundos = 0;
    qint64 linhas = 0;
    FbTransaction escrita(a, FbTransaction::Scope::Autonomous);
    for (int i = 0; i < tabelas.Count(); ++i) {
        const QString tabela = tabelas.getItem(i)->NomeCompleto();
        std::vector<std::vector<FbValue>> valores;
        QStringList colunas;
        {
            FbTransaction leitura(a, FbTransaction::Scope::Autonomous);
            FbStatement sel(leitura, QStringLiteral("select * from %1 where T000_MOVIMENTO = :M").arg(tabela));
            sel.setParameter(QStringLiteral("M"), pMovimento);
            FbResultSet rs = sel.openCursor(leitura);
            for (int c = 0; c < rs.columnCount(); ++c)
                colunas.append(rs.columnName(c));
            while (rs.next()) {
                std::vector<FbValue> v;
                v.reserve(std::size_t(rs.columnCount()));
                for (int c = 0; c < rs.columnCount(); ++c)
                    v.push_back(colunas[c] == QLatin1String("T000_MOVIMENTO") ? FbValue(pDestino) : rs.value(c));
                valores.push_back(std::move(v));
            }
            rs.close();
            leitura.commit();
        }
        if (valores.empty())
            continue;
        QStringList marcas;
        for (const QString &c : colunas)
            marcas.append(QLatin1Char(':') + c);
        QElapsedTimer t;
        t.start();
        FbStatement ins(escrita, QStringLiteral("insert into %1 (%2) values (%3)").arg(tabela, colunas.join(QLatin1Char(',')), marcas.join(QLatin1Char(','))));
        for (const std::vector<FbValue> &v : valores) {
            for (int c = 0; c < colunas.size(); ++c)
                ins.setParameter(int(c), v[std::size_t(c)]);
            ins.execute(escrita);
        }
        segundos += double(t.nsecsElapsed()) / 1e9;
        linhas += qint64(valores.size());
    }
    QElapsedTimer t;
    t.start();
    escrita.rollback();
    return {segundos, linhas};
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
    bool semIndices = false;
    bool soRestricoes = false;
    for (int i = 1; i < argc; ++i) {
        etapas = etapas || std::strcmp(argv[i], "--etapas") == 0;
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

        TOpcoesImportacaoArquivo op;
        op.Arquivo = arquivo;
        op.PastaRegras = amb.pastaRegras();
        QElapsedTimer t;
        if (etapas)
            op.Progresso = [&](const QString &texto) {
                std::printf("  %7.2f s  %s\n", double(t.nsecsElapsed()) / 1e9, texto.toLocal8Bit().constData());
                std::fflush(stdout);
            };
        const qint64 escritasAntes = escritasProcesso();
        const double cpuAntes = segundosCpu();
        t.start();
        const TResultadoImportacaoArquivo r = TImportacaoArquivo(amb.dm()).Executa(op);
        const double segundos = double(t.nsecsElapsed()) / 1e9;
        const double cpu = segundosCpu() - cpuAntes;
        const qint64 escritas = escritasProcesso() - escritasAntes;
        if (!r.Importado) {
            std::fprintf(stderr, "importação falhou: %s\n%s\n", r.Erro.toLocal8Bit().constData(),
                         r.Criticas.mid(0, 10).join(QLatin1Char('\n')).toLocal8Bit().constData());
            return 1;
        }
        const long pico = bench::picoKb();
        const auto [segundosApi, linhasBanco] = reinsereLinhas(amb, r.Movimento, r.Movimento + 100000);
        const double segundosValidacao = validacaoSozinha(amb.pastaRegras(), arquivo);
        const double taxaImportacao = double(linhasBanco) / segundos;
        const double taxaApi = double(linhasBanco) / segundosApi;
        std::printf("importação (validação + importação + gravações finais): %.2f s, %.0f linhas do arquivo/s, %lld linhas no banco\n",
                    segundos, double(resumo.QtdLinhas) / segundos, static_cast<long long>(linhasBanco));
        std::printf("pico de memória: %.1f MB\n", double(pico) / 1024.0);
        std::printf("importação: %.2f s de CPU, %lld escritas no disco (páginas do banco e arquivos)\n", cpu,
                    static_cast<long long>(escritas));
        std::printf("inserções diretas das mesmas linhas: %.2f s, %.0f linhas/s\n", segundosApi, taxaApi);
        std::printf("razão importação/inserções diretas (linhas do banco por segundo): %.3f\n", taxaImportacao / taxaApi);
        std::printf("validação sozinha: %.2f s, %.0f linhas do arquivo/s; razão importação/validação (tempo): %.2f\n",
                    segundosValidacao, double(resumo.QtdLinhas) / segundosValidacao, segundos / segundosValidacao);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
