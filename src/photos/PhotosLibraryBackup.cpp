#include "photos/PhotosLibraryBackup.h"

#include "photos/PhotoBackupFolder.h"
#include "photos/PhotosLog.h"
#include "platform/Background.h"
#include "platform/Clock.h"
#include "platform/FileCopy.h"
#include "platform/FileStatus.h"
#include "platform/ImageIO.h"
#include "platform/Paths.h"
#include "platform/VideoExport.h"
#include "platform/Volume.h"
#include "i18n/Localizer.h"
#include "i18n/MissingPart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace {

std::mutex testMutex;
std::optional<std::optional<qint64>> testAvailable;

// One run at a time in the whole program: a second run waits for the first to end.
std::mutex runMutex;

// The resource types the library gives here: the original photo (1) or video (2).
int resourceType(const PhotoAsset& asset) {
    return asset.mediaType == PhotoMediaType::video ? 2 : 1;
}

// By the name's own bytes, like every call on the copies: a name that is not UTF-8 is a name.
qint64 fileSize(const QString& path) {
    const auto status = FileStatus::ofTarget(path);
    return status && status->kind == FileStatus::Kind::regular ? status->size : 0;
}

QString dateDescription(const QDateTime& date) {
    if (!date.isValid())
        return QStringLiteral("?");
    return date.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" +0000");
}

QHash<QString, QString> readIndex(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    QHash<QString, QString> index;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it)
        if (it.value().isString())
            index.insert(it.key(), it.value().toString());
    return index;
}

void saveIndex(const QString& path, const QHash<QString, QString>& index) {
    QJsonObject object;
    for (auto it = index.begin(); it != index.end(); ++it)
        object.insert(it.key(), it.value());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// The part of the program that reads an asset's own date: the picture part for a photo's EXIF
// date, the video part for a video's container date. Without it the library gives the file's
// modification time instead, which would file the copy in a wrong month, for good.
std::expected<void, Unavailable> datingPart(const PhotoAsset& asset) {
    return asset.mediaType == PhotoMediaType::video ? VideoExport::available() : ImageIO::available();
}

struct Outcome {
    qint64 copied = 0, skipped = 0, failed = 0;
    QString lastError;
    QList<Unavailable::Part> missing; // the parts that kept assets from being dated, each once
};

using Report = std::function<void(PhotosLibraryBackup::State)>;

Outcome copyLibrary(QList<PhotoAsset> assets, const QString& destination, const std::atomic_bool& cancelled,
                    const Report& report) {
    std::lock_guard running(runMutex);
    const QDir root(destination);
    QDir().mkpath(destination);
    std::stable_sort(assets.begin(), assets.end(), [](const PhotoAsset& a, const PhotoAsset& b) {
        if (a.creationDate != b.creationDate)
            return a.creationDate < b.creationDate;
        return a.localIdentifier < b.localIdentifier;
    });
    const qint64 count = assets.size();
    const QString indexPath = root.filePath(QStringLiteral(".Ferrolin-photos.json"));
    QHash<QString, QString> index = readIndex(indexPath);
    const QSet<QString> ignored = PhotoBackupFolder::ignoreList(destination);
    Outcome outcome;
    QStringList failures;

    for (qint64 i = 0; i < count; ++i) {
        if (cancelled.load())
            break;
        if (i % 20 == 0)
            report(PhotosLibraryBackup::State::copying(i, count, Localizer::text("Vérification…")));
        const PhotoAsset& asset = assets[i];
        const QString original = asset.originalFilename();
        const QString key = asset.localIdentifier + QLatin1Char('|') + QString::number(resourceType(asset)) +
                            QLatin1Char('|') + original;
        const std::optional<QDateTime> date =
            asset.creationDate.isValid() ? std::optional(asset.creationDate) : std::nullopt;
        const QString month = PhotoBackupFolder::monthName(date);

        if (const auto recorded = index.constFind(key); recorded != index.constEnd()) {
            if (ignored.contains(*recorded) || fileSize(root.filePath(*recorded)) >= 1) {
                ++outcome.skipped;
                continue;
            }
        }
        // An asset that cannot be dated is not copied, nor recorded, so that a run with the part
        // back files it in its own month.
        if (const auto dating = datingPart(asset); !dating) {
            const QString sentence = MissingPart::sentence(dating.error().part);
            if (!outcome.missing.contains(dating.error().part)) {
                qCWarning(lcPhotos) << "Assets left undated:" << dating.error().cause;
                outcome.missing.append(dating.error().part);
            }
            ++outcome.failed;
            outcome.lastError = sentence;
            failures.append(original + QLatin1Char('\t') + QStringLiteral("?") + QLatin1Char('\t') +
                            sentence);
            continue;
        }
        report(PhotosLibraryBackup::State::copying(i, count, original));
        const QString folder = root.filePath(month);
        QDir().mkpath(folder);
        const QString name = PhotoBackupFolder::freeName(folder, original);
        const QString target = QDir(folder).filePath(name);
        const auto written = PhotoLibrary::writeResource(asset, target);
        if (!written || fileSize(target) < 1) {
            if (written && !FileCopy::removeFile(target))
                qCWarning(lcPhotos) << "An empty copy stays:" << std::strerror(errno);
            ++outcome.failed;
            outcome.lastError = !written && !written.error().message.isEmpty()
                                    ? written.error().message
                                    : Localizer::text("fichier vide");
            failures.append(original + QLatin1Char('\t') + dateDescription(asset.creationDate) +
                            QLatin1Char('\t') + outcome.lastError);
        } else {
            ++outcome.copied;
            index.insert(key, month + QLatin1Char('/') + name);
            // The copy is made either way; a date that cannot follow is only logged. Linux gives
            // no way to set a file's creation date: the modification date carries it.
            if (date && !FileCopy::setModified(target, *date))
                qCWarning(lcPhotos) << "Date not set on a copy:" << std::strerror(errno);
        }
        if (i % 25 == 0)
            saveIndex(indexPath, index);
    }
    saveIndex(indexPath, index);
    // A missing part is the problem the user can mend, whatever failed after it.
    if (!outcome.missing.isEmpty()) {
        QStringList sentences;
        for (const Unavailable::Part part : outcome.missing)
            sentences.append(MissingPart::sentence(part));
        outcome.lastError = sentences.join(QLatin1Char(' '));
    }
    if (!failures.isEmpty())
        PhotoBackupFolder::writeAtomically(root.filePath(QStringLiteral("Ferrolin-echecs-photos.txt")),
                                           failures.join(QLatin1Char('\n')).toUtf8());
    return outcome;
}

} // namespace

