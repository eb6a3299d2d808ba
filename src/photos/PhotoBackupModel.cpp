#include "photos/PhotoBackupModel.h"

#include "photos/CopyHistory.h"
#include "photos/PhotoBackupFolder.h"
#include "platform/Clock.h"
#include "platform/EnumTable.h"
#include "platform/Settings.h"
#include "shell/i18n/Localizer.h"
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

PhotoBackupModel::PhotoBackupModel(QObject* parent) : QObject(parent), folder(PhotoBackupFolder::current()) {
    QuitGuard::watch(this, [this] { return running; });
    const QDateTime now = Clock::now();
    to = now;
    from = now.addMonths(-1).isValid() ? now.addMonths(-1) : now;
}

PhotoBackupModel::~PhotoBackupModel() = default;

PhotoBackupModel& PhotoBackupModel::shared() {
    static PhotoBackupModel* model = new PhotoBackupModel; // lives for the whole run
    return *model;
}

void PhotoBackupModel::setState(const State& state) {
    current = state;
    emit changed();
}

QString PhotoBackupModel::nameOf(const CameraDevice* device) const {
    const QString name = device ? device->name() : QString();
    return name.isEmpty() ? QStringLiteral("iPhone") : name;
}

QString PhotoBackupModel::deviceName() const {
    return nameOf(camera);
}

// Discovery ---------------------------------------------------------------------------------

void PhotoBackupModel::makeBrowser() {
    browser = new CameraDeviceBrowser(this);
    connect(browser, &CameraDeviceBrowser::deviceAdded, this, &PhotoBackupModel::deviceAdded);
    connect(browser, &CameraDeviceBrowser::deviceRemoved, this, &PhotoBackupModel::deviceRemoved);
    browser->start();
}

void PhotoBackupModel::start() {
    if (!browser) {
        setState(State::searching());
        makeBrowser();
        QTimer::singleShot(timing.giveUpSearchMs, this, [this] {
            if (current.kind == State::Kind::searching)
                setState(State::noDevice());
        });
        delete rescanTimer;
        rescanTimer = new QTimer(this);
        rescanTimer->setInterval(timing.rescanMs);
        connect(rescanTimer, &QTimer::timeout, this, &PhotoBackupModel::rescanIfNeeded);
        rescanTimer->start();
    } else if (!running && camera) {
        refreshReadyState(camera);
    }
}

void PhotoBackupModel::rescanIfNeeded() {
    if (running || camera || !browser || current.kind != State::Kind::noDevice)
        return;
    browser->stop();
    browser->deleteLater();
    makeBrowser();
}

void PhotoBackupModel::deviceAdded(const CameraDeviceInfo& info) {
    if (camera) {
        camera->requestCloseSession();
        camera->deleteLater();
    }
    auto* device = new CameraDevice(info, this);
    camera = device;
    connect(device, &CameraDevice::didOpenSession, this, [this, device](std::optional<CameraError> error) {
        if (error)
            setState(State::locked(nameOf(device)));
    });
    connect(device, &CameraDevice::didBecomeReady, this, [this, device] { refreshReadyState(device); });
    connect(device, &CameraDevice::didAddItems, this, [this, device] {
        if (current.kind == State::Kind::ready)
            refreshReadyState(device);
    });
    connect(device, &CameraDevice::accessRestrictionRemoved, this, [this, device] {
        if (!running)
            refreshReadyState(device);
    });
    setState(State::connecting(nameOf(device)));
    device->requestOpenSession();
}

void PhotoBackupModel::deviceRemoved(const CameraDeviceInfo& info) {
    if (!camera || camera->info() != info)
        return;
    camera->deleteLater();
    camera = nullptr;
    if (!running)
        setState(State::noDevice());
}

void PhotoBackupModel::refreshReadyState(CameraDevice* device) {
    if (running || !device)
        return;
    if (device->isAccessRestrictedAppleDevice())
        setState(State::locked(nameOf(device)));
    else
        setState(State::ready(nameOf(device), device->mediaFiles().size()));
}

void PhotoBackupModel::stop() {
    cancelled = true;
    delete rescanTimer;
    rescanTimer = nullptr;
    if (browser) {
        browser->stop();
        browser->deleteLater();
        browser = nullptr;
    }
    if (camera) {
        camera->requestCloseSession();
        camera->deleteLater();
        camera = nullptr;
    }
}

void PhotoBackupModel::resetRun() {
    cancelled = false;
    running = false;
    queue.clear();
    index = 0;
}

void PhotoBackupModel::restart() {
    resetRun();
    if (camera && browser) {
        if (!camera->hasOpenSession()) {
            setState(State::connecting(deviceName()));
            camera->requestOpenSession();
        } else {
            refreshReadyState(camera);
        }
        return;
    }
    fullRestart();
}

void PhotoBackupModel::fullRestart() {
    stop();
    resetRun();
    setState(State::searching());
    QTimer::singleShot(timing.restartMs, this, [this] { start(); });
}

