#include "duplicates/DuplicateScanner.h"

#include "platform/Crypto.h"
#include "platform/ImageIO.h"
#include "shell/i18n/Localizer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QMutex>
#include <QSet>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <bit>
#include <numeric>

namespace {

enum class Kind { other, image, video };

// The kind of a lower-case extension, from the shared MIME database's file-name patterns.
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
    if (!extension.isEmpty()) {
        const QMimeDatabase database;
        for (const QMimeType& type : database.mimeTypesForFileName(QStringLiteral("x.") + extension)) {
            if (type.name().startsWith(QLatin1String("image/"))) {
                kind = Kind::image;
                break;
            }
            if (type.name().startsWith(QLatin1String("video/")))
                kind = Kind::video;
        }
    }
    QMutexLocker lock(&mutex);
    known.insert(extension, kind);
    return kind;
}

Kind kindOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot <= slash + 1) // no extension, or a name that only starts with a dot
        return Kind::other;
    return kindOfExtension(path.mid(dot + 1).toLower());
}

// Photos hashed between two progress reports.
constexpr qsizetype photosPerReport = 20;

bool cancelled(const std::atomic_bool* cancel) {
    return cancel && cancel->load(std::memory_order_relaxed);
}

void walk(const QString& folder, const QDateTime& now, QList<DupFile>& files,
          const std::atomic_bool* cancel) {
    // Hidden entries are not listed, so hidden folders are never entered; links are neither
    // followed nor listed.
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        if (cancelled(cancel))
            return;
        if (entry.isSymLink())
            continue;
        if (entry.isDir()) {
            walk(entry.filePath(), now, files, cancel);
            continue;
        }
        if (!entry.isFile() || kindOf(entry.fileName()) == Kind::other)
            continue;
        const qint64 size = entry.size();
        if (size <= 0)
            continue;
        const QDateTime born = entry.birthTime();
        files.append({QUrl::fromLocalFile(entry.filePath()), size, born.isValid() ? born : now});
    }
}

// Feeds the file from its current position to its end; false when a read fails.
bool feedRest(QFile& file, Crypto::Sha256& hasher, const std::atomic_bool* cancel) {
    QByteArray buffer(DuplicateScanner::chunkSize, Qt::Uninitialized);
    for (;;) {
        if (cancelled(cancel))
            return false;
        const qint64 got = file.read(buffer.data(), buffer.size());
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        hasher.update(buffer.constData(), got);
    }
}

QString pathOf(const DupFile& file) {
    return file.url.toLocalFile();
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
        return characterCount(pathOf(a)) < characterCount(pathOf(b));
    });
}

// Splits files by a key computed for each, keeping first-seen order of keys and files; files
// without a key are dropped and only keys shared by at least 2 files are returned.
template <class KeyOf> QList<DuplicateScanner::Group> groupBy(const QList<DupFile>& files, KeyOf keyOf) {
    QHash<QString, qsizetype> slot;
    QList<DuplicateScanner::Group> buckets;
    for (const DupFile& file : files) {
        const std::optional<QString> key = keyOf(file);
        if (!key)
            continue;
        auto found = slot.constFind(*key);
        if (found == slot.constEnd()) {
            found = slot.insert(*key, buckets.size());
            buckets.append(DuplicateScanner::Group{});
        }
        buckets[*found].append(file);
    }
    QList<DuplicateScanner::Group> shared;
    for (DuplicateScanner::Group& bucket : buckets)
        if (bucket.size() >= 2)
            shared.append(std::move(bucket));
    return shared;
}

} // namespace

namespace DuplicateScanner {

bool isImage(const QUrl& url) {
    return isImage(url.toLocalFile());
}

bool isImage(const QString& path) {
    return kindOf(path) == Kind::image;
}

bool isVideo(const QString& path) {
    return kindOf(path) == Kind::video;
}

QList<DupFile> listFiles(const QString& folder, const std::atomic_bool* cancel) {
    QList<DupFile> files;
    const QFileInfo root(folder);
    if (folder.isEmpty() || !root.isDir())
        return files;
    walk(QDir::cleanPath(folder), QDateTime::currentDateTime(), files, cancel);
    return files;
}

std::optional<QString> fingerprint(const QString& path, qint64 size) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    Crypto::Sha256 hasher;
    if (size <= sampledAbove) {
        if (!feedRest(file, hasher, nullptr))
            return std::nullopt;
    } else {
        QByteArray sample(sampleSize, Qt::Uninitialized);
        for (const qint64 offset : {qint64(0), size / 2, size - sampleSize}) {
            file.seek(offset); // a failed seek reads on from where the file is
            const qint64 got = file.read(sample.data(), sample.size());
            if (got < 0)
                return std::nullopt;
            hasher.update(sample.constData(), got);
        }
        hasher.update(QByteArray::number(size));
    }
    return Crypto::hex(hasher.finish());
}

