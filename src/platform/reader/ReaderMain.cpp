// The reader processes: they decode pictures and videos from outside for the program that started
// them (platform/linux/ReaderPool.h), one request at a time, each over its socket with the open
// files to read. The program starts one, the first: it loads the picture module and reads a small
// picture of each format while it may still open files, then says hello and, asked, starts each
// reader as a copy of itself, made its parent's child rather than its own (the program waits for
// its readers and learns how they ended). A copy is ready at once, without loading again the
// libraries whose loading is most of a reader's start; it loads the video module when asked for
// videos, enters its sandbox, says hello on the socket it was handed, and answers until that socket
// closes. The program sets each reader's memory and processor limits from outside for each
// request. The first reader decodes nothing itself.
//
//     ferrolin-reader --parent <pid> --modules <folder>

#include "platform/ModuleLoader.h"
#include "platform/PlatformLog.h"
#include "platform/linux/ReaderProtocol.h"
#include "platform/reader/ReaderAllocation.h"
#include "platform/reader/ReaderRequests.h"
#include "platform/reader/ReaderSandbox.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <sched.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The last words of a reader that crashes, made before it could: whether memory was refused it.
char lastWords[2][64];
size_t lastWordsSize[2];

void sayLastWords(int signal) {
    const int which = ReaderAllocation::refused() ? 1 : 0;
    [[maybe_unused]] const ssize_t sent = ::send(ReaderProtocol::socketDescriptor, lastWords[which],
                                                 lastWordsSize[which], MSG_DONTWAIT | MSG_NOSIGNAL);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void prepareLastWords() {
    for (const bool refused : {false, true}) {
        QByteArray packet = ReaderProtocol::pack(refused);
        packet.prepend(char(ReaderProtocol::Answer::died));
        std::memcpy(lastWords[refused], packet.constData(), size_t(packet.size()));
        lastWordsSize[refused] = size_t(packet.size());
    }
    static char stack[64 * 1024];
    stack_t alternate{};
    alternate.ss_sp = stack;
    alternate.ss_size = sizeof stack;
    ::sigaltstack(&alternate, nullptr);
    struct sigaction action {};
    action.sa_handler = sayLastWords;
    action.sa_flags = SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL, SIGTRAP})
        ::sigaction(signal, &action, nullptr);
}

QByteArray argument(int argc, char** argv, const char* name) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0)
            return argv[i + 1];
    return {};
}

// Whether this process is a child of the program, told of its death, and holds nothing of it but
// the socket at its descriptor 3.
bool childOf(const QByteArray& parent) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (QByteArray::number(::getppid()) != parent)
        return false;
    ::close_range(ReaderProtocol::socketDescriptor + 1, ~0U, 0);
    return true;
}

// Whether this process runs one thread: a copy of a process keeps only the thread that made it.
bool oneThread() {
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype end = line.lastIndexOf(')');
    // After the name: state (3), ..., num_threads (20), counted from the process id as 1.
    const QList<QByteArray> fields = line.mid(end + 2).split(' ');
    return end >= 0 && fields.size() > 17 && fields[17] == "1";
}

// A reader started from the first one, on the socket it was handed: loads what it is asked to,
// enters its sandbox and answers.
int serve(ReaderRequests& requests, int socket, bool videos, const QByteArray& parent) {
    // The copy's socket becomes its descriptor 3, in place of the first reader's.
    if (::dup2(socket, ReaderProtocol::socketDescriptor) < 0 || !childOf(parent))
        return 1;
    if (videos)
        requests.loadVideos();
    prepareLastWords();
    const ReaderSandbox::Entered sandbox = ReaderSandbox::enter();
    if (!ReaderProtocol::send(ReaderProtocol::socketDescriptor, quint8(ReaderProtocol::Answer::hello),
                              ReaderProtocol::pack(sandbox.filtered, sandbox.why)))
        return 1;
    while (auto request = ReaderProtocol::receive(ReaderProtocol::socketDescriptor))
        if (!requests.answer(*request))
            return 1;
    return 0;
}

// A copy of this process made its parent's child: as fork(), but the C library's own fork() makes
// only the caller's children. The copy runs without what fork() would do for the C library in it
// (its handlers, and the thread's id it keeps, which stays this process's: where the true one
// matters, as when raising a signal, the C library asks the kernel); this process holds no lock
// and runs no other thread when it copies itself.
pid_t copyForParent() {
    return pid_t(::syscall(SYS_clone, CLONE_PARENT | SIGCHLD, nullptr, nullptr, nullptr, nullptr));
}

} // namespace

int main(int argc, char** argv) {
    const QByteArray parent = argument(argc, argv, "--parent");
    if (!childOf(parent))
        return 1;
    ReaderAllocation::settle();
    ModuleLoader::setFolders({QString::fromLocal8Bit(argument(argc, argv, "--modules"))});
    ReaderRequests requests;
    if (!oneThread()) {
        qCWarning(lcPlatform) << "The first reader runs threads after its start: it starts no reader";
        return 1;
    }
    if (!ReaderProtocol::send(ReaderProtocol::socketDescriptor, quint8(ReaderProtocol::Answer::hello),
                              ReaderProtocol::pack(false, QString())))
        return 1;
    while (auto request = ReaderProtocol::receive(ReaderProtocol::socketDescriptor)) {
        bool videos = false;
        if (request->kind != quint8(ReaderProtocol::Request::start) || request->descriptors.size() != 1 ||
            !ReaderProtocol::unpack(request->body, videos))
            return 1;
        const int socket = request->descriptors.front().release();
        const pid_t pid = copyForParent();
        if (pid == 0)
            return serve(requests, socket, videos, parent);
        ::close(socket);
        if (pid < 0)
            qCWarning(lcPlatform) << "Reader not started:" << std::strerror(errno);
        if (!ReaderProtocol::send(ReaderProtocol::socketDescriptor, quint8(ReaderProtocol::Answer::started),
                                  ReaderProtocol::pack(qint64(pid))))
            return 1;
    }
    return 0;
}
