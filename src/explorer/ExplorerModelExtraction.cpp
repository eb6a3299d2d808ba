// ExplorerModel: extracting photos, files and folders of the backup into a folder the user picks.

#include "explorer/ExplorerModel.h"

#include "explorer/ExplorerLog.h"
#include "explorer/ExplorerModelShared.h"
#include "platform/Background.h"
#include "platform/FileNames.h"
#include "shell/shared/RunOutcome.h"

using ExplorerModelShared::lastComponent;
using ExplorerModelShared::say;

namespace {

// The files of a domain's run whose path starts with `prefix`, below `top`.
ExplorerModel::Extraction::Files filesBelow(const DomainEntries& run, const QString& prefix, const QString& top,
                                            const Background::Stop& stop) {
    constexpr qsizetype between = 4096; // entries between two looks at the stop request
    ExplorerModel::Extraction::Files files;
    for (qsizetype i = 0; i < run.size(); ++i) {
        // Looks at the request at entries 0, 4096, 8192 and so on. A stop discards what was
        // gathered, so a partial list is never taken for the whole folder.
        if (i % between == 0 && stop.stopped())
            return {};
        // A reference, not a copy: its address goes into the result and points into the backup's
        // entry list, which the calling lambda must keep alive.
        const BackupEntry& entry = run[i];
        // The prefix is replaced by `top`: with prefix "Media/Trip/" and top "Trip",
        // "Media/Trip/day1/a.jpg" becomes "Trip/day1/a.jpg". As the slash is added here, a prefix
        // that is not empty has to end with its own.
        if (entry.path.startsWith(prefix))
            files.emplace_back(&entry, top + QLatin1Char('/') + entry.path.mid(prefix.size()));
    }
    return files;
}

} // namespace

// Nothing is listed yet: the result only holds what the worker needs to list later. An empty
// selection gives an empty Extraction, which canExtract() refuses.
ExplorerModel::Extraction ExplorerModel::selectedPhotosExtraction() const {
    return m_selected.isEmpty() ? Extraction() : photosExtraction(m_selected);
}

ExplorerModel::Extraction ExplorerModel::allPhotosExtraction() const {
    return m_photos.isEmpty() ? Extraction() : photosExtraction(std::nullopt);
}

// No set means every photo, whereas an empty set would match none; the callers return early rather
// than pass one.
ExplorerModel::Extraction ExplorerModel::photosExtraction(std::optional<QSet<QString>> only) const {
    // `entries` is not used in the body but must be captured: the photos hold raw pointers into
    // that vector, and opening the backup again could free it during the run.
    return Extraction([entries = m_entries, photos = m_photos, only = std::move(only)](const Background::Stop& stop) {
        Extraction::Files files;
        for (const BackupPhoto& photo : photos) {
            if (stop.stopped())
                return Extraction::Files();
            // Photos go straight into the chosen folder, without their folders in the backup:
            // "DCIM/100/a.jpg" is written as "a.jpg".
            if (!only || only->contains(photo.id()))
                files.emplace_back(photo.entry, lastComponent(photo.entry->path));
        }
        return files;
    });
}

ExplorerModel::Extraction ExplorerModel::itemExtraction(const FolderItem& item) const {
    if (!item.isFolder) {
        if (!item.entry)
            return {};
        // The entry is copied because the row may be replaced before the job runs. The shared
        // pointer keeps its address the same however often the lister is copied, and the returned
        // list points to it.
        return Extraction([entry = std::make_shared<const BackupEntry>(*item.entry)](const Background::Stop&) {
            return Extraction::Files{{entry.get(), lastComponent(entry->path)}};
        });
    }
    if (!m_domain)
        return {};
    const auto list = m_byDomain.find(*m_domain);
    if (list == m_byDomain.end() || list->second.isEmpty())
        return {};
    // Run and prefix are taken on the main thread at the time of the request, so moving to another
    // folder later does not change what is extracted. `entries` keeps alive what the run points
    // into.
    return Extraction([entries = m_entries, run = list->second, prefix = entriesPrefix(m_folder + QStringList{item.name}),
                       top = item.name](const Background::Stop& stop) { return filesBelow(run, prefix, top, stop); });
}

ExplorerModel::Extraction ExplorerModel::currentFolderExtraction() const {
    if (!m_domain)
        return {};
    const auto list = m_byDomain.find(*m_domain);
    if (list == m_byDomain.end() || list->second.isEmpty())
        return {};
    // At the root of a domain there is no folder name, so the displayed title is converted into a
    // file name. Deeper down the last component serves: Media, then Trip, gives "Trip".
    const QString top = m_folder.isEmpty() ? FileNames::fromShownText(friendly(*m_domain)) : m_folder.last();
    return Extraction([entries = m_entries, run = list->second, prefix = entriesPrefix(m_folder),
                       top](const Background::Stop& stop) { return filesBelow(run, prefix, top, stop); });
}

bool ExplorerModel::canExtract(const Extraction& files) const {
    return !files.isEmpty() && !m_busy && m_reader;
}

