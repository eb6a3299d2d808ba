// Feeds arbitrary bytes, as a file, to the readers of the picture headers that decide what a decode
// will cost: the format of the content, a JPEG's frame and scans, a PNG's header, a GIF's screen
// and first frame, and a HEIF's items with the sizes their decoder configurations code them at.
// Whatever they say must be a size a picture can have.

#include "platform/FileReader.h"
#include "platform/linux/PictureHeaders.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

namespace {

void check(bool holds) {
    if (!holds)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int descriptor = ::memfd_create("picture", 0);
    if (descriptor < 0 || ::ftruncate(descriptor, 0) != 0 || ::pwrite(descriptor, data, size, 0) != ssize_t(size))
        return 0;
    const auto file = FileReader::open(QStringLiteral("/proc/self/fd/%1").arg(descriptor));
    if (!file)
        return 0;
    PictureHeaders::qtFormat(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (const auto jpeg = PictureHeaders::jpegLayout(*file))
        check(jpeg->coefficientBytes >= 0);
    PictureHeaders::pngLayout(*file);
    if (const auto gif = PictureHeaders::gifLayout(*file))
        check(gif->canvas.width() >= 0 && gif->canvas.height() >= 0 && gif->frame.width() >= 0 &&
              gif->frame.height() >= 0 && gif->frame.width() <= gif->canvas.width() &&
              gif->frame.height() <= gif->canvas.height());
    for (const quint32 item : {1u, 2u})
        if (const auto heif = PictureHeaders::heifItemLayout(*file, item))
            check(!heif->coded || (heif->coded->width() > 0 && heif->coded->height() > 0));
    for (const quint32 item : {1u, 2u})
        if (const auto hevc = PictureHeaders::hevcPicture(*file, item)) {
            check(!hevc->tiles.isEmpty() && hevc->size.width() > 0 && hevc->size.height() > 0);
            for (const auto& tile : hevc->tiles)
                check(tile.size.width() > 0 && tile.size.height() > 0 && tile.at.x() < hevc->size.width() &&
                      tile.at.y() < hevc->size.height());
        }
    return 0;
}
