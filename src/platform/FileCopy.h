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

// Makes the folder `path` and those missing above it (mode 0777 less the user's mask, as a
// file manager makes them), by the names' own bytes; an existing folder, or a link to one,
// passes. On failure, the system's description.
std::expected<void, QString> makeFolders(const QString& path);

} // namespace FileCopy
