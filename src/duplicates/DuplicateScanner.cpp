#include "duplicates/DuplicateScanner.h"

#include "duplicates/DuplicatePhotosModule.h"
#include "duplicates/DuplicatesLog.h"
#include "duplicates/SimilarSearch.h"
#include "platform/Crypto.h"
#include "platform/FileNames.h"
#include "platform/FileReader.h"
#include "platform/FileStatus.h"
#include "platform/FileTypes.h"
#include "platform/FolderWalk.h"
#include "platform/Hash.h"
#include "i18n/Localizer.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QHashFunctions>
#include <QMutex>
#include <QSet>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <future>
#include <limits>
#include <mutex>
#include <numeric>
#include <ranges>
#include <vector>

namespace {

enum class Kind { other, image, video };

// The kind of a lower-case extension: the program's own table of photo and video types first,
// so that a desktop without the shared MIME database still has its photos found, then that
// database. Kept once found: asking the database for every file of a big tree costs.
Kind kindOfExtension(const QString& extension) {
    static QMutex mutex;
    static QHash<QString, Kind> known;
    {
        QMutexLocker lock(&mutex);
        const auto found = known.constFind(extension);
        if (found != known.constEnd())
            return *found;
    }
    Kind kind = Kind::other;
    switch (FileTypes::kindOfExtension(extension)) {
    case FileTypes::Kind::image:
        kind = Kind::image;
        break;
    case FileTypes::Kind::movie:
        kind = Kind::video;
        break;
    case FileTypes::Kind::pdf:
    case FileTypes::Kind::other:
        break;
    }
    QMutexLocker lock(&mutex);
    known.insert(extension, kind);
    return kind;
}

// The picture work, loaded on the first photo; without it photos have no hash (so no similar
// groups) and their modification time as date, and the scan says the part is missing.
const ModuleLoader::Module<DuplicatePhotosModule> photoWork(QStringLiteral("duplicates-photos"),
                                                            Unavailable::Part::pictures);

// The work's module and the picture module it decodes with: either one missing fails every hash.
std::expected<void, Unavailable> picturesAvailable() {
    const auto work = photoWork.get();
    if (!work)
        return std::unexpected(work.error());
    return (*work)->available();
}

Kind kindOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot <= slash + 1) // no extension, or a name that only starts with a dot
        return Kind::other;
    // The files of a folder mostly share one extension: the last one found on this thread is
    // taken again without a copy of its text or the table's lock.
    thread_local QString lastExtension;
    thread_local Kind lastKind = Kind::other;
    const QStringView extension = QStringView(path).sliced(dot + 1);
    if (!lastExtension.isEmpty() && extension.compare(lastExtension, Qt::CaseInsensitive) == 0)
        return lastKind;
    lastExtension = extension.toString().toLower();
    lastKind = kindOfExtension(lastExtension);
    return lastKind;
}

// Photos hashed between two progress reports.
constexpr qsizetype photosPerReport = 20;
// Files read between two progress reports of the exact comparison: at least filesPerReport, and
// more while they hold less than bytesPerReport, up to smallFilesPerReport (handing a few small
// files to the threads at a time costs more than reading them).
constexpr qsizetype filesPerReport = 128;
constexpr qsizetype smallFilesPerReport = 1024;
constexpr qint64 bytesPerReport = 8 * 1024 * 1024;

bool reportDue(qsizetype files, qint64 bytes) {
    return files >= smallFilesPerReport || (files >= filesPerReport && bytes >= bytesPerReport);
}
// Files of one size compared byte for byte are read side by side, so many at a time (each an
// open file); a set of more is first told apart by a hash of its content.
constexpr qsizetype comparedAtOnce = 32;
// Files read whole for their hash or their comparison are read in pieces of this size: small
// enough that a piece, or the two compared, stay in the processor's cache between the read that
// copies them and the hash or comparison that reads them again.
constexpr qint64 readPiece = 64 * 1024;

bool cancelled(const std::atomic_bool* cancel) {
    return cancel && cancel->load(std::memory_order_relaxed);
}

// One listed file, lighter than a DupFile: a scan of a big tree keeps one per file, its folder
// kept once for all its files.
struct Entry {
    qint32 folder = 0; // in Listing::folders
    QString name;
    qint64 size = 0;
    qint64 modified = 0; // milliseconds since the epoch
    FileIdentity identity; // as the walk found it: compared again before the Trash
};

} // namespace

// Moved in memory as the list of a big tree grows, not copied and destroyed one by one.
Q_DECLARE_TYPEINFO(Entry, Q_RELOCATABLE_TYPE);

namespace {

struct Listing {
    QStringList folders;
    QList<Entry> entries;
    // The folders that could not be read whole, and the first of them below the root.
    qsizetype unreadFolders = 0;
    QString firstUnreadFolder;

