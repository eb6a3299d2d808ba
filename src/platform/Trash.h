#pragma once
// The desktop's Trash (the freedesktop Trash): what the user removes goes there, never straight
// to deletion.

#include <QString>

#include <expected>
#include <functional>
#include <memory>

namespace Trash {

// Moves the file or folder to the Trash; on failure, the system's description of why.
[[nodiscard]] std::expected<void, QString> moveToTrash(const QString& path);

// Moves many files to the Trash, as moveToTrash does each: a Trash folder is opened and checked
// for the first file that goes there and held for the others while the batch lives, so that
// nothing put in its place meanwhile receives any of them.
class Batch {
public:
    Batch();
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

    [[nodiscard]] std::expected<void, QString> move(const QString& path);

private:
    struct Held;
    std::unique_ptr<Held> m_held;
};

// Called with a Trash folder's path once it has been opened and has passed its checks, before
// anything is written into it (nullptr: nothing). For tests, which put another folder in its
// place there.
void setCheckedForTesting(std::function<void(const QString& folder)> checked);

} // namespace Trash
