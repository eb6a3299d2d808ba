/*
 * Answers the program's requests inside a reader process. answer() reads the grant at the head of
 * a request and passes the rest to the handler for its kind, which checks the fields, plans the
 * work with the picture or video module, and names its price before doing it. Work that costs more
 * than the grant waits for a go or a drop on the same socket. A handler's result says whether the
 * conversation can go on, not whether the work succeeded: a failure that was sent still counts as
 * an answer. The modules must be loaded before the reader enters its sandbox.
 */
#include "platform/reader/ReaderRequests.h"

#include "platform/PlatformLog.h"
#include "platform/modules/ImageIOModule.h"
#include "platform/modules/VideoExportModule.h"
#include "platform/reader/ReaderAllocation.h"

#include <QByteArray>
#include <QFile>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

using ReaderProtocol::Answer;
using ReaderProtocol::Message;
using ReaderProtocol::Request;
constexpr int socket = ReaderProtocol::socketDescriptor;

// The static handle exists once for each Interface, so the name and part of the first call are the
// ones that count. It lasts as long as the process, and gives nullptr when the module cannot be
// loaded.
template <class Interface> Interface* load(const char* name, Unavailable::Part part) {
    static const ModuleLoader::Module<Interface> module(QString::fromLatin1(name), part);
    const auto loaded = module.get();
    return loaded ? *loaded : nullptr;
}

