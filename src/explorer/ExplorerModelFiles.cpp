// ExplorerModel: the files tab, its domains, folders and the files opened from it.

#include "explorer/ExplorerModel.h"

#include "explorer/ExplorerLog.h"
#include "explorer/ExplorerModelShared.h"
#include "explorer/NameOrder.h"
#include "platform/Background.h"
#include "platform/FileNames.h"
#include "platform/Workspace.h"

#include <QUrl>

#include <algorithm>
#include <utility>

using ExplorerModelShared::lastComponent;
using ExplorerModelShared::say;

namespace {

// The rows of one folder, read in the background.
struct FolderListing {
    QList<FolderItem> items;
    // The backup's file list is no longer the one read: what the rows show is the backup as it was.
    bool backupChanged = false;
};

// The rows of the folder `prefix` ("" for the domain's top, else ending in a slash) among the
// domain's files `files`: its subfolders with the files below each, then its files, each part in
// name order. Nothing when stopped.
FolderListing listFolder(const DomainEntries& files, const QString& prefix, const Background::Stop& stop) {
    constexpr qsizetype between = 4096; // entries between two looks at the stop request
    // The subfolders in the order they first come, then their counts; the names point into the
    // entries' paths, which outlive the listing.
    std::vector<QStringView> folderNames;
    std::vector<int> folderCounts;
    QHash<QStringView, size_t> folderIndex;
    std::vector<QStringView> fileNames;
    std::vector<const BackupEntry*> fileEntries;
    for (qsizetype i = 0; i < files.size(); ++i) {
        if (i % between == 0 && stop.stopped())
            return {};
        const BackupEntry& entry = files[i];
        if (!entry.path.startsWith(prefix))
            continue;
        const QStringView rest = QStringView(entry.path).mid(prefix.size());
        const qsizetype slash = rest.indexOf(QLatin1Char('/'));
        if (slash < 0) {
            fileNames.push_back(rest);
            fileEntries.push_back(&entry);
            continue;
        }
        const QStringView name = rest.left(slash);
        const auto known = folderIndex.constFind(name);
        if (known != folderIndex.cend()) {
            ++folderCounts[*known];
        } else {
            folderIndex.insert(name, folderNames.size());
            folderNames.push_back(name);
            folderCounts.push_back(1);
        }
    }
    const std::vector<qsizetype> folderOrder = NameOrder::sorted(folderNames, &stop.flag());
    const std::vector<qsizetype> fileOrder = NameOrder::sorted(fileNames, &stop.flag());
    if (stop.stopped())
        return {};
    FolderListing listing;
    listing.items.reserve(qsizetype(folderOrder.size() + fileOrder.size()));
    for (const qsizetype i : folderOrder)
        listing.items.append(
            FolderItem{folderNames[size_t(i)].toString(), true, folderCounts[size_t(i)], std::nullopt});
    for (qsizetype n = 0; n < qsizetype(fileOrder.size()); ++n) {
        if (n % between == 0 && stop.stopped())
            return {};
        const qsizetype i = fileOrder[size_t(n)];
        listing.items.append(FolderItem{fileNames[size_t(i)].toString(), false, 0, *fileEntries[size_t(i)]});
    }
    return listing;
}

} // namespace

void ExplorerModel::openDomain(const QString& domain) {
    m_domain = domain;
    m_folder.clear();
    refreshListing();
}

void ExplorerModel::showDomains() {
    m_domain.reset();
    m_folder.clear();
    refreshListing();
}

void ExplorerModel::openSubfolder(const QString& name) {
    m_folder.append(name);
    refreshListing();
}

QString ExplorerModel::entriesPrefix(const QStringList& components) const {
    return components.isEmpty() ? QString() : components.join(QLatin1Char('/')) + QLatin1Char('/');
}

void ExplorerModel::refreshListing() {
    // The folder shown before goes with the reading of the next, off the main thread: a folder of
    // a hundred thousand rows takes milliseconds to free.
    QList<FolderItem> shown = std::exchange(m_items, {});
    ++m_itemsVersion;
    m_listingStop.request();
    const quint64 generation = ++m_listingGeneration;
    const auto list = m_domain ? m_byDomain.find(*m_domain) : m_byDomain.end();
    m_listingFolder = list != m_byDomain.end();
    if (!m_listingFolder) {
        if (!shown.isEmpty())
            m_jobs.start([shown = std::move(shown)](const Background::Stop&) mutable { shown = {}; },
                         Background::Leaving::letFinish);
        emit changed();
        return;
    }
    m_listingStop = m_jobs.run(
        this,
        [entries = m_entries, files = list->second, prefix = entriesPrefix(m_folder), reader = m_reader,
         shown = std::move(shown)](const Background::Stop& stop) mutable {
            shown = {};
            // `entries` keeps the domain's files alive while they are read.
            FolderListing listing = listFolder(files, prefix, stop);
            listing.backupChanged = reader && reader->changedSinceRead().has_value();
            return listing;
        },
        [this, generation](FolderListing listing) {
            if (generation != m_listingGeneration)
                return; // another folder was asked for since
            m_items = std::move(listing.items);
            ++m_itemsVersion;
            m_listingFolder = false;
            if (listing.backupChanged)
                sayChanged();
            emit changed();
        },
        Background::Leaving::letFinish);
    emit changed();
}

void ExplorerModel::sayChanged() {
    sayFailed(BackupReadError::changed().message());
}

void ExplorerModel::sayFailed(const QString& text) {
    m_notice.reset();
    m_errorNotice = text;
}

void ExplorerModel::goUp(int count) {
    if (count < m_folder.size())
        m_folder = m_folder.mid(0, std::max(count, 0));
    refreshListing();
}

void ExplorerModel::openFile(const BackupEntry& entry) {
    const QString name = lastComponent(entry.path);
    if (name == QLatin1String("sms.db") && m_smsEntry && m_smsEntry->fileID == entry.fileID) {
        showConversations(0);
        return;
    }
    if (name == QLatin1String("ChatStorage.sqlite") && m_waEntry && m_waEntry->fileID == entry.fileID) {
        showConversations(1);
        return;
    }
    if (!m_reader)
        return;
    m_busy = say("Ouverture de %@…", {name});
    m_errorNotice.reset();
    emit changed();
    const auto reader = m_reader;
    m_jobs.run(
        this,
        [reader, entry](const Background::Stop& stop) { return reader->openableURL(entry, &stop.flag()); },
        [this](std::expected<QString, BackupReadError> copy) {
            m_busy.reset();
            if (!copy && copy.error().kind() == BackupReadError::Kind::changed)
                sayChanged();
            else if (!copy)
                sayFailed(say("Impossible d'ouvrir ce fichier."));
            else if (!Workspace::openUrl(FileNames::urlOf(*copy)))
                qCWarning(lcExplorer) << "No application opened a file of the backup";
            emit changed();
        },
        Background::Leaving::letFinish);
}
