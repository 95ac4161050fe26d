/*
 * Runs the given block classes one after another over one layout context, one record list and,
 * when the options ask for it, one streaming reader, so each block adds its lines to the same
 * list.
 */
#include "generation/gerador_arquivo.h"

#include "database/datamodules/dm.h"
#include "generation/leitura_fluxo.h"
#include "generation/registros_gerados.h"
#include "generation/uv_bloco.h"
#include "layout/contexto_zet.h"
#include "platform/errors/errors.h"

#include <memory>

namespace tavir {

int gerarArquivoBlocos(TDM &pDM, const QString &pArquivo, const std::vector<const TClasseBloco *> &pBlocos,
                       const TOpcoesGeracaoArquivo &pOpcoes)
{
    TContextoZET *contexto = pOpcoes.Contexto ? pOpcoes.Contexto : pDM.Contexto();
    if (!contexto)
        throw TavirError(QStringLiteral("Contexto de validação não carregado."));
    // No file counts lines of an earlier run.
    contexto->reconstroiContextoRunTime();
    TRegistrosGerados lista(pArquivo);
    std::unique_ptr<TLeituraFluxo> fluxo;
    if (pOpcoes.Fluxo)
        fluxo = std::make_unique<TLeituraFluxo>(pDM);
    int atual = 0;
    const int blocos = int(pBlocos.size());
    // Holds atual by reference, so a report made in the middle of a block carries that block's
    // index, not the value at this assignment.
    if (pOpcoes.Progresso)
        lista.AoGravarLinhas = [&](int pLinhas) { pOpcoes.Progresso(atual, blocos, pLinhas); };
    for (const TClasseBloco *bloco : pBlocos) {
        if (pOpcoes.Progresso)
            pOpcoes.Progresso(atual, blocos, lista.Count());
        TuvBloco::gerarBlocoEx_OutraUF(contexto, *bloco, lista, pOpcoes.UFSubstituto, fluxo.get(), pOpcoes.ArquivosAssociados);
        ++atual;
    }
    lista.AoGravarLinhas = nullptr;
    // Closes the cursors and commits the reader's own transaction, if it opened one, before the
    // file is concluded.
    fluxo.reset();
    const int linhas = lista.Count();
    lista.Conclui();
    return linhas;
}

} // namespace tavir
