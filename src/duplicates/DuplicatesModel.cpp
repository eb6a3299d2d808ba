#include "duplicates/DuplicatesModel.h"

#include "duplicates/DuplicatesLog.h"
#include "duplicates/IgnoreList.h"
#include "i18n/UnreadFiles.h"
#include "platform/Background.h"
#include "platform/FileNames.h"
#include "platform/FileStatus.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "platform/Trash.h"
#include "i18n/Localizer.h"
#include "i18n/MissingPart.h"
#include "i18n/TrashText.h"
#include "shell/shared/MissingFolder.h"
#include "shell/shared/RunOutcome.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QSet>

namespace {

QList<DupGroup> groupsOf(const QList<DuplicateScanner::Group>& groups, bool tickCopies) {
    QList<DupGroup> made;
    made.reserve(groups.size());
    for (const DuplicateScanner::Group& group : groups) {
        DupGroup dup{QUuid::createUuid(), {}};
        dup.items.reserve(group.size());
        for (qsizetype i = 0; i < group.size(); ++i)
            dup.items.append(
                {group[i].url, group[i].size, group[i].date, tickCopies && i > 0, group[i].identity});
        made.append(std::move(dup));
    }
    return made;
}

// Takes the moved files out of every group, unticks the rest and drops groups left with fewer
// than 2 files.
void clean(QList<DupGroup>& groups, const QSet<QUrl>& moved) {
    QList<DupGroup> kept;
    for (DupGroup& group : groups) {
        QList<DupItem> items;
        for (DupItem& item : group.items) {
            if (moved.contains(item.id))
                continue;
            item.trash = false;
            items.append(item);
        }
        if (items.size() < 2)
            continue;
        group.items = std::move(items);
        kept.append(std::move(group));
    }
    groups = std::move(kept);
}

// True when the two paths reach one file now: the same device and inode, whatever the folders
// and names (a folder or the file itself reached twice by a bind mount, a hard link made since the
// scan). A link to the file is a file of its own: it is not followed.
bool sameFile(const QString& a, const QString& b) {
    const auto fileA = FileStatus::of(a);
    const auto fileB = FileStatus::of(b);
    return fileA && fileB && fileA->device == fileB->device && fileA->inode == fileB->inode;
}

// The groups with a file (kept, or ticked and still there) that is no longer as scanned: none of
// their files may move. A kept file that another program deleted, replaced or rewrote since may
// have been a group's last copy; a ticked one replaced or rewritten holds what nobody compared.
struct Held {
    QSet<QUrl> files; // the ticked files of those groups
    qsizetype groups = 0;
    QStringList changed; // the names of the files that changed, each once
};

Held changedGroups(const QList<DupGroup>& exact, const QList<DupGroup>& similar) {
    Held held;
    for (const auto* list : {&exact, &similar}) {
        for (const DupGroup& group : *list) {
            const bool anyTicked = std::any_of(group.items.cbegin(), group.items.cend(),
                                               [](const DupItem& item) { return item.trash; });
            if (!anyTicked)
                continue;
            QStringList changed;
            for (const DupItem& item : group.items) {
                const QString path = FileNames::pathOf(item.id);
                // A ticked copy that is gone takes nothing with it: the rest of its group may go.
                if (!item.identity.isAt(path) && !(item.trash && !FileStatus::of(path)))
                    changed.append(path);
            }
            if (changed.isEmpty())
                continue;
            ++held.groups;
            for (const QString& path : changed) {
                qCWarning(lcDuplicates)
                    << "Not trashing a group: its file" << path << "changed since the scan";
                const QString name = FileNames::shown(path.section(u'/', -1));
                if (!held.changed.contains(name))
                    held.changed.append(name);
            }
            for (const DupItem& item : group.items)
                if (item.trash)
                    held.files.insert(item.id);
        }
    }
    return held;
}

// The folders a scan could not read whole, in the interface language: how many, and the first
// by its path below the folder examined (that folder's own name when it is the one).
QString unreadFoldersSentence(const DuplicateScanner::Result& result, const QString& scannedFolder) {
    if (result.unreadFolders == 0)
        return {};
    const QString first = result.firstUnreadFolder.isEmpty()
                              ? scannedFolder.section(u'/', -1, -1, QString::SectionSkipEmpty)
                              : result.firstUnreadFolder;
    return Localizer::plural(
        "one:%@ dossier n'a pas pu être lu («\u00a0%@\u00a0»)\u00a0: ses fichiers n'ont pas été comparés. "
        "Change ses autorisations pour les inclure.|other:%@ dossiers n'ont pas pu être lus (le "
        "premier\u00a0: «\u00a0%@\u00a0»)\u00a0: leurs fichiers n'ont pas été comparés. Change leurs "
        "autorisations pour les inclure.",
        result.unreadFolders, {countString(result.unreadFolders), FileNames::shown(first)});
}

} // namespace

