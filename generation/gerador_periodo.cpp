/*
 * Chooses which block classes go into a file and in what order, and starts the writing of a whole
 * period. blocosPeriodoCompleto gives the base list; the DeSTDA and substitute state lists are
 * filtered from it, so they inherit its order and its check against the layout. Both replace block
 * 0 with a variant that asks cadastrosSemReferencia which registries to omit. The lists hold plain
 * pointers to class descriptors, so every descriptor made here has static storage.
 */
#include "generation/gerador_periodo.h"

#include "database/datamodules/dm.h"
#include "generation/gerador_arquivo.h"
#include "generation/generators/uv_bloco_8.h"
#include "generation/generators/uv_bloco_c.h"
#include "generation/generators/uv_bloco_e.h"
#include "generation/generators/uv_bloco_g.h"
#include "generation/generators/uv_bloco_h.h"
#include "generation/uv_bloco.h"
#include "layout/bloco.h"
#include "layout/campo_zet.h"
#include "layout/contexto_zet.h"
#include "layout/funcao_campo_zet.h"
#include "layout/registro_zet.h"
#include "platform/errors/errors.h"

#include <algorithm>
#include <map>

namespace tavir {

std::vector<const TClasseBloco *> blocosPeriodoCompleto(TContextoZET &pContexto)
{
    const std::vector<const TClasseBloco *> todos{&TuvBloco0::classe(), &TuvBlocoC::classe(), &TuvBlocoE::classe(),
                                                  &TuvBlocoG::classe(), &TuvBlocoH::classe(), &TuvBloco8::classe(),
                                                  &TuvBloco9::classe()};
    TBlocos &blocos = pContexto.Blocos();
    std::vector<std::pair<int, const TClasseBloco *>> presentes;
    for (const TClasseBloco *c : todos) {
        const QString nome(c->letra);
        if (blocos.getBlocoByName(nome))
            presentes.emplace_back(blocos.getBlocoOrdemByName(nome), c);
    }
    // Sorts by the layout's order number alone; being stable, it leaves blocks with equal numbers
    // in the order of the list above.
    std::stable_sort(presentes.begin(), presentes.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<const TClasseBloco *> out;
    for (const auto &p : presentes)
        out.push_back(p.second);
    return out;
}

// Looks for references by the first letter of the record id. With "0G", a record whose id starts
// with C is passed over, so a registry named only from block C is returned as omitted.
QStringList cadastrosSemReferencia(TContextoZET &pContexto, const QString &pBlocosComDados)
{
    TRegistrosZET &registros = pContexto.Registros();
    const auto algumCampo = [](const TRegistroZET &r, const auto &pTeste) {
        for (int i = 0; i < r.CamposCount(); ++i)
            if (const TCampoZET *c = r.getCampoZET(i); c && c->Funcao() && pTeste(*c->Funcao()))
                return true;
        return false;
    };
    QStringList omitidos;
    for (const char *id : {"0150", "0200", "0400", "0450"}) {
        const QString cadastro = QLatin1String(id);
        const TRegistroZET *r = registros.getByIdRegistro(cadastro);
        // A registry is a candidate only if the layout has it and one of its fields is evaluated
        // as a list; otherwise it is not reported and stays in the file.
        if (!r || !algumCampo(*r, [](const TFuncaoCampoZET &f) { return f.AvaliarLista; }))
            continue;
        bool nomeado = false;
        for (int i = 0; i < registros.Count() && !nomeado; ++i) {
            const TRegistroZET *q = registros.getRegistro(i);
            // A registry's reference to itself does not count, and the empty id is ruled out
            // before front(), which needs at least one character.
            nomeado = q && q->Id() != cadastro && !q->Id().isEmpty() && pBlocosComDados.contains(q->Id().front()) &&
                      algumCampo(*q, [&](const TFuncaoCampoZET &f) { return f.IdRegistroChecarLista == cadastro; });
        }
        if (!nomeado)
            omitidos << cadastro;
    }
    return omitidos;
}

namespace {

// Block 0 of a file of blocks 0, G and 9: its registries only where a record of blocks 0 and G
// can name them.
const TClasseBloco &bloco0SemCadastrosAvulsos()
{
    static const TClasseBloco bloco0{QStringLiteral("TuvBloco0"), QLatin1Char('0'),
                                     [](TContextoZET *ctx, TRegistrosGerados *lista, const QString &uf) -> std::unique_ptr<TuvBloco> {
                                         auto b = std::make_unique<TuvBloco0>(ctx, QLatin1Char('0'), lista, uf);
                                         // Worked out when the block is created, from the context
                                         // of that run, so the single static descriptor serves
                                         // whichever layout is loaded.
                                         b->fCadastrosOmitidos = cadastrosSemReferencia(*ctx, QStringLiteral("0G"));
                                         return b;
                                     }};
    return bloco0;
}

} // namespace

std::vector<const TClasseBloco *> blocosDeSTDA(TContextoZET &pContexto)
{
    std::vector<const TClasseBloco *> out;
    for (const TClasseBloco *c : blocosPeriodoCompleto(pContexto)) {
        if (c->letra == QLatin1Char('0'))
            out.push_back(&bloco0SemCadastrosAvulsos());
        else if (c->letra == QLatin1Char('G') || c->letra == QLatin1Char('9'))
            out.push_back(c);
    }
    return out;
}

std::vector<const TClasseBloco *> blocosUFSubstituta(TContextoZET &pContexto)
{
    const TClasseBloco &bloco0 = bloco0SemCadastrosAvulsos();
    // A block the layout cannot do without, written with its opening and closing records only;
    // one class per letter, made once.
    static const std::map<QChar, TClasseBloco> vazios = [] {
        std::map<QChar, TClasseBloco> m;
        for (const char letra : {'A', 'B', 'C', 'D', 'E', 'F', 'H', 'I', 'J', 'Z', '8'}) {
            const QChar l = QLatin1Char(letra);
            // The letter is captured by value because the creator is called long after this loop
            // has ended.
            m.emplace(l, TClasseBloco{QStringLiteral("TuvBloco"), l,
                                      [l](TContextoZET *ctx, TRegistrosGerados *lista, const QString &uf) -> std::unique_ptr<TuvBloco> {
                                          return std::make_unique<TuvBloco>(ctx, l, lista, uf);
                                      }});
        }
        return m;
    }();
    // The pointer returned stays valid after the call, since it points into the static map.
    const auto vazio = [](QChar pLetra) -> const TClasseBloco * {
        const auto it = vazios.find(pLetra);
        return it == vazios.end() ? nullptr : &it->second;
    };
    TBlocos &blocos = pContexto.Blocos();
    std::vector<const TClasseBloco *> out;
    // Blocks 0, G and 9 are kept whatever their Obrigatorio says. Block C, for example, gets its
    // empty version when the layout's value trims to "S" and is dropped for any other value.
    for (const TClasseBloco *c : blocosPeriodoCompleto(pContexto)) {
        if (c->letra == QLatin1Char('0'))
            out.push_back(&bloco0);
        else if (c->letra == QLatin1Char('G') || c->letra == QLatin1Char('9'))
            out.push_back(c);
        else if (const TBloco *b = blocos.getBlocoByName(QString(c->letra)); b && b->Obrigatorio.trimmed() == QLatin1String("S")) {
            if (const TClasseBloco *v = vazio(c->letra))
                out.push_back(v);
        }
    }
    return out;
}

int gerarArquivoPeriodoCompleto(TDM &pDM, const QString &pArquivo)
{
    TContextoZET *contexto = pDM.Contexto();
    if (!contexto)
        throw TavirError(QStringLiteral("Contexto de validação não carregado."));
    // The default options leave Contexto null, so gerarArquivoBlocos takes the data module's
    // context, the same one the list of blocks was built from.
    return gerarArquivoBlocos(pDM, pArquivo, blocosPeriodoCompleto(*contexto));
}

} // namespace tavir
