#pragma once
// Copies that never leave a half-written file where the user looks.

#include <QString>

namespace FileCopy {

// Writes `target` with the bytes of `source` into a temporary file beside it, renamed over the
// target only once complete: a failed copy leaves a file already at `target` whole.
bool replaceWithCopy(const QString& source, const QString& target);

} // namespace FileCopy
