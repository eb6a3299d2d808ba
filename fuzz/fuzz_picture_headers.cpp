// Feeds arbitrary bytes, as a file, to the readers of the picture headers that decide what a decode
// will cost: the format of the content, a JPEG's frame and scans, a PNG's header, a GIF's screen
// and first frame, and a HEIF's items with the sizes their decoder configurations and data code
// them at. Whatever they say must be a size a picture can have. Then the whole reading of a
// thumbnail follows on the same bytes, as a reader process reads it (the plan of the decode,
// libheif or the HEVC tiles decoded one by one within the decoders' allowance): a thumbnail, if
// any, fits its box.

#include "platform/FileReader.h"
#include "platform/ImageIO.h"
#include "platform/linux/PictureHeaders.h"
#include "platform/linux/PictureRead.h"

#include <QGuiApplication>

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
    // Qt's image readers are plugins of a GUI application.
    static int argc = 1;
    static char name[] = "fuzz_picture_headers";
    static char* argv[] = {name, nullptr};
    static const bool application = (qputenv("QT_QPA_PLATFORM", "offscreen"), new QGuiApplication(argc, argv));
    (void)application;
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
        if (const auto coded = PictureHeaders::codedPicture(*file, item)) {
            check(!coded->tiles.isEmpty() && coded->size.width() > 0 && coded->size.height() > 0);
            for (const auto& tile : coded->tiles)
                check(tile.size.width() > 0 && tile.size.height() > 0 && tile.at.x() < coded->size.width() &&
                      tile.at.y() < coded->size.height());
        }
    // As a reader process reads it, here in the fuzzer's own process: the decoders are what it tests.
    if (const auto thumbnail =
            PictureRead::picture({descriptor, {}}, QSize(64, 64), ImageIO::Fit::inside, false))
        check(!thumbnail->isNull() && thumbnail->width() <= 64 && thumbnail->height() <= 64);
    return 0;
}