DuplicatesModel::DuplicatesModel(QObject* parent) : QObject(parent) {
    const std::optional<QString> stored = Settings::stringValue("photoBackupFolder");
    // An empty text names no folder (it would stand for the working folder).
    m_folder = stored && !stored->isEmpty() ? *stored : Paths::photoBackupDefault();
}

DuplicatesModel::~DuplicatesModel() = default;

QList<DupItem> DuplicatesModel::ticked(bool withSimilar) const {
    QList<DupItem> items;
    QSet<QUrl> seen;
    for (const auto* list : {&m_exact, &m_similar}) {
        if (list == &m_similar && !withSimilar)
            break;
        for (const DupGroup& group : *list)
            for (const DupItem& item : group.items)
                if (item.trash && !seen.contains(item.id)) {
                    seen.insert(item.id);
                    items.append(item);
                }
    }
    return items;
}

int DuplicatesModel::selectedCount() const {
    return int(ticked(true).size());
}

qint64 DuplicatesModel::selectedBytes() const {
    return freedBytes(ticked(true));
}

qint64 DuplicatesModel::exactBytes() const {
    return freedBytes(ticked(false));
}

bool DuplicatesModel::canTick(const QUrl& file) const {
    for (const auto* list : {&m_exact, &m_similar}) {
        for (const DupGroup& group : *list) {
            bool holds = false;
            bool othersTicked = true;
            for (const DupItem& item : group.items) {
                if (item.id == file)
                    holds = true;
                else
                    othersTicked = othersTicked && item.trash;
            }
            if (holds && othersTicked)
                return false;
        }
    }
    return true;
}

void DuplicatesModel::setTick(const QUrl& file, bool trash) {
    for (auto* list : {&m_exact, &m_similar})
        for (DupGroup& group : *list)
            for (DupItem& item : group.items)
                if (item.id == file)
                    item.trash = trash;
}

void DuplicatesModel::setFolder(const QString& folder) {
    m_folder = folder;
    m_scanned = false;
    m_folderMissing = false;
    m_exact.clear();
    m_similar.clear();
    ++m_revision;
    emit changed();
}

void DuplicatesModel::scan() {
    if (m_scanning)
        return;
    // A missing folder is said so, never taken for a folder without duplicates.
    m_folderMissing = MissingFolder::isMissing(m_folder);
    // A folder the user may not read, or may list but not enter, is said so too, never taken for
    // one without duplicates.
    const bool unreadable = !m_folderMissing && !FileStatus::canRead(m_folder);
    m_scanning = !m_folderMissing && !unreadable;
    m_scanned = false;
    m_exact.clear();
    m_similar.clear();
    m_notice.reset();
    m_shown = pageSize;
    m_progressText = Localizer::text("Démarrage…");
    m_progressValue = 0;
    m_noticeFailed = unreadable;
    if (unreadable)
        m_notice =
            Localizer::text("Le dossier «\u00a0%@\u00a0» ne peut pas être lu\u00a0: tu n'as pas le droit "
                            "d'en voir le contenu. Choisis-en un autre ou change ses autorisations.",
                            {FileNames::shown(m_folder.section(u'/', -1, -1, QString::SectionSkipEmpty))});
    ++m_revision;
    emit changed();
    if (m_folderMissing) {
        qCWarning(lcDuplicates) << "No folder to examine at" << m_folder;
        return;
    }
    if (unreadable) {
        qCWarning(lcDuplicates) << "The folder to examine cannot be read:" << FileNames::shown(m_folder);
        return;
    }

    const QString folder = m_folder;
    const QPointer<QObject> guard(this);
    auto work = [folder, guard](const Background::Stop& stop) {
        return DuplicateScanner::scan(
            folder,
            [guard](const QString& text, double fraction) {
                Background::post(guard, [guard, text, fraction] {
                    auto* model = static_cast<DuplicatesModel*>(guard.data());
                    model->m_progressText = text;
                    model->m_progressValue = fraction;
                    emit model->changed();
                });
            },
            &stop.flag());
    };
    m_jobs.run(
        this, std::move(work), [this, folder](DuplicateScanner::Result result) { apply(result, folder); },
        Background::Leaving::letFinish);
}

