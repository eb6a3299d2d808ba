#pragma once
// Named pipes standing where work expects a file, so that a test holds the work at a read for as
// long as it wants: a reader blocks until someone writes, or reads for ever from a pipe that is
// fed without end. Work that must end while it reads there can then only end through its stop.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace TestSupport {

// A named pipe at `path`; false, with the system's reason in errno, when it cannot be made.
inline bool makeFifo(const QString& path) {
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

// Ends the current wait of every reader of the pipe: it sees the end of the file. A reader that
// opens the pipe again waits once more, so a test calls this until its work has ended.
inline void releaseReaders(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0)
        ::close(fd);
}

// A pipe fed with `block` over and over by a thread of its own, from the moment a reader opens it
// until no reader is left.
class EndlessFile {
public:
    EndlessFile(const QString& path, QByteArray block) : m_path(path), m_block(std::move(block)) {
        m_made = makeFifo(path);
        // The writer learns that its reader went from the failed write, not from a signal.
        m_previousPipeHandler = std::signal(SIGPIPE, SIG_IGN);
        if (m_made)
            m_writer = std::thread([this] { feed(); });
    }
    ~EndlessFile() {
        // A writer still waiting for its first reader is let go by one that opens and leaves.
        const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
        if (m_writer.joinable())
            m_writer.join();
        std::signal(SIGPIPE, m_previousPipeHandler);
    }
    EndlessFile(const EndlessFile&) = delete;
    EndlessFile& operator=(const EndlessFile&) = delete;

    bool made() const { return m_made; }
    const QString& path() const { return m_path; }
    // The bytes the readers were given so far.
    qint64 written() const { return m_written.load(); }

private:
    void feed() {
        const int fd = ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        for (;;) {
            const ssize_t put = ::write(fd, m_block.constData(), size_t(m_block.size()));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
                break; // EPIPE: the reader has gone
            m_written += put;
        }
        ::close(fd);
    }

    QString m_path;
    QByteArray m_block;
    bool m_made = false;
    std::atomic<qint64> m_written{0};
    void (*m_previousPipeHandler)(int) = SIG_DFL;
    std::thread m_writer;
};

} // namespace TestSupport
