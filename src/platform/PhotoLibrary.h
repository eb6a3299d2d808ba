#pragma once
// The user's photo library: the photos and videos of the Pictures folder, read-only.
// Every image and video file below the folder is an asset, except hidden entries, links that
// lead out of the folder, and the program's own output folders ("Ferrolin", "Ferrolin-Alleges"
// and the photo backup folder when it lies inside). An asset is identified by its path relative
// to the Pictures folder; its creation date is the EXIF original date of a photo, the container's
// creation time of a video, else the file's modification time.

#include "platform/Background.h"
#include "platform/ImageIO.h"

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSize>
#include <QString>

#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

enum class PhotoMediaType { image = 1, video = 2 };

struct PhotoAsset {
    QString localIdentifier; // path relative to the library's folder, with "/" separators
    PhotoMediaType mediaType = PhotoMediaType::image;
    QDateTime creationDate;
    double duration = 0; // seconds for a video (NaN when unknown), 0 for a photo

    QString originalFilename() const;
    bool operator==(const PhotoAsset&) const = default;
};

struct PhotoLibraryError {
    enum class Case { notFound, writeFailed };
    Case kind;
    QString message; // ready to show
};

namespace PhotoLibrary {

enum class AuthorizationStatus { authorized, denied };

// The library's folder: the Pictures folder.
QString folder();

// Authorised when the folder can be read (a missing folder is an empty library), else denied.
AuthorizationStatus authorizationStatus();
// Answers on the main thread while `context` lives.
void requestAuthorization(QObject* context, std::function<void(AuthorizationStatus)> answer);

// Every photo and video, newest creation date first (ties by identifier). Synchronous; reads the
// dates on the global thread pool. `cancel`, when given, stops the walk early.
QList<PhotoAsset> fetchAssets(const std::atomic_bool* cancel = nullptr);
// The same in the background, delivered on the main thread while `context` lives; the caller
// keeps the job, which stops the walk when cancelled.
Background::Job fetchAssets(QObject* context, std::function<void(QList<PhotoAsset>)> done);

// The creation date of one file as the library sees it.
QDateTime creationDate(const QString& path, PhotoMediaType type);
// The type of a file by its name, or no value when it is neither a photo nor a video.
std::optional<PhotoMediaType> mediaType(const QString& path);

// The absolute path of an asset's file.
QString filePath(const PhotoAsset& asset);

// Writes the asset's original file to `destination` (which must not exist yet).
[[nodiscard]] std::expected<void, PhotoLibraryError> writeResource(const PhotoAsset& asset,
                                                                   const QString& destination);

} // namespace PhotoLibrary

// Makes thumbnails of assets on the program's background pool and hands them back on the main
// thread, so whoever waits for that pool (the program at its end, a test) waits for them too. A
// request can be cancelled: a cancelled request that has not started does no work, and its
// handler is never called. Destroying the manager cancels everything.
class PhotoImageManager : public QObject {
public:
    using RequestId = quint64;

    explicit PhotoImageManager(QObject* parent = nullptr);
    ~PhotoImageManager() override;

    // An upright picture of the asset that covers `targetPixels` (aspect fill), never enlarged.
    // `handler` runs once, on the main thread, unless the request is cancelled; it receives a null
    // image when the file could not be read.
    RequestId requestImage(const PhotoAsset& asset, QSize targetPixels,
                           std::function<void(const QImage&)> handler);
    void cancel(RequestId id);
    void cancelAll();
    int pendingCount() const { return static_cast<int>(m_pending.size()); }

    // The picture itself, synchronously (what the pool runs).
    static ImageIO::Picture makeImage(const PhotoAsset& asset, QSize targetPixels,
                                      const std::atomic_bool* stop = nullptr);

private:
    struct Pending {
        std::function<void(const QImage&)> handler;
        std::shared_ptr<std::atomic_bool> cancelled;
    };
    QHash<RequestId, Pending> m_pending;
    RequestId m_nextId = 1;
    // Last: a picture still being made when the manager goes is dropped, its work left to end.
    Background::Jobs m_jobs;
};