void DuplicatesModel::apply(const DuplicateScanner::Result& result, const QString& scannedFolder) {
    m_exact = groupsOf(result.exact, true);
    m_similar = groupsOf(result.similar, false);
    m_missingPart = result.missing ? MissingPart::sentence(result.missing->part) : QString();
    if (result.missing)
        qCWarning(lcDuplicates) << "No photo compared:" << result.missing->cause;
    m_unreadPhotos = UnreadFiles::sentence(result.unread);
    m_unreadFolders = unreadFoldersSentence(result, scannedFolder);
    m_tab = m_exact.isEmpty() && !m_similar.isEmpty() ? 1 : 0;
    m_scanning = false;
    m_scanned = true;
    m_resultsFolder = scannedFolder;
    ++m_revision;
    emit changed();
}

void DuplicatesModel::binding(bool isExact, const QUuid& groupID,
                              const std::function<void(DupGroup&)>& edit) {
    QList<DupGroup>& list = isExact ? m_exact : m_similar;
    for (DupGroup& group : list) {
        if (group.id == groupID) {
            edit(group);
            emit changed();
            return;
        }
    }
}

void DuplicatesModel::toggle(bool isExact, const QUuid& groupID, const QUrl& itemID) {
    binding(isExact, groupID, [this, &itemID](DupGroup& group) {
        for (const DupItem& item : group.items) {
            if (item.id != itemID)
                continue;
            // A file is one file in both lists, and every group keeps one file of its own.
            if (item.trash)
                setTick(itemID, false);
            else if (canTick(itemID))
                setTick(itemID, true);
            return;
        }
    });
}

void DuplicatesModel::keepBiggest(bool isExact, const QUuid& groupID) {
    binding(isExact, groupID, [this](DupGroup& group) {
        if (group.items.isEmpty())
            return;
        qsizetype biggest = 0;
        for (qsizetype i = 1; i < group.items.size(); ++i)
            if (group.items[i].size > group.items[biggest].size)
                biggest = i;
        const QUrl kept = group.items[biggest].id;
        const QList<DupItem> items = group.items;
        setTick(kept, false);
        // A file that another group keeps (the copy kept of identical files) stays unticked.
        for (const DupItem& item : items)
            if (item.id != kept && canTick(item.id))
                setTick(item.id, true);
    });
}

void DuplicatesModel::keepBiggestEverywhere() {
    QList<QUuid> ids;
    for (const DupGroup& group : m_similar)
        ids.append(group.id);
    for (const QUuid& id : ids)
        keepBiggest(false, id);
}

void DuplicatesModel::clearSimilarSelection() {
    for (const DupGroup& group : m_similar)
        for (const DupItem& item : group.items)
            setTick(item.id, false);
    emit changed();
}

