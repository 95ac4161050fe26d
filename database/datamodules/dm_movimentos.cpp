// Period upkeep of the main data module over the period dataset.

#include "database/datamodules/dm.h"
#include "util/ao_sair.h"

namespace tavir {

bool TDM::ExecCATodosMovimentos()
{
    TClientDataSet &cds = cdsMovimento;
    if (!cds.Active())
        cds.Open();
    if (cds.IsEmpty())
        return true;
    const FbValue atual = cds.FieldByName(QStringLiteral("MOVIMENTO")).Value();
    // The rows are saved together below, not one by one as they are posted.
    TDataSet::TDataSetNotifyEvent afterPost = cds.AfterPost;
    cds.AfterPost = nullptr;
    {
        AoSair devolve([&cds, &afterPost] { cds.AfterPost = afterPost; });
        cds.First();
        while (!cds.Eof()) {
            if (cds.FieldByName(QStringLiteral("MOVIMENTO_BLOQUEADO")).AsString() == QLatin1String("N")) {
                cds.Edit();
                cds.FieldByName(QStringLiteral("EXEC_CA")).setAsString(QStringLiteral("S"));
                cds.Post();
            }
            cds.Next();
        }
        if (cds.ApplyUpdates(0) > 0) {
            cds.CancelUpdates();
            throw EDatabaseError(QStringLiteral("Não foi possível marcar os cálculos automáticos dos movimentos."));
        }
    }
    cds.Locate(QStringLiteral("MOVIMENTO"), atual, loCaseInsensitive);
    return true;
}

} // namespace tavir
