#pragma once
// A small file system for the scratch folder, to see what a full disk does: a tmpfs of the given
// size is mounted on a fresh folder and XDG_CACHE_HOME points there while the object lives.
// Mounting needs the superuser; without it `mounted()` is false and the test skips itself.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

class SmallDisk {
public:
    explicit SmallDisk(qint64 bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return m_isMounted; }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QByteArray m_previousCache;
    bool m_isMounted = false;
};

// Bytes that do not compress, so an archive of them is as large as they are.
QByteArray incompressible(qint64 size);
