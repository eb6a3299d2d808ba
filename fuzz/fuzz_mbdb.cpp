// Feeds arbitrary bytes to the legacy file list parser.

#include "backup/LegacyFileList.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto entries = LegacyFileList::parseMBDB(bytes)) {
        for (const BackupEntry& entry : *entries)
            (void)entry.meta();
    }
    return 0;
}
