#include "platform/FileNames.h"
#include "platform/FileReader.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Not blocking: a file swapped for a pipe since it was listed must not hang the reader on opening.
std::optional<FileReader> FileReader::open(const QString& path) {
    const int descriptor =
        ::open(FileNames::encode(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (descriptor < 0)
        return std::nullopt;
    return FileReader(descriptor);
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

qint64 FileReader::size() const {
    struct stat info {};
    return ::fstat(m_descriptor, &info) == 0 ? qint64(info.st_size) : -1;
}
