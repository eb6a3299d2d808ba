#include "photos/PhotoBackupModel.h"

#include "photos/CopyHistory.h"
#include "photos/PhotoBackupFolder.h"
#include "photos/PhotosLog.h"
#include "platform/Clock.h"
#include "platform/EnumTable.h"
#include "platform/Settings.h"
#include "i18n/Localizer.h"
#include "i18n/MissingPart.h"
#include "shell/shared/QuitGuard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QTimeZone>
#include <QTimer>

#include <algorithm>

namespace {

QString dateDescription(const QDateTime& date) {
    if (!date.isValid())
        return QStringLiteral("?");
    return date.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" +0000");
}

QDateTime startOfDay(const QDateTime& date) {
    return QDateTime(date.toLocalTime().date(), QTime(0, 0));
}

constexpr EnumTable::Named<PhotoBackupModel::Period> periodRows[] = {
    {PhotoBackupModel::Period::all, "all", "Tout"},
    {PhotoBackupModel::Period::last30, "last30", "30 derniers jours"},
    {PhotoBackupModel::Period::last90, "last90", "3 derniers mois"},
    {PhotoBackupModel::Period::thisYear, "thisYear", "Cette année"},
    {PhotoBackupModel::Period::custom, "custom", "Choisir les dates"},
};
static_assert(EnumTable::inOrder(periodRows));

} // namespace

QString PhotoBackupModel::rawValue(Period period) { return EnumTable::rawValue(periodRows, period); }

std::optional<PhotoBackupModel::Period> PhotoBackupModel::periodFromRawValue(const QString& raw) {
    return EnumTable::fromRawValue(periodRows, raw);
}

QString PhotoBackupModel::title(Period period) {
    return Localizer::text(EnumTable::titleKey(periodRows, period));
}

PhotoBackupModel::PhotoBackupModel(QObject* parent) : QObject(parent), m_folder(PhotoBackupFolder::current()) {
    QuitGuard::watch(this, [this] { return m_running; });
    const QDateTime now = Clock::now();
    m_to = now;
    m_from = now.addMonths(-1).isValid() ? now.addMonths(-1) : now;
}

PhotoBackupModel::~PhotoBackupModel() = default;

PhotoBackupModel& PhotoBackupModel::shared() {
    static PhotoBackupModel* model = new PhotoBackupModel; // lives for the whole run
    return *model;
}

void PhotoBackupModel::setState(const State& state) {
    m_current = state;
    emit changed();
}

QString PhotoBackupModel::nameOf(const CameraDevice* device) const {
    const QString name = device ? device->name() : QString();
    return name.isEmpty() ? QStringLiteral("iPhone") : name;
}

QString PhotoBackupModel::deviceName() const {
    return nameOf(m_camera);
}

// Discovery ---------------------------------------------------------------------------------

void PhotoBackupModel::makeBrowser() {
    m_browser = new CameraDeviceBrowser(this);
    connect(m_browser, &CameraDeviceBrowser::deviceAdded, this, &PhotoBackupModel::deviceAdded);
    connect(m_browser, &CameraDeviceBrowser::deviceRemoved, this, &PhotoBackupModel::deviceRemoved);
    // Without the camera part no iPhone can ever be found: the page says which part is missing
    // rather than that no iPhone is connected.
    connect(m_browser, &CameraDeviceBrowser::unavailable, this, [this](const Unavailable& missing) {
        qCWarning(lcPhotos) << "No camera can be looked for:" << missing.cause;
        if (!m_running)
            setState(State::failed(MissingPart::sentence(missing.part)));
    });
    m_browser->start();
}

void PhotoBackupModel::watchWhile(QObject* page) {
    if (!m_pages.contains(page)) {
        m_pages.append(page);
        connect(page, &QObject::destroyed, this, [this, page] {
            m_pages.removeOne(page);
            if (m_pages.isEmpty())
                pauseWatching();
        });
    }
    start();
}

// The browser looks again only when a USB device comes or goes, so a search needs no timer: a
// device plugged in while nothing is found is announced like any other.
void PhotoBackupModel::start() {
    if (!m_browser) {
        setState(State::searching());
        makeBrowser();
        QTimer::singleShot(m_timing.giveUpSearchMs, this, [this] {
            if (m_current.kind == State::Kind::searching)
                setState(State::noDevice());
        });
        return;
    }
    // Back on a paused search: one look tells what came or went meanwhile; the current camera,
    // still there, is not opened again.
    m_browser->start();
    if (!m_running && m_camera)
        refreshReadyState(m_camera);
}

