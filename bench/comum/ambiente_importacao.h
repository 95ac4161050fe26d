#pragma once

// The benchmarks' import environment is the report fixture's (tools/fixture_relatorios): an
// installation and a data folder laid out as the program's, with the test layout's rules and an
// empty database of its tables plus what the program's own layout carries and the test layout
// lacks, and a main data module started over them.

#include "database/database_schema.h"
#include "database/datamodules/dm.h"
#include "database/layout_tables.h"
#include "layout/contexto_zet.h"
#include "platform/dataset/client_data_set.h"
#include "platform/firebird/fb_attachment.h"
#include "tools/fixture_relatorios/fixture_relatorios.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>

namespace tavir::bench {

using fixture::TAmbienteImportacao;

} // namespace tavir::bench
