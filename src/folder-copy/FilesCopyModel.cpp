#include "folder-copy/FilesCopyModel.h"

#include "platform/Background.h"
#include "platform/CloudFiles.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "shell/i18n/Localizer.h"
#include "shell/shared/FileDialog.h"
#include "shell/shared/QuitGuard.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>

namespace {

const QString sourceKey = QStringLiteral("filesCopySource");
const QString destinationKey = QStringLiteral("filesCopyDestination");

// Quitting the program ends every run still going, between two files. One connection serves all
// runs: each adds its stop flag here, and a finished run's flag simply expires.
void stopOnQuit(const std::shared_ptr<std::atomic_bool>& stop) {
    static std::vector<std::weak_ptr<std::atomic_bool>> runs;
    static const bool connected = [] {
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [] {
            for (const auto& run : runs)
                if (const auto flag = run.lock())
                    flag->store(true);
            runs.clear();
        });
        return true;
    }();
    Q_UNUSED(connected);
    std::erase_if(runs, [](const auto& run) { return run.expired(); });
    runs.push_back(stop);
}

} // namespace

FilesCopyModel::FilesCopyModel(QObject* parent)
    : QObject(parent), countStop(std::make_shared<std::atomic_bool>(false)) {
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

FilesCopyModel::~FilesCopyModel() {
    // A count's result would be dropped: end its walk. A run goes on to its end, as a copy the
    // user started is not broken off by leaving the page (quitting the program stops it).
    countStop->store(true);
}

void FilesCopyModel::setState(State state) {
    current = std::move(state);
    emit changed();
}

void FilesCopyModel::chooseSource(QWidget* parent) {
    const QString chosen =
        FileDialog::openFolder(parent, Localizer::text("Quel dossier veux-tu copier ?"), sourceFolder);
    if (!chosen.isEmpty())
        setSource(chosen);
}

void FilesCopyModel::chooseDestination(QWidget* parent) {
    const QString chosen =
        FileDialog::openFolder(parent, Localizer::text("Où veux-tu mettre la copie ?"), QString());
    if (!chosen.isEmpty())
        setDestination(chosen);
}

void FilesCopyModel::setSource(const QString& folder) {
    sourceFolder = folder;
    Settings::setString(sourceKey, folder);
    if (auto message = problem())
        setState(Failed{*message});
    else
        setState(Idle{});
}

void FilesCopyModel::setDestination(const QString& folder) {
    destinationFolder = folder;
    Settings::setString(destinationKey, folder);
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
    Background::run(
        this,
        [folder = sourceFolder, stop = countStop] {
            const QList<Item> items = walk(folder, stop.get());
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
    runStop = std::make_shared<std::atomic_bool>(false);
    stopOnQuit(runStop);

    QPointer<QObject> guard(this);
    const auto stop = runStop;
    // The run uses these two folders even if others are chosen meanwhile.
    const QString source = sourceFolder;
    const QString destination = *destinationFolder;
    const QString empty = Localizer::text("Ce dossier ne contient aucun fichier à copier.");
    Background::start([this, guard, stop, source, destination, empty] {
        const auto totals = FilesCopyEngine::run(source, destination, *stop,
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
        });
    });
}

void FilesCopyModel::cancel() {
    cancelled = true;
    if (runStop)
        runStop->store(true);
}

void FilesCopyModel::reset() {
    running = false;
    cancelled = false;
    // A run the user stopped stays stopped; the next run gets a fresh flag.
    setState(Idle{});
}
