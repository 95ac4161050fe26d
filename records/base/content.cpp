/*
 * Defines the constructors that set the initial kind text, and the destructor.
 */
#include "records/base/content.h"

namespace tavir {

TContent::TContent() : FKind(QStringLiteral("Indefinido")) {}

TContent::TContent(const QString &Kind) : FKind(Kind) {}

TContent::~TContent() = default;

} // namespace tavir