std::optional<QString> fullFingerprint(const QString& path, const std::atomic_bool* cancel) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    Crypto::Sha256 hasher;
    if (!feedRest(file, hasher, cancel))
        return std::nullopt;
    return Crypto::hex(hasher.finish());
}

std::optional<quint64> dHash(const QImage& picture) {
    if (picture.isNull())
        return std::nullopt;
    // Transparent parts count as black, as when drawn on a zeroed grey buffer.
    const QImage small = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                             .scaled(9, 8, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (small.width() != 9 || small.height() != 8)
        return std::nullopt;
    quint64 hash = 0;
    for (int r = 0; r < 8; ++r) {
        const auto* line = reinterpret_cast<const QRgb*>(small.constScanLine(r));
        for (int c = 0; c < 8; ++c)
            hash = (hash << 1) | (qGray(line[c]) > qGray(line[c + 1]) ? 1 : 0);
    }
    return hash;
}

std::optional<quint64> dHash(const QString& path) {
    const std::optional<QImage> thumbnail = ImageIO::thumbnail(path, 64);
    if (!thumbnail)
        return std::nullopt;
    return dHash(*thumbnail);
}

bool alike(quint64 a, const QDateTime& dateA, quint64 b, const QDateTime& dateB) {
    const int distance = std::popcount(a ^ b);
    if (distance < 3)
        return true;
    return distance <= 6 && std::abs(dateA.msecsTo(dateB)) < 3'600'000;
}

QList<Group> similarGroups(const QList<DupFile>& photos, const QList<quint64>& hashes) {
    const qsizetype k = std::min(photos.size(), hashes.size());
    std::vector<qsizetype> parent(k);
    std::iota(parent.begin(), parent.end(), 0);
    const auto root = [&parent](qsizetype i) {
        qsizetype top = i;
        while (parent[top] != top)
            top = parent[top];
        while (parent[i] != top) {
            const qsizetype next = parent[i];
            parent[i] = top;
            i = next;
        }
        return top;
    };
    std::vector<qint64> moments(k);
    for (qsizetype i = 0; i < k; ++i)
        moments[i] = photos[i].date.toMSecsSinceEpoch();
    for (qsizetype a = 0; a < k; ++a) {
        const quint64 hashA = hashes[a];
        for (qsizetype b = a + 1; b < k; ++b) {
            const int distance = std::popcount(hashA ^ hashes[b]);
            if (distance > 6)
                continue;
            if (distance >= 3 && std::abs(moments[a] - moments[b]) >= 3'600'000)
                continue;
            const qsizetype rootA = root(a);
            const qsizetype rootB = root(b);
            if (rootA != rootB)
                parent[rootA] = rootB;
        }
    }

    QHash<qsizetype, qsizetype> slot;
    QList<Group> collected;
    for (qsizetype i = 0; i < k; ++i) {
        const qsizetype top = root(i);
        auto found = slot.constFind(top);
        if (found == slot.constEnd()) {
            found = slot.insert(top, collected.size());
            collected.append(Group{});
        }
        collected[*found].append(photos[i]);
    }
    QList<Group> groups;
    for (Group& group : collected) {
        if (group.size() < 2)
            continue;
        std::stable_sort(group.begin(), group.end(),
                         [](const DupFile& a, const DupFile& b) { return a.date < b.date; });
        groups.append(std::move(group));
    }
    std::stable_sort(groups.begin(), groups.end(),
                     [](const Group& a, const Group& b) { return a.last().date > b.last().date; });
    return groups;
}

Result scan(const QString& folder, const Progress& progress, const std::atomic_bool* cancel) {
    const auto report = [&progress](const QString& text, double fraction) {
        if (progress)
            progress(text, fraction);
    };
    report(Localizer::text("Liste des fichiers…"), 0.01);
    const QList<DupFile> files = listFiles(folder, cancel);
    if (files.isEmpty() || cancelled(cancel))
        return {};

    // Only files that share their size with another one can be copies of each other.
    QHash<qint64, qsizetype> countBySize;
    for (const DupFile& file : files)
        ++countBySize[file.size];
    QList<qint64> sizes;
    QHash<qint64, QList<qsizetype>> bySize;
    for (qsizetype i = 0; i < files.size(); ++i) {
        if (countBySize.value(files[i].size) < 2)
            continue;
        auto& members = bySize[files[i].size];
        if (members.isEmpty())
            sizes.append(files[i].size);
        members.append(i);
    }
    QList<DupFile> candidates;
    for (const qint64 size : sizes)
        for (const qsizetype i : bySize.value(size))
            candidates.append(files[i]);

    const qsizetype n = candidates.size();
    qsizetype position = 0;
    QList<Group> exact = groupBy(candidates, [&](const DupFile& file) -> std::optional<QString> {
        if (cancelled(cancel))
            return std::nullopt;
        const qsizetype i = position++;
        if (i % 8 == 0)
            report(Localizer::text("Comparaison exacte : %@ sur %@",
                                   {QString::number(i + 1), QString::number(n)}),
                   0.03 + (double(i) * 0.42) / double(n));
        return fingerprint(pathOf(file), file.size);
    });
    if (cancelled(cancel))
        return {};

    // Sampled fingerprints only say that big files may be the same: their whole content
    // decides, so that a file is never offered for the Trash beside one that merely looks equal.
    QList<Group> confirmed;
    for (Group& group : exact) {
        if (group.first().size <= sampledAbove) {
            confirmed.append(std::move(group));
            continue;
        }
        confirmed.append(
            groupBy(group, [cancel](const DupFile& file) { return fullFingerprint(pathOf(file), cancel); }));
        if (cancelled(cancel))
            return {};
    }
    exact = std::move(confirmed);
    for (Group& group : exact)
        sortForKeeping(group);
    std::stable_sort(exact.begin(), exact.end(), [](const Group& a, const Group& b) {
        return a.first().size * a.size() > b.first().size * b.size();
    });

    // The extra copies of an exact group do not take part in the similar search.
    QSet<QUrl> copies;
    for (const Group& group : exact)
        for (qsizetype i = 1; i < group.size(); ++i)
            copies.insert(group[i].url);
    QList<DupFile> photos;
    for (const DupFile& file : files)
        if (!copies.contains(file.url) && isImage(pathOf(file)))
            photos.append(file);

    const qsizetype m = photos.size();
    QList<DupFile> hashed;
    QList<quint64> hashes;
    // Decoding is the long part of a scan: the photos between two reports are hashed side by
    // side, and taken back in photo order.
    QThreadPool pool;
    pool.setMaxThreadCount(QThread::idealThreadCount());
    std::vector<std::optional<quint64>> batch(photosPerReport);
    std::vector<qsizetype> positions(photosPerReport);
    for (qsizetype first = 0; first < m; first += photosPerReport) {
        if (cancelled(cancel))
            return {};
        report(Localizer::text("Comparaison des photos : %@ sur %@",
                               {QString::number(first + 1), QString::number(m)}),
               0.46 + (double(first) / 2.0) / double(m));
        const qsizetype count = std::min<qsizetype>(photosPerReport, m - first);
        positions.resize(count);
        std::iota(positions.begin(), positions.end(), 0);
        QtConcurrent::blockingMap(&pool, positions, [&](qsizetype k) {
            batch[k] = cancelled(cancel) ? std::nullopt : dHash(pathOf(photos[first + k]));
        });
        for (qsizetype k = 0; k < count; ++k) {
            const std::optional<quint64> hash = batch[k];
            if (!hash)
                continue;
            // Nearly uniform pictures (black, white, one colour) all look alike.
            const int ones = std::popcount(*hash);
            if (ones < 6 || ones > 58)
                continue;
            hashed.append(photos[first + k]);
            hashes.append(*hash);
        }
    }
    if (cancelled(cancel))
        return {};

    report(Localizer::text("Regroupement…"), 0.97);
    QList<Group> similar = similarGroups(hashed, hashes);
    if (cancelled(cancel))
        return {};
    report(Localizer::text("Terminé"), 1.0);
    return {std::move(exact), std::move(similar)};
}

} // namespace DuplicateScanner