// The open camera and a running import stay; only the looking for devices stops.
void PhotoBackupModel::pauseWatching() {
    ++m_discovery;
    if (m_browser)
        m_browser->pause();
}

void PhotoBackupModel::deviceAdded(const CameraDeviceInfo& info) {
    if (m_camera) {
        m_camera->requestCloseSession();
        m_camera->deleteLater();
    }
    auto* device = new CameraDevice(info, this);
    m_camera = device;
    connect(device, &CameraDevice::didOpenSession, this, [this, device](std::optional<CameraError> error) {
        if (error && error->missing)
            setState(State::failed(MissingPart::sentence(error->missing->part)));
        else if (error)
            setState(State::locked(nameOf(device)));
    });
    connect(device, &CameraDevice::didBecomeReady, this, [this, device] { refreshReadyState(device); });
    connect(device, &CameraDevice::didAddItems, this, [this, device] {
        if (m_current.kind == State::Kind::ready)
            refreshReadyState(device);
    });
    connect(device, &CameraDevice::accessRestrictionRemoved, this, [this, device] {
        if (!m_running)
            refreshReadyState(device);
    });
    setState(State::connecting(nameOf(device)));
    device->requestOpenSession();
}

void PhotoBackupModel::deviceRemoved(const CameraDeviceInfo& info) {
    if (!m_camera || m_camera->info() != info)
        return;
    m_camera->deleteLater();
    m_camera = nullptr;
    if (!m_running)
        setState(State::noDevice());
}

void PhotoBackupModel::refreshReadyState(CameraDevice* device) {
    if (m_running || !device)
        return;
    if (device->isAccessRestrictedAppleDevice())
        setState(State::locked(nameOf(device)));
    else
        setState(State::ready(nameOf(device), device->mediaFiles().size()));
}

void PhotoBackupModel::stop() {
    m_cancelled = true;
    if (m_browser) {
        m_browser->stop();
        m_browser->deleteLater();
        m_browser = nullptr;
    }
    if (m_camera) {
        m_camera->requestCloseSession();
        m_camera->deleteLater();
        m_camera = nullptr;
    }
}

void PhotoBackupModel::resetRun() {
    m_cancelled = false;
    m_running = false;
    m_queue.clear();
    m_index = 0;
}

void PhotoBackupModel::restart() {
    resetRun();
    if (m_camera && m_browser) {
        if (!m_camera->hasOpenSession()) {
            setState(State::connecting(deviceName()));
            m_camera->requestOpenSession();
        } else {
            refreshReadyState(m_camera);
        }
        return;
    }
    fullRestart();
}

void PhotoBackupModel::fullRestart() {
    stop();
    resetRun();
    setState(State::searching());
    QTimer::singleShot(m_timing.restartMs, this, [this, discovery = m_discovery] {
        if (discovery == m_discovery)
            start();
    });
}

void PhotoBackupModel::setFolder(const QString& chosen) {
    if (chosen.isEmpty())
        return;
    m_folder = chosen;
    Settings::setString(QString::fromLatin1(PhotoBackupFolder::settingKey), chosen);
    emit changed();
}

// Selection ---------------------------------------------------------------------------------

bool PhotoBackupModel::isVideo(const CameraMediaFile& file) {
    if (!file.type.isEmpty()) {
        const QMimeType type = QMimeDatabase().mimeTypeForName(file.type);
        if (type.isValid())
            return type.name().startsWith(QLatin1String("video/")) ||
                   type.inherits(QStringLiteral("video/mp4")) ||
                   type.inherits(QStringLiteral("video/quicktime"));
    }
    const QString suffix = QFileInfo(file.name).suffix().toLower();
    return suffix == QLatin1String("mov") || suffix == QLatin1String("mp4") || suffix == QLatin1String("m4v");
}