namespace {

// What became of the files of one extraction, cause by cause.
struct ExtractionCounts {
    // Each file tried adds to one of these four counts, except the one at which the run is
    // cancelled or finds the backup changed.
    int extracted = 0;
    int missing = 0;   // absent from the backup or unreadable there
    int refused = 0;   // a name that would lead outside the chosen folder
    int unwritten = 0; // the chosen folder refused the file
    bool backupChanged = false; // a new backup replaced the one read: the rest was left
};

} // namespace

void ExplorerModel::extract(const Extraction& extraction, const QString& folder) {
    // While the user was choosing a folder, other work may have started or the reader may have
    // been released.
    if (!canExtract(extraction))
        return;
    m_notice.reset();
    m_errorNotice.reset();
    // The total is unknown until the worker has listed the files, so the first text has no
    // numbers.
    m_busy = say("Préparation…");
    emit changed();

    const auto reader = m_reader;
    QPointer<QObject> guard(this);
    const auto progress = [guard](qsizetype done, const QString& total) {
        Background::post(guard, [guard, done, total] {
            auto* model = static_cast<ExplorerModel*>(guard.data());
            model->m_busy = done == 0 ? say("Extraction 0 sur %@…", {total})
                                      : say("Extraction %@ sur %@…", {countString(done), total});
            emit model->changed();
        });
    };
    m_jobs.run(
        this,
        [reader, extraction, folder, progress](const Background::Stop& stop) {
            ExtractionCounts counts;
            // The job's own copy of `extraction` must live through the loop, since it owns the
            // entries these pointers refer to.
            const Extraction::Files files = extraction.files(stop);
            const QString total = countString(files.size());
            progress(0, total);
            for (size_t i = 0; i < files.size() && !stop.stopped(); ++i) {
                const auto& [entry, relative] = files[i];
                // Whole components are compared: "a/../b" is refused, while a file named "a..b"
                // passes.
                const QStringList parts = relative.split(QLatin1Char('/'));
                // A name from the backup never leads outside the chosen folder.
                if (parts.contains(QStringLiteral(".."))) {
                    qCWarning(lcExplorer)
                        << "extraction refused for a name leading outside the folder:" << relative;
                    ++counts.refused;
                } else if (const auto written =
                               reader->extract(*entry, folder + QLatin1Char('/') + relative, &stop.flag())) {
                    ++counts.extracted;
                } else if (written.error().kind() == BackupReadError::Kind::cancelled) {
                    break; // the file under way was removed; the summary goes with the page
                } else if (written.error().kind() == BackupReadError::Kind::changed) {
                    // Its stored files are no longer those the list describes.
                    qCWarning(lcExplorer) << "extraction ended: the backup changed";
                    // Ends the run at once; the files left are not counted as missing.
                    counts.backupChanged = true;
                    break;
                } else {
                    qCWarning(lcExplorer) << "extraction failed:" << relative << written.error().detail();
                    // A fileSystem error is blamed on the chosen folder, and any other kind that
                    // gets this far on the backup.
                    if (written.error().kind() == BackupReadError::Kind::fileSystem)
                        ++counts.unwritten;
                    else
                        ++counts.missing;
                }
                // Spares the main thread an update for each file: the text shows 1, 5, 9 and so
                // on, so a run of 10 ends with 9 displayed.
                if (i % 4 == 0)
                    progress(qsizetype(i) + 1, total);
            }
            return counts;
        },
        [this, folder](const ExtractionCounts& counts) {
            m_busy.reset();
            m_lastFolder = folder;
            QString summary = Localizer::plural("one:%@ fichier extrait|other:%@ fichiers extraits",
                                                counts.extracted, {countString(counts.extracted)});
            // Causes are added only when they occurred, and the full stop comes after the last
            // one: 12 extracted and 2 missing give one sentence with two parts.
            if (counts.missing > 0)
                summary += Localizer::plural("one: · %@ impossible (absent de la sauvegarde)|other: · %@ "
                                             "impossibles (absents de la sauvegarde)",
                                             counts.missing, {countString(counts.missing)});
            if (counts.refused > 0)
                summary += Localizer::plural("one: · %@ refusé (son nom sortait du dossier choisi)|other: · "
                                             "%@ refusés (leur nom sortait du dossier choisi)",
                                             counts.refused, {countString(counts.refused)});
            if (counts.unwritten > 0)
                summary +=
                    Localizer::plural("one: · %@ non écrit (le dossier choisi a refusé l'écriture)|other: · "
                                      "%@ non écrits (le dossier choisi a refusé l'écriture)",
                                      counts.unwritten, {countString(counts.unwritten)});
            summary += QLatin1Char('.');
            // Must come before the outcome is chosen below, which joins the text on the error line
            // to the summary instead of replacing it.
            if (counts.backupChanged)
                sayChanged();
            // The folder stays remembered, but a run where no file came out is a failure: said on the
            // error line, without the button that shows the folder.
            const int failed =
                counts.missing + counts.refused + counts.unwritten + (counts.backupChanged ? 1 : 0);
            // A changed backup counts as one failure, so a run that it ended before the first file
            // passes 0 extracted and 1 failed, not 0 and 0.
            if (RunOutcome::nothingSucceeded(counts.extracted, failed))
                m_errorNotice = m_errorNotice ? summary + u' ' + *m_errorNotice : summary;
            else
                m_notice = summary;
            emit changed();
        },
        Background::Leaving::letFinish);
}
