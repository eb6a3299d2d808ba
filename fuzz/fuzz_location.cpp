// Feeds arbitrary bytes to the reader that takes the places out of a picture's bytes: what it
// gives back keeps the length of a JPEG or a HEIF, and has no place left to take.

#include "platform/ImageIO.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto stripped = ImageIO::withoutLocation(bytes);
    if (!stripped)
        return 0;
    if (!bytes.startsWith("\x89PNG") && stripped->size() != bytes.size())
        std::abort();
    const auto again = ImageIO::withoutLocation(*stripped);
    if (!again || *again != *stripped)
        std::abort();
    return 0;
}