    QString path(qsizetype i) const {
        const Entry& entry = entries[i];
        return folders[entry.folder] + QLatin1Char('/') + entry.name;
    }
};

using Identity = QPair<quint64, quint64>;

Listing listEntries(const QString& folder, const std::atomic_bool* cancel) {
    Listing listing;
    if (folder.isEmpty())
        return listing;
    // Each folder is kept once for all its files, the root "/" as an empty path.
    QHash<QString, qint32> folderIndex;
    QString current;
    qint32 currentIndex = -1;
    FolderWalk::walk(
        folder,
        [&](const FolderWalk::Entry& entry) {
            const FileStatus::Status& status = entry.status;
            if (status.kind == FileStatus::Kind::directory)
                return FileTypes::isPackageName(entry.name) ? FolderWalk::Step::skip : FolderWalk::Step::go;
            if (status.kind != FileStatus::Kind::regular || kindOf(entry.name) == Kind::other || status.size <= 0)
                return FolderWalk::Step::go;
            // The walk hands every file of a folder the same text of it.
            if (currentIndex < 0 || (!entry.folder.isSharedWith(current) && entry.folder != current)) {
                current = entry.folder;
                const auto known = folderIndex.constFind(current);
                currentIndex = known != folderIndex.cend() ? *known : qint32(listing.folders.size());
                if (known == folderIndex.cend()) {
                    folderIndex.insert(current, currentIndex);
                    listing.folders.append(current == QLatin1String("/") ? QString() : current);
                }
            }
            listing.entries.append({currentIndex, entry.name, status.size,
                                    status.modified.toMSecsSinceEpoch(), status.identity});
            return FolderWalk::Step::go;
        },
        cancel,
        [&listing](const QString& unread, const QString& below) {
            if (listing.unreadFolders++ == 0) {
                listing.firstUnreadFolder = below;
                qCWarning(lcDuplicates) << "A folder could not be read whole, its files not all compared:"
                                        << FileNames::shown(unread);
            }
        });
    if (listing.unreadFolders > 1)
        qCWarning(lcDuplicates) << listing.unreadFolders << "folders could not be read whole";
    return listing;
}

DupFile dupFileOf(const Listing& listing, qsizetype i, const QDateTime& date) {
    const Entry& entry = listing.entries[i];
    return {FileNames::urlOf(listing.path(i)), entry.size, date, entry.identity};
}

// Feeds the whole file to a SHA-256 or XXH3 hasher, `piece` bytes at a time; false when a read
// fails or the scan is cancelled. The buffer is no bigger than a file of the `expected` size needs
// (most files are small), and its end is found without a read of its own.
template <class Hasher>
bool feedWhole(const FileReader& file, qint64 expected, Hasher& hasher, const std::atomic_bool* cancel,
               qint64 piece = DuplicateScanner::chunkSize) {
    QByteArray buffer(std::min(piece, std::max<qint64>(expected, 0) + 1), Qt::Uninitialized);
    for (qint64 offset = 0;;) {
        if (cancelled(cancel))
            return false;
        const qint64 got = file.readAt(offset, buffer.data(), buffer.size());
        if (got < 0)
            return false;
        hasher.update(buffer.constData(), got);
        if (got < buffer.size()) // a short read is the file's end
            return true;
        offset += got;
    }
}

// A 32-byte key of the first and the last edgeSize bytes. It only sorts out which files are worth
// reading whole (their whole content decides, byte for byte), so it is a fast hash, two seeds
// over each edge. A file no longer than both edges gets the XXH3-128 of all of it as it was
// listed, read at once: its set is then read again side by side, as a set of bigger files is,
// which tells apart a file that changed size since.
std::optional<QByteArray> edgeDigest(const QString& path, qint64 size) {
    const std::optional<FileReader> file = FileReader::open(path);
    if (!file)
        return std::nullopt;
    if (size <= 2 * DuplicateScanner::edgeSize) {
        char whole[2 * DuplicateScanner::edgeSize];
        const qint64 got = file->readAt(0, whole, size);
        if (got < 0)
            return std::nullopt;
        return Hash::xxh3_128(whole, got);
    }
    char edge[DuplicateScanner::edgeSize];
    std::array<quint64, 4> key{};
    qsizetype next = 0;
    for (const qint64 offset : {qint64(0), size - DuplicateScanner::edgeSize}) {
        if (file->readAt(offset, edge, sizeof edge) != qint64(sizeof edge))
            return std::nullopt;
        for (const size_t seed : {size_t(0x9E3779B97F4A7C15ull), size_t(0xC2B2AE3D27D4EB4Full)})
            key[next++] = quint64(qHashBits(edge, sizeof edge, seed));
    }
    return QByteArray(reinterpret_cast<const char*>(key.data()), qsizetype(sizeof key));
}

std::optional<QByteArray> sampledDigest(const QString& path, qint64 size) {
    const std::optional<FileReader> file = FileReader::open(path);
    if (!file)
        return std::nullopt;
    Crypto::Sha256 hasher;
    if (size <= DuplicateScanner::sampledAbove) {
        if (!feedWhole(*file, size, hasher, nullptr))
            return std::nullopt;
    } else {
        QByteArray sample(DuplicateScanner::sampleSize, Qt::Uninitialized);
        for (const qint64 offset : {qint64(0), size / 2, size - DuplicateScanner::sampleSize}) {
            const qint64 got = file->readAt(offset, sample.data(), sample.size());
            if (got < 0)
                return std::nullopt;
            hasher.update(sample.constData(), got);
        }
        hasher.update(QByteArray::number(size));
    }
    return hasher.finish();
}

std::optional<QByteArray> fullDigest(const QString& path, const std::atomic_bool* cancel) {
    const std::optional<FileReader> file = FileReader::open(path);
    if (!file)
        return std::nullopt;
    Crypto::Sha256 hasher;
    if (!feedWhole(*file, DuplicateScanner::chunkSize, hasher, cancel))
        return std::nullopt;
    return hasher.finish();
}

// XXH3-128 of the whole content, which tells apart files of one size that differ; files it
// does not tell apart are still compared byte for byte.
std::optional<QByteArray> contentHash(const QString& path, qint64 size, const std::atomic_bool* cancel) {
    const std::optional<FileReader> file = FileReader::open(path);
    if (!file)
        return std::nullopt;
    Hash::Xxh3_128 hasher;
    if (!feedWhole(*file, size, hasher, cancel, readPiece))
        return std::nullopt;
    const QByteArray hash = hasher.finish();
    if (hash.isEmpty())
        return std::nullopt;
    return hash;
}

// Splits `paths` into the sets of files that hold the same bytes, all read side by side in
// pieces, every byte once: at each piece the files of a set are compared with the first of them
// that reads, those that differ make a set of their own, and a set of one file drops out, as does
// a file that cannot be read. So the sets found are confirmed by their bytes as they are made.
// Pieces that are a hole in every file of a set (zeros the file system does not store, as in a
// sparse file) are the same without being read. Gives, for each file, the position in `paths` of
// its set's first file, or -1 when it holds bytes of its own or cannot be read. With `firstOnly`,
// only the set of the first file is made: the other files get -1, and all do when the first
// cannot be read. A file of the `expected` size is read whole by its first piece. The pieces are
// kept by the reading thread, two of them however many files there are: a file that differs from
// its set's first is read again at that piece to be compared within its new set. Nothing is
// grouped when the scan is cancelled. Every file, and its end, is compared as it is now: one that
// grew or shrank since it was listed is only the same as those that did likewise.
std::vector<qsizetype> partsByBytes(const QStringList& paths, qint64 expected, bool firstOnly,
                                    const std::atomic_bool* cancel) {
    const qsizetype n = paths.size();
    std::vector<qsizetype> partOf(std::size_t(n), -1);
    std::vector<std::optional<FileReader>> files;
    files.reserve(std::size_t(n));
    for (const QString& path : paths)
        files.push_back(FileReader::open(path));
    if (firstOnly && !files.front())
        return partOf;
    const qint64 piece = std::min(readPiece, std::max<qint64>(expected, 0) + 1);
    thread_local std::vector<char> buffers;
    if (qint64(buffers.size()) < 2 * piece)
        buffers.resize(std::size_t(2 * piece));
    char* const first = buffers.data();
    char* const other = buffers.data() + piece;
    // Each file's stored bytes around where its set is read: asked again once read past them.
    std::vector<FileReader::Stored> stored(std::size_t(n), FileReader::Stored{0, 0});
    // The sets of files the same up to `offset`, in the order of `paths`: at first the files that
    // opened. A set is read on until it splits or ends.
    struct Set {
        qint64 offset;
        std::vector<qsizetype> files;
    };
    std::vector<Set> reading(1, Set{0, {}});
    for (qsizetype k = 0; k < n; ++k)
        if (files[std::size_t(k)])
            reading.front().files.push_back(k);
    std::vector<std::vector<qsizetype>> done;
    std::vector<qsizetype> same;
    std::vector<qsizetype> different;
    while (!reading.empty()) {
        if (cancelled(cancel))
            return std::vector<qsizetype>(std::size_t(n), -1);
        Set set = std::move(reading.back());
        reading.pop_back();
        // Whole pieces before the first byte any of the files stores are zeros in all of them;
        // there are none to skip in the last piece of the files as listed.
        qint64 zerosTo = set.offset;
        if (expected - set.offset >= piece) {
            zerosTo = std::numeric_limits<qint64>::max();
            for (const qsizetype k : set.files) {
                FileReader::Stored& around = stored[std::size_t(k)];
                if (set.offset >= around.hole)
                    around = files[std::size_t(k)]->storedFrom(set.offset);
                zerosTo = std::min(zerosTo, std::max(around.data, set.offset));
            }
        }
        const qint64 offset = set.offset + (zerosTo - set.offset) / piece * piece;
        std::vector<qsizetype>& unplaced = set.files;
        bool firstRound = true;
        while (unplaced.size() >= 2 && (firstRound || !firstOnly)) {
            firstRound = false;
            same.clear();
            different.clear();
            qint64 firstGot = -1;
            for (const qsizetype k : unplaced) {
                const FileReader& file = *files[std::size_t(k)];
                if (same.empty()) {
                    firstGot = file.readAt(offset, first, piece);
                    if (firstGot >= 0)
                        same.push_back(k);
                    else if (firstOnly)
                        return partOf;
                    continue; // a file that cannot be read drops out
                }
                const qint64 got = file.readAt(offset, other, piece);
                if (got < 0)
                    continue;
                (got == firstGot && std::memcmp(first, other, std::size_t(got)) == 0 ? same : different).push_back(k);
            }
            if (same.size() >= 2) {
                if (firstGot < piece) // a short read is the set's end
                    done.push_back(same);
                else
                    reading.push_back({offset + piece, same});
            }
            unplaced.swap(different);
        }
    }
    for (const std::vector<qsizetype>& part : done)
        for (const qsizetype k : part)
            partOf[std::size_t(k)] = part.front();
    return partOf;
}

qsizetype characterCount(const QString& text) {
    qsizetype count = 0;
    for (auto it = text.cbegin(); it != text.cend(); ++it)
        if (!it->isLowSurrogate())
            ++count;
    return count;
}

// The members of a group in keeping order: shortest path first, walk order among equals.
void sortForKeeping(DuplicateScanner::Group& group) {
    std::stable_sort(group.begin(), group.end(), [](const DupFile& a, const DupFile& b) {
        return characterCount(FileNames::pathOf(a.url)) < characterCount(FileNames::pathOf(b.url));
    });
}

// Files of one size that may hold the same content: indices into the entries, one per file on
// disk (the first of its hard links).
struct Bucket {
    qint64 size = 0;
    QList<qsizetype> files;
};

// Splits every bucket that `needs` by a key computed for each of its files, on the pool, and
// keeps the parts of at least 2 files, in first-seen order of the keys where the bucket was.
// `report` is called on this thread with the position of the first file of every batch of files
// keyed between two reports (see reportDue). False when cancelled.
template <class Needs, class KeyOf, class Report>
bool refine(QList<Bucket>& buckets, QThreadPool& pool, Needs needs, KeyOf keyOf, Report report,
            const std::atomic_bool* cancel) {
    std::vector<qsizetype> order; // the files to key, bucket after bucket
    std::vector<qint64> sizes;    // theirs
    for (const Bucket& bucket : buckets) {
        if (needs(bucket)) {
            order.insert(order.end(), bucket.files.cbegin(), bucket.files.cend());
            sizes.insert(sizes.end(), std::size_t(bucket.files.size()), bucket.size);
        }
    }
    if (order.empty())
        return true;
    // The digests, in `order`, kept flat: a big tree has hundreds of thousands of them. A shorter
    // key is followed by zeros.
    using Digest = std::array<char, 32>;
    std::vector<Digest> digests(order.size());
    std::vector<char> read(order.size(), 0);
    std::vector<qsizetype> positions;
    const qsizetype total = qsizetype(order.size());
    for (qsizetype first = 0, count = 0; first < total; first += count) {
        if (cancelled(cancel))
            return false;
        report(first, total);
        qint64 bytes = 0;
        for (count = 0; first + count < total && !reportDue(count, bytes); ++count)
            bytes += sizes[std::size_t(first + count)];
        positions.resize(count);
        std::iota(positions.begin(), positions.end(), first);
        QtConcurrent::blockingMap(&pool, positions, [&](qsizetype k) {
            if (cancelled(cancel))
                return;
            const std::optional<QByteArray> key = keyOf(order[k]);
            if (key && !key->isEmpty() && key->size() <= qsizetype(sizeof(Digest))) {
                std::copy(key->cbegin(), key->cend(), digests[k].begin());
                read[k] = 1;
            }
        });
    }
    if (cancelled(cancel))
        return false;
    QList<Bucket> split;
    qsizetype next = 0; // the buckets' files come in `order` one bucket after another
    for (Bucket& bucket : buckets) {
        if (!needs(bucket)) {
            split.append(std::move(bucket));
            continue;
        }
        QHash<QByteArrayView, qsizetype> slot;
        QList<Bucket> parts;
        for (const qsizetype file : bucket.files) {
            const qsizetype k = next++;
            if (!read[k])
                continue; // unreadable: left out
            const QByteArrayView key(digests[k].data(), qsizetype(digests[k].size()));
            auto found = slot.constFind(key);
            if (found == slot.constEnd()) {
                found = slot.insert(key, parts.size());
                parts.append(Bucket{bucket.size, {}});
            }
            parts[*found].files.append(file);
        }
        for (Bucket& part : parts)
            if (part.files.size() >= 2)
                split.append(std::move(part));
    }
    buckets = std::move(split);
    return true;
}

// Splits every bucket that `needs` into the sets of its files that hold the same bytes, kept
// when they have at least 2 files, where the bucket was, in the order of their first files. A
// bucket of at most comparedAtOnce files is split in one task, every file read once (see
// partsByBytes). A bigger one is compared in rounds: every file still unplaced against the first
// of them, comparedAtOnce files to a task on the pool; the files that differ from it make the next
// round (there is none after the files were told apart by their hashes, unless two contents shared
// one). `report` is called as refine() calls it, with file positions. False when cancelled.
template <class Needs, class PathOf, class Report>
bool splitByBytes(QList<Bucket>& buckets, QThreadPool& pool, Needs needs, PathOf pathOf, Report report,
                  const std::atomic_bool* cancel) {
    struct Unplaced {
        qsizetype bucket;
        QList<qsizetype> files;
        // For each file, the position of its set's first file in `files`, or -1. Of a set split
        // in rounds only the first file's set is made, the others are -1.
        std::vector<qsizetype> partOf;
    };
    struct Task {
        qsizetype unplaced;
        qsizetype from; // in `files`, 1 or more: the files compared with the first
        qsizetype count;
    };
    const QList<Bucket>& known = buckets;
    QList<Unplaced> round;
    for (qsizetype b = 0; b < buckets.size(); ++b)
        if (buckets[b].files.size() >= 2 && needs(buckets[b]))
            round.append({b, buckets[b].files, {}});
    if (round.isEmpty())
        return true;
    const auto inOneTask = [](const Unplaced& unplaced) { return unplaced.files.size() <= comparedAtOnce; };
    QHash<qsizetype, QList<Bucket>> parts; // by bucket
    for (const Unplaced& unplaced : round)
        parts.insert(unplaced.bucket, {});
    while (!round.isEmpty()) {
        std::vector<Task> tasks;
        qsizetype total = 0;
        for (qsizetype u = 0; u < round.size(); ++u) {
            Unplaced& unplaced = round[u];
            unplaced.partOf.assign(std::size_t(unplaced.files.size()), -1);
            const qsizetype others = inOneTask(unplaced) ? unplaced.files.size() - 1 : comparedAtOnce - 1;
            for (qsizetype from = 1; from < unplaced.files.size(); from += others)
                tasks.push_back({u, from, std::min(others, unplaced.files.size() - from)});
            total += unplaced.files.size();
        }
        // Tasks between two reports: about as many files as reportDue says.
        qsizetype done = 0;
        Unplaced* const units = round.data(); // detached here, on this thread
        for (std::size_t first = 0; first < tasks.size();) {
            if (cancelled(cancel))
                return false;
            report(done, total);
            std::size_t last = first;
            for (qsizetype files = 0, bytes = 0; last < tasks.size() && !reportDue(files, bytes); ++last) {
                files += tasks[last].count + 1;
                bytes += (tasks[last].count + 1) * known.at(units[tasks[last].unplaced].bucket).size;
            }
            QtConcurrent::blockingMap(&pool, tasks.begin() + qsizetype(first), tasks.begin() + qsizetype(last),
                                      [&](const Task& task) {
                Unplaced& unplaced = units[task.unplaced];
                const bool whole = inOneTask(unplaced);
                QStringList paths{pathOf(unplaced.files.constFirst())};
                for (qsizetype k = task.from; k < task.from + task.count; ++k)
                    paths.append(pathOf(unplaced.files.at(k)));
                const std::vector<qsizetype> partOf =
                    partsByBytes(paths, known.at(unplaced.bucket).size, !whole, cancel);
                // Positions in `paths` are positions in `files` when the task holds them all.
                for (qsizetype k = 0; k < task.count; ++k)
                    unplaced.partOf[std::size_t(task.from + k)] = partOf[std::size_t(k + 1)];
                if (whole)
                    unplaced.partOf[0] = partOf[0];
            });
            for (std::size_t t = first; t < last; ++t)
                done += tasks[t].count + 1;
            first = last;
        }
        if (cancelled(cancel))
            return false;
        QList<Unplaced> next;
        for (Unplaced& unplaced : round) {
            const qint64 size = buckets[unplaced.bucket].size;
            if (inOneTask(unplaced)) {
                QHash<qsizetype, qsizetype> slot; // a set's first file to its place in the parts
                QList<Bucket> found;
                for (qsizetype k = 0; k < unplaced.files.size(); ++k) {
                    const qsizetype part = unplaced.partOf[std::size_t(k)];
                    if (part < 0)
                        continue;
                    const auto place = slot.constFind(part);
                    if (place == slot.constEnd()) {
                        slot.insert(part, found.size());
                        found.append(Bucket{size, {unplaced.files[k]}});
                    } else {
                        found[*place].files.append(unplaced.files[k]);
                    }
                }
                parts[unplaced.bucket].append(found);
                continue;
            }
            Bucket part{size, {unplaced.files.first()}};
            QList<qsizetype> different;
            for (qsizetype k = 1; k < unplaced.files.size(); ++k)
                (unplaced.partOf[std::size_t(k)] == 0 ? part.files : different).append(unplaced.files[k]);
            if (part.files.size() >= 2)
                parts[unplaced.bucket].append(std::move(part));
            if (different.size() >= 2)
                next.append({unplaced.bucket, std::move(different), {}});
        }
        round = std::move(next);
    }
    QList<Bucket> split;
    for (qsizetype b = 0; b < buckets.size(); ++b) {
        const auto found = parts.find(b);
        if (found == parts.end())
            split.append(std::move(buckets[b]));
        else
            split.append(std::move(*found));
    }
    buckets = std::move(split);
    return true;
}

// Oldest first in a group, the group with the newest photo first.
void sortSimilar(QList<DuplicateScanner::Group>& groups) {
    for (DuplicateScanner::Group& group : groups)
        std::stable_sort(group.begin(), group.end(),
                         [](const DupFile& a, const DupFile& b) { return a.date < b.date; });
    std::stable_sort(groups.begin(), groups.end(),
                     [](const DuplicateScanner::Group& a, const DuplicateScanner::Group& b) {
                         return a.last().date > b.last().date;
                     });
}

} // namespace

