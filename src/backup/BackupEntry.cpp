#include "backup/BackupEntry.h"

MBFileInfo BackupEntry::meta() const {
    if (preMeta)
        return preMeta->value;
    if (blob) {
        if (std::optional<MBFileInfo> info = MBFileInfo::parse(*blob))
            return *info;
    }
    return {};
}
