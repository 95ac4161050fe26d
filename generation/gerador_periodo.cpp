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
#include "layout/contexto_zet.h"
#include "platform/errors/errors.h"

#include <algorithm>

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
    std::stable_sort(presentes.begin(), presentes.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<const TClasseBloco *> out;
    for (const auto &p : presentes)
        out.push_back(p.second);
    return out;
}

int gerarArquivoPeriodoCompleto(TDM &pDM, const QString &pArquivo)
{
    TContextoZET *contexto = pDM.Contexto();
    if (!contexto)
        throw TavirError(QStringLiteral("Contexto de validação não carregado."));
    return gerarArquivoBlocos(pDM, pArquivo, blocosPeriodoCompleto(*contexto));
}

} // namespace tavir
