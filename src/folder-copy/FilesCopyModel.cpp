#include "folder-copy/FilesCopyModel.h"

#include "platform/Background.h"
#include "platform/CloudFiles.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "i18n/Localizer.h"
#include "shell/shared/MissingFolder.h"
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
    QuitGuard::watch(this, [this] { return m_running; });
    if (auto stored = Settings::stringValue(sourceKey))
        m_sourceFolder = *stored;
    else if (const QString cloud = CloudFiles::cloudDriveFolder(); QFileInfo::exists(cloud))
        m_sourceFolder = cloud;
    else
        m_sourceFolder = Paths::documents();
    if (auto stored = Settings::stringValue(destinationKey))
        m_destinationFolder = *stored;
}

// A count or a run still going (quitting the program) stops between two files, on its own: it
// reads nothing of the model.
FilesCopyModel::~FilesCopyModel() = default;

void FilesCopyModel::setState(State state) {
    m_current = std::move(state);
    emit changed();
}

void FilesCopyModel::setSource(const QString& folder) {
    m_sourceFolder = folder;
    remember(sourceKey, folder);
}

void FilesCopyModel::setDestination(const QString& folder) {
    m_destinationFolder = folder;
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
    return problem(m_sourceFolder, m_destinationFolder);
}

void FilesCopyModel::count() {
    if (m_running)
        return;
    if (auto message = problem()) {
        setState(Failed{*message});
        return;
    }
    if (MissingFolder::isMissing(m_sourceFolder)) {
        setState(Missing{m_sourceFolder});
        return;
    }
    setState(Counting{});
    m_jobs.run(
        this,
        [folder = m_sourceFolder](const Background::Stop& stop) {
            const QList<Item> items = walk(folder, &stop.flag());
            Ready result{items.size(), 0};
            for (const Item& item : items)
                result.bytes += item.size;
            return result;
        },
        [this](Ready result) {
            if (std::holds_alternative<Counting>(m_current))
                setState(result);
        },
        Background::Leaving::letFinish);
}

void FilesCopyModel::start() {
    if (!m_destinationFolder || m_running)
        return;
    if (auto message = problem()) {
        setState(Failed{*message});
        return;
    }
    if (MissingFolder::isMissing(m_sourceFolder)) {
        setState(Missing{m_sourceFolder});
        return;
    }
    m_running = true;
    m_cancelled = false;

    QPointer<QObject> guard(this);
    // The run uses these two folders even if others are chosen meanwhile.
    const QString source = m_sourceFolder;
    const QString destination = *m_destinationFolder;
    // The run reaches the model only through the guard.
    m_runStop = m_jobs.start(
        [this, guard, source, destination](const Background::Stop& stop) {
            const auto progress = [this, guard](qint64 done, qint64 total, const QString& current) {
                Background::post(guard,
                                 [this, done, total, current] { setState(Copying{done, total, current}); });
            };
            const auto totals = FilesCopyEngine::run(source, destination, stop.flag(), progress);
            Background::post(guard, [this, totals] { endRun(totals); });
        },
        Background::Leaving::letFinish);
}

void FilesCopyModel::endRun(const std::optional<Finished>& totals) {
    m_running = false;
    if (totals)
        setState(*totals);
    else
        setState(Failed{Localizer::text("Ce dossier ne contient aucun fichier à copier.")});
    if (m_released)
        deleteLater();
}

void FilesCopyModel::cancel() {
    m_cancelled = true;
    // A run that had not started yet never will: it ends here as one stopped at once does.
    if (m_running && m_jobs.cancel(m_runStop))
        endRun(Finished{});
}

void FilesCopyModel::releaseWhenIdle() {
    if (!m_running) {
        deleteLater();
        return;
    }
    setParent(nullptr);
    m_released = true;
}

void FilesCopyModel::reset() {
    m_running = false;
    m_cancelled = false;
    // A run the user stopped stays stopped; the next run gets a fresh flag.
    setState(Idle{});
}