void PhotoBackupModel::setFolder(const QString& chosen) {
    if (chosen.isEmpty())
        return;
    folder = chosen;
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
    if (!camera)
        return {};
    const QDateTime now = Clock::now().toLocalTime();
    std::optional<QDateTime> start;
    std::optional<QDateTime> end;
    switch (chosenPeriod) {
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
        start = startOfDay(from);
        end = QDateTime(to.toLocalTime().date().addDays(1), QTime(0, 0));
        break;
    }
    QList<CameraMediaFile> result;
    for (const CameraMediaFile& file : camera->mediaFiles()) {
        if (isVideo(file) ? !videos : !photos)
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
    return QDir(folder).filePath(PhotoBackupFolder::monthName(date));
}

// The run -----------------------------------------------------------------------------------

void PhotoBackupModel::begin() {
    if (!camera || running)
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
    queue = std::move(selection);
    index = copied = skipped = failures = consecutiveFailures = 0;
    failLog.clear();
    lastFailure.clear();
    cancelled = false;
    stoppedByTheUser = false;
    running = true;
    ++runNumber;
    if (!QDir().mkpath(folder)) {
        running = false;
        setState(State::failed(Localizer::text("Impossible de créer le dossier de destination.")));
        return;
    }
    next();
}

void PhotoBackupModel::next() {
    if (cancelled) {
        writeFailLog();
        stoppedByTheUser = true;
        running = false;
        setState(State::finished(copied, skipped));
        return;
    }
    if (index >= queue.size()) {
        writeFailLog();
        running = false;
        setState(State::finished(copied, skipped));
        return;
    }
    const CameraMediaFile file = queue[index];
    const qint64 idx = index;
    const quint64 run = runNumber;
    const QString name =
        file.name.isEmpty() ? QStringLiteral("fichier-") + QString::number(index) : file.name;
    const QString dir = monthFolder(file);
    QDir().mkpath(dir);
    const QString diskName = PhotoBackupFolder::diskName(name, index);
    const QString target = QDir(dir).filePath(diskName);
    setState(State::copying(index, queue.size(), name));

    const QString key = CopyHistory::key(deviceName(), file);
    const auto skipToNext = [this, run] {
        ++skipped;
        ++index;
        QTimer::singleShot(0, this, [this, run] {
            if (running && run == runNumber)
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
            dir, PhotoBackupFolder::suffixedName(diskName, QString::number(index)));
    }

    QTimer::singleShot(timing.downloadTimeoutMs, this, [this, run, file, idx, dir, saveName, name] {
        if (!running || run != runNumber || index != idx)
            return;
        // The bytes arrive under a hidden name and only a complete file takes saveName, so
        // stopping the transfer leaves nothing half-written behind.
        if (camera)
            camera->cancelDownloads();
        finishFile(run, file, idx, dir, saveName, name,
                   CameraError{QStringLiteral("Ferrolin"), -1, QStringLiteral("délai dépassé")});
    });
    if (!camera) {
        finishFile(run, file, idx, dir, saveName, name, CameraDevices::disconnected());
        return;
    }
    camera->requestDownload(file, dir, saveName, [this, run, file, idx, dir, saveName, name](auto error) {
        finishFile(run, file, idx, dir, saveName, name, std::move(error));
    });
}

void PhotoBackupModel::finishFile(quint64 run, const CameraMediaFile& file, qint64 idx, const QString& dir,
                                  const QString& saveName, const QString& name,
                                  std::optional<CameraError> error) {
    if (!running || run != runNumber || index != idx)
        return;
    const QString url = QDir(dir).filePath(saveName);
    const QFileInfo info(url);
    const bool readable = info.isFile();
    const qint64 size = readable ? info.size() : 0;
    if (!error && readable && size >= 1) {
        consecutiveFailures = 0;
        ++copied;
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
        ++failures;
        ++consecutiveFailures;
        failLog.append(QStringList{name, QString::number(file.size) + QStringLiteral(" octets"),
                                   dateDescription(file.creationDate),
                                   file.type.isEmpty() ? QStringLiteral("?") : file.type,
                                   error ? QString::number(error->code) : QStringLiteral("vide")}
                           .join(QLatin1Char('\t')));
        if (error)
            lastFailure = error->domain + QLatin1Char(' ') + QString::number(error->code) +
                          QStringLiteral(" : ") + error->description;
        else
            lastFailure = QStringLiteral("fichier reçu vide (") + name + QLatin1Char(')');
    }
    if (consecutiveFailures < 300) {
        ++index;
        next();
        return;
    }
    writeFailLog();
    running = false;
    setState(State::failed(Localizer::text("L'iPhone a arrêté de répondre après %@ fichiers copiés. "
                                           "Déverrouille-le, garde l'écran allumé (Réglages > "
                                           "Luminosité et affichage > Verrouillage automatique > Jamais), "
                                           "puis clique sur Réessayer : ce qui est déjà "
                                           "copié sera ignoré.",
                                           {QString::number(copied)})));
}

void PhotoBackupModel::cancel() {
    cancelled = true;
    setState(
        State::copying(index, queue.size(), Localizer::text("Arrêt en cours… (fin du fichier en cours)")));
}

void PhotoBackupModel::writeFailLog() {
    CopyHistory::save();
    if (failLog.isEmpty())
        return;
    PhotoBackupFolder::writeAtomically(QDir(folder).filePath(QStringLiteral("Ferrolin-echecs.txt")),
                                       failLog.join(QLatin1Char('\n')).toUtf8());
}
