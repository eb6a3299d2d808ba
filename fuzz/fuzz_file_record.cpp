// Feeds arbitrary bytes to the keyed-archive walk of a backup file record, and checks that the
// direct walk, and the record packed from it as the file list's reader keeps it, answer as the walk
// over the decoded tree does.

#include "backup/ArchivedRecord.h"
#include "backup/BackupEntry.h"
#include "backup/MBFileInfo.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const BackupEntry entry{"id", "HomeDomain", "file", bytes, std::nullopt};
    const MBFileInfo info = entry.meta();
    if (info.mtime)
        (void)info.mtime->isValid();
    const std::optional<MBFileInfo> tree = MBFileInfo::parseTree(bytes);
    if (MBFileInfo::parse(bytes) != tree)
        std::abort();
    ArchivedRecord::Store store;
    if (store.decode(bytes).info(entry.fileID) != tree.value_or(MBFileInfo()))
        std::abort();
    return 0;
}
