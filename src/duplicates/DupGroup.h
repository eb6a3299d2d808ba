#pragma once
// A file and a group of files as the duplicates page shows them, with the file's tick.

#include "platform/FileIdentity.h"

#include <QDateTime>
#include <QList>
#include <QUrl>
#include <QUuid>

struct DupItem {
    QUrl id;            // the file
    qint64 size = 0;    // bytes
    QDateTime date;     // the scan's date of the file
    bool trash = false; // ticked: goes to the Trash at the next trash action
    // The file on disk as the scan found it, as in DupFile.
    FileIdentity identity;
};

// The bytes that moving `items` to the Trash would free: a file counts once however many times
// it is listed, and a file with several hard links only when all of them go.
qint64 freedBytes(const QList<DupItem>& items);

struct DupGroup {
    QUuid id;             // new each time a scan result is applied
    QList<DupItem> items; // in the scan's order

    // The bytes the ticked files of the group would free.
    qint64 recoverable() const {
        QList<DupItem> ticked;
        for (const DupItem& item : items)
            if (item.trash)
                ticked.append(item);
        return freedBytes(ticked);
    }
};
