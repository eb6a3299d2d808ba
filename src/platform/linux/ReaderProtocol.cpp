/*
 * Carries messages between the program and its readers over a socket: one kind byte, a packed body
 * and, where needed, open descriptors beside them. A picture does not travel in the body. The
 * sender describes it with `pictureFields` and writes its pixels to a sealed memory file with
 * `pictureFile`; the receiver gives the message to `pictureOf`, which checks the fields, then the
 * file against them, and only then builds an image. Descriptors are owned by `Descriptor` from the
 * moment they arrive, so a refused message closes what came with it.
 */
#include "platform/linux/ReaderProtocol.h"

#include "platform/PlatformLog.h"

#include <QColorSpace>

#include <cerrno>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ReaderProtocol {

// Closes the descriptor held so far, then takes the other's and leaves -1 there, so that exactly
// one object closes it. Without the self-assignment check, the descriptor would be closed and its
// stale number kept.
Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

Descriptor::~Descriptor() {
    if (m_fd >= 0)
        ::close(m_fd);
}

namespace {

// Room for the largest control message either side accepts.
constexpr size_t controlBytes = CMSG_SPACE(sizeof(int) * mostDescriptors);

} // namespace

// Sends the whole message or reports failure. The kind byte counts towards `mostBytes`, so a body
// may hold at most `mostBytes - 1` bytes. The descriptors stay the caller's to close: the kernel
// gives the receiver duplicates.
bool send(int socket, quint8 kind, const QByteArray& body, std::span<const int> descriptors) {
    if (body.size() + 1 > mostBytes || descriptors.size() > size_t(mostDescriptors))
        return false;
    QByteArray packet;
    packet.reserve(body.size() + 1);
    packet.append(char(kind)).append(body);
    iovec part{packet.data(), size_t(packet.size())};
    msghdr header{};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    alignas(cmsghdr) char control[controlBytes] = {};
    if (!descriptors.empty()) {
        header.msg_control = control;
        header.msg_controllen = CMSG_SPACE(sizeof(int) * descriptors.size());
        cmsghdr* rights = CMSG_FIRSTHDR(&header);
        rights->cmsg_level = SOL_SOCKET;
        rights->cmsg_type = SCM_RIGHTS;
        // The length without its end padding, since the receiver works out the number of
        // descriptors from it; `msg_controllen` above includes the padding.
        rights->cmsg_len = CMSG_LEN(sizeof(int) * descriptors.size());
        std::memcpy(CMSG_DATA(rights), descriptors.data(), sizeof(int) * descriptors.size());
    }
    for (;;) {
        // A peer that has gone away gives an error here rather than a SIGPIPE, which would end the
        // process by default.
        const ssize_t sent = ::sendmsg(socket, &header, MSG_NOSIGNAL);
        if (sent == ssize_t(packet.size()))
            return true;
        if (sent < 0 && errno == EINTR)
            continue;
        return false;
    }
}

std::optional<Message> receive(int socket) {
    // Kept by each thread that receives: a fresh one each time would be mapped and unmapped for
    // every message, most of which are a few bytes.
    thread_local const std::unique_ptr<char[]> packet(new char[mostBytes + 1]);
    // One byte more than a message may have, so that a packet just over the limit shows as `got >
    // mostBytes`; a longer one is cut and flagged MSG_TRUNC.
    iovec part{packet.get(), size_t(mostBytes + 1)};
    msghdr header{};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    alignas(cmsghdr) char control[controlBytes] = {};
    header.msg_control = control;
    header.msg_controllen = sizeof(control);
    ssize_t got = -1;
    do
        got = ::recvmsg(socket, &header, MSG_CMSG_CLOEXEC);
    while (got < 0 && errno == EINTR);
    Message message;
    // Every descriptor that came is owned here, kept or closed, whatever else the message holds.
    for (cmsghdr* c = CMSG_FIRSTHDR(&header); c; c = CMSG_NXTHDR(&header, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS)
            continue;
        // With 4-byte ints, two descriptors give a length of CMSG_LEN(8); less CMSG_LEN(0) that is
        // 8 bytes, so a count of 2.
        const size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (size_t i = 0; i < count; ++i) {
            int fd = -1;
            std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof(int));
            message.descriptors.emplace_back(fd);
        }
    }
    // Zero bytes means the peer closed, as even an empty body comes with its kind byte. The count
    // is checked besides MSG_CTRUNC because alignment padding in the control buffer can leave room
    // for one descriptor too many.
    if (got <= 0 || got > mostBytes || (header.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) ||
        message.descriptors.size() > size_t(mostDescriptors))
        return std::nullopt;
    message.kind = quint8(packet[0]);
    message.body = QByteArray(packet.get() + 1, got - 1);
    return message;
}

// Indexed formats are left out: the answer's fields have no place for a colour table.
bool answerable(QImage::Format format) {
    switch (format) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGB888:
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied:
    case QImage::Format_Grayscale8:
    case QImage::Format_Grayscale16:
    case QImage::Format_RGBX64:
    case QImage::Format_RGBA64:
    case QImage::Format_RGBA64_Premultiplied:
        return true;
    default:
        return false;
    }
}

// The order and types here must match what `pictureOf` unpacks. An image without a valid colour
// space sends an empty profile.
QByteArray pictureFields(const QImage& image) {
    return pack(qint32(image.format()), qint32(image.width()), qint32(image.height()),
                qint64(image.bytesPerLine()),
                image.colorSpace().isValid() ? image.colorSpace().iccProfile() : QByteArray());
}

