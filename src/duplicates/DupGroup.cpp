/*
 * Counts files with a single link or an unknown inode at once, and gathers the others by device
 * and inode until it is known how many of their links go.
 */
#include "duplicates/DupGroup.h"

#include <QHash>
#include <QSet>

qint64 freedBytes(const QList<DupItem>& items) {
    struct Links {
        qint64 size = 0;
        quint64 links = 1;
        quint64 going = 0;
    };
    QSet<QUrl> seen;
    QHash<QPair<quint64, quint64>, Links> byFile;
    qint64 total = 0;
    for (const DupItem& item : items) {
        if (seen.contains(item.id))
            continue;
        seen.insert(item.id);
        if (item.identity.inode == 0 || item.identity.links <= 1) {
            total += item.size;
            continue;
        }
        Links& file = byFile[{item.identity.device, item.identity.inode}];
        file.size = item.size;
        file.links = item.identity.links;
        ++file.going;
    }
    // With three links to a file of 5 MB, listing two adds nothing and listing all three adds 5 MB
    // once.
    for (const Links& file : std::as_const(byFile))
        if (file.going >= file.links)
            total += file.size;
    return total;
}
