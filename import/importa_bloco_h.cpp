#include "import/importa_bloco_h.h"

#include "import/apoio_importacao.h"
#include "import/controle_transacao.h"
#include "rules/interface_registro.h"

namespace tavir {

TImportaBlocoH::TImportaBlocoH() = default;

TImportaBlocoH::~TImportaBlocoH() = default;

void TImportaBlocoH::TrataRegBlocoH(TInterfaceRegistro &pInterfaceRegistro)
{
    const QString &id = pInterfaceRegistro.IdRegistro();
    const auto transacao = [this]() -> TControleTransacao & {
        return ControleTransacaoDe(*this, QLatin1StringView("H"));
    };
    if (id == QLatin1String("H001")) {
        AbreBloco(*this, pInterfaceRegistro, QLatin1StringView("H"));
        return;
    }
    if (id == QLatin1String("H020") || id == QLatin1String("H030") || id == QLatin1String("H040")
        || id == QLatin1String("H050") || id == QLatin1String("H060")) {
        // Every row counts, so a periodic commit may fall between a header and its lines; the
        // lines after it still take the header's key from its statement.
        transacao().executeTransaction();
        try {
            ProcessaRegistro(pInterfaceRegistro);
        } catch (const EImportacao &) {
            throw;
        } catch (const TavirError &e) {
            // A refused key, a missing header or a value its column cannot hold.
            FalhaRegistro(pInterfaceRegistro, e.message());
        }
        return;
    }
    if (id == QLatin1String("H990"))
        transacao().commitTransaction();
}

} // namespace tavir
