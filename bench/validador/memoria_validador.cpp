// Where the memory of a validation goes: validates one generated record file of the test layout
// and reports the process memory (VmRSS, VmHWM), the heap in use, and for every key table of the
// run (value lists, key tables, read keys, accumulators) the most keys it held at once and the
// keys left at the end. Then the heap cost of one key in a memory table, by itself.
//   bench_memoria_validador [linhas] [memoria|arquivo] [lidos]    (default: 200000 memoria)
// "lidos": a plain validation, that feeds only the accumulators some rule reads.

#include "bench/validador/arquivos_bench.h"
#include "layout/campo_zet.h"
#include "layout/contexto_zet.h"
#include "layout/funcao_agrupador.h"
#include "layout/funcao_campo_zet.h"
#include "layout/registro_zet.h"
#include "rules/criticas_zet.h"
#include "rules/rt_contexto.h"
#include "rules/validador_zet.h"

#include <QFile>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <map>

using namespace tavir;
using tavir::bench::arquivoDe;

namespace {

// "VmRSS" or "VmHWM" of /proc/self/status, in kB.
long statusKb(const char *pCampo)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &linha : f.readAll().split('\n'))
        if (linha.startsWith(pCampo))
            return linha.mid(qstrlen(pCampo) + 1).trimmed().split(' ').value(0).toLong();
    return -1;
}

size_t heapBytes()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

double heapMb() { return double(heapBytes()) / 1e6; }

void imprimeMemoria(const char *pMomento)
{
    std::printf("%-22s VmRSS %8.1f MB  VmHWM %8.1f MB  heap em uso %8.1f MB\n", pMomento, statusKb("VmRSS") / 1024.0,
                statusKb("VmHWM") / 1024.0, heapMb());
}

struct Contagem
{
    quint64 maximo = 0;
    quint64 final = 0;
};

// Every key table of the run, by a readable name.
template <class Visita>
void percorreTabelas(TContextoZET &pCtx, Visita visita)
{
    TCamposZET &campos = pCtx.Campos();
    for (int i = 0; i < campos.Count(); ++i) {
        TCampoZET *c = campos.getCampoZET(i);
        TrtCampo *rt = c->RefCampoRunTime;
        if (!rt)
            continue;
        const QString nome = c->IdRegistro() + QLatin1Char('.') + c->Nome();
        if (rt->ListaValor())
            visita(QStringLiteral("lista de valores ") + nome, rt->ListaValor()->Count());
        if (rt->TabelaVirtual())
            visita(QStringLiteral("tabela virtual   ") + nome, rt->TabelaVirtual()->Count());
    }
    TRegistrosZET &regs = pCtx.Registros();
    for (int i = 0; i < regs.Count(); ++i) {
        TRegistroZET *r = regs.getRegistro(i);
        if (r->RefRegistroRunTime && r->RefRegistroRunTime->ListChavesLidas())
            visita(QStringLiteral("chaves lidas     ") + r->Id(), r->RefRegistroRunTime->ListChavesLidas()->Count());
        if (const TChavesConfirmadas *imp = r->RefRegistroRunTime ? r->RefRegistroRunTime->ChavesConfirmadasLidas() : nullptr) {
            visita(QStringLiteral("chaves e lugares ") + r->Id(), static_cast<quint64>(imp->Count()));
            visita(QStringLiteral("  kB das chaves  ") + r->Id(), static_cast<quint64>(imp->bytes() / 1024));
        }
    }
    TrtListaValoresAgrupador &ags = pCtx.ContextoRunTime().ListaValoresAgrupador();
    for (int i = 0; i < campos.Count(); ++i) {
        TCampoZET *c = campos.getCampoZET(i);
        TFuncaoAgrupadores *def = c->Funcao() ? c->Funcao()->Agrupadores() : nullptr;
        for (int j = 0; def && j < def->Count(); ++j)
            if (TrtValoresAgrupador *a = ags.getItem(def->getItem(j)->Nome))
                visita(QStringLiteral("agrupador        ") + a->Nome(), static_cast<quint64>(a->Count()));
    }
}

// Heap bytes per key of a memory table filled with keys like the validator's.
void custoPorChave(TTipoValor pTipo)
{
    constexpr int kChaves = 200000;
    const size_t antes = heapBytes();
    {
        TTabelaVirtual t(QStringLiteral("medida"), true, pTipo);
        for (int i = 0; i < kChaves; ++i) {
            const QString chave = QStringLiteral("%1%2").arg(i, 9, 10, QLatin1Char('0')).arg(QStringLiteral("ø1"));
            if (pTipo == tvString)
                t.addS(chave, chave);
            else
                t.addN(chave, i);
        }
        const size_t depois = heapBytes();
        std::printf("tabela %s em memória: %.0f bytes de heap por chave de %d caracteres\n",
                    pTipo == tvString ? "de textos (chave = valor)" : "numérica", double(depois - antes) / kChaves, 11);
    }
}

} // namespace

int main(int argc, char **argv)
{
    const qint64 linhas = argc > 1 ? std::atoll(argv[1]) : 200000;
    const bool memoria = argc <= 2 || QByteArray(argv[2]) != "arquivo";
    const QString caminho = arquivoDe(linhas);
    imprimeMemoria("início");

    TContextoZET ctx;
    if (!bench::preparaContexto(ctx, caminho))
        return 1;
    ctx.ValidacaoEmMemoria = memoria;
    imprimeMemoria("contexto carregado");

    std::map<QString, Contagem> contagens;
    qint64 lidos = 0;
    TValidadorZET v;
    v.setSoAgrupadoresLidos(argc > 3 && QByteArray(argv[3]) == "lidos");
    v.OnLeuRegistro = [&](TInterfaceRegistro *) {
        if (++lidos % 997 != 0)
            return;
        percorreTabelas(ctx, [&](const QString &nome, quint64 n) {
            Contagem &c = contagens[nome];
            c.maximo = std::max(c.maximo, n);
        });
    };
    const bool ok = v.validarArquivo(&ctx, caminho, false);
    imprimeMemoria("fim da validação");
    percorreTabelas(ctx, [&](const QString &nome, quint64 n) {
        Contagem &c = contagens[nome];
        c.maximo = std::max(c.maximo, n);
        c.final = n;
    });
    std::printf("%lld linhas, modo %s, %s (%lld críticas)\n", static_cast<long long>(linhas),
                memoria ? "memória" : "arquivo", ok ? "válido" : "INVÁLIDO",
                static_cast<long long>(v.QtdErrosValidacao()));
    std::printf("%-50s %12s %12s\n", "tabela", "máx. chaves", "no fim");
    for (const auto &[nome, c] : contagens)
        if (c.maximo > 0)
            std::printf("%-50s %12llu %12llu\n", qPrintable(nome), static_cast<unsigned long long>(c.maximo),
                        static_cast<unsigned long long>(c.final));
    custoPorChave(tvString);
    custoPorChave(tvExtended);
    return ok ? 0 : 1;
}
