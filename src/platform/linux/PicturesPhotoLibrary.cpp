// PhotoLibrary on Linux: there is no system photo library, so the Pictures folder is the library.
// The walk reads names only; the dates come from the EXIF header of a photo (through the picture
// module), from the container header of a video (libavformat), else from the file's
// modification time.

#include "platform/PhotoLibrary.h"

#include "platform/Background.h"
#include "platform/FileCopy.h"
#include "platform/FileNames.h"
#include "platform/FileStatus.h"
#include "platform/FileTypes.h"
#include "platform/FolderWalk.h"
#include "platform/ImageIO.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "platform/VideoExport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QtConcurrent/QtConcurrentMap>

#include <unistd.h>

#include <algorithm>
#include <cmath>

QString PhotoAsset::originalFilename() const {
    return localIdentifier.section(QLatin1Char('/'), -1);
}

namespace PhotoLibrary {
namespace {

struct Found {
    QString path;
    PhotoAsset asset;
};

QString canonical(const QString& path) {
    const QString result = QFileInfo(path).canonicalFilePath();
    return result.isEmpty() ? QDir::cleanPath(path) : result;
}

bool isInside(const QString& path, const QString& root) {
    return path == root || path.startsWith(root + QLatin1Char('/'));
}

void readDates(Found& found) {
    if (found.asset.mediaType == PhotoMediaType::video) {
        const auto video = VideoExport::properties(found.path);
        found.asset.duration = video ? video->duration : std::nan("");
        if (video && video->creationDate.isValid())
            found.asset.creationDate = video->creationDate;
    } else {
        found.asset.creationDate = ImageIO::originalDate(found.path);
    }
    if (!found.asset.creationDate.isValid())
        if (const auto status = FileStatus::ofTarget(found.path))
            found.asset.creationDate = status->modified.toLocalTime();
}

} // namespace

QString folder() {
    return Paths::pictures();
}

AuthorizationStatus authorizationStatus() {
    const QFileInfo info(folder());
    if (!info.exists())
        return AuthorizationStatus::authorized;
    const QByteArray name = QFile::encodeName(info.absoluteFilePath());
    return info.isDir() && ::access(name.constData(), R_OK | X_OK) == 0 ? AuthorizationStatus::authorized
                                                                        : AuthorizationStatus::denied;
}

void requestAuthorization(QObject* context, std::function<void(AuthorizationStatus)> answer) {
    const AuthorizationStatus status = authorizationStatus();
    Background::post(QPointer<QObject>(context), [answer = std::move(answer), status] { answer(status); });
}

std::optional<PhotoMediaType> mediaType(const QString& path) {
    switch (FileTypes::kind(path)) {
    case FileTypes::Kind::image:
        return PhotoMediaType::image;
    case FileTypes::Kind::movie:
        return PhotoMediaType::video;
    case FileTypes::Kind::pdf:
    case FileTypes::Kind::other:
        break;
    }
    return std::nullopt;
}

QDateTime creationDate(const QString& path, PhotoMediaType type) {
    Found found{path, PhotoAsset{{}, type, {}, 0}};
    readDates(found);
    return found.asset.creationDate;
}

QList<PhotoAsset> fetchAssets(const std::atomic_bool* cancel) {
    const auto cancelled = [cancel] { return cancel && cancel->load(); };
    const QString root = canonical(folder());
    if (!QFileInfo(root).isDir())
        return {};

    // The program's own folders: the copies it made are not the user's photos. The backup folder
    // may be anywhere, the Pictures folder itself or a folder above it included: then every file
    // of the library is a copy, and listing them would have them copied again into themselves.
    QStringList skipped{canonical(root + QStringLiteral("/Ferrolin")),
                        canonical(root + QStringLiteral("/Ferrolin-Alleges")),
                        canonical(Paths::photoBackupDefault())};
    if (const auto backup = Settings::stringValue(QStringLiteral("photoBackupFolder"));
        backup && !backup->isEmpty())
        skipped << canonical(*backup);
    const auto isSkipped = [&skipped](const QString& path) {
        return std::any_of(skipped.cbegin(), skipped.cend(),
                           [&path](const QString& folder) { return isInside(path, folder); });
    };
    if (isSkipped(root))
        return {};

    QList<Found> files;
    FolderWalk::walk(
        root,
        [&](const FolderWalk::Entry& entry) {
            const QString path = entry.path();
            if (entry.status.kind == FileStatus::Kind::directory)
                return isSkipped(path) ? FolderWalk::Step::skip : FolderWalk::Step::go;
            if (entry.status.kind == FileStatus::Kind::link) {
                // A link counts only when it leads to a file inside the library; linked folders
                // are not followed, so nothing is listed twice and no loop is walked.
                const QString target = QFileInfo(path).canonicalFilePath();
                if (target.isEmpty() || !isInside(target, root) || isSkipped(target) || QFileInfo(target).isDir())
                    return FolderWalk::Step::go;
            }
            if (const auto type = mediaType(path))
                files.append(Found{path, PhotoAsset{entry.relativePath(), *type, {}, 0}});
            return FolderWalk::Step::go;
        },
        cancel);
    if (cancelled())
        return {};

    QtConcurrent::blockingMap(files, [cancel](Found& found) {
        if (!(cancel && cancel->load()))
            readDates(found);
    });
    if (cancelled())
        return {};

    QList<PhotoAsset> assets;
    assets.reserve(files.size());
    for (Found& found : files)
        assets.append(std::move(found.asset));
    std::sort(assets.begin(), assets.end(), [](const PhotoAsset& a, const PhotoAsset& b) {
        if (a.creationDate != b.creationDate)
            return a.creationDate > b.creationDate;
        return a.localIdentifier < b.localIdentifier;
    });
    return assets;
}

Background::Job fetchAssets(QObject* context, std::function<void(QList<PhotoAsset>)> done) {
    return Background::run(
        context, [](const Background::Stop& stop) { return fetchAssets(&stop.flag()); }, std::move(done));
}

QString filePath(const PhotoAsset& asset) {
    return QDir(folder()).filePath(asset.localIdentifier);
}

std::expected<void, PhotoLibraryError> writeResource(const PhotoAsset& asset, const QString& destination) {
    // By the names' own bytes: a name that is not UTF-8 is copied like any other.
    const QString source = filePath(asset);
    const auto status = FileStatus::ofTarget(source);
    if (!status || status->kind != FileStatus::Kind::regular)
        return std::unexpected(
            PhotoLibraryError{PhotoLibraryError::Case::notFound, FileNames::shown(source)});
    if (auto copied = FileCopy::copyToNew(source, destination); !copied)
        return std::unexpected(
            PhotoLibraryError{PhotoLibraryError::Case::writeFailed, copied.error().text()});
    return {};
}

} // namespace PhotoLibrary

