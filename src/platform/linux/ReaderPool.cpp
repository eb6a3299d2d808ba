#include "platform/linux/ReaderPool.h"

#include "platform/DecodeBudget.h"
#include "platform/FileNames.h"
#include "platform/ModuleLoader.h"
#include "platform/PlatformLog.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace ReaderPool {
namespace {

using namespace std::chrono;
using ReaderProtocol::Answer;
using ReaderProtocol::Descriptor;
using ReaderProtocol::Message;

// How often a wait looks at its stop request, its deadline and the reader's processor time.
constexpr milliseconds look(20);
// A reader's start: loading its modules and reading a picture of each format, slow on a busy machine.
constexpr milliseconds startTime(20'000);
// What a reader may keep of the memory its decodes took (freed, but not given back) before it is
// replaced: its next decode would otherwise find that much beyond its limit, unseen.
constexpr qint64 mostKept = qint64(64) << 20;

struct Reader {
    pid_t pid = -1;
    Descriptor socket;
    // Its stat and statm files of /proc, kept open: each read of them is made afresh.
    Descriptor stat;
    Descriptor statm;
    qint64 baseline = 0; // its data bytes once started
    qint64 held = 0;     // its data bytes when it was last left idle
    bool videos = false; // whether it loaded the video module besides the picture one
    rlim_t hardData = RLIM_INFINITY;
    rlim_t hardProcessor = RLIM_INFINITY;
};

Descriptor openProcFile(pid_t pid, const char* name) {
    const QByteArray path = "/proc/" + QByteArray::number(pid) + '/' + name;
    return Descriptor(::open(path.constData(), O_RDONLY | O_CLOEXEC));
}

// A file of /proc, read whole.
std::optional<QByteArray> procFile(const Descriptor& file) {
    if (!file)
        return std::nullopt;
    char buffer[1024];
    const ssize_t got = ::pread(file.get(), buffer, sizeof buffer - 1, 0);
    if (got <= 0)
        return std::nullopt;
    return QByteArray(buffer, got);
}

// The bytes of a process's private writable memory, which its data limit bounds: the sixth field
// of statm, in pages.
std::optional<qint64> dataBytes(const Reader& reader) {
    const auto line = procFile(reader.statm);
    if (!line)
        return std::nullopt;
    const QList<QByteArray> fields = line->simplified().split(' ');
    bool ok = false;
    const qint64 pages = fields.size() >= 6 ? fields[5].toLongLong(&ok) : 0;
    static const qint64 pageBytes = ::sysconf(_SC_PAGESIZE);
    return ok ? std::optional(pages * pageBytes) : std::nullopt;
}

// The processor time a process has taken, its threads' included: the user and system times of
// stat, after the name (which may hold any character, so is skipped to its last parenthesis).
std::optional<milliseconds> processorTime(const Reader& reader) {
    const auto line = procFile(reader.stat);
    if (!line)
        return std::nullopt;
    const qsizetype end = line->lastIndexOf(')');
    if (end < 0)
        return std::nullopt;
    const QList<QByteArray> fields = line->mid(end + 2).split(' ');
    // After the name: state (3), ..., utime (14), stime (15), counted from the process id as 1.
    if (fields.size() < 13)
        return std::nullopt;
    static const qint64 ticks = ::sysconf(_SC_CLK_TCK);
    const qint64 used = fields[11].toLongLong() + fields[12].toLongLong();
    return milliseconds(used * 1000 / std::max<qint64>(ticks, 1));
}

// Sets the reader's soft limits below its hard ones, which stay as they are so that the next
// request may raise the soft ones again (the filter keeps the reader from touching either): its
// data bytes, when given, and its processor time, two seconds past the allowance the program
// watches. A build under the address sanitizer sets no data limit: its allocator keeps 256 MB of
// freed blocks in quarantine, pads every block with guard bytes and maps its own bookkeeping as it
// goes, so that any limit drawn from a price stops honest decodes ("Failed to mmap", then abort).
bool setLimits(const Reader& reader, std::optional<qint64> data, milliseconds processor) {
    const auto set = [&reader](__rlimit_resource resource, rlim_t soft, rlim_t hard) {
        const rlimit limit{std::min(soft, hard), hard};
        return ::prlimit(reader.pid, resource, &limit, nullptr) == 0;
    };
#if defined(__SANITIZE_ADDRESS__)
    data.reset();
#endif
    if ((data && !set(RLIMIT_DATA, rlim_t(*data), reader.hardData)) ||
        !set(RLIMIT_CPU, rlim_t(duration_cast<seconds>(processor).count() + 2), reader.hardProcessor)) {
        qCWarning(lcPlatform) << "Reader's limits not set:" << std::strerror(errno);
        return false;
    }
    return true;
}

// What a decode of a price may take: a second and a half of processor time for each 48 MB it holds
// beyond two seconds (a 48-megapixel HEIC's thumbnail holds 178 MB for under a second), within a
// few seconds for a small picture; a video's conversion, ten times its length on every core.
struct Allowance {
    milliseconds processor;
    milliseconds wall;
};

Allowance allowanceOf(qint64 cost, milliseconds duration, Pace pace) {
    const milliseconds byCost(2000 + cost / ((qint64(48) << 20) / 1500));
    switch (pace) {
    case Pace::small: {
        const milliseconds processor = std::min(byCost, milliseconds(6000));
        return {processor, processor * 2 + milliseconds(2000)};
    }
    case Pace::whole: {
        const milliseconds processor = std::min(byCost * 2, milliseconds(300'000));
        return {processor, processor * 2 + milliseconds(2000)};
    }
    case Pace::video:
        break;
    }
    const milliseconds wall = milliseconds(60'000) + duration * 10;
    return {wall * std::max(QThread::idealThreadCount(), 1), wall};
}

Allowance decodeAllowance(qint64 cost, milliseconds duration, Pace pace) {
    const Allowance allowance = allowanceOf(cost, duration, pace);
    return {allowance.processor * slowerBuild, allowance.wall * slowerBuild};
}

// The next message on `socket` within `time`; none when it comes later or the other side is gone.
std::optional<Message> receiveWithin(int socket, milliseconds time) {
    pollfd watched{socket, POLLIN, 0};
    int ready = -1;
    do
        ready = ::poll(&watched, 1, int(time.count()));
    while (ready < 0 && errno == EINTR);
    return ready > 0 ? ReaderProtocol::receive(socket) : std::nullopt;
}

// Starts the readers. The program starts the first reader itself, from one thread that lives as
// long as the program (a process is told of its parent's death when the thread that started it
// ends, not the program); the first reader starts every other as a copy of itself, which is the
// program's child too and told of the same thread's death.
class Starter {
public:
    // A new reader on `socket` (its end of their pair), which loads the video module too when
    // asked; its process id, or none.
    pid_t start(const QByteArray& program, const QList<QByteArray>& arguments, bool videos, int socket) {
        std::packaged_task<pid_t()> task([&] { return startHere(program, arguments, videos, socket); });
        auto started = task.get_future();
        post(std::move(task));
        return started.get();
    }

    pid_t first() const { return m_first.load(); }

    // Starts the first reader, when it is not started, without waiting for it. Callers ask before
    // each piece of work (each photo of an import, each light copy): once it runs, or while a
    // start is on its way, nothing more is handed to the starter's thread.
    void prepare(const QByteArray& program, const QList<QByteArray>& arguments) {
        if (m_first.load() > 0 || m_preparing.exchange(true))
            return;
        post(std::packaged_task<pid_t()>([this, program, arguments] {
            const pid_t first = m_firstSocket || startFirst(program, arguments) ? m_first.load() : pid_t(-1);
            m_preparing = false;
            return first;
        }));
    }

private:
    void post(std::packaged_task<pid_t()> task) {
        {
            const std::lock_guard lock(m_mutex);
            if (!m_thread) {
                m_thread = true;
                std::thread([this] { run(); }).detach();
            }
            m_tasks.push_back(std::move(task));
        }
        m_ready.notify_one();
    }

    [[noreturn]] void run() {
        for (;;) {
            std::unique_lock lock(m_mutex);
            m_ready.wait(lock, [this] { return !m_tasks.empty(); });
            auto task = std::move(m_tasks.front());
            m_tasks.pop_front();
            lock.unlock();
            task();
        }
    }

    // On the starter's thread. A first reader that stopped is started again, once.
    pid_t startHere(const QByteArray& program, const QList<QByteArray>& arguments, bool videos, int socket) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (!m_firstSocket && !startFirst(program, arguments))
                return -1;
            const int descriptors[] = {socket};
            if (ReaderProtocol::send(m_firstSocket.get(), quint8(ReaderProtocol::Request::start),
                                     ReaderProtocol::pack(videos), descriptors)) {
                const auto answer = receiveWithin(m_firstSocket.get(), startTime);
                qint64 pid = -1;
                if (answer && answer->kind == quint8(Answer::started) &&
                    ReaderProtocol::unpack(answer->body, pid))
                    return pid > 0 ? pid_t(pid) : -1;
            }
            qCWarning(lcPlatform) << "The first reader stopped";
            endFirst();
        }
        return -1;
    }

    bool startFirst(const QByteArray& program, const QList<QByteArray>& arguments) {
        int ends[2] = {-1, -1};
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
            qCWarning(lcPlatform) << "No socket for the first reader:" << std::strerror(errno);
            return false;
        }
        m_firstSocket = Descriptor(ends[0]);
        const Descriptor theirs(ends[1]);
        m_first = spawn(program, arguments, theirs.get());
        const auto hello = m_first > 0 ? receiveWithin(m_firstSocket.get(), startTime) : std::nullopt;
        if (!hello || hello->kind != quint8(Answer::hello)) {
            qCWarning(lcPlatform) << "The first reader did not start";
            endFirst();
            return false;
        }
        return true;
    }

    void endFirst() {
        m_firstSocket = Descriptor();
        if (const pid_t first = m_first.exchange(-1); first > 0) {
            ::kill(first, SIGKILL);
            while (::waitpid(first, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
    }

    static pid_t spawn(const QByteArray& program, const QList<QByteArray>& arguments, int socket) {
        std::vector<char*> argv{const_cast<char*>(program.constData())};
        for (const QByteArray& argument : arguments)
            argv.push_back(const_cast<char*>(argument.constData()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawnattr_t attributes;
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
        // The socket becomes the reader's descriptor 3 (dup2 leaves it open across exec); every
        // other descriptor of the program is closed on exec, or by the reader when it starts.
        posix_spawn_file_actions_adddup2(&actions, socket, ReaderProtocol::socketDescriptor);
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &all);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        pid_t pid = -1;
        const int error =
            ::posix_spawn(&pid, program.constData(), &actions, &attributes, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        if (error != 0) {
            qCWarning(lcPlatform) << "Reader not started:" << std::strerror(error);
            return -1;
        }
        return pid;
    }

    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<std::packaged_task<pid_t()>> m_tasks;
    bool m_thread = false;
    // The first reader, changed on the starter's thread alone.
    std::atomic<pid_t> m_first = -1;
    Descriptor m_firstSocket;
    std::atomic_bool m_preparing = false; // a start of it handed to the thread and not yet done
};

// How a wait for a reader's answer ended without one.
struct Ended {
    ReadFailure failure;
};

class Pool {
public:
    std::expected<Message, ReadFailure> ask(const Request& request, const std::atomic_bool* stop);
    Status status();
    void prepare();

private:
    std::expected<std::unique_ptr<Reader>, ReadFailure> take(bool videos, const std::atomic_bool* stop);
    std::expected<std::unique_ptr<Reader>, ReadFailure> start(bool videos);
    void give(std::unique_ptr<Reader> reader);
    void retire(std::unique_ptr<Reader> reader);
    std::expected<Message, Ended> wait(Reader& reader, steady_clock::time_point deadline,
                                       milliseconds processor, const std::atomic_bool* stop,
                                       bool& memoryRefused);
    ReadFailure ended(Reader& reader, std::optional<ReadFailure> killedFor, bool memoryRefused);
    std::optional<std::pair<QString, QString>> executable();
    static QList<QByteArray> firstArguments(const std::pair<QString, QString>& program);

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::unique_ptr<Reader>> m_idle;
    std::vector<pid_t> m_pids;
    int m_out = 0; // readers at work or starting
    const int m_most = std::max(2, QThread::idealThreadCount());
    std::optional<std::optional<std::pair<QString, QString>>> m_executable;
    bool m_filtered = false;
    QString m_unfiltered;
    bool m_toldUnfiltered = false;
    int m_started = 0;
    Starter m_starter;
};

std::optional<std::pair<QString, QString>> Pool::executable() {
    const std::lock_guard lock(m_mutex);
    if (!m_executable) {
        m_executable.emplace();
        for (const QString& folder : ModuleLoader::folders()) {
            const QFileInfo candidate(QDir(folder).filePath(QStringLiteral("ferrolin-reader")));
            if (candidate.isFile() && candidate.isExecutable()) {
                m_executable->emplace(candidate.absoluteFilePath(), QDir(folder).absolutePath());
                break;
            }
        }
        if (!*m_executable)
            qCWarning(lcPlatform) << "No picture reader beside the modules in" << ModuleLoader::folders()
                                  << ": pictures and videos from outside are not read";
    }
    return *m_executable;
}

QList<QByteArray> Pool::firstArguments(const std::pair<QString, QString>& program) {
    return {"--parent", QByteArray::number(::getpid()), "--modules", FileNames::encode(program.second)};
}

void Pool::prepare() {
    if (const auto program = executable())
        m_starter.prepare(FileNames::encode(program->first), firstArguments(*program));
}

std::expected<std::unique_ptr<Reader>, ReadFailure> Pool::start(bool videos) {
    const auto program = executable();
    if (!program)
        return std::unexpected(ReadFailure::noReader);
    int ends[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
        qCWarning(lcPlatform) << "No socket for a reader:" << std::strerror(errno);
        return std::unexpected(ReadFailure::noReader);
    }
    auto reader = std::make_unique<Reader>();
    reader->socket = Descriptor(ends[0]);
    reader->videos = videos;
    const Descriptor theirs(ends[1]);
    reader->pid =
        m_starter.start(FileNames::encode(program->first), firstArguments(*program), videos, theirs.get());
    if (reader->pid <= 0)
        return std::unexpected(ReadFailure::noReader);
    // What it holds and the time it took are read from its files of /proc: a reader whose files
    // cannot be opened could not be bounded, and is not used. Its hard limits, the program's own
    // when it was started, stay as they are.
    reader->stat = openProcFile(reader->pid, "stat");
    reader->statm = openProcFile(reader->pid, "statm");
    bool bounded = reader->stat && reader->statm;
    for (auto [resource, hard] : {std::pair{RLIMIT_DATA, &reader->hardData}, {RLIMIT_CPU, &reader->hardProcessor}}) {
        rlimit current{};
        bounded = bounded && ::prlimit(reader->pid, resource, nullptr, &current) == 0;
        *hard = current.rlim_max;
    }
    if (!bounded) {
        qCWarning(lcPlatform) << "Reader's limits not read:" << std::strerror(errno);
        ended(*reader, ReadFailure::readerStopped, false);
        return std::unexpected(ReadFailure::noReader);
    }
    bool refused = false;
    auto hello = wait(*reader, steady_clock::now() + startTime, startTime, nullptr, refused);
    bool filtered = false;
    QString why;
    if (!hello || hello->kind != quint8(Answer::hello) ||
        !ReaderProtocol::unpack(hello->body, filtered, why)) {
        qCWarning(lcPlatform) << "Reader did not start";
        ended(*reader, ReadFailure::readerStopped, refused);
        return std::unexpected(ReadFailure::noReader);
    }
    reader->baseline = dataBytes(*reader).value_or(0);
    reader->held = reader->baseline;
    const std::lock_guard lock(m_mutex);
    ++m_started;
    m_filtered = filtered;
    m_unfiltered = why;
    if (!filtered && !m_toldUnfiltered) {
        m_toldUnfiltered = true;
        qCWarning(lcPlatform) << "Readers run without their system call filter, within their limits alone:"
                              << why;
    }
    m_pids.push_back(reader->pid);
    return reader;
}

// An idle reader that reads what is asked, else a new one: when the pool is full, an idle reader
// of pictures alone gives its place to one that also reads videos.
std::expected<std::unique_ptr<Reader>, ReadFailure> Pool::take(bool videos, const std::atomic_bool* stop) {
    std::unique_ptr<Reader> replaced;
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            if (stop && stop->load(std::memory_order_relaxed))
                return std::unexpected(ReadFailure::stopped);
            const auto suited =
                std::find_if(m_idle.rbegin(), m_idle.rend(), [videos](const auto& r) { return r->videos || !videos; });
            if (suited != m_idle.rend()) {
                auto reader = std::move(*suited);
                m_idle.erase(std::next(suited).base());
                ++m_out;
                return reader;
            }
            if (m_out + int(m_idle.size()) < m_most)
                break;
            if (!m_idle.empty()) {
                replaced = std::move(m_idle.front());
                m_idle.erase(m_idle.begin());
                ++m_out;
                break;
            }
            m_changed.wait_for(lock, look);
        }
        ++m_out;
    }
    if (replaced)
        retire(std::move(replaced));
    auto started = start(videos);
    if (!started) {
        const std::lock_guard lock(m_mutex);
        --m_out;
        m_changed.notify_one();
    }
    return started;
}

void Pool::give(std::unique_ptr<Reader> reader) {
    // A reader that kept much of what its decodes took is replaced: its next limit is counted
    // from what it holds.
    const auto held = dataBytes(*reader);
    if (!held || *held > reader->baseline + mostKept) {
        retire(std::move(reader));
        return;
    }
    reader->held = *held;
    const std::lock_guard lock(m_mutex);
    m_idle.push_back(std::move(reader));
    --m_out;
    m_changed.notify_one();
}

void Pool::retire(std::unique_ptr<Reader> reader) {
    if (reader->pid > 0) {
        ::kill(reader->pid, SIGKILL);
        while (::waitpid(reader->pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    const std::lock_guard lock(m_mutex);
    std::erase(m_pids, reader->pid);
    --m_out;
    m_changed.notify_one();
}

std::expected<Message, Ended> Pool::wait(Reader& reader, steady_clock::time_point deadline,
                                         milliseconds processor, const std::atomic_bool* stop,
                                         bool& memoryRefused) {
    for (;;) {
        pollfd watched{reader.socket.get(), POLLIN, 0};
        const int ready = ::poll(&watched, 1, int(look.count()));
        if (ready > 0) {
            if (watched.revents & POLLIN) {
                auto message = ReaderProtocol::receive(reader.socket.get());
                if (message && message->kind == quint8(Answer::died)) {
                    ReaderProtocol::unpack(message->body, memoryRefused);
                    continue;
                }
                if (message)
                    return std::move(*message);
            }
            return std::unexpected(Ended{ended(reader, std::nullopt, memoryRefused)});
        }
        if (ready < 0 && errno != EINTR)
            return std::unexpected(Ended{ended(reader, ReadFailure::readerStopped, memoryRefused)});
        if (stop && stop->load(std::memory_order_relaxed))
            return std::unexpected(Ended{ended(reader, ReadFailure::stopped, memoryRefused)});
        if (steady_clock::now() > deadline) {
            qCWarning(lcPlatform) << "Reader stopped at its deadline";
            return std::unexpected(Ended{ended(reader, ReadFailure::tooLong, memoryRefused)});
        }
        if (const auto used = processorTime(reader); used && *used > processor) {
            qCWarning(lcPlatform) << "Reader stopped at its processor time," << used->count() << "ms";
            return std::unexpected(Ended{ended(reader, ReadFailure::tooLong, memoryRefused)});
        }
    }
}

// Why a reader that gave no answer ended, once it is killed (if it was not dead) and reaped.
ReadFailure Pool::ended(Reader& reader, std::optional<ReadFailure> killedFor, bool memoryRefused) {
    if (reader.pid <= 0)
        return killedFor.value_or(ReadFailure::readerStopped);
    ::kill(reader.pid, SIGKILL);
    int status = 0;
    pid_t reaped = -1;
    do
        reaped = ::waitpid(reader.pid, &status, 0);
    while (reaped < 0 && errno == EINTR);
    const pid_t pid = std::exchange(reader.pid, -1);
    {
        const std::lock_guard lock(m_mutex);
        std::erase(m_pids, pid);
    }
    if (killedFor)
        return *killedFor;
    const int signal = reaped == pid && WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    if (signal == SIGXCPU) {
        qCWarning(lcPlatform) << "Reader stopped at its processor time limit";
        return ReadFailure::tooLong;
    }
    // A decoder refused memory may go on to crash on it; a reader killed by no one here was killed
    // by the system for its memory.
    if (memoryRefused || signal == SIGKILL) {
        qCWarning(lcPlatform) << "Reader stopped at its memory limit";
        return ReadFailure::tooLarge;
    }
    if (signal == SIGSYS)
        qCWarning(lcPlatform) << "Reader stopped by its system call filter";
    else if (signal != 0)
        qCWarning(lcPlatform) << "Reader stopped by signal" << signal;
    else
        qCWarning(lcPlatform) << "Reader ended unasked, status"
                              << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    return ReadFailure::readerStopped;
}

std::expected<Message, ReadFailure> Pool::ask(const Request& request, const std::atomic_bool* stop) {
    const bool videos = request.kind == ReaderProtocol::Request::videoFrame ||
                        request.kind == ReaderProtocol::Request::videoProperties ||
                        request.kind == ReaderProtocol::Request::exportVideo ||
                        request.kind == ReaderProtocol::Request::remux;
    std::optional<DecodeBudget::Reservation> reservation;
    qint64 granted = 0;
    std::unique_ptr<Reader> reader;
    milliseconds processor{};
    // A reader that ended while it was idle (killed from outside, or by the system for memory)
    // never saw the request: another one takes it.
    for (int tries = 0; !reader; ++tries) {
        auto taken = take(videos, stop);
        if (!taken)
            return std::unexpected(taken.error());
        // A read granted its decode with its request holds the grant in the budget once it has its
        // reader (not while it waits for one), and its memory limit makes room for that decode
        // besides its header.
        if (!reservation && request.pace != Pace::video) {
            if (auto grant = DecodeBudget::program().reserveIfRoom(grantBytes))
                reservation.emplace(std::move(*grant));
        }
        granted = reservation ? grantBytes : 0;
        // What it holds is what it held when left idle: it does nothing between requests.
        const qint64 held = (*taken)->held;
        processor = processorTime(**taken).value_or(milliseconds(0)) + headerTime;
        if (setLimits(**taken, held + headerBytes + granted, processor) &&
            ReaderProtocol::send((*taken)->socket.get(), quint8(request.kind),
                                 ReaderProtocol::pack(granted) + request.arguments, request.files))
            reader = std::move(*taken);
        else {
            qCWarning(lcPlatform) << "Reader gone before its request";
            retire(std::move(*taken));
            if (tries == m_most)
                return std::unexpected(ReadFailure::readerStopped);
        }
    }
    const auto lost = [&](ReadFailure failure) {
        retire(std::move(reader));
        return std::unexpected(failure);
    };
    auto deadline = steady_clock::now() + headerTime * 3;
    bool priced = false;
    bool memoryRefused = false;
    for (;;) {
        auto message = wait(*reader, deadline, processor, stop, memoryRefused);
        if (!message) {
            const std::lock_guard lock(m_mutex);
            --m_out;
            m_changed.notify_one();
            return std::unexpected(message.error().failure);
        }
        const auto kind = Answer(message->kind);
        if (kind == Answer::priced && !priced) {
            priced = true;
            qint64 cost = 0, length = 0;
            if (!ReaderProtocol::unpack(message->body, cost, length) || cost < 0 || length < 0)
                return lost(ReadFailure::readerStopped);
            const Allowance allowance = decodeAllowance(cost, milliseconds(length), request.pace);
            // Within its grant, the reader already decodes: its time is counted from its price.
            if (cost <= granted) {
                processor = processorTime(*reader).value_or(milliseconds(0)) + allowance.processor;
                if (!setLimits(*reader, std::nullopt, processor))
                    return lost(ReadFailure::readerStopped);
                deadline = steady_clock::now() + allowance.wall;
                continue;
            }
            // Beyond it, the reader waits for its price to be held.
            reservation.reset();
            auto reserved = DecodeBudget::program().reserve(cost, stop);
            if (reserved)
                reservation.emplace(std::move(*reserved));
            else {
                if (!ReaderProtocol::send(reader->socket.get(), quint8(ReaderProtocol::Request::drop)))
                    return lost(ReadFailure::stopped);
                give(std::move(reader));
                return std::unexpected(ReadFailure::stopped);
            }
            const qint64 now = dataBytes(*reader).value_or(reader->held);
            processor = processorTime(*reader).value_or(milliseconds(0)) + allowance.processor;
            if (!setLimits(*reader, now + cost + slackBytes, processor))
                return lost(ReadFailure::readerStopped);
            if (!ReaderProtocol::send(reader->socket.get(), quint8(ReaderProtocol::Request::go)))
                return lost(ReadFailure::readerStopped);
            deadline = steady_clock::now() + allowance.wall;
            continue;
        }
        if (kind == Answer::failed) {
            qint32 failure = 0;
            QString note;
            if (!ReaderProtocol::unpack(message->body, failure, note) || failure < 0 ||
                failure > qint32(ReadFailure::stopped))
                return lost(ReadFailure::readerStopped);
            if (!note.isEmpty())
                qCDebug(lcPlatform) << "Reader gave nothing:" << note;
            give(std::move(reader));
            return std::unexpected(ReadFailure(failure));
        }
        if (kind != request.expected) {
            qCWarning(lcPlatform) << "Reader answered" << message->kind << "out of turn";
            return lost(ReadFailure::readerStopped);
        }
        give(std::move(reader));
        return std::move(*message);
    }
}

Status Pool::status() {
    const std::lock_guard lock(m_mutex);
    return {m_pids, m_starter.first(), m_filtered, m_unfiltered, m_started};
}

Pool& pool() {
    // Never destroyed: readers at work when the program ends die with it.
    static Pool* const pool = new Pool;
    return *pool;
}

} // namespace

std::expected<ReaderProtocol::Message, ReadFailure> ask(const Request& request,
                                                        const std::atomic_bool* stop) {
    return pool().ask(request, stop);
}

Status status() {
    return pool().status();
}

void prepare() {
    pool().prepare();
}

std::optional<ReaderProtocol::Descriptor> openForReader(const QString& path) {
    Descriptor file(
        ::open(FileNames::encode(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat status {};
    if (!file || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return file;
}

ImageIO::Picture picture(ReaderProtocol::Request kind, const QString& path, const QByteArray& arguments,
                         QSize box, ImageIO::Fit fit, bool whole, const std::atomic_bool* stop) {
    const auto file = openForReader(path);
    if (!file)
        return std::unexpected(ReadFailure::unreadable);
    const auto answer = ask({kind, arguments, {file->get()}, whole ? Pace::whole : Pace::small}, stop);
    if (!answer)
        return std::unexpected(answer.error());
    // The reader's picture is no larger than asked: within the box, or covering it with one side
    // in it, and never past the largest picture decoded.
    auto made = ReaderProtocol::pictureOf(*answer, ImageIO::maxPixels);
    if (!made)
        return std::unexpected(ReadFailure::readerStopped);
    const bool acrossIn = made->width() <= box.width(), downIn = made->height() <= box.height();
    if (!whole && !box.isEmpty() &&
        (fit == ImageIO::Fit::inside ? !(acrossIn && downIn) : !(acrossIn || downIn))) {
        qCWarning(lcPlatform) << "Reader's picture of" << made->size() << "passes its box" << box
                              << ": refused";
        return std::unexpected(ReadFailure::readerStopped);
    }
    return std::move(*made);
}

std::expected<QByteArray, ReadFailure> value(ReaderProtocol::Request kind, const QString& path,
                                             const QByteArray& arguments) {
    const auto file = openForReader(path);
    if (!file)
        return std::unexpected(ReadFailure::unreadable);
    auto answer = ask({kind, arguments, {file->get()}, Pace::small, Answer::value});
    if (!answer)
        return std::unexpected(answer.error());
    return std::move(answer->body);
}

} // namespace ReaderPool