namespace DuplicateScanner {

bool isImage(const QUrl& url) {
    return isImage(FileNames::pathOf(url));
}

bool isImage(const QString& path) {
    return kindOf(path) == Kind::image;
}

bool isVideo(const QString& path) {
    return kindOf(path) == Kind::video;
}

QList<DupFile> listFiles(const QString& folder, const std::atomic_bool* cancel) {
    QList<DupFile> files;
    const Listing listing = listEntries(folder, cancel);
    files.reserve(listing.entries.size());
    for (qsizetype i = 0; i < listing.entries.size(); ++i)
        files.append(dupFileOf(listing, i, QDateTime::fromMSecsSinceEpoch(listing.entries[i].modified)));
    return files;
}

QDateTime dateOf(const QString& path) {
    // Opening a video's container for its date costs more than reading it for the comparison.
    if (!isImage(path))
        return QFileInfo(path).lastModified();
    return photoWork.call(
        &DuplicatePhotosModule::photoDate,
        [&path](const Unavailable&) { return QFileInfo(path).lastModified(); }, path);
}

std::optional<QString> fingerprint(const QString& path, qint64 size) {
    const std::optional<QByteArray> digest = sampledDigest(path, size);
    if (!digest)
        return std::nullopt;
    return Crypto::hex(*digest);
}

std::optional<QString> fullFingerprint(const QString& path, const std::atomic_bool* cancel) {
    const std::optional<QByteArray> digest = fullDigest(path, cancel);
    if (!digest)
        return std::nullopt;
    return Crypto::hex(*digest);
}

std::optional<quint64> dHash(const QImage& picture) {
    return photoWork.call(&DuplicatePhotosModule::pictureHash, std::nullopt, picture);
}

std::expected<quint64, ReadFailure> dHash(const QString& path, const std::atomic_bool* cancel) {
    return photoWork.call(&DuplicatePhotosModule::fileHash, std::unexpected(ReadFailure::unavailable), path,
                          cancel);
}

bool alike(quint64 a, const QDateTime& dateA, quint64 b, const QDateTime& dateB) {
    return SimilarSearch::alike(a, dateA.toMSecsSinceEpoch(), b, dateB.toMSecsSinceEpoch());
}

QList<Group> similarGroups(const QList<DupFile>& photos, const QList<quint64>& hashes) {
    const qsizetype k = std::min(photos.size(), hashes.size());
    std::vector<quint64> bits(hashes.cbegin(), hashes.cbegin() + k);
    std::vector<qint64> moments(k);
    for (qsizetype i = 0; i < k; ++i)
        moments[i] = photos[i].date.toMSecsSinceEpoch();
    QList<Group> groups;
    for (const std::vector<qsizetype>& members : SimilarSearch::groups(bits, moments)) {
        Group group;
        for (const qsizetype i : members)
            group.append(photos[i]);
        groups.append(std::move(group));
    }
    sortSimilar(groups);
    return groups;
}

Result scan(const QString& folder, const Progress& progress, const std::atomic_bool* cancel) {
    const auto report = [&progress](const QString& text, double fraction) {
        if (progress)
            progress(text, fraction);
    };
    report(Localizer::text("Liste des fichiers…"), 0.01);
    const Listing listing = listEntries(folder, cancel);
    const QList<Entry>& entries = listing.entries;
    if (cancelled(cancel))
        return {};
    if (entries.isEmpty()) {
        Result nothing;
        nothing.unreadFolders = listing.unreadFolders;
        nothing.firstUnreadFolder = listing.firstUnreadFolder;
        return nothing;
    }

    // The picture part loads, and its readers get ready, on a thread of its own while the files
    // are compared by their bytes, for the photos' comparison after.
    const bool anyPhoto =
        std::ranges::any_of(entries, [](const Entry& entry) { return kindOf(entry.name) == Kind::image; });
    std::future<std::expected<void, Unavailable>> picturesReady;
    if (anyPhoto)
        picturesReady = std::async(std::launch::async, picturesAvailable);

    // A file is known by its identity: the paths that reach one file (its hard links, a bind
    // mount of it) are one file, never copies of each other. The first of them in walk order
    // stands for it; the others are neither compared nor proposed.
    QSet<Identity> seen;
    seen.reserve(entries.size());
    std::vector<bool> standsForItsFile(size_t(entries.size()), true);
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const Entry& entry = entries[i];
        if (entry.identity.inode == 0)
            continue;
        const Identity identity{entry.identity.device, entry.identity.inode};
        if (seen.contains(identity))
            standsForItsFile[size_t(i)] = false;
        else
            seen.insert(identity);
    }
    // Only files that share their size with another one can be copies of each other.
    QHash<qint64, qsizetype> countBySize;
    for (qsizetype i = 0; i < entries.size(); ++i)
        if (standsForItsFile[size_t(i)])
            ++countBySize[entries[i].size];
    QHash<qint64, qsizetype> bucketOfSize;
    QList<Bucket> buckets;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const Entry& entry = entries[i];
        if (!standsForItsFile[size_t(i)] || countBySize.value(entry.size) < 2)
            continue;
        auto found = bucketOfSize.constFind(entry.size);
        if (found == bucketOfSize.constEnd()) {
            found = bucketOfSize.insert(entry.size, buckets.size());
            buckets.append(Bucket{entry.size, {}});
        }
        buckets[*found].files.append(i);
    }

    // Files of one size are told apart by their first and last bytes; only those still tied are
    // read whole. The files are read side by side.
    QThreadPool pool;
    pool.setMaxThreadCount(QThread::idealThreadCount());
    const auto path = [&listing](qsizetype i) { return listing.path(i); };
    const auto compared = [&report](double from, double span) {
        return [&report, from, span](qsizetype i, qsizetype n) {
            report(
                Localizer::text("Comparaison exacte\u00a0: %@ sur %@", {countString(i + 1), countString(n)}),
                from + (double(i) * span) / double(n));
        };
    };
    const auto several = [](const Bucket& bucket) { return bucket.files.size() >= 2; };
    if (!refine(
            buckets, pool, several, [&](qsizetype i) { return edgeDigest(path(i), entries[i].size); },
            compared(0.03, 0.21), cancel))
        return {};
    // The files still tied are read whole and split by their bytes, each read once where a set
    // is read side by side; a set too big for that is first told apart by a fast hash of its
    // content, which for files no longer than both edges their key already is.
    const auto beyondEdges = [](const Bucket& bucket) { return bucket.size > 2 * edgeSize; };
    if (!refine(
            buckets, pool,
            [&](const Bucket& bucket) { return beyondEdges(bucket) && bucket.files.size() > comparedAtOnce; },
            [&](qsizetype i) { return contentHash(path(i), entries[i].size, cancel); }, compared(0.24, 0.21),
            cancel))
        return {};
    if (!splitByBytes(buckets, pool, [](const Bucket&) { return true; }, path, compared(0.24, 0.21), cancel))
        return {};

    // Grouped files get their own date; photos get theirs while they are hashed.
    QHash<qsizetype, QDateTime> dates;
    QList<QList<qsizetype>> exactMembers;
    for (const Bucket& bucket : buckets) {
        QList<qsizetype> members = bucket.files;
        std::sort(members.begin(), members.end()); // walk order
        exactMembers.append(std::move(members));
    }

    // The extra copies of an exact group do not take part in the similar search.
    QSet<qsizetype> copies;
    for (const QList<qsizetype>& members : exactMembers) {
        qsizetype keep = members.first();
        for (const qsizetype i : members)
            if (characterCount(path(i)) < characterCount(path(keep)))
                keep = i;
        for (const qsizetype i : members)
            if (i != keep)
                copies.insert(i);
    }
    QList<qsizetype> photos;
    for (qsizetype i = 0; i < entries.size(); ++i)
        if (standsForItsFile[size_t(i)] && !copies.contains(i) && isImage(path(i)))
            photos.append(i);
    // Without the picture part no photo can be compared: the scan says so rather than find no
    // similar photos.
    std::optional<Unavailable> missing;
    if (!photos.isEmpty()) {
        if (const auto pictures = picturesReady.get(); !pictures) {
            missing = pictures.error();
            photos.clear();
        }
    }

    const qsizetype m = photos.size();
    std::vector<qsizetype> hashed;
    std::vector<quint64> hashes;
    std::vector<qint64> moments;
    QList<UnreadFiles::File> unread;
    // Decoding is the long part of a scan: the photos are hashed side by side, each thread taking
    // the next photo as soon as it is free (waiting for a whole handful to end before starting
    // the next left cores idle behind the slowest photo of each), reported every few photos and
    // taken back in photo order.
    const auto reportPhotos = [&](qsizetype done) {
        report(Localizer::text("Comparaison des photos\u00a0: %@ sur %@",
                               {countString(done + 1), countString(m)}),
               0.46 + (double(done) / 2.0) / double(m));
    };
    std::vector<std::expected<quint64, ReadFailure>> photoHashes(size_t(m),
                                                                 std::unexpected(ReadFailure::stopped));
    std::vector<QDateTime> photoDates(static_cast<size_t>(m));
    std::vector<qsizetype> positions(static_cast<size_t>(m));
    std::iota(positions.begin(), positions.end(), 0);
    std::atomic<qsizetype> hashedSoFar = 0;
    std::mutex reporting;
    qsizetype reported = 0;
    if (m > 0)
        reportPhotos(0);
    QtConcurrent::blockingMap(&pool, positions, [&](qsizetype k) {
        if (cancelled(cancel))
            return;
        photoHashes[size_t(k)] = dHash(path(photos[k]), cancel);
        if (photoHashes[size_t(k)])
            photoDates[size_t(k)] = dateOf(path(photos[k]));
        const qsizetype done = ++hashedSoFar;
        if (done % photosPerReport == 0 && done < m) {
            const std::lock_guard lock(reporting);
            if (done > reported) {
                reported = done;
                reportPhotos(done);
            }
        }
    });
    for (qsizetype k = 0; k < m; ++k) {
        const std::expected<quint64, ReadFailure>& hash = photoHashes[size_t(k)];
        if (!hash) {
            if (hash.error() != ReadFailure::stopped)
                unread.append({entries[photos[k]].name, hash.error()});
            continue;
        }
        // Nearly uniform pictures (black, white, one colour) all look alike.
        const int ones = std::popcount(*hash);
        if (ones < 6 || ones > 58)
            continue;
        dates.insert(photos[k], photoDates[size_t(k)]);
        hashed.push_back(photos[k]);
        hashes.push_back(*hash);
        moments.push_back(photoDates[size_t(k)].toMSecsSinceEpoch());
    }
    if (cancelled(cancel))
        return {};

    report(Localizer::text("Regroupement…"), 0.97);
    // A video's date is its modification time, which the walk has read already: only photos
    // are opened for theirs.
    std::vector<qsizetype> undated;
    for (const QList<qsizetype>& members : exactMembers)
        for (const qsizetype i : members)
            if (!dates.contains(i) && kindOf(entries[i].name) == Kind::image)
                undated.push_back(i);
    std::vector<QDateTime> found(undated.size());
    std::vector<qsizetype> places(undated.size());
    std::iota(places.begin(), places.end(), 0);
    QtConcurrent::blockingMap(&pool, places, [&](qsizetype k) {
        if (!cancelled(cancel))
            found[k] = dateOf(path(undated[k]));
    });
    for (std::size_t k = 0; k < undated.size(); ++k)
        dates.insert(undated[k], found[k]);
    const auto fileOf = [&](qsizetype i) {
        const QDateTime date = dates.value(i);
        return dupFileOf(listing, i,
                         date.isValid() ? date : QDateTime::fromMSecsSinceEpoch(entries[i].modified));
    };

    QList<Group> exact;
    for (const QList<qsizetype>& members : exactMembers) {
        Group group;
        for (const qsizetype i : members)
            group.append(fileOf(i));
        sortForKeeping(group);
        exact.append(std::move(group));
    }
    std::stable_sort(exact.begin(), exact.end(), [](const Group& a, const Group& b) {
        return a.first().size * a.size() > b.first().size * b.size();
    });

    QList<Group> similar;
    for (const std::vector<qsizetype>& members : SimilarSearch::groups(hashes, moments, cancel)) {
        Group group;
        for (const qsizetype k : members)
            group.append(fileOf(hashed[k]));
        similar.append(std::move(group));
    }
    sortSimilar(similar);
    if (cancelled(cancel))
        return {};
    report(Localizer::text("Terminé"), 1.0);
    if (!unread.isEmpty())
        qCWarning(lcDuplicates) << unread.size() << "photos not decoded, so not compared";
    return {std::move(exact), std::move(similar), std::move(missing), std::move(unread), listing.unreadFolders,
            listing.firstUnreadFolder};
}

} // namespace DuplicateScanner
