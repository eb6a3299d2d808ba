// Feeds arbitrary bytes, as a file, to the readers of the picture headers that decide what a decode
// will cost: a JPEG's frame and scans, a PNG's header and a HEIF's items.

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
    if (const auto jpeg = PictureHeaders::jpegLayout(*file))
        check(jpeg->coefficientBytes >= 0);
    PictureHeaders::pngLayout(*file);
    for (const quint32 item : {1u, 2u})
        PictureHeaders::heifItemLayout(*file, item);
    return 0;
}
