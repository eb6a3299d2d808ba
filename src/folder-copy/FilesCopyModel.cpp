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
    // Quitting the program ends a run between two files.
    connect(qApp, &QCoreApplication::aboutToQuit, qApp, [stop = runStop] { stop->store(true); });

    QPointer<QObject> guard(this);
    const auto stop = runStop;
    // The run uses these two folders even if others are chosen meanwhile.
    const QString source = sourceFolder;
    const QString destination = *destinationFolder;
    const QString empty = Localizer::text("Ce dossier ne contient aucun fichier à copier.");
    Background::start([this, guard, stop, source, destination, empty] {
        const QList<Item> items = walk(source);
        if (items.isEmpty()) {
            Background::post(guard, [this, empty] {
                running = false;
                setState(Failed{empty});
            });
            return;
        }
        Finished counts;
        const qint64 total = items.size();
        for (qint64 i = 0; i < total; ++i) {
            if (stop->load())
                break;
            const Item& item = items[i];
            Background::post(guard, [this, i, total, path = item.relativePath] {
                setState(Copying{i, total, path});
            });
            switch (copyOne(item, source, destination)) {
            case Outcome::copied:
                ++counts.copied;
                break;
            case Outcome::copiedAfterDownload:
                ++counts.copied;
                ++counts.downloaded;
                break;
            case Outcome::skipped:
                ++counts.skipped;
                break;
            case Outcome::failed:
                ++counts.failed;
                break;
            }
        }
        Background::post(guard, [this, counts] {
            running = false;
            setState(counts);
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
