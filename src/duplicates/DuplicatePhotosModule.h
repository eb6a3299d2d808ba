#pragma once
// What the duplicate finder's photo module ("duplicates-photos") gives the engine: the picture
// work of a scan (difference hashes, the photos' own dates), which decodes pictures with Qt GUI and
// the platform's picture module. The engine loads it on its first photo, so that a scan of other
// files, and any program that only looks for identical files, maps none of Qt GUI's libraries
// (about a fifth of a whole-process scan of 2,000 videos beside jdupes).

#include "platform/ReadFailure.h"
#include "platform/Unavailable.h"
#include "platform/modules/ModuleInterface.h"

#include <QDateTime>
#include <QImage>
#include <QString>

#include <atomic>
#include <expected>
#include <optional>

class DuplicatePhotosModule {
public:
    virtual ~DuplicatePhotosModule() = default;
    // Whether the picture part the work decodes with is here: without it every hash would fail.
    virtual std::expected<void, Unavailable> available() = 0;
    virtual std::optional<quint64> pictureHash(const QImage& picture) = 0;
    // The hash of the picture of the file at `path`, or why it could not be read.
    virtual std::expected<quint64, ReadFailure> fileHash(const QString& path,
                                                         const std::atomic_bool* cancel) = 0;
    virtual QDateTime photoDate(const QString& path) = 0;
};
Q_DECLARE_INTERFACE(DuplicatePhotosModule, FERROLIN_MODULE_IID(DuplicatePhotosModule))
