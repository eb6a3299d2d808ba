#pragma once
// One photo or video found by the duplicate scan.

#include "platform/FileIdentity.h"

#include <QDateTime>
#include <QUrl>

#include <QtGlobal>

struct DupFile {
    QUrl url;        // the file, as the folder walk found it
    qint64 size = 0; // bytes, always above 0
    QDateTime date;  // a photo's own date (its EXIF original date), else the modification time
    // The file on disk as the scan found it: its device and inode, shared by all its hard links
    // (0 and 0 when unknown), how many hard links it has, inside the folder or not (removing one
    // frees its bytes only when it is the last), and its size and times, which the Trash action
    // compares again.
    FileIdentity identity;
};
