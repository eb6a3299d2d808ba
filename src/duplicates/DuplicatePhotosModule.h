#pragma once
// The table of the duplicate finder's photo module ("duplicates-photos"): the picture work of a
// scan (difference hashes, the photos' own dates), which decodes pictures with Qt GUI and the
// platform's picture backends. The engine loads it on its first photo, so that a scan of other
// files, and any program that only looks for identical files, maps none of those libraries.

#include "platform/ModuleLoader.h"

#include <QDateTime>
#include <QImage>
#include <QString>

#include <optional>

struct DuplicatePhotosModule : ModuleTable {
    std::optional<quint64> (*pictureHash)(const QImage&);
    std::optional<quint64> (*fileHash)(const QString&);
    QDateTime (*photoDate)(const QString&);
};
