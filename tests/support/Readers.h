#pragma once

#include "platform/linux/ReaderPool.h"

#include <QFile>
#include <QString>

namespace TestSupport {

// Whether one of the program's reader processes is computing now (running, not waiting for work).
inline bool readerAtWork() {
    for (const pid_t pid : ReaderPool::status().readers) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (stat.open(QIODevice::ReadOnly) && stat.readAll().contains(") R "))
            return true;
    }
    return false;
}

} // namespace TestSupport
