// A memory file on Linux: memfd_create, reached through the process's own descriptor table.

#include "platform/MemoryFile.h"

#include <cerrno>
#include <sys/mman.h>
#include <unistd.h>

// The descriptor is wrapped in the object before the first write, so each later return of null
// also closes it.
std::unique_ptr<MemoryFile> MemoryFile::create(const QByteArray& bytes) {
    const int descriptor = memfd_create("ferrolin-memory", MFD_CLOEXEC);
    if (descriptor < 0)
        return nullptr;
    std::unique_ptr<MemoryFile> file(new MemoryFile(descriptor));
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(descriptor, data, static_cast<size_t>(left));
        if (written < 0 && errno == EINTR)
            continue;
        // A write of nothing counts as failure too, since retrying it could loop without end.
        if (written <= 0)
            return nullptr;
        data += written;
        left -= written;
    }
    return file;
}

MemoryFile::~MemoryFile() {
    ::close(m_descriptor);
}

// The path works only while this object lives, and only inside this process: another would look in
// its own descriptor table.
QString MemoryFile::path() const {
    return QStringLiteral("/proc/self/fd/%1").arg(m_descriptor);
}
