#pragma once
// What the program and its reader processes say to each other over their socket (a sequenced
// packet socket: one message per send, its descriptors with it). A request carries what its
// decode is granted (bytes, qint64), the open file to read and its arguments. The reader answers
// with the price of a decode: within the grant it goes on at once; beyond it, it waits for the
// program to reserve the price and set its limits to it before it says go. Then comes the result:
// a picture in a sealed memory file, a value, or why there is none.
//
// Both sides read every message within bounds: a message of at most mostBytes, at most
// mostDescriptors descriptors, fields read through QDataStream, whose reads fail rather than pass
// the end.

#include "platform/ReadFailure.h"

#include <QByteArray>
#include <QDataStream>
#include <QIODevice>
#include <QImage>
#include <QtGlobal>

#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace ReaderProtocol {

inline constexpr qsizetype mostBytes = qsizetype(1) << 20;
inline constexpr int mostDescriptors = 4;

// The descriptor the reader finds its socket at.
inline constexpr int socketDescriptor = 3;

enum class Request : quint8 {
    picture = 1,       // file; suffix, box, fit, whole: priced, then a picture
    pictureProperties, // file; suffix: a value (ImageIO::ImageProperties)
    heifExif,          // file: a value (the EXIF block, empty when none)
    videoFrame,        // file; box, fit: priced, then a picture
    videoProperties,   // file: a value (VideoExport::VideoProperties)
    exportVideo,       // file, output; preset, filter: priced, then done
    remux,             // file, output; container, filter: priced, then done
    go,                // the price is held: decode
    drop,              // the price will not be held: forget the request
    start,             // to the first reader: the new reader's socket; videos (bool): a pid (started)
    // Requests of the tests of the readers themselves.
    crashForTesting = 100, // the reader crashes
    openForTesting,        // path: the reader opens the file and writes into it
    spinForTesting,        // the reader computes without end
    sleepForTesting,       // the reader waits without end
    allocateForTesting,    // bytes: priced at the argument, then allocates and fills as much again
};

enum class Answer : quint8 {
    hello = 1, // filtered (bool), why not (QString)
    priced,    // the decode's cost in bytes
    picture,   // memory file; format, width, height, bytes per line, ICC profile
    value,     // the request's value
    done,      // nothing to give back: the output file is written
    failed,    // ReadFailure, a note for the log
    died,      // from the reader's last moments: whether memory was refused it
    started,   // from the first reader: the new reader's process id (qint64), negative when none
};

// An open descriptor, closed when it goes.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : m_fd(fd) {}
    Descriptor(Descriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor();
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }
    explicit operator bool() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

struct Message {
    quint8 kind = 0;
    QByteArray body;
    std::vector<Descriptor> descriptors;
};

// Sends one message; false when the socket refuses it (the other side is gone).
bool send(int socket, quint8 kind, const QByteArray& body = {}, std::span<const int> descriptors = {});

// The next message, waiting for it; none when the other side is gone or sent more than the bounds.
std::optional<Message> receive(int socket);

// The fields of a body, written and read in order.
template <class... Fields> QByteArray pack(const Fields&... fields) {
    QByteArray body;
    QDataStream out(&body, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    (out << ... << fields);
    return body;
}

template <class... Fields> bool unpack(const QByteArray& body, Fields&... fields) {
    QDataStream in(body);
    in.setVersion(QDataStream::Qt_6_0);
    (in >> ... >> fields);
    return in.status() == QDataStream::Ok;
}

// The pixel formats a picture comes back in: those whose bytes are the whole of the picture (no
// colour table), which the reader converts every other one to.
bool answerable(QImage::Format format);

// A picture put into a sealed memory file, for the answer; none when the system refuses the file.
std::optional<Descriptor> pictureFile(const QImage& image);

// The picture of an answer: its memory file mapped read only, checked to be sealed and to hold
// exactly the rows the fields say, of a format answerable() admits, of at most `mostPixels`.
// None, logged, when anything disagrees.
std::optional<QImage> pictureOf(const Message& answer, qint64 mostPixels);

// The fields of a picture answer, for its memory file.
QByteArray pictureFields(const QImage& image);

} // namespace ReaderProtocol
