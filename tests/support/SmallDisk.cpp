/*
 * Mounts a size-limited tmpfs over a temporary folder and redirects the cache path to it, then
 * undoes both on destruction; also makes noise to fill it with.
 */
#include "support/SmallDisk.h"

#include "platform/Paths.h"

#include <QFile>
#include <QRandomGenerator>

#include <sys/mount.h>

SmallDisk::SmallDisk(qint64 bytes) : m_previousCache(qgetenv("XDG_CACHE_HOME")) {
    if (!m_dir.isValid())
        return;
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
    m_isMounted = ::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                        options.constData()) == 0;
    // A failed mount leaves the environment untouched, and the destructor then does nothing.
    if (!m_isMounted)
        return;
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_dir.path()));
    Paths::resetForTesting();
}

// The unmount must happen in this body, before the m_dir member removes its folder.
SmallDisk::~SmallDisk() {
    if (!m_isMounted)
        return;
    qputenv("XDG_CACHE_HOME", m_previousCache);
    Paths::resetForTesting();
    ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
}

QByteArray incompressible(qint64 size) {
    QByteArray bytes(size, Qt::Uninitialized);
    // The fixed seed gives the same bytes on every run.
    QRandomGenerator generator(20261214);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char(generator.generate() & 0xff);
    return bytes;
}
