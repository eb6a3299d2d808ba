#include "explorer/ExplorerOpening.h"

#include "backup/IPhoneBackupReader.h"
#include "explorer/ExplorerModel.h"
#include "explorer/ExplorerModelShared.h"

#include <QHash>
#include <QScopeGuard>

#include <algorithm>
#include <chrono>
#include <future>

namespace {

using ExplorerModelShared::cameraRoll;
using ExplorerModelShared::lastComponent;
using ExplorerModelShared::whatsAppGroup;

QString extensionOf(const QString& path) {
    const QString name = lastComponent(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

int domainPriority(const QString& domain) {
    if (domain == cameraRoll)
        return 0;
    if (domain == whatsAppGroup)
        return 1;
    if (domain == QLatin1String("AppDomain-net.whatsapp.WhatsApp"))
        return 2;
    if (domain == QLatin1String("HomeDomain"))
        return 3;
    if (domain == QLatin1String("MediaDomain"))
        return 4;
    return 99;
}

// The readers of one backup share its scratch folder, which each removes when it goes. A reader
// of an earlier opening (one that was cancelled, or the one of a page left a moment ago) may still
// be held by work that winds down: the next opening of that backup starts once they are gone, or
// the late one would take the new reader's decrypted file list with it. A turn ends when the
// reader that holds it is destroyed, or with its opening when no reader came of it.
class ReaderTurn {
public:
    ReaderTurn() : m_ended(m_promise.get_future().share()) {}
    ReaderTurn(const ReaderTurn&) = delete;
    ReaderTurn& operator=(const ReaderTurn&) = delete;
    ~ReaderTurn() { m_promise.set_value(); }
    std::shared_future<void> ended() const { return m_ended; }

private:
    std::promise<void> m_promise;
    std::shared_future<void> m_ended;
};

// The turns of the backup's earlier openings that have not ended yet; `turn` joins them.
// Main thread only.
QList<std::shared_future<void>> earlierTurns(const QString& backupID, const ReaderTurn& turn) {
    static QHash<QString, QList<std::shared_future<void>>> turns;
    QList<std::shared_future<void>>& open = turns[backupID];
    open.removeIf([](const std::shared_future<void>& ended) {
        return ended.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
    QList<std::shared_future<void>> earlier = open;
    open.append(turn.ended());
    return earlier;
}

// Waits until every earlier turn has ended; false when stopped first.
bool awaitTurns(const QList<std::shared_future<void>>& earlier, const Background::Stop& stop) {
    for (const std::shared_future<void>& ended : earlier) {
        while (ended.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
            if (stop.stopped())
                return false;
        }
    }
    return true;
}

// Sorts the entries into the camera roll's photos and the domains; nothing when stopped.
std::optional<ExplorerOpening::Listing> sortEntries(std::vector<BackupEntry>& entries,
                                                    const Background::Stop& stop) {
    ExplorerOpening::Listing listing;
    // Each domain's list gets its room first, so that moving the entries in never regrows it.
    QHash<QString, qsizetype> counts;
    for (const BackupEntry& entry : entries)
        ++counts[entry.domain];
    for (const auto& [domain, count] : counts.asKeyValueRange())
        listing.byDomain[domain].reserve(count);
    for (BackupEntry& entry : entries) {
        if (stop.stopped())
            return std::nullopt;
        // Each entry moves into its domain's list; only the camera roll's photos are copied.
        const auto moveIntoDomain =
            qScopeGuard([&] { listing.byDomain[entry.domain].append(std::move(entry)); });
        if (entry.domain != cameraRoll || !entry.path.startsWith(QLatin1String("Media/DCIM/")))
            continue;
        const QString extension = extensionOf(entry.path);
        const bool video = ExplorerModel::videoExts().contains(extension);
        if (!video && !ExplorerModel::photoExts().contains(extension))
            continue;
        const MBFileInfo record = entry.meta();
        BackupPhoto photo{entry, record.size, {}, video};
        if (record.mtime)
            photo.date = *record.mtime;
        listing.photos.append(std::move(photo));
    }
    if (stop.stopped())
        return std::nullopt;
    // Newest first; undated photos last; equal dates keep the file list's order.
    std::stable_sort(listing.photos.begin(), listing.photos.end(),
                     [](const BackupPhoto& a, const BackupPhoto& b) {
                         if (!b.date.isValid())
                             return a.date.isValid();
                         return a.date.isValid() && a.date > b.date;
                     });
    for (const auto& [domain, list] : listing.byDomain)
        listing.domains.append(
            DomainRow{domain, ExplorerModel::friendly(domain), static_cast<int>(list.size())});
    std::stable_sort(listing.domains.begin(), listing.domains.end(),
                     [](const DomainRow& a, const DomainRow& b) {
                         const int pa = domainPriority(a.domain);
                         const int pb = domainPriority(b.domain);
                         return pa != pb ? pa < pb : a.count > b.count;
                     });
    return listing;
}

} // namespace

void ExplorerOpening::start(const PhoneBackup& backup, const QString& password,
                            std::function<void(Outcome)> done) {
    cancel();
    const auto turn = std::make_shared<ReaderTurn>();
    const QList<std::shared_future<void>> earlier = earlierTurns(backup.id, *turn);
    const quint64 generation = ++m_generation;
    m_running = true;
    m_stop = m_jobs.run(
        this,
        [backup, password, turn, earlier](const Background::Stop& stop) -> Outcome {
            if (!awaitTurns(earlier, stop))
                return std::unexpected(BackupReadError::cancelled());
            auto opened = IPhoneBackupReader::open(backup, password, &stop.flag());
            if (!opened)
                return std::unexpected(opened.error());
            // The turn ends with the reader, whoever holds it last.
            const std::shared_ptr<IPhoneBackupReader> reader(
                opened->release(), [turn](IPhoneBackupReader* gone) { delete gone; });
            auto entries = reader->loadEntries(&stop.flag());
            if (!entries)
                return std::unexpected(entries.error());
            reader->closeDatabase();
            std::optional<Listing> listing = sortEntries(*entries, stop);
            if (!listing)
                return std::unexpected(BackupReadError::cancelled());
            listing->reader = reader;
            return std::move(*listing);
        },
        [this, generation, done = std::move(done)](Outcome outcome) {
            if (generation != m_generation)
                return; // cancelled or replaced: the reader goes with the outcome
            m_running = false;
            done(std::move(outcome));
        });
}

void ExplorerOpening::cancel() {
    m_stop.request();
    ++m_generation;
    m_running = false;
}
