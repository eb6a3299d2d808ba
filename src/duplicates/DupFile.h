#pragma once
// One photo or video found by the duplicate scan.

#include <QDateTime>
#include <QUrl>

#include <QtGlobal>

struct DupFile {
    QUrl url;        // the file, as the folder walk found it
    qint64 size = 0; // bytes, always above 0
    QDateTime date;  // creation date, or the moment of listing when the file system has none
};