QSet<QUrl> DuplicatesModel::spareKeptFiles() {
    QSet<QUrl> spared;
    for (DupGroup& group : m_exact) {
        if (group.items.isEmpty())
            continue;
        // An exact group always keeps one file, whatever the ticks say.
        const bool allTicked = std::all_of(group.items.cbegin(), group.items.cend(),
                                           [](const DupItem& item) { return item.trash; });
        if (allTicked) {
            qCWarning(lcDuplicates) << "Every copy of a group was ticked; the first one is kept";
            setTick(group.items.first().id, false);
        }
        // A ticked path that reaches the kept file itself would take it along.
        for (const DupItem& item : group.items) {
            if (!item.trash)
                continue;
            for (const DupItem& kept : group.items)
                if (!kept.trash && sameFile(FileNames::pathOf(item.id), FileNames::pathOf(kept.id))) {
                    qCWarning(lcDuplicates) << "Not trashing" << FileNames::pathOf(item.id)
                                            << ": it is the kept file reached by another path";
                    spared.insert(item.id);
                    break;
                }
        }
    }
    return spared;
}

void DuplicatesModel::trashSelected() {
    const QSet<QUrl> spared = spareKeptFiles();
    // Checked again just before the files move: another program may have deleted, replaced or
    // rewritten a file of a group since the scan.
    const Held held = changedGroups(m_exact, m_similar);
    QList<QUrl> moved;
    QSet<QUrl> movedSet;
    // Moving a file frees its bytes only with its last hard link: the links of every file are
    // counted before the first of them moves.
    struct Links {
        quint64 links = 1;
        quint64 moved = 0;
    };
    QHash<QPair<quint64, quint64>, Links> linksOf;
    qint64 freed = 0;
    qsizetype stayed = 0;
    Trash::Batch trash;
    for (const DupItem& item : ticked(true)) {
        if (spared.contains(item.id) || held.files.contains(item.id))
            continue;
        const QString path = FileNames::pathOf(item.id);
        const std::optional<FileStatus::Status> status = FileStatus::of(path);
        if (!status) {
            qCWarning(lcDuplicates) << "Cannot trash" << path << ": it is gone";
            continue;
        }
        const QPair<quint64, quint64> identity{status->device, status->inode};
        if (!linksOf.contains(identity))
            linksOf.insert(identity, {status->links, 0});
        const auto done = trash.move(path);
        if (!done) {
            qCWarning(lcDuplicates) << "Cannot trash" << FileNames::shown(path) << ":" << done.error();
            ++stayed;
            continue;
        }
        moved.append(item.id);
        movedSet.insert(item.id);
        Links& links = linksOf[identity];
        if (++links.moved == links.links)
            freed += status->size;
    }
    rememberRemoved(moved);
    clean(m_exact, movedSet);
    clean(m_similar, movedSet);
    QStringList notice;
    // Where nothing moved and a group was held back, "0 files moved" would only bury the reason.
    if (!moved.isEmpty() || (held.groups == 0 && stayed == 0))
        notice << Localizer::plural(
            "one:%@ fichier mis à la corbeille\u00a0: %@ récupérés. Tu peux le remettre "
            "depuis la corbeille si besoin.|other:%@ fichiers mis à la corbeille\u00a0: %@ "
            "récupérés. Tu peux les remettre depuis la corbeille si besoin.",
            moved.size(), {countString(moved.size()), byteString(freed)});
    if (stayed > 0)
        notice << TrashText::stayed(stayed);
    if (held.groups >= 1)
        notice << Localizer::plural("one:%@ groupe laissé tel quel\u00a0: un de ses fichiers (%@) a changé "
                                    "ou disparu depuis l'analyse. Analyse à nouveau.|other:%@ groupes "
                                    "laissés tels quels\u00a0: certains de leurs fichiers (%@) ont changé ou "
                                    "disparu depuis l'analyse. Analyse à nouveau.",
                                    held.groups, {countString(held.groups), held.changed.join(u", ")});
    m_notice = notice.join(u' ');
    m_noticeFailed = RunOutcome::nothingSucceeded(moved.size(), stayed + held.groups);
    ++m_revision;
    emit changed();
}

void DuplicatesModel::rememberRemoved(const QList<QUrl>& moved) {
    // The list belongs to the folder the groups were found in, which is the shown folder unless
    // another one was chosen while the scan ran.
    const QString folder = m_resultsFolder.isEmpty() ? m_folder : m_resultsFolder;
    IgnoreList::remember(QDir::cleanPath(folder), moved);
}
