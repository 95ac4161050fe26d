#pragma once

#include <QString>

// Files and folders. Text files are Windows-1252 on disk (platform/text).

namespace tavir {

//! The whole file as text; raises EInOutError naming the file when it cannot be read.
QString lerArquivoTexto(const QString &fileName);
//! Writes the text as the whole file, creating or replacing it; the old file stays whole until
//! the new one is complete. Raises EInOutError naming the file when it cannot be written.
void gravaArquivoTexto(const QString &text, const QString &fileName);

} // namespace tavir