// The picture in a format whose bytes are the whole of it.
QImage answerable(const QImage& picture) {
    if (ReaderProtocol::answerable(picture.format()))
        return picture;
    // Transparency decides the format: a picture with an alpha channel becomes ARGB32, any other
    // RGB32, so no alpha is lost on the way.
    return picture.convertToFormat(picture.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

} // namespace

// Runs in the first reader, before any copy is made, so each copy starts with the picture module
// already loaded and warmed up. Without the module m_pictures stays null, and the picture requests
// answer "unavailable".
ReaderRequests::ReaderRequests() {
    m_pictures = load<ImageIOModule>("image", Unavailable::Part::pictures);
    if (m_pictures)
        m_pictures->warmUp();
}

// Called in the copy that is to read videos, before it enters its sandbox. In other readers
// m_videos is not loaded.
void ReaderRequests::loadVideos() {
    m_videos = load<VideoExportModule>("video", Unavailable::Part::videos);
}

bool ReaderRequests::fail(ReadFailure failure, const QString& note) {
    return ReaderProtocol::send(socket, quint8(Answer::failed), ReaderProtocol::pack(qint32(failure), note));
}

// Chooses the reason by what the allocator saw: if it refused memory during this request, the file
// counts as too large, otherwise as unreadable.
bool ReaderRequests::failed(const QString& note) {
    return fail(ReaderAllocation::refused() ? ReadFailure::tooLarge : ReadFailure::unreadable, note);
}

// Sends the price and returns whether to do the work. With 100 granted, a cost of 80 goes ahead at
// once, while 150 waits for the program's go. False can mean an orderly drop or a broken
// conversation, and m_goLost tells the two apart.
bool ReaderRequests::priced(qint64 cost, qint64 durationMs) {
    if (!ReaderProtocol::send(socket, quint8(Answer::priced), ReaderProtocol::pack(cost, durationMs))) {
        m_goLost = true;
        return false;
    }
    if (cost <= m_granted)
        return true;
    const auto next = ReaderProtocol::receive(socket);
    if (next && next->kind == quint8(Request::go))
        return true;
    // A drop leaves the conversation where it was; anything else breaks it off.
    m_goLost = !next || next->kind != quint8(Request::drop);
    return false;
}

bool ReaderRequests::answerPicture(const QImage& decoded) {
    // The fields and the file must describe the same picture, so both are made from the converted
    // one and not from `decoded`.
    const QImage picture = answerable(decoded);
    const auto file = ReaderProtocol::pictureFile(picture);
    if (!file)
        return failed(QStringLiteral("no memory file for the answer"));
    const int descriptors[] = {file->get()};
    return ReaderProtocol::send(socket, quint8(Answer::picture), ReaderProtocol::pictureFields(picture),
                                descriptors);
}

bool ReaderRequests::answerPlanned(const std::optional<PictureRead::Planned>& planned, const QString& unplanned) {
    if (!planned)
        return failed(unplanned);
    // Also true when the price could not be sent or the go was lost: answer() looks at m_goLost
    // afterwards and ends the conversation then.
    if (!priced(planned->cost))
        return true;
    const auto decoded = planned->decode(nullptr);
    if (!decoded || decoded->isNull())
        return failed(QStringLiteral("not decoded"));
    return answerPicture(*decoded);
}

bool ReaderRequests::answerValue(const QByteArray& fields) {
    return ReaderProtocol::send(socket, quint8(Answer::value), fields);
}

bool ReaderRequests::answer(Message& request) {
    // A refusal left from the request before would make a damaged file look too large.
    ReaderAllocation::forget();
    m_goLost = false;
    const auto kind = Request(request.kind);
    if (kind == Request::go || kind == Request::drop)
        // A go or a drop with no price before it: the conversation is lost.
        return false;
    // Every request starts with what it is granted.
    if (!ReaderProtocol::unpack(request.body, m_granted) || m_granted < 0)
        return false;
    // With the grant cut off, each handler unpacks its own fields from the start of the body.
    request.body.remove(0, qsizetype(sizeof m_granted));
    bool answered = false;
    switch (kind) {
    case Request::picture:
        answered = picture(request);
        break;
    case Request::pictureProperties:
        answered = pictureProperties(request);
        break;
    case Request::heifExif:
        answered = heifExif(request);
        break;
    case Request::videoFrame:
        answered = videoFrame(request);
        break;
    case Request::videoProperties:
        answered = videoProperties(request);
        break;
    case Request::exportVideo:
    case Request::remux:
        answered = videoWork(request);
        break;
    // Kinds not listed above end here too, and forTesting() logs and rejects those it does not
    // know.
    default:
        answered = forTesting(request);
        break;
    }
    return answered && !m_goLost;
}

bool ReaderRequests::picture(Message& request) {
    QString suffix;
    QSize box;
    qint32 fit = 0;
    bool whole = false;
    // The fit is compared with the known values while still a number, before the cast to
    // ImageIO::Fit. A malformed request returns false without an answer, which ends the reader's
    // loop in serve().
    if (!ReaderProtocol::unpack(request.body, suffix, box, fit, whole) || request.descriptors.size() != 1 ||
        (fit != qint32(ImageIO::Fit::inside) && fit != qint32(ImageIO::Fit::cover)))
        return false;
    if (!m_pictures)
        return fail(ReadFailure::unavailable, QStringLiteral("no picture module"));
    return answerPlanned(
        m_pictures->planPicture({request.descriptors.front().get(), suffix}, box, ImageIO::Fit(fit), whole),
        QStringLiteral("header not read"));
}

bool ReaderRequests::pictureProperties(Message& request) {
    QString suffix;
    if (!ReaderProtocol::unpack(request.body, suffix) || request.descriptors.size() != 1)
        return false;
    if (!m_pictures)
        return fail(ReadFailure::unavailable, QStringLiteral("no picture module"));
    const auto properties = m_pictures->pictureProperties({request.descriptors.front().get(), suffix});
    if (!properties)
        return failed(QStringLiteral("header not read"));
    return answerValue(
        ReaderProtocol::pack(properties->pixelSize, qint32(properties->orientation), properties->format));
}

bool ReaderRequests::heifExif(Message& request) {
    if (request.descriptors.size() != 1)
        return false;
    if (!m_pictures)
        return fail(ReadFailure::unavailable, QStringLiteral("no picture module"));
    // The request carries no suffix, so the name of the format is fixed here.
    const auto block = m_pictures->heifExifBlock({request.descriptors.front().get(), QStringLiteral("heic")});
    // Finding no block is not a failure: the answer is then an empty byte array.
    return answerValue(ReaderProtocol::pack(block.value_or(QByteArray())));
}

bool ReaderRequests::videoFrame(Message& request) {
    QSize box;
    qint32 fit = 0;
    if (!ReaderProtocol::unpack(request.body, box, fit) || request.descriptors.size() != 1 ||
        (fit != qint32(ImageIO::Fit::inside) && fit != qint32(ImageIO::Fit::cover)))
        return false;
    if (!m_videos)
        return fail(ReadFailure::unavailable, QStringLiteral("no video module"));
    return answerPlanned(m_videos->planFirstFrame(request.descriptors.front().get(), box, ImageIO::Fit(fit)),
                         QStringLiteral("no video stream read"));
}

bool ReaderRequests::videoProperties(Message& request) {
    if (request.descriptors.size() != 1)
        return false;
    if (!m_videos)
        return fail(ReadFailure::unavailable, QStringLiteral("no video module"));
    const auto read = m_videos->properties(request.descriptors.front().get());
    if (!read)
        return failed(QStringLiteral("header not read"));
    // The order and types must match what VideoExport::properties unpacks. The rotation goes as a
    // qint32 and the date as ISO text with milliseconds.
    return answerValue(ReaderProtocol::pack(read->duration, read->creationDate.toString(Qt::ISODateWithMs),
                                            read->displaySize, qint32(read->rotation), read->location));
}

bool ReaderRequests::videoWork(Message& request) {
    if (request.descriptors.size() != 2)
        return false;
    // Order matters: the first descriptor is read, the second receives the copy. The request owns
    // both, so they stay open while the work runs.
    const int source = request.descriptors[0].get(), destination = request.descriptors[1].get();
    std::optional<VideoRead::PlannedWork> planned;
    if (Request(request.kind) == Request::exportVideo) {
        VideoExport::ExportPreset preset;
        bool filter = true;
        if (!ReaderProtocol::unpack(request.body, preset.name, preset.box, preset.videoBitRate,
                                    preset.audioBitRate, filter))
            return false;
        if (!m_videos)
            return fail(ReadFailure::unavailable, QStringLiteral("no video module"));
        planned = m_videos->planExport(source, destination, preset, filter);
    } else {
        QString extension;
        bool filter = true;
        if (!ReaderProtocol::unpack(request.body, extension, filter))
            return false;
        if (!m_videos)
            return fail(ReadFailure::unavailable, QStringLiteral("no video module"));
        planned = m_videos->planRemux(source, destination, extension, filter);
    }
    if (!planned)
        return failed(QStringLiteral("no video stream read"));
    // The duration goes out with the cost here, unlike for pictures and single frames.
    if (!priced(planned->cost, planned->durationMs))
        return true;
    // A failed run may leave a partial file. Removing it is up to the program, which created it
    // and unlinks it on any answer but done.
    if (const auto made = planned->run(nullptr); !made)
        return failed(made.error());
    return ReaderProtocol::send(socket, quint8(Answer::done));
}

// The requests of the readers' own tests: what a decoder gone wrong would do.
bool ReaderRequests::forTesting(Message& request) {
    switch (Request(request.kind)) {
    case Request::crashForTesting:
        // Goes through the handler set by prepareLastWords(), so the program receives the last
        // words before the process dies.
        std::raise(SIGSEGV);
        return false;
    case Request::openForTesting: {
        QString path;
        if (!ReaderProtocol::unpack(request.body, path))
            return false;
        // Opening a file is one of the rights a reader has not got: refused, it stops here.
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
        if (fd < 0)
            std::abort();
        // 19 is the length of the text with its line break and without the closing zero, so a
        // short write does not count as done.
        const ssize_t wrote = ::write(fd, "opened by a reader\n", 19);
        ::close(fd);
        return wrote == 19 && ReaderProtocol::send(socket, quint8(Answer::done));
    }
    case Request::spinForTesting: {
        // A price of 0 never exceeds the grant, which answer() has checked is not negative, so
        // this does not wait for a go. It is false only when the price could not be sent.
        if (!priced(0))
            return true;
        // Volatile makes every turn a real read and write, so the compiler cannot drop the loop.
        volatile quint64 turns = 0;
        for (;;) {
            const quint64 now = turns;
            turns = now + 1;
        }
    }
    case Request::sleepForTesting:
        if (!priced(0))
            return true;
        for (;;)
            ::sleep(60);
    case Request::allocateForTesting: {
        qint64 bytes = 0;
        if (!ReaderProtocol::unpack(request.body, bytes) || bytes < 0 || !priced(bytes))
            return true;
        // Twice the price, a megabyte at a time, each byte touched.
        std::vector<void*> taken;
        // Rounds up to whole megabytes: a price of 3 MB takes six blocks, and a price of one byte
        // takes one.
        for (qint64 done = 0; done < 2 * bytes; done += 1 << 20) {
            void* block = std::malloc(1 << 20);
            if (!block)
                break;
            // Writing makes the kernel back the pages with real memory, which an untouched block
            // need not have.
            std::memset(block, 1, 1 << 20);
            taken.push_back(block);
        }
        for (void* block : taken)
            std::free(block);
        // Asks the allocator's own record and not the loop, the same test that failed() applies to
        // a real decode.
        if (ReaderAllocation::refused())
            return fail(ReadFailure::tooLarge, QStringLiteral("allocation refused"));
        return ReaderProtocol::send(socket, quint8(Answer::done));
    }
    default:
        qCWarning(lcPlatform) << "Reader asked" << request.kind << ", which it does not know";
        return false;
    }
}
