#pragma once
// The record of one backed-up file: size, protection class, mode, modification date and wrapped
// key. Modern backups archive it per file in their file database (decoded by parse()); old
// backups describe it in their legacy file list. A record with every number 0 and neither date
// nor key stands for a file about which nothing is known.

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>

#include <optional>

// A record's fields as its archive holds them: the date as its number of seconds since 1970, the
// key left in the archive's bytes. The reader of a file list packs hundreds of thousands of them
// without a string, a date or a copy of a key for each.
struct MBFileFields {
    qint64 size = 0;
    qint64 protectionClass = 0;
    qint64 mode = 0;
    std::optional<qint64> lastModified;
    std::optional<QByteArrayView> encKey;
};

struct MBFileInfo {
    qint64 size = 0;
    qint64 protectionClass = 0;
    qint64 mode = 0;
    std::optional<QDateTime> mtime;
    std::optional<QByteArray> encKey;

    bool operator==(const MBFileInfo&) const = default;

    // Walks the keyed archive of one file record; nothing when the archive's structure (top
    // dictionary, "$objects", "$top", "root", the record) is missing, otherwise what it holds.
    static std::optional<MBFileInfo> parse(const QByteArray& data);
    // The same walk, giving the fields as they lie in `data`; nothing, with `unsure` set, where
    // only parseTree() can answer.
    static std::optional<MBFileFields> fields(QByteArrayView data, bool& unsure);
    // The record of `fields`, its key copied.
    static MBFileInfo of(const MBFileFields& fields);
    // The same walk over the archive decoded whole into a tree first: slower, and what parse()
    // answers whenever it cannot be sure of its own answer; kept for the checks that compare them.
    static std::optional<MBFileInfo> parseTree(const QByteArray& data);
};

// A record already decoded, as the legacy file list gives it.
struct MBFileInfoBox {
    MBFileInfo value;

    bool operator==(const MBFileInfoBox&) const = default;
};
