#pragma once
// The desktop's Trash (the freedesktop Trash): what the user removes goes there, never straight
// to deletion.

#include <QString>

#include <expected>

namespace Trash {

// Moves the file or folder to the Trash; on failure, the system's description of why.
[[nodiscard]] std::expected<void, QString> moveToTrash(const QString& path);

} // namespace Trash
