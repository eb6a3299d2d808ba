#include "explorer/ExplorerOpening.h"

#include "backup/IPhoneBackupReader.h"
#include "explorer/ExplorerModel.h"
#include "explorer/ExplorerModelShared.h"

#include <QHash>

#include <algorithm>
#include <chrono>
#include <future>
#include <numeric>
#include <stdexcept>

namespace {

using ExplorerModelShared::cameraRoll;
using ExplorerModelShared::whatsAppGroup;

// Where the camera roll keeps its photos and videos.
constexpr char photoFolder[] = "Media/DCIM/";

// The text after the last dot of the path's last component, lower case; read from the path
// itself, since the camera roll's tens of thousands of photos each ask for theirs.
QString extensionOf(const QString& path) {
    const QStringView name = QStringView(path).mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1).toString().toLower();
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

// Moves the entries of each domain together, the domains in order of their names and each
// domain's entries in their order, and gives the runs; false when stopped. The domains of one
// file list share their strings, so most are told apart by where their text lies.
bool groupByDomain(std::vector<BackupEntry>& entries, std::map<QString, DomainEntries>& runs,
                   const Background::Stop& stop) {
    constexpr size_t between = 4096; // entries between two looks at the stop request
    QHash<const QChar*, int> byText;
    QHash<QString, int> byName;
    QList<QString> names;
    std::vector<quint32> domainOf(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i % between == 0 && stop.stopped())
            return false;
        const QString& domain = entries[i].domain;
        auto known = byText.constFind(domain.constData());
        if (known == byText.cend()) {
            auto named = byName.constFind(domain);
            if (named == byName.cend()) {
                named = byName.insert(domain, int(names.size()));
                names.append(domain);
            }
            known = byText.insert(domain.constData(), *named);
        }
        domainOf[i] = quint32(*known);
    }
    // Where each domain's run starts, the domains in order of their names.
    std::vector<int> order(size_t(names.size()));
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int a, int b) { return names[a] < names[b]; });
    std::vector<size_t> counts(size_t(names.size()), 0);
    for (const quint32 domain : domainOf)
        ++counts[domain];
    std::vector<size_t> next(size_t(names.size()), 0);
    size_t start = 0;
    for (const int domain : order) {
        next[size_t(domain)] = start;
        start += counts[size_t(domain)];
    }
    std::vector<size_t> starts = next;
    // Each entry's place, then the entries moved there along the cycles of the permutation.
    std::vector<quint32>& target = domainOf;
    for (quint32& place : target)
        place = quint32(next[place]++);
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i % between == 0 && stop.stopped())
            return false;
        while (target[i] != i) {
            const quint32 to = target[i];
            std::swap(entries[i], entries[to]);
            std::swap(target[i], target[to]);
        }
    }
    for (const int domain : order)
        runs.emplace(names[domain], DomainEntries(entries.data() + starts[size_t(domain)],
                                                  qsizetype(counts[size_t(domain)])));
    return true;
}

// Sorts the entries of the listing's domains into the camera roll's photos and the domain rows;
// false when stopped.
bool sortEntries(ExplorerOpening::Listing& listing, const Background::Stop& stop) {
    // The photos point into the camera roll's list, complete from here on. Only each record's
    // size and date are read, and the date is kept until the photos are sorted.
    struct Dated {
        BackupPhoto photo;
        std::optional<qint64> date; // seconds since 1970; nothing without a valid date
    };
    std::vector<Dated> dated;
    if (const auto roll = listing.byDomain.find(cameraRoll); roll != listing.byDomain.end()) {
        dated.reserve(size_t(roll->second.size()));
        for (const BackupEntry& entry : roll->second) {
            if (dated.size() % 4096 == 0 && stop.stopped())
                return false;
            if (!entry.path.startsWith(QLatin1String(photoFolder)))
                continue;
            const QString extension = extensionOf(entry.path);
            const bool video = ExplorerModel::videoExts().contains(extension);
            if (!video && !ExplorerModel::photoExts().contains(extension))
                continue;
            listing.photoBytes += entry.recordedSize();
            listing.videoCount += video ? 1 : 0;
            dated.push_back(Dated{BackupPhoto{&entry, video}, entry.modified()});
        }
    }
    if (stop.stopped())
        return false;
    // Newest first; undated photos last; equal dates keep the file list's order.
    std::stable_sort(dated.begin(), dated.end(), [](const Dated& a, const Dated& b) {
        if (!b.date)
            return a.date.has_value();
        return a.date && *a.date > *b.date;
    });
    listing.photos.reserve(qsizetype(dated.size()));
    for (const Dated& photo : dated)
        listing.photos.append(photo.photo);
    for (const auto& [domain, list] : listing.byDomain)
        listing.domains.append(
            DomainRow{domain, ExplorerModel::friendly(domain), static_cast<int>(list.size())});
    std::stable_sort(listing.domains.begin(), listing.domains.end(),
                     [](const DomainRow& a, const DomainRow& b) {
                         const int pa = domainPriority(a.domain);
                         const int pb = domainPriority(b.domain);
                         return pa != pb ? pa < pb : a.count > b.count;
                     });
    return true;
}

} // namespace

const BackupEntry& DomainEntries::at(qsizetype i) const {
    if (i < 0 || i >= m_count)
        throw std::out_of_range("DomainEntries::at");
    return m_first[i];
}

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
            // The entries land in one block, grouped by domain in place: the file list is never
            // held twice. Only the photos' records are needed now (their dates order them); the
            // others are read when their folder is shown.
            auto loaded = reader->loadEntries(&stop.flag(), [](const QString& domain, QByteArrayView path) {
                return domain == cameraRoll && path.startsWith(photoFolder);
            });
            if (!loaded)
                return std::unexpected(loaded.error());
            reader->closeDatabase();
            Listing listing;
            if (!groupByDomain(*loaded, listing.byDomain, stop))
                return std::unexpected(BackupReadError::cancelled());
            listing.entries = std::make_shared<const std::vector<BackupEntry>>(std::move(*loaded));
            if (!sortEntries(listing, stop))
                return std::unexpected(BackupReadError::cancelled());
            listing.reader = reader;
            return listing;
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
