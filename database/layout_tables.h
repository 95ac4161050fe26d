#pragma once

#include "database/layout_schema.h"

#include <vector>

namespace tavir {

class TTabelas;

//! The period tables of a loaded layout as the database holds them. Each table gets the control
//! columns its level calls for (the period and row numbers of a top-level table, its parent's key
//! columns, its own increment) ahead of its fields, unless it holds them already; its key and
//! alternate key are those the table description derives from that list of columns. The layout
//! is only read.
std::vector<LayoutTable> layoutTables(const TTabelas &tabelas);

} // namespace tavir
