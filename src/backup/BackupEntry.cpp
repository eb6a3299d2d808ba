#include "backup/BackupEntry.h"

MBFileInfo BackupEntry::meta() const {
    if (preMeta)
        return preMeta->value;
    if (blob) {
        const QByteArrayView bytes = blob.bytes();
        if (std::optional<MBFileInfo> info = MBFileInfo::parse(QByteArray(bytes.data(), bytes.size())))
            return *info;
    }
    return {};
}
