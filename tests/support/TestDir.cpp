#include "support/TestDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

TestDir::TestDir() : m_dir(QDir::temp().filePath("ferrolin-testdir-XXXXXX")) {}

QString TestDir::createFile(const QString& relative, const QByteArray& bytes, std::optional<QDateTime> modified) {
    const QString absolute = m_dir.filePath(relative);
    QDir().mkpath(QFileInfo(absolute).absolutePath());
    QFile file(absolute);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(bytes);
        file.flush(); // closing would write the buffer again and move the time
        if (modified)
            file.setFileTime(*modified, QFileDevice::FileModificationTime);
        file.close();
    }
    return absolute;
}

QString TestDir::createFolder(const QString& relative) {
    const QString absolute = m_dir.filePath(relative);
    QDir().mkpath(absolute);
    return absolute;
}

QByteArray TestDir::read(const QString& relative) const {
    QFile file(m_dir.filePath(relative));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
