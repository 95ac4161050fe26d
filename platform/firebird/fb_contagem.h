#pragma once

#include <QtGlobal>

namespace tavir {

//! Statements this process has prepared so far (every thread and attachment), for tests of how
//! often a reader prepares.
qint64 fbStatementsPrepared() noexcept;
//! Cursors this process has opened so far, for tests of how often a reader opens one.
qint64 fbCursorsOpened() noexcept;

} // namespace tavir
