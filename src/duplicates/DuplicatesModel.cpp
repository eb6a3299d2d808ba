#include "duplicates/DuplicatesModel.h"

#include "duplicates/IgnoreList.h"
#include "platform/Background.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "platform/Trash.h"
#include "shell/i18n/Localizer.h"
#include "shell/shared/FileDialog.h"

#include <QDir>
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
            dup.items.append({group[i].url, group[i].size, group[i].date, tickCopies && i > 0});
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

} // namespace

DuplicatesModel::DuplicatesModel(QObject* parent) : QObject(parent) {
    const std::optional<QString> stored = Settings::stringValue("photoBackupFolder");
    // An empty text names no folder (it would stand for the working folder).
    m_folder = stored && !stored->isEmpty() ? *stored : Paths::photoBackupDefault();
}

DuplicatesModel::~DuplicatesModel() {
    // Nobody is left to show the result of a running scan.
    if (cancel)
        cancel->store(true);
}

int DuplicatesModel::selectedCount() const {
    int count = 0;
    for (const auto* list : {&m_exact, &m_similar})
        for (const DupGroup& group : *list)
            for (const DupItem& item : group.items)
                count += item.trash ? 1 : 0;
    return count;
}

qint64 DuplicatesModel::selectedBytes() const {
    qint64 total = exactBytes();
    for (const DupGroup& group : m_similar)
        total += group.recoverable();
    return total;
}

qint64 DuplicatesModel::exactBytes() const {
    qint64 total = 0;
    for (const DupGroup& group : m_exact)
        total += group.recoverable();
    return total;
}

void DuplicatesModel::setTab(int tab) {
    m_tab = tab;
    emit changed();
}

void DuplicatesModel::setShown(int shown) {
    m_shown = shown;
    emit changed();
}

void DuplicatesModel::chooseFolder(QWidget* parent) {
    const QString chosen = FileDialog::openFolder(
        parent, Localizer::text("Choisis le dossier de photos et vidéos à analyser"), m_folder);
    if (!chosen.isEmpty())
        setFolder(chosen);
}

void DuplicatesModel::setFolder(const QString& folder) {
    m_folder = folder;
    m_scanned = false;
    m_exact.clear();
    m_similar.clear();
    ++revision;
    emit changed();
}

void DuplicatesModel::scan() {
    if (m_scanning)
        return;
    m_scanning = true;
    m_scanned = false;
    m_exact.clear();
    m_similar.clear();
    m_notice.reset();
    m_shown = pageSize;
    m_progressText = Localizer::text("Démarrage…");
    m_progressValue = 0;
    ++revision;
    emit changed();

    const QString folder = m_folder;
    cancel = std::make_shared<std::atomic_bool>(false);
    const QPointer<QObject> guard(this);
    auto work = [folder, guard, stop = cancel] {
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
            stop.get());
    };
    Background::run(this, std::move(work),
                    [this, folder](DuplicateScanner::Result result) { apply(result, folder); });
}

void DuplicatesModel::apply(const DuplicateScanner::Result& result, const QString& scannedFolder) {
    m_exact = groupsOf(result.exact, true);
    m_similar = groupsOf(result.similar, false);
    m_tab = m_exact.isEmpty() && !m_similar.isEmpty() ? 1 : 0;
    m_scanning = false;
    m_scanned = true;
    resultsFolder = scannedFolder;
    ++revision;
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
    binding(isExact, groupID, [&itemID](DupGroup& group) {
        for (DupItem& item : group.items) {
            if (item.id != itemID)
                continue;
            if (item.trash) {
                item.trash = false;
            } else {
                // A group always keeps one file.
                const bool othersTicked =
                    std::all_of(group.items.cbegin(), group.items.cend(),
                                [&](const DupItem& other) { return &other == &item || other.trash; });
                if (!othersTicked)
                    item.trash = true;
            }
            return;
        }
    });
}

void DuplicatesModel::keepBiggest(bool isExact, const QUuid& groupID) {
    binding(isExact, groupID, [](DupGroup& group) {
        if (group.items.isEmpty())
            return;
        qsizetype biggest = 0;
        for (qsizetype i = 1; i < group.items.size(); ++i)
            if (group.items[i].size > group.items[biggest].size)
                biggest = i;
        const QUrl kept = group.items[biggest].id;
        for (DupItem& item : group.items)
            item.trash = item.id != kept;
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
    for (DupGroup& group : m_similar)
        for (DupItem& item : group.items)
            item.trash = false;
    emit changed();
}

void DuplicatesModel::trashSelected() {
    QList<QUrl> moved;
    QSet<QUrl> movedSet;
    qint64 freed = 0;
    for (const auto* list : {&m_exact, &m_similar}) {
        for (const DupGroup& group : *list) {
            for (const DupItem& item : group.items) {
                // A file ticked in both lists goes once.
                if (!item.trash || movedSet.contains(item.id))
                    continue;
                if (!Trash::moveToTrash(item.id.toLocalFile()))
                    continue;
                moved.append(item.id);
                movedSet.insert(item.id);
                freed += item.size;
            }
        }
    }
    rememberRemoved(moved);
    clean(m_exact, movedSet);
    clean(m_similar, movedSet);
    m_notice = Localizer::text("%@ fichier(s) mis à la corbeille : %@ récupérés. Tu peux les remettre depuis "
                               "la corbeille si besoin.",
                               {QString::number(moved.size()), byteString(freed)});
    ++revision;
    emit changed();
}

void DuplicatesModel::rememberRemoved(const QList<QUrl>& moved) {
    // The list belongs to the folder the groups were found in, which is the shown folder unless
    // another one was chosen while the scan ran.
    const QString folder = resultsFolder.isEmpty() ? m_folder : resultsFolder;
    IgnoreList::remember(QDir::cleanPath(folder), moved);
}
