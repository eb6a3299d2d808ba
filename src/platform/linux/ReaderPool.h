#pragma once
// The reader processes that decode pictures and videos from outside for the program, which never
// decodes them itself: a small pool of the executable "ferrolin-reader" (found beside the modules,
// as they are: the build tree's plugin folder, or lib/ferrolin once installed), started when first
// needed and reused, as many at once as the processor has cores. The program starts one first
// reader, which loads the picture module and decodes nothing; every reader is a copy of it, made
// in milliseconds rather than in the tens a reader takes to load its libraries, and the program's
// child all the same (it waits for each and learns how it ended).
//
// Each reader has no new privileges, dies with the program, and runs under a system call filter
// that leaves it no files to open, no sockets and no programs to start: it reads only the open
// files it is handed and answers in sealed memory files, whose sizes the program checks against
// what it asked for. For each request the program sets the reader's limits itself, from outside:
// while it reads the file's header, a fixed allowance of memory and processor time; once the
// reader has priced the decode from that header, the price is held from the program's decoding
// budget (DecodeBudget::program(), which decides how many decodes run side by side) and the
// reader may take that much memory and a fixed slack, and the processor time a decode of that
// price takes. A reader that passes a limit, crashes, or outlives the deadline the program keeps
// is killed and replaced, and the request fails with the reason (ReadFailure).
//
// Where the kernel refuses the filter (some containers), readers run with their limits alone, and
// the log says so once.

#include "platform/ImageIO.h"
#include "platform/ReadFailure.h"
#include "platform/linux/ReaderProtocol.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <expected>
#include <vector>

#include <sys/types.h>

namespace ReaderPool {

// How long a decode of a given price may take: a small picture's (a thumbnail, a video's first
// frame) comes within seconds whatever its price; a whole picture's as long as its size needs; a
// video's conversion as long as the video lasts.
enum class Pace { small, whole, video };

struct Request {
    ReaderProtocol::Request kind;
    QByteArray arguments;
    std::vector<int> files; // handed to the reader, still the caller's
    Pace pace = Pace::small;
    // The answer that ends the request: a picture, a value, or done.
    ReaderProtocol::Answer expected = ReaderProtocol::Answer::picture;
};

// The reader's answer, or why there is none. Waits for a reader and for the price's room in the
// budget, looking at `stop` every few milliseconds: once it is set, the reader at work is killed
// and the request fails with ReadFailure::stopped.
std::expected<ReaderProtocol::Message, ReadFailure> ask(const Request& request,
                                                        const std::atomic_bool* stop = nullptr);

// Starts the first reader in the background, when it is not started yet: the readers asked for
// later are copies of it, ready at once. Returns without waiting.
void prepare();

// The file at `path` opened to be handed to a reader: read only, without waiting on a pipe swapped
// in for it, and a regular file (a memory file's path included); nothing otherwise.
std::optional<ReaderProtocol::Descriptor> openForReader(const QString& path);

// The picture a reader makes of the file at `path` for a request of `kind` (a picture's or a video
// frame's, `arguments` after the file): checked to be within `box` with `fit`, or, `whole`, no
// larger than the largest picture decoded.
ImageIO::Picture picture(ReaderProtocol::Request kind, const QString& path, const QByteArray& arguments,
                         QSize box, ImageIO::Fit fit, bool whole, const std::atomic_bool* stop);

// The fields of the value a reader reads from the header of the file at `path`.
std::expected<QByteArray, ReadFailure> value(ReaderProtocol::Request kind, const QString& path,
                                             const QByteArray& arguments = {});

// What the readers are now, for the tests and the benchmarks.
struct Status {
    std::vector<pid_t> readers; // idle and at work
    pid_t first = -1;           // the first reader, which the others are copies of
    bool filtered = false;      // whether the last reader started runs under the filter
    QString unfiltered;         // why not, when it does not
    int started = 0;            // readers started since the program began
};
Status status();

// The memory and time a reader may take, as the program sets them: while it reads a header, and
// beyond a decode's price.
inline constexpr qint64 headerBytes = qint64(64) << 20;
inline constexpr qint64 slackBytes = qint64(64) << 20;
// What a picture's read is granted with its request when the budget has room: a decode priced
// within it (a camera JPEG's thumbnail, a photo's hash) goes on at once, within a memory limit set
// for it beforehand, rather than waiting for the program to hear its price and say go: a round
// trip between two processes costs more than such a decode's header.
inline constexpr qint64 grantBytes = qint64(16) << 20;
// A build under the address sanitizer decodes several times slower, and its readers get that much
// more time.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr int slowerBuild = 4;
#else
inline constexpr int slowerBuild = 1;
#endif
inline constexpr std::chrono::milliseconds headerTime{2000 * slowerBuild};

} // namespace ReaderPool
