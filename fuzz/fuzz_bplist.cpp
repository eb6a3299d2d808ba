// Feeds arbitrary bytes to the binary property-list reader and decodes every object it can reach.

#include "backup/BPlist.h"

#include <cstddef>
#include <cstdint>
#include <unordered_set>

namespace {

// Touches every value once; shared containers are visited once, as a naive walk of a value
// whose containers share their elements would take exponential time.
size_t walk(const PV& value, std::unordered_set<const void*>& visited) {
    size_t seen = 1;
    if (const PV::Array* array = value.arrayValue()) {
        if (!visited.insert(array).second)
            return seen;
        for (const PV& item : *array)
            seen += walk(item, visited);
    } else if (const PV::Dict* dict = value.dictValue()) {
        if (!visited.insert(dict).second)
            return seen;
        for (const auto& [key, item] : *dict)
            seen += size_t(key.size()) + walk(item, visited);
    } else if (const QString* text = value.stringValue()) {
        seen += size_t(text->size());
    } else if (const QByteArray* bytes = value.dataValue()) {
        seen += size_t(bytes->size());
    }
    return seen;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto plist = BPlist::parse(bytes);
    if (!plist)
        return 0;
    std::unordered_set<const void*> visited;
    (void)walk(plist->object(plist->top(), 0), visited);
    for (qint64 i = 0; i < plist->objectCount() && i < 8; ++i)
        (void)plist->object(i, BPlist::maxDepth);
    return 0;
}
