#pragma once
// Zip archives: unpacking one safely into a private folder, and packing a file or a folder.
//
// Unpacking never writes outside the target folder: entries with an absolute path or a ".."
// component are left out, symbolic-link entries are not created, files are made with mode 0600
// and exclusive creation. An entry that cannot be unpacked as it is (one of those, a name the
// file system refuses, such as one too long, or a name already taken by a folder or a file) is
// left out and reported, and the rest is unpacked. An archive that unpacks to far more than its
// own size (a zip bomb), that needs more room than the target's volume has, or that holds too
// many entries is refused before anything is written; an entry that yields more bytes than it
// declares stops the unpacking at once, and its partial file goes.

#include "platform/TemporaryFolder.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <expected>
#include <memory>

class ZipError {
public:
    enum class Kind {
        unreadable, // not a zip archive, or a damaged entry
        fileSystem, // a folder or file cannot be created or written
        tooLarge,   // beyond the limits: too many entries, or too many bytes once unpacked
    };

    static ZipError unreadable(const QString& detail = {}) { return {Kind::unreadable, detail}; }
    static ZipError fileSystem(const QString& detail) { return {Kind::fileSystem, detail}; }
    static ZipError tooLarge() { return {Kind::tooLarge, {}}; }

    Kind kind() const { return m_kind; }
    // The library's or the system's own description of the failure (not translated).
    const QString& detail() const { return m_detail; }

private:
    ZipError(Kind kind, QString detail) : m_kind(kind), m_detail(std::move(detail)) {}

    Kind m_kind;
    QString m_detail;
};

namespace Zip {

struct Limits {
    // Unpacking stops once the bytes written exceed both `ratio` times the archive's size and
    // `floor` bytes (a modest minimum for small archives of text)...
    qint64 ratio = 100;
    qint64 floor = qint64(64) << 20;
    // ...or the archive lists more entries than this.
    qint64 maxEntries = 250'000;
    // Unpacking ends (as `unreadable`) once this is set, its partial file removed.
    const std::atomic_bool* stop = nullptr;
};

// The entries an unpacking left out, in the archive's order.
struct LeftOut {
    // The names kept, at most: enough to show, however many entries an archive holds.
    static constexpr qsizetype namesKept = 20;

    qint64 count = 0;
    QStringList names; // the first `namesKept`, as the archive names them
    bool operator==(const LeftOut&) const = default;
};

// Unpacks `archive` into the existing folder `destination`. Names are read as UTF-8 when the
// archive flags them so, else as UTF-8 when they are valid UTF-8, else as CP437.
[[nodiscard]] std::expected<LeftOut, ZipError> extract(const QString& archive, const QString& destination,
                                                       const Limits& limits = {});

struct Unpacked {
    std::shared_ptr<TemporaryFolder> folder;
    LeftOut leftOut;
};

// Unpacks `archive` into a fresh private "Ferrolin-zip-<UUID>" folder of the temporary folder,
// which goes away with the returned handle (at once on failure).
[[nodiscard]] std::expected<Unpacked, ZipError> unpack(const QString& archive, const Limits& limits = {});

// Packs a file or a folder into the new archive `archive` (never replacing an existing file).
// The source itself stands at the top of the archive under its own name, with the folder's
// contents below it (hidden files included). Symbolic links inside a folder are stored as links
// (their target as data, the link type in the entry's Unix mode), never followed.
[[nodiscard]] std::expected<void, ZipError> create(const QString& source, const QString& archive);

} // namespace Zip
