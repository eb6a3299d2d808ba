#include "support/SmallDisk.h"

#include "platform/Paths.h"

#include <QFile>
#include <QRandomGenerator>

#include <sys/mount.h>

SmallDisk::SmallDisk(qint64 bytes) : previousCache(qgetenv("XDG_CACHE_HOME")) {
    if (!dir.isValid())
        return;
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
    isMounted = ::mount("tmpfs", QFile::encodeName(dir.path()).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                        options.constData()) == 0;
    if (!isMounted)
        return;
    qputenv("XDG_CACHE_HOME", QFile::encodeName(dir.path()));
    Paths::resetForTesting();
}

SmallDisk::~SmallDisk() {
    if (!isMounted)
        return;
    qputenv("XDG_CACHE_HOME", previousCache);
    Paths::resetForTesting();
    ::umount2(QFile::encodeName(dir.path()).constData(), MNT_DETACH);
}

QByteArray incompressible(qint64 size) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(20261214);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char(generator.generate() & 0xff);
    return bytes;
}
