#pragma once
// A fresh Pictures folder for one test: emptied before and removed after, so the library sees
// only the files the test puts there.

#include "platform/Paths.h"
#include "platform/Settings.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>

class PictureFolder {
public:
    PictureFolder() {
        QDir(Paths::pictures()).removeRecursively();
        QDir().mkpath(Paths::pictures());
        Settings::remove("photoBackupFolder");
    }
    ~PictureFolder() {
        QDir(Paths::pictures()).removeRecursively();
        Settings::remove("photoBackupFolder");
    }

    static QString path(const QString& relative) { return QDir(Paths::pictures()).filePath(relative); }

    static QString put(const QString& relative, const QByteArray& bytes,
                       std::optional<QDateTime> modified = QDateTime(QDate(2024, 6, 1), QTime(9, 0), Qt::UTC)) {
        const QString file = path(relative);
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile out(file);
        if (out.open(QIODevice::WriteOnly)) {
            out.write(bytes);
            out.flush(); // else closing writes again and moves the time
            if (modified)
                out.setFileTime(*modified, QFileDevice::FileModificationTime);
        }
        return file;
    }

    static void touch(const QString& relative, const QDateTime& modified) {
        QFile file(path(relative));
        if (file.open(QIODevice::ReadWrite))
            file.setFileTime(modified, QFileDevice::FileModificationTime);
    }
};
