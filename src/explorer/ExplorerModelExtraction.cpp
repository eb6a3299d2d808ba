// ExplorerModel: extracting photos, files and folders of the backup into a folder the user picks.

#include "explorer/ExplorerModel.h"

#include "explorer/ExplorerLog.h"
#include "explorer/ExplorerModelShared.h"
#include "platform/Background.h"

using ExplorerModelShared::lastComponent;
using ExplorerModelShared::say;

void ExplorerModel::extractSelectedPhotos(const AskFolder& askFolder) {
    Extraction list;
    for (const BackupPhoto& photo : std::as_const(m_photos))
        if (m_selected.contains(photo.id()))
            list.emplace_back(photo.entry, lastComponent(photo.entry.path));
    runExtraction(list, askFolder);
}

void ExplorerModel::extractAllPhotos(const AskFolder& askFolder) {
    Extraction list;
    for (const BackupPhoto& photo : std::as_const(m_photos))
        list.emplace_back(photo.entry, lastComponent(photo.entry.path));
    runExtraction(list, askFolder);
}

void ExplorerModel::extract(const FolderItem& item, const AskFolder& askFolder) {
    if (!item.isFolder) {
        if (item.entry)
            runExtraction({{*item.entry, lastComponent(item.entry->path)}}, askFolder);
        return;
    }
    if (!m_domain)
        return;
    const auto list = m_byDomain.find(*m_domain);
    if (list == m_byDomain.end())
        return;
    const QString prefix = entriesPrefix(m_folder + QStringList{item.name});
    Extraction extraction;
    for (const BackupEntry& entry : list->second)
        if (entry.path.startsWith(prefix))
            extraction.emplace_back(entry, item.name + QLatin1Char('/') + entry.path.mid(prefix.size()));
    runExtraction(extraction, askFolder);
}

void ExplorerModel::extractCurrentFolder(const AskFolder& askFolder) {
    if (!m_domain)
        return;
    const auto list = m_byDomain.find(*m_domain);
    if (list == m_byDomain.end())
        return;
    const QString prefix = entriesPrefix(m_folder);
    const QString top = m_folder.isEmpty() ? friendly(*m_domain) : m_folder.last();
    Extraction extraction;
    for (const BackupEntry& entry : list->second)
        if (entry.path.startsWith(prefix))
            extraction.emplace_back(entry, top + QLatin1Char('/') + entry.path.mid(prefix.size()));
    runExtraction(extraction, askFolder);
}

namespace {

// What became of the files of one extraction, cause by cause.
struct ExtractionCounts {
    int extracted = 0;
    int missing = 0;   // absent from the backup or unreadable there
    int refused = 0;   // a name that would lead outside the chosen folder
    int unwritten = 0; // the chosen folder refused the file
};

} // namespace

void ExplorerModel::runExtraction(const Extraction& list, const AskFolder& askFolder) {
    if (list.empty() || m_busy || !m_reader)
        return;
    const auto destination = askFolder();
    if (!destination)
        return;
    m_notice.reset();
    const QString total = QString::number(list.size());
    m_busy = say("Extraction 0 sur %@…", {total});
    emit changed();

    const auto reader = m_reader;
    const QString folder = *destination;
    QPointer<QObject> guard(this);
    m_jobs.run(
        this,
        [reader, list, folder, total, guard](const Background::Stop& stop) {
            ExtractionCounts counts;
            for (size_t i = 0; i < list.size() && !stop.stopped(); ++i) {
                const auto& [entry, relative] = list[i];
                const QStringList parts = relative.split(QLatin1Char('/'));
                // A name from the backup never leads outside the chosen folder.
                if (parts.contains(QStringLiteral(".."))) {
                    qCWarning(lcExplorer)
                        << "extraction refused for a name leading outside the folder:" << relative;
                    ++counts.refused;
                } else if (const auto written =
                               reader->extract(entry, folder + QLatin1Char('/') + relative, &stop.flag())) {
                    ++counts.extracted;
                } else if (written.error().kind() == BackupReadError::Kind::cancelled) {
                    break; // the file under way was removed; the summary goes with the page
                } else {
                    qCWarning(lcExplorer) << "extraction failed:" << relative << written.error().detail();
                    if (written.error().kind() == BackupReadError::Kind::fileSystem)
                        ++counts.unwritten;
                    else
                        ++counts.missing;
                }
                if (i % 4 == 0) {
                    const QString position = QString::number(i + 1);
                    Background::post(guard, [guard, position, total] {
                        auto* model = static_cast<ExplorerModel*>(guard.data());
                        model->m_busy = say("Extraction %@ sur %@…", {position, total});
                        emit model->changed();
                    });
                }
            }
            return counts;
        },
        [this, folder](const ExtractionCounts& counts) {
            m_busy.reset();
            m_lastFolder = folder;
            const auto n = [](int count) { return QString::number(count); };
            QString summary = say("%@ fichier(s) extraits", {n(counts.extracted)});
            if (counts.missing > 0)
                summary += say(" · %@ impossible(s) (absents de la sauvegarde)", {n(counts.missing)});
            if (counts.refused > 0)
                summary += say(" · %@ refusé(s) (leur nom sortait du dossier choisi)", {n(counts.refused)});
            if (counts.unwritten > 0)
                summary +=
                    say(" · %@ non écrit(s) (le dossier choisi a refusé l'écriture)", {n(counts.unwritten)});
            m_notice = summary + QLatin1Char('.');
            emit changed();
        });
}