std::optional<Descriptor> pictureFile(const QImage& image) {
    Descriptor file(::memfd_create("ferrolin-picture", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (!file)
        return std::nullopt;
    const qint64 bytes = qint64(image.bytesPerLine()) * image.height();
    const uchar* at = image.constBits();
    for (qint64 done = 0; done < bytes;) {
        // Written in pieces of at most 16 MiB, going on from wherever a short write stopped.
        const ssize_t wrote = ::write(file.get(), at + done, size_t(std::min<qint64>(bytes - done, 1 << 24)));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return std::nullopt;
        done += wrote;
    }
    // Sealed only after the last write, since the write seal refuses any later one. The last seal
    // keeps the set of seals from changing.
    if (::fcntl(file.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0)
        return std::nullopt;
    return file;
}

namespace {

// What `munmap` needs, kept together because a QImage hands its cleanup function a single pointer.
struct Mapping {
    void* at;
    size_t length;
};

void unmap(void* info) {
    auto* mapping = static_cast<Mapping*>(info);
    ::munmap(mapping->at, mapping->length);
    delete mapping;
}

// The bytes a line of `width` pixels of `format` takes in a QImage of its own.
qint64 lineBytes(QImage::Format format, qint64 width) {
    const qint64 bits = QImage::toPixelFormat(format).bitsPerPixel();
    // Rounded up to whole 32-bit words: 5 pixels of RGB888 are 120 bits, which take 4 words, so 16
    // bytes rather than 15.
    return ((width * bits + 31) / 32) * 4;
}

// The largest picture an answer's file is copied from rather than mapped: a thumbnail's.
constexpr qint64 smallPictureBytes = qint64(1) << 20;

// The picture with the colour profile of its answer, read by Qt's own bounded parser; a profile it
// does not take leaves the picture without one.
QImage withProfile(QImage image, const QByteArray& icc) {
    constexpr qsizetype mostProfileBytes = qsizetype(4) << 20;
    if (!icc.isEmpty()) {
        if (const QColorSpace space =
                icc.size() <= mostProfileBytes ? QColorSpace::fromIccProfile(icc) : QColorSpace();
            space.isValid())
            image.setColorSpace(space);
    }
    return image;
}

} // namespace

std::optional<QImage> pictureOf(const Message& answer, qint64 mostPixels) {
    qint32 format = 0, width = 0, height = 0;
    qint64 bytesPerLine = 0;
    QByteArray icc;
    if (!unpack(answer.body, format, width, height, bytesPerLine, icc) || answer.descriptors.size() != 1) {
        qCWarning(lcPlatform) << "Reader's picture answer not understood: refused";
        return std::nullopt;
    }
    const auto pixelFormat = QImage::Format(format);
    // The range is checked before `answerable` sees the value, and the product is taken in 64 bits
    // so that large sides cannot wrap below `mostPixels`.
    if (format < 0 || format >= QImage::NImageFormats || !answerable(pixelFormat) || width <= 0 ||
        height <= 0 || qint64(width) * height > mostPixels || bytesPerLine != lineBytes(pixelFormat, width)) {
        qCWarning(lcPlatform) << "Reader's picture of" << width << "x" << height << "in format" << format
                              << "is not what was asked: refused";
        return std::nullopt;
    }
    const int fd = answer.descriptors.front().get();
    const qint64 bytes = bytesPerLine * height;
    struct stat status {};
    const int seals = ::fcntl(fd, F_GET_SEALS);
    constexpr int needed = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE;
    // The seals matter as much as the size: a file that could still shrink would raise SIGBUS when
    // its mapping is read, and one still writable could change under the image.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size != bytes || seals < 0 ||
        (seals & needed) != needed) {
        qCWarning(lcPlatform) << "Reader's picture file is not sealed at the size of its picture: refused";
        return std::nullopt;
    }
    // A small picture (a thumbnail, a hash's few pixels) is copied: mapping and unmapping it would
    // cost more, unmapping in every thread of the program.
    if (bytes <= smallPictureBytes) {
        QImage image(width, height, pixelFormat);
        // Reads from offset 0 explicitly: the descriptor shares its file position with the
        // sender's, which the writes left at the end.
        if (image.isNull() || image.bytesPerLine() != bytesPerLine ||
            ::pread(fd, image.bits(), size_t(bytes), 0) != ssize_t(bytes)) {
            qCWarning(lcPlatform) << "Reader's picture file not read:" << std::strerror(errno);
            return std::nullopt;
        }
        return withProfile(std::move(image), icc);
    }
    void* at = ::mmap(nullptr, size_t(bytes), PROT_READ, MAP_SHARED, fd, 0);
    if (at == MAP_FAILED) {
        qCWarning(lcPlatform) << "Reader's picture file not mapped:" << std::strerror(errno);
        return std::nullopt;
    }
    // The mapping outlives the descriptor, so the message may be destroyed before the image. The
    // pixels are passed as const, which makes QImage copy them before any change instead of
    // writing to read-only memory.
    return withProfile(QImage(static_cast<const uchar*>(at), width, height, bytesPerLine, pixelFormat,
                              unmap, new Mapping{at, size_t(bytes)}),
                       icc);
}

} // namespace ReaderProtocol