QList<CameraMediaFile> PhotoBackupModel::selectedFiles() const {
    if (!m_camera)
        return {};
    const QDateTime now = Clock::now().toLocalTime();
    std::optional<QDateTime> start;
    std::optional<QDateTime> end;
    switch (m_chosenPeriod) {
    case Period::all:
        break;
    case Period::last30:
        start = now.addDays(-30);
        break;
    case Period::last90:
        start = now.addMonths(-3);
        break;
    case Period::thisYear:
        start = QDateTime(QDate(now.date().year(), 1, 1), QTime(0, 0));
        break;
    case Period::custom:
        start = startOfDay(m_from);
        end = QDateTime(m_to.toLocalTime().date().addDays(1), QTime(0, 0));
        break;
    }
    QList<CameraMediaFile> result;
    for (const CameraMediaFile& file : m_camera->mediaFiles()) {
        if (isVideo(file) ? !m_videos : !m_photos)
            continue;
        if (start || end) {
            if (!file.creationDate.isValid())
                continue;
            if (start && file.creationDate < *start)
                continue;
            if (end && !(file.creationDate < *end))
                continue;
        }
        result.append(file);
    }
    return result;
}

std::pair<qint64, qint64> PhotoBackupModel::selectionSummary() const {
    const QList<CameraMediaFile> files = selectedFiles();
    qint64 bytes = 0;
    for (const CameraMediaFile& file : files)
        bytes += file.size;
    return {files.size(), bytes};
}

QString PhotoBackupModel::monthFolder(const CameraMediaFile& file) const {
    const QDateTime date = file.creationDate.isValid() ? file.creationDate : Clock::now();
    return QDir(m_folder).filePath(PhotoBackupFolder::monthName(date));
}

// The run -----------------------------------------------------------------------------------

void PhotoBackupModel::begin() {
    if (!m_camera || m_running)
        return;
    QList<CameraMediaFile> selection = selectedFiles();
    if (selection.isEmpty()) {
        setState(State::failed(Localizer::text("Rien ne correspond à ta sélection.")));
        return;
    }
    // Oldest first; files without a date count as the most distant past.
    std::stable_sort(selection.begin(), selection.end(),
                     [](const CameraMediaFile& a, const CameraMediaFile& b) {
                         if (!a.creationDate.isValid())
                             return b.creationDate.isValid();
                         return b.creationDate.isValid() && a.creationDate < b.creationDate;
                     });
    m_queue = std::move(selection);
    m_index = m_copied = m_skipped = m_failures = m_consecutiveFailures = 0;
    m_failLog.clear();
    m_lastFailure.clear();
    m_cancelled = false;
    m_stoppedByTheUser = false;
    m_running = true;
    ++m_runNumber;
    if (!QDir().mkpath(m_folder)) {
        m_running = false;
        setState(State::failed(Localizer::text("Impossible de créer le dossier de destination.")));
        return;
    }
    next();
}

void PhotoBackupModel::next() {
    if (m_cancelled) {
        writeFailLog();
        m_stoppedByTheUser = true;
        m_running = false;
        setState(State::finished(m_copied, m_skipped));
        return;
    }
    if (m_index >= m_queue.size()) {
        writeFailLog();
        m_running = false;
        setState(State::finished(m_copied, m_skipped));
        return;
    }
    const CameraMediaFile file = m_queue[m_index];
    const qint64 idx = m_index;
    const quint64 run = m_runNumber;
    const QString name =
        file.name.isEmpty() ? QStringLiteral("fichier-") + QString::number(m_index) : file.name;
    const QString dir = monthFolder(file);
    QDir().mkpath(dir);
    const QString diskName = PhotoBackupFolder::diskName(name, m_index);
    const QString target = QDir(dir).filePath(diskName);
    setState(State::copying(m_index, m_queue.size(), name));

    const QString key = CopyHistory::key(deviceName(), file);
    const auto skipToNext = [this, run] {
        ++m_skipped;
        ++m_index;
        QTimer::singleShot(0, this, [this, run] {
            if (m_running && run == m_runNumber)
                next();
        });
    };
    if (CopyHistory::contains(key)) {
        skipToNext();
        return;
    }
    QFileInfo existing(target);
    if (existing.isFile() && !existing.isSymLink() && existing.size() == 0 && file.size >= 1) {
        QFile::remove(target);
        existing = QFileInfo(target);
    }
    if (existing.isFile() && !existing.isSymLink() && existing.size() == file.size) {
        CopyHistory::record(key);
        skipToNext();
        return;
    }
    QString saveName = diskName;
    if (existing.exists() || existing.isSymLink()) {
        // Taken by another file: the name with the position, or a free variant of it.
        saveName = PhotoBackupFolder::freeName(
            dir, PhotoBackupFolder::suffixedName(diskName, QString::number(m_index)));
    }

    QTimer::singleShot(m_timing.downloadTimeoutMs, this, [this, run, file, idx, dir, saveName, name] {
        if (!m_running || run != m_runNumber || m_index != idx)
            return;
        // The bytes arrive under a hidden name and only a complete file takes saveName, so
        // stopping the transfer leaves nothing half-written behind.
        if (m_camera)
            m_camera->cancelDownloads();
        finishFile(run, file, idx, dir, saveName, name,
                   CameraError{QStringLiteral("Ferrolin"), -1, QStringLiteral("délai dépassé")});
    });
    if (!m_camera) {
        finishFile(run, file, idx, dir, saveName, name, CameraDevices::disconnected());
        return;
    }
    m_camera->requestDownload(file, dir, saveName, [this, run, file, idx, dir, saveName, name](auto error) {
        finishFile(run, file, idx, dir, saveName, name, std::move(error));
    });
}

