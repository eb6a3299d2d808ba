// The reader process: decodes pictures and videos from outside for the program that started it
// (platform/linux/ReaderPool.h), one request at a time, each over its socket with the open files to
// read. It loads the picture and video modules and reads a small picture of each format while it
// still may open files; then it enters its sandbox, says hello, and answers until its socket
// closes. The program sets its memory and processor limits from outside for each request.
//
//     ferrolin-reader --parent <pid> --modules <folder> [--videos]
//
// The video module, and the many libraries it brings, is loaded only with --videos: a reader of
// pictures alone starts in a fraction of the time.

#include "platform/ModuleLoader.h"
#include "platform/linux/ReaderProtocol.h"
#include "platform/reader/ReaderAllocation.h"
#include "platform/reader/ReaderRequests.h"
#include "platform/reader/ReaderSandbox.h"

#include <QByteArray>
#include <QString>

#include <csignal>
#include <cstring>

#include <sys/prctl.h>
#include <sys/socket.h>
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

} // namespace

int main(int argc, char** argv) {
    // It dies with the program, and holds nothing of it but its socket.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (QByteArray::number(::getppid()) != argument(argc, argv, "--parent"))
        return 1;
    ::close_range(ReaderProtocol::socketDescriptor + 1, ~0U, 0);
    ReaderAllocation::settle();
    ModuleLoader::setFolders({QString::fromLocal8Bit(argument(argc, argv, "--modules"))});

    bool videos = false;
    for (int i = 1; i < argc; ++i)
        videos = videos || std::strcmp(argv[i], "--videos") == 0;
    ReaderRequests requests(videos);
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
