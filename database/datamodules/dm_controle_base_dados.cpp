#include "database/datamodules/dm_controle_base_dados.h"

namespace tavir {

namespace {

void minimo(TControleDLL &c, const char *v, const char *mi, const char *r, const char *b)
{
    c.VersionMinimal = QLatin1String(v);
    c.MinorVersionMinimal = QLatin1String(mi);
    c.ReleaseMinimal = QLatin1String(r);
    c.BuildMinimal = QLatin1String(b);
}

} // namespace

TDMControleBaseDados::TDMControleBaseDados()
{
    ControleXML.VersaoMinima = 3;
    ControleXML.ReleaseMinima = 63;
    minimo(ControleDLLGNRE, "1", "0", "0", "0");
    minimo(ControleDLLTransmissao, "1", "0", "1", "0");
    ControleBaseDados.ControleCDS.Ativo = false;
    configura(SchemaUpgradeWork{});
}

void TDMControleBaseDados::configura(const SchemaUpgradeWork &pTrabalho)
{
    // The period tables come with the shipped empty database; a database the control has to make
    // itself gets the fixed tables.
    DatabaseSchema::configure(ControleBaseDados, {}, pTrabalho);
}

} // namespace tavir