void PhotoBackupModel::finishFile(quint64 run, const CameraMediaFile& file, qint64 idx, const QString& dir,
                                  const QString& saveName, const QString& name,
                                  std::optional<CameraError> error) {
    if (!m_running || run != m_runNumber || m_index != idx)
        return;
    const QString url = QDir(dir).filePath(saveName);
    const QFileInfo info(url);
    const bool readable = info.isFile();
    const qint64 size = readable ? info.size() : 0;
    if (!error && readable && size >= 1) {
        m_consecutiveFailures = 0;
        ++m_copied;
        CopyHistory::record(CopyHistory::key(deviceName(), file));
        if (file.creationDate.isValid()) {
            QFile copy(url);
            if (copy.open(QIODevice::ReadOnly)) {
                copy.setFileTime(file.creationDate, QFileDevice::FileBirthTime);
                copy.setFileTime(file.creationDate, QFileDevice::FileModificationTime);
            }
        }
    } else {
        // Only a download that reported success put a file there; an error leaves nothing.
        if (!error && readable && size == 0)
            QFile::remove(url);
        ++m_failures;
        ++m_consecutiveFailures;
        m_failLog.append(QStringList{name, QString::number(file.size) + QStringLiteral(" octets"),
                                   dateDescription(file.creationDate),
                                   file.type.isEmpty() ? QStringLiteral("?") : file.type,
                                   error ? QString::number(error->code) : QStringLiteral("vide")}
                           .join(QLatin1Char('\t')));
        if (error)
            m_lastFailure = error->domain + QLatin1Char(' ') + QString::number(error->code) +
                          QStringLiteral(" : ") + error->description;
        else
            m_lastFailure = QStringLiteral("fichier reçu vide (") + name + QLatin1Char(')');
    }
    if (m_consecutiveFailures < 300) {
        ++m_index;
        next();
        return;
    }
    writeFailLog();
    m_running = false;
    setState(State::failed(
        Localizer::plural("one:L'iPhone a arrêté de répondre après %@ fichier copié.|other:L'iPhone "
                          "a arrêté de répondre après %@ fichiers copiés.",
                          m_copied, {countString(m_copied)}) +
        ' ' +
        Localizer::text("Déverrouille-le, garde l'écran allumé (Réglages > Luminosité et "
                        "affichage > Verrouillage automatique > Jamais), puis clique sur "
                        "Réessayer\u00a0: ce qui est déjà copié sera ignoré.")));
}

void PhotoBackupModel::cancel() {
    m_cancelled = true;
    setState(
        State::copying(m_index, m_queue.size(), Localizer::text("Arrêt en cours… (fin du fichier en cours)")));
}

void PhotoBackupModel::writeFailLog() {
    CopyHistory::save();
    if (m_failLog.isEmpty())
        return;
    PhotoBackupFolder::writeAtomically(QDir(m_folder).filePath(QStringLiteral("Ferrolin-echecs.txt")),
                                       m_failLog.join(QLatin1Char('\n')).toUtf8());
}
