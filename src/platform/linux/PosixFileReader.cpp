#include "platform/FileIdentity.h"
#include "platform/FileNames.h"
#include "platform/FileReader.h"
#include "platform/PlatformLog.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <limits>
#include <fcntl.h>
#include <unistd.h>

// Not blocking: a file swapped for a pipe since it was listed must not hang the reader on opening.
std::optional<FileReader> FileReader::open(const QString& path) {
    const int descriptor =
        ::open(FileNames::encode(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (descriptor < 0)
        return std::nullopt;
    return FileReader(descriptor);
}

std::optional<FileReader> FileReader::duplicate(int descriptor) {
    const int own = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    if (own < 0)
        return std::nullopt;
    return FileReader(own);
}

FileReader::~FileReader() {
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

qint64 FileReader::readAt(qint64 offset, char* into, qint64 size) const {
    qint64 done = 0;
    while (done < size) {
        const ssize_t got = ::pread(m_descriptor, into + done, size_t(size - done), off_t(offset + done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

// SEEK_DATA gives the next stored byte, SEEK_HOLE the end of its run (the file's end at the latest);
// ENXIO says nothing is stored from `offset` to the end, which is then read like stored bytes, so
// that the file's end is found by reading.
FileReader::Stored FileReader::storedFrom(qint64 offset) const {
    constexpr qint64 noEnd = std::numeric_limits<qint64>::max();
    const off_t data = ::lseek(m_descriptor, off_t(offset), SEEK_DATA);
    if (data < 0) {
        if (errno != ENXIO)
            qCWarning(lcPlatform) << "Stored bytes of a file not found, all read:" << std::strerror(errno);
        return {offset, noEnd};
    }
    const off_t hole = ::lseek(m_descriptor, data, SEEK_HOLE);
    if (hole < 0) {
        qCWarning(lcPlatform) << "End of a file's stored bytes not found, all read:" << std::strerror(errno);
        return {qint64(data), noEnd};
    }
    return {qint64(data), qint64(hole)};
}

qint64 FileReader::size() const {
    const std::optional<FileIdentity> identity = FileIdentity::ofOpen(m_descriptor);
    return identity ? identity->size : -1;
}
