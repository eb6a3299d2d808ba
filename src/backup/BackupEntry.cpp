/*
 * Answers from the entry's decoded record when there is one and otherwise queries the archived
 * record.
 */
#include "backup/BackupEntry.h"

MBFileInfo BackupEntry::meta() const {
    if (preMeta)
        return preMeta->value;
    return blob.info(fileID);
}

qint64 BackupEntry::recordedSize() const {
    return preMeta ? preMeta->value.size : blob.size(fileID);
}

std::optional<qint64> BackupEntry::modified() const {
    if (!preMeta)
        return blob.modified(fileID);
    const std::optional<QDateTime>& mtime = preMeta->value.mtime;
    // An invalid date counts as none, since its seconds would mean nothing.
    return mtime && mtime->isValid() ? std::optional<qint64>(mtime->toSecsSinceEpoch()) : std::nullopt;
}
