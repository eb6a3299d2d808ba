#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

namespace TestSupport {

// A line "Name: N kB" of /proc/self/status (VmRSS, VmHWM...), in bytes; -1 when it cannot be read.
inline qint64 statusBytes(const QByteArray& name) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

} // namespace TestSupport