PhotoImageManager::PhotoImageManager(QObject* parent) : QObject(parent) {}

// Work already running finishes on its own: it holds nothing of the manager, and its result is
// dropped once the manager is gone.
PhotoImageManager::~PhotoImageManager() {
    cancelAll();
}

ImageIO::Picture PhotoImageManager::makeImage(const PhotoAsset& asset, QSize targetPixels,
                                              const std::atomic_bool* stop) {
    const QString path = PhotoLibrary::filePath(asset);
    if (asset.mediaType == PhotoMediaType::video)
        return VideoExport::firstFrame(path, targetPixels, ImageIO::Fit::cover, stop);
    return ImageIO::thumbnail(path, targetPixels, ImageIO::Fit::cover, stop);
}

PhotoImageManager::RequestId PhotoImageManager::requestImage(const PhotoAsset& asset, QSize targetPixels,
                                                             std::function<void(const QImage&)> handler) {
    const RequestId id = m_nextId++;
    auto cancelled = std::make_shared<std::atomic_bool>(false);
    m_pending.insert(id, Pending{std::move(handler), cancelled});
    QPointer<QObject> guard(this);
    // Each request has its own cancel flag; the manager's jobs stop what is left when it goes.
    m_jobs.start([this, guard, id, asset, targetPixels, cancelled](const Background::Stop& stop) {
        if (cancelled->load() || stop.stopped())
            return;
        auto image = makeImage(asset, targetPixels, cancelled.get());
        if (cancelled->load())
            return;
        Background::post(guard, [this, id, image = std::move(image)] {
            const auto found = m_pending.find(id);
            if (found == m_pending.end())
                return;
            const auto handler = std::move(found->handler);
            m_pending.erase(found);
            handler(image ? *image : QImage());
        });
    }, Background::Leaving::letFinish);
    return id;
}

void PhotoImageManager::cancel(RequestId id) {
    const auto found = m_pending.find(id);
    if (found == m_pending.end())
        return;
    found->cancelled->store(true);
    m_pending.erase(found);
}

void PhotoImageManager::cancelAll() {
    for (auto& entry : m_pending)
        entry.cancelled->store(true);
    m_pending.clear();
}
