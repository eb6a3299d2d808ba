#pragma once
// Copies that never leave a half-written file where the user looks.

#include <QString>

#include <expected>

namespace FileCopy {

// Writes `target` with the bytes of `source` into a temporary file beside it, renamed over the
// target only once complete: a failed copy leaves a file already at `target` whole.
[[nodiscard]] bool replaceWithCopy(const QString& source, const QString& target);

// The same for a copy that keeps the source's permissions and dates, as a folder copy wants it.
// The data moves inside the kernel (copy_file_range) where the file systems allow it and is read
// and written where they refuse. On failure nothing is left beside `target`, and the error is
// the system's description.
[[nodiscard]] std::expected<void, QString> copyReplacing(const QString& source, const QString& target);

} // namespace FileCopy
