// ExplorerModel: extracting photos, files and folders of the backup into a folder the user picks.

#include "explorer/ExplorerModel.h"

#include "explorer/ExplorerLog.h"
#include "explorer/ExplorerModelShared.h"
#include "platform/Background.h"
#include "platform/FileNames.h"

using ExplorerModelShared::lastComponent;
using ExplorerModelShared::say;

ExplorerModel::Extraction ExplorerModel::selectedPhotosExtraction() const {
    Extraction files;
    for (const BackupPhoto& photo : m_photos)
        if (m_selected.contains(photo.id()))
            files.emplace_back(*photo.entry, lastComponent(photo.entry->path));
    return files;
}

ExplorerModel::Extraction ExplorerModel::allPhotosExtraction() const {
    Extraction files;
    for (const BackupPhoto& photo : m_photos)
        files.emplace_back(*photo.entry, lastComponent(photo.entry->path));
    return files;
}

ExplorerModel::Extraction ExplorerModel::itemExtraction(const FolderItem& item) const {
    if (!item.isFolder)
        return item.entry ? Extraction{{*item.entry, lastComponent(item.entry->path)}} : Extraction{};
    if (!m_domain)
        return {};
    const auto list = m_byDomain.find(*m_domain);
    if (list == m_byDomain.end())
        return {};
    const QString prefix = entriesPrefix(m_folder + QStringList{item.name});
    Extraction files;
    for (const BackupEntry& entry : list->second)
        if (entry.path.startsWith(prefix))
            files.emplace_back(entry, item.name + QLatin1Char('/') + entry.path.mid(prefix.size()));
    return files;
}

ExplorerModel::Extraction ExplorerModel::currentFolderExtraction() const {
    if (!m_domain)
        return {};
    const auto list = m_byDomain.find(*m_domain);
    if (list == m_byDomain.end())
        return {};
    const QString prefix = entriesPrefix(m_folder);
    const QString top = m_folder.isEmpty() ? FileNames::fromShownText(friendly(*m_domain)) : m_folder.last();
    Extraction files;
    for (const BackupEntry& entry : list->second)
        if (entry.path.startsWith(prefix))
            files.emplace_back(entry, top + QLatin1Char('/') + entry.path.mid(prefix.size()));
    return files;
}

bool ExplorerModel::canExtract(const Extraction& files) const {
    return !files.empty() && !m_busy && m_reader;
}

namespace {

// What became of the files of one extraction, cause by cause.
struct ExtractionCounts {
    int extracted = 0;
    int missing = 0;   // absent from the backup or unreadable there
    int refused = 0;   // a name that would lead outside the chosen folder
    int unwritten = 0; // the chosen folder refused the file
    bool backupChanged = false; // a new backup replaced the one read: the rest was left
};

} // namespace

void ExplorerModel::extract(const Extraction& files, const QString& folder) {
    if (!canExtract(files))
        return;
    m_notice.reset();
    const QString total = QString::number(files.size());
    m_busy = say("Extraction 0 sur %@…", {total});
    emit changed();

    const auto reader = m_reader;
    QPointer<QObject> guard(this);
    m_jobs.run(
        this,
        [reader, files, folder, total, guard](const Background::Stop& stop) {
            ExtractionCounts counts;
            for (size_t i = 0; i < files.size() && !stop.stopped(); ++i) {
                const auto& [entry, relative] = files[i];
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
                } else if (written.error().kind() == BackupReadError::Kind::changed) {
                    // Its stored files are no longer those the list describes.
                    qCWarning(lcExplorer) << "extraction ended: the backup changed";
                    counts.backupChanged = true;
                    break;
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
            QString summary = Localizer::plural("one:%@ fichier extrait|other:%@ fichiers extraits",
                                                counts.extracted, {n(counts.extracted)});
            if (counts.missing > 0)
                summary += Localizer::plural("one: · %@ impossible (absent de la sauvegarde)|other: · %@ "
                                             "impossibles (absents de la sauvegarde)",
                                             counts.missing, {n(counts.missing)});
            if (counts.refused > 0)
                summary += Localizer::plural("one: · %@ refusé (son nom sortait du dossier choisi)|other: · "
                                             "%@ refusés (leur nom sortait du dossier choisi)",
                                             counts.refused, {n(counts.refused)});
            if (counts.unwritten > 0)
                summary +=
                    Localizer::plural("one: · %@ non écrit (le dossier choisi a refusé l'écriture)|other: · "
                                      "%@ non écrits (le dossier choisi a refusé l'écriture)",
                                      counts.unwritten, {n(counts.unwritten)});
            if (counts.backupChanged)
                sayChanged();
            m_notice = summary + QLatin1Char('.');
            emit changed();
        },
        Background::Leaving::letFinish);
}
