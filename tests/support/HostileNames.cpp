/*
 * Builds awkward names as raw bytes and makes, reads and lists files under them through POSIX
 * calls. A folder arrives as text and is encoded by FileNames, while the name is appended after a
 * slash byte for byte, so no text conversion can alter it on its way to the disk. Failure shows in
 * the return value: false, no value or an empty list.
 */
#include "support/HostileNames.h"

#include "platform/FileNames.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace HostileNames {

QList<QByteArray> names(QByteArrayView suffix) {
    const QByteArray end = suffix.toByteArray();
    // The run of L shrinks by the suffix: ".jpg" leaves 251 letters plus 4 bytes, 255 in all.
    return {
        QByteArray(255 - end.size(), 'L') + end, QByteArray("caf\xe9") + end,
        QByteArray(".cach\xc3\xa9") + end,       QByteArray("-rf") + end,
        QByteArray("ligne\nsuite") + end,        QByteArray("photo \xf0\x9f\x98\x80") + end,
        QByteArray("Cafe\xcc\x81") + end,
    };
}

QList<QByteArray> visibleNames(QByteArrayView suffix) {
    QList<QByteArray> visible = names(suffix);
    visible.removeIf([](const QByteArray& name) { return name.startsWith('.'); });
    return visible;
}

QString path(const QString& folder, const QByteArray& name) {
    return FileNames::decode(FileNames::encode(folder) + '/' + name);
}

QUrl droppedUrl(const QString& folder, const QByteArray& name) {
    // The slash is exempted so the path keeps its separators, and the scheme stays outside the
    // encoding so its colon survives; byte 0xE9 becomes %E9.
    return QUrl::fromEncoded("file://" + (FileNames::encode(folder) + '/' + name).toPercentEncoding("/"));
}

bool write(const QString& folder, const QByteArray& name, const QByteArray& content) {
    const QByteArray where = FileNames::encode(folder) + '/' + name;
    // O_EXCL makes a name that already exists fail instead of overwriting it.
    const int fd = ::open(where.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // A short write counts as failure, though the partial file stays.
    const bool written = ::write(fd, content.constData(), size_t(content.size())) == content.size();
    // The close comes first in the condition so that it runs even after a failed write.
    return ::close(fd) == 0 && written;
}

bool makeFolder(const QString& folder, const QByteArray& name) {
    return ::mkdir((FileNames::encode(folder) + '/' + name).constData(), 0755) == 0;
}

std::optional<QByteArray> read(const QString& folder, const QByteArray& name) {
    const int fd = ::open((FileNames::encode(folder) + '/' + name).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    QByteArray content;
    char buffer[65536];
    ssize_t got = 0;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
        content.append(buffer, got);
    ::close(fd);
    // An error midway drops what was read; an empty file gives an empty array, not a missing
    // value.
    if (got < 0)
        return std::nullopt;
    return content;
}

QList<QByteArray> list(const QString& folder) {
    QList<QByteArray> found;
    DIR* dir = ::opendir(FileNames::encode(folder).constData());
    // A folder that cannot be opened looks the same as an empty one.
    if (!dir)
        return found;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            found.append(name);
    }
    ::closedir(dir);
    std::sort(found.begin(), found.end());
    return found;
}

std::string printable(const QByteArray& name) {
    std::string text;
    for (const char c : name) {
        // Unsigned, since a negative char would index outside the digits below.
        const auto byte = uchar(c);
        // The backslash is escaped too, so a literal "\x" in a name cannot pass for an escape.
        if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
            text += c;
        } else {
            static constexpr char digits[] = "0123456789abcdef";
            text += "\\x";
            text += digits[byte >> 4];
            text += digits[byte & 0xF];
        }
    }
    // The limit applies to the escaped text, the count to the original bytes: 255 letters print as
    // 20 and "...(255 bytes)".
    return text.size() > 60 ? text.substr(0, 20) + "...(" + std::to_string(name.size()) + " bytes)" : text;
}

} // namespace HostileNames
