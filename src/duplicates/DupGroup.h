#pragma once
// A file and a group of files as the duplicates page shows them, with the file's tick.

#include <QDateTime>
#include <QList>
#include <QUrl>
#include <QUuid>

struct DupItem {
    QUrl id;            // the file
    qint64 size = 0;    // bytes
    QDateTime date;     // the scan's date of the file
    bool trash = false; // ticked: goes to the Trash at the next trash action
};

struct DupGroup {
    QUuid id;             // new each time a scan result is applied
    QList<DupItem> items; // in the scan's order

    // The bytes the ticked files of the group would free.
    qint64 recoverable() const {
        qint64 total = 0;
        for (const DupItem& item : items)
            if (item.trash)
                total += item.size;
        return total;
    }
};
