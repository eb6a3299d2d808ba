#pragma once
// One photo or video found by the duplicate scan.

#include <QDateTime>
#include <QUrl>

#include <QtGlobal>

struct DupFile {
    QUrl url;        // the file, as the folder walk found it
    qint64 size = 0; // bytes, always above 0
    QDateTime date;  // a photo's own date (its EXIF original date), else the modification time
    // The file on disk, shared by all its hard links (0 and 0 when unknown), and how many hard
    // links it has, inside the folder or not: removing one frees its bytes only when it is the
    // last.
    quint64 device = 0;
    quint64 inode = 0;
    quint64 links = 1;
};
