#pragma once
// Copies that never leave a half-written file where the user looks.

#include "platform/FileError.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <atomic>
#include <expected>

namespace FileCopy {

// Writes `target` with the bytes of `source` into a temporary file beside it, renamed over the
// target only once complete: a failed copy leaves a file already at `target` whole. On failure,
// the system's error (a full disk reads as a full disk).
[[nodiscard]] std::expected<void, FileError> replaceWithCopy(const QString& source, const QString& target);

// The same for a new file: a name already taken (by a file, a folder, a link) fails with EEXIST
// and keeps what it holds.
[[nodiscard]] std::expected<void, FileError> copyToNew(const QString& source, const QString& target);

// Removes the file (or link) at `path`, by the name's own bytes; false, with errno set, on failure.
[[nodiscard]] bool removeFile(const QString& path);

// Sets the modification time of the file at `path` (links followed), by the name's own bytes.
// False, with errno set, on failure.
[[nodiscard]] bool setModified(const QString& path, const QDateTime& time);

// The same for a copy that keeps the source's permissions and dates, as a folder copy wants it.
// The data moves inside the kernel (copy_file_range) where the file systems allow it and is read
// and written where they refuse. On failure nothing is left beside `target`, and the error is
// the system's description.
[[nodiscard]] std::expected<void, QString> copyReplacing(const QString& source, const QString& target);

// Moves `size` bytes from the descriptor `in` to `out`, from their offsets: inside the kernel
// where the file systems allow it, read and written where they refuse (another file system, a
// special file); fewer when `in` ends first. `stop` is looked at every few megabytes. False, with
// errno set, on failure (ECANCELED once stopped).
[[nodiscard]] bool copyBytes(int in, int out, qint64 size, const std::atomic_bool* stop = nullptr);

// Gives the file at the bytes `from` the name `to` unless something stands there already: false
// then, with errno EEXIST, or false with the system's errno on another failure. Where the file
// system lacks an exclusive rename, a hard link takes the name (and the old one goes); where it
// has no links either, a plain rename follows a check that the name is free.
[[nodiscard]] bool renameWithoutReplacing(const QByteArray& from, const QByteArray& to);

// Makes the folder `path` and those missing above it (mode 0777 less the user's mask, as a
// file manager makes them), by the names' own bytes; an existing folder, or a link to one,
// passes. On failure, the system's description.
[[nodiscard]] std::expected<void, QString> makeFolders(const QString& path);

} // namespace FileCopy
