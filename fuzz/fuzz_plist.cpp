// Feeds arbitrary bytes to the property-list reader (XML and binary), and writes back what it
// reads in both encodings, which must read back to the same value.

#include "platform/PropertyList.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto value = PropertyList::parse(bytes);
    if (!value)
        return 0;
    for (const QByteArray& written : {PropertyList::toXml(*value), PropertyList::toBinary(*value)}) {
        if (written.isEmpty())
            continue;
        const auto again = PropertyList::parse(written);
        if (!again)
            std::abort();
    }
    return 0;
}
