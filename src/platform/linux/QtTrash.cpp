#include "platform/Trash.h"

#include "platform/FileNames.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// The longest name a file may take in the Trash: its record beside it adds ".trashinfo".
constexpr qsizetype longestTrashedName = 255 - 10;

// Moves a file into the home Trash, the freedesktop way: the record first, made exclusively, with
// the original path as escaped bytes, then the file under that record's name. The file must be on
// the home Trash's volume.
std::expected<void, QString> moveToHomeTrash(const QByteArray& path, const QString& data) {
    const QByteArray trash = FileNames::encode(data) + "/Trash";
    for (const QByteArray& folder : {trash, trash + "/files", trash + "/info"})
        if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST)
            return std::unexpected(systemText(errno));
    QByteArray base = path.mid(path.lastIndexOf('/') + 1);
    if (base.size() > longestTrashedName)
        base.truncate(longestTrashedName);
    const QByteArray record = "[Trash Info]\nPath=" + path.toPercentEncoding("/") + "\nDeletionDate=" +
                              QDateTime::currentDateTime().toString(Qt::ISODate).toLatin1() + "\n";
    for (int attempt = 1; attempt < 1000; ++attempt) {
        QByteArray name = base;
        if (attempt > 1) {
            const QByteArray number = '.' + QByteArray::number(attempt);
            name = base.left(longestTrashedName - number.size()) + number;
        }
        const QByteArray info = trash + "/info/" + name + ".trashinfo";
        const int fd = ::open(info.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return std::unexpected(systemText(errno));
        }
        const bool written = ::write(fd, record.constData(), size_t(record.size())) == record.size();
        const int writeError = errno;
        if (::close(fd) != 0 || !written) {
            const int error = written ? errno : writeError;
            ::unlink(info.constData());
            return std::unexpected(systemText(error));
        }
        const QByteArray target = trash + "/files/" + name;
        struct stat taken {};
        if (::lstat(target.constData(), &taken) == 0) { // a file of that name is in the Trash
            ::unlink(info.constData());
            continue;
        }
        if (::rename(path.constData(), target.constData()) != 0) {
            const int error = errno;
            ::unlink(info.constData());
            return std::unexpected(systemText(error));
        }
        return {};
    }
    return std::unexpected(systemText(EEXIST));
}

} // namespace

namespace Trash {

std::expected<void, QString> moveToTrash(const QString& path) {
    const QByteArray bytes = FileNames::encode(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    struct stat info {};
    if (::lstat(bytes.constData(), &info) != 0)
        return std::unexpected(systemText(errno));
    // Qt sets up the home Trash only inside an existing data folder; without one it moves the
    // file into "files" under the working folder and still reports success.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty() || !QDir().mkpath(data))
        return std::unexpected(QStringLiteral("No data folder for the Trash"));
    // Qt's own call cannot reach a name that is not UTF-8, fails on a name too long for its
    // record, and writes the original path into the record unescaped, so that a path with a line
    // break or a "%" would not come back right from the Trash: those go the freedesktop way here.
    const bool unescaped = std::any_of(
        bytes.cbegin(), bytes.cend(), [](char c) { return c == '%' || uchar(c) < 0x20 || uchar(c) == 0x7f; });
    if (unescaped || FileNames::hasRawBytes(path) ||
        bytes.size() - bytes.lastIndexOf('/') - 1 > longestTrashedName)
        return moveToHomeTrash(bytes, data);
    QFile file(path);
    if (!file.moveToTrash())
        return std::unexpected(file.errorString());
    return {};
}

} // namespace Trash
