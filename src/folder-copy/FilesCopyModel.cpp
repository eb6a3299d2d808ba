#include "folder-copy/FilesCopyModel.h"

#include "platform/Background.h"
#include "platform/CloudFiles.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "shell/i18n/Localizer.h"
#include "shell/shared/QuitGuard.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>

namespace {

const QString sourceKey = QStringLiteral("filesCopySource");
const QString destinationKey = QStringLiteral("filesCopyDestination");

} // namespace

FilesCopyModel::FilesCopyModel(QObject* parent)
    : QObject(parent) {
    QuitGuard::watch(this, [this] { return running; });
    if (auto stored = Settings::stringValue(sourceKey))
        sourceFolder = *stored;
    else if (const QString cloud = CloudFiles::cloudDriveFolder(); QFileInfo::exists(cloud))
        sourceFolder = cloud;
    else
        sourceFolder = Paths::documents();
    if (auto stored = Settings::stringValue(destinationKey))
        destinationFolder = *stored;
}

// A count or a run still going (quitting the program) stops between two files, and the model
// waits for it.
FilesCopyModel::~FilesCopyModel() = default;

void FilesCopyModel::setState(State state) {
    current = std::move(state);
    emit changed();
}

void FilesCopyModel::setSource(const QString& folder) {
    sourceFolder = folder;
    remember(sourceKey, folder);
}

void FilesCopyModel::setDestination(const QString& folder) {
    destinationFolder = folder;
    remember(destinationKey, folder);
}

void FilesCopyModel::remember(const QString& key, const QString& folder) {
    Settings::setString(key, folder);
    if (auto message = problem())
        setState(Failed{*message});
    else
        setState(Idle{});
}

std::optional<QString> FilesCopyModel::problem() const {
    return problem(sourceFolder, destinationFolder);
}

void FilesCopyModel::count() {
    if (running)
        return;
    if (auto message = problem()) {
        setState(Failed{*message});
        return;
    }
    setState(Counting{});
    m_jobs.run(
        this,
        [folder = sourceFolder](const Background::Stop& stop) {
            const QList<Item> items = walk(folder, &stop.flag());
            Ready result{items.size(), 0};
            for (const Item& item : items)
                result.bytes += item.size;
            return result;
        },
        [this](Ready result) {
            if (std::holds_alternative<Counting>(current))
                setState(result);
        });
}

void FilesCopyModel::start() {
    if (!destinationFolder || running)
        return;
    if (auto message = problem()) {
        setState(Failed{*message});
        return;
    }
    running = true;
    cancelled = false;

    QPointer<QObject> guard(this);
    // The run uses these two folders even if others are chosen meanwhile.
    const QString source = sourceFolder;
    const QString destination = *destinationFolder;
    const QString empty = Localizer::text("Ce dossier ne contient aucun fichier à copier.");
    runStop = m_jobs.start([this, guard, source, destination, empty](const Background::Stop& stop) {
        const auto totals = FilesCopyEngine::run(source, destination, stop.flag(),
                                                 [this, guard](qint64 done, qint64 total, const QString& current) {
                                                     Background::post(guard, [this, done, total, current] {
                                                         setState(Copying{done, total, current});
                                                     });
                                                 });
        Background::post(guard, [this, totals, empty] {
            running = false;
            if (totals)
                setState(*totals);
            else
                setState(Failed{empty});
            if (released)
                deleteLater();
        });
    });
}

void FilesCopyModel::cancel() {
    cancelled = true;
    runStop.request();
}

void FilesCopyModel::releaseWhenIdle() {
    if (!running) {
        deleteLater();
        return;
    }
    setParent(nullptr);
    released = true;
}

void FilesCopyModel::reset() {
    running = false;
    cancelled = false;
    // A run the user stopped stays stopped; the next run gets a fresh flag.
    setState(Idle{});
}