PhotosLibraryBackup::PhotosLibraryBackup(QObject* parent) : QObject(parent), m_finishedTime(Clock::now()) {}

PhotosLibraryBackup::~PhotosLibraryBackup() = default;

void PhotosLibraryBackup::setAvailableBytesForTesting(std::optional<std::optional<qint64>> bytes) {
    std::lock_guard lock(testMutex);
    testAvailable = bytes;
}

void PhotosLibraryBackup::setState(const State& state) {
    m_current = state;
    emit changed();
}

void PhotosLibraryBackup::checkAndStart() {
    if (m_busy)
        return;
    setState(State::copying(0, 0, Localizer::text("Préparation…")));
    PhotoLibrary::requestAuthorization(this, [this](PhotoLibrary::AuthorizationStatus status) {
        if (status != PhotoLibrary::AuthorizationStatus::authorized) {
            setState(State::denied());
            return;
        }
        m_jobs.keep(PhotoLibrary::fetchAssets(this,
                                              [this](QList<PhotoAsset> assets) {
                                                  if (assets.isEmpty())
                                                      setState(State::empty());
                                                  else
                                                      start(std::move(assets));
                                              }),
                    Background::Leaving::letFinish);
    });
}

void PhotosLibraryBackup::start(QList<PhotoAsset> assets) {
    if (m_busy)
        return;
    const QString destination = PhotoBackupFolder::current();
    std::optional<qint64> available;
    {
        std::lock_guard lock(testMutex);
        if (testAvailable)
            available = *testAvailable;
        else if (const auto capacity = Volume::capacity(Paths::home()))
            available = capacity->available;
    }
    if (available && *available < requiredBytes) {
        const qint64 gigabytes = *available / 1'000'000'000;
        setState(State::lowSpace(Localizer::plural("one:Il ne reste que %@ Go libre sur cet ordinateur. "
                                                   "Libère de la place (au moins 15 Go) avant de "
                                                   "copier.|other:Il ne reste que %@ Go libres sur cet "
                                                   "ordinateur. Libère de la place (au moins 15 Go) "
                                                   "avant de copier.",
                                                   gigabytes, {countString(gigabytes)})));
        return;
    }
    m_busy = true;
    setState(State::copying(0, 0, Localizer::text("Vérification de ta photothèque…")));
    // The posted blocks run only while this model lives.
    const QPointer<QObject> guard(this);
    const Report report = [guard, this](State state) {
        Background::post(guard, [this, state] { setState(state); });
    };
    m_run = m_jobs.start(
        [assets = std::move(assets), destination, report, guard, this](const Background::Stop& stop) {
            const Outcome outcome = copyLibrary(assets, destination, stop.flag(), report);
            Background::post(guard, [this, outcome] {
                finish(outcome.copied, outcome.skipped, outcome.failed, outcome.lastError);
            });
        },
        Background::Leaving::letFinish);
}

void PhotosLibraryBackup::finish(qint64 copied, qint64 skipped, qint64 failed, const QString& lastError) {
    m_busy = false;
    m_finishedTime = Clock::now();
    setState(State::finished(copied, skipped, failed, lastError));
}

void PhotosLibraryBackup::cancel() {
    // A copy that had not started yet never will: it ends here, having copied nothing.
    if (m_busy && m_jobs.cancel(m_run))
        finish(0, 0, 0, QString());
}
