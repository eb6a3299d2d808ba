#pragma once
// The duplicate finder's engine: lists the photos and videos of a folder tree, groups the files
// whose content is the same (same size, same bytes) and the photos that look alike (close
// difference hashes, close in time), and reports its progress along the way. It keeps no state,
// never changes a file: whatever cannot be read is left out, and the result says how many folders
// and which photos that was.
//
// A folder is walked once, however many paths reach it (a bind mount), so a file is not listed
// twice through it. A file is known by its identity (device and inode): the paths that reach one
// file (its hard links, a bind mount of the file alone) are one file, whose first path in walk
// order stands for it; they are never proposed as copies of each other. Among files of one size,
// only those whose first and last 4 KiB agree are read whole, side by side, and split by their
// bytes as they are read, each byte once, whatever their size, so that a group only ever holds
// files of the same bytes; a set of more files than are read side by side is first told apart by
// a fast hash of their content (XXH3-128), which for files no longer than both edges the key of
// their edges already is. Files are read on several threads at once.
//
// The picture work (difference hashes, the photos' own dates) is the module "duplicates-photos",
// loaded on the first photo (see DuplicatePhotosModule.h): without it, or without the picture
// module it decodes with, photos have no hash and their modification time as date, and the scan
// says which part is missing.

#include "duplicates/DupFile.h"
#include "i18n/UnreadFiles.h"
#include "platform/ReadFailure.h"
#include "platform/Unavailable.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <atomic>
#include <expected>
#include <functional>
#include <optional>

namespace DuplicateScanner {

using Group = QList<DupFile>;

struct Result {
    QList<Group> exact;   // biggest total size first; in a group the file to keep comes first
    QList<Group> similar; // newest group first; in a group oldest first
    // The part of the program the photos' comparison needed and lacked (no similar photos then).
    std::optional<Unavailable> missing = std::nullopt;
    // The photos that could not be decoded, and so were not compared, in walk order, with why.
    QList<UnreadFiles::File> unread = {};
    // The folders of the tree that could not be read whole (not opened, or listed but not
    // entered), whose files were not all compared: how many, and the first in walk order, as its
    // path below the folder examined (empty for that folder itself).
    qsizetype unreadFolders = 0;
    QString firstUnreadFolder = {};
};

// Receives an interface text, already translated, and a fraction from 0 to 1, on the scanning
// thread.
using Progress = std::function<void(const QString& text, double fraction)>;

// Files above this size are fingerprinted from three samples rather than read whole (the
// fingerprint alone: the scan reads every tied file whole).
inline constexpr qint64 sampledAbove = 300'000'000;
inline constexpr qint64 chunkSize = 4 * 1024 * 1024;
inline constexpr qint64 sampleSize = 8 * 1024 * 1024;
// Files of one size are first told apart by their first and last edgeSize bytes: by a fast hash
// of both edges, or of the whole file where the edges are all of it.
inline constexpr qint64 edgeSize = 4096;

// The whole scan of `folder`. Between two progress reports the photos are decoded on several
// threads; the reports and the result are the same as one file after another would give. When
// `cancel` becomes true the scan stops between two files and returns two empty lists.
Result scan(const QString& folder, const Progress& progress, const std::atomic_bool* cancel = nullptr);

// The photos and videos of the folder tree in walk order (names in order, a folder's content
// where the folder comes): hidden files and folders, packages (a Photos library, an
// application...) and all they hold, links, empty files and other types left out, and a folder
// reached a second time by another path. Their date is the modification time: the scan
// gives the files it groups their own date (dateOf).
QList<DupFile> listFiles(const QString& folder, const std::atomic_bool* cancel = nullptr);

// The date a photo carries, the one the photo import keeps: its EXIF original date, else the
// file's modification time; for a video, the modification time.
QDateTime dateOf(const QString& path);

// True when the file's extension names an image type; isVideo for a video type.
bool isImage(const QUrl& url);
bool isImage(const QString& path);
bool isVideo(const QString& path);

// SHA-256 of the file as 64 lowercase hexadecimal digits: of its whole content up to
// `sampledAbove` bytes, else of three 8 MiB samples (start, middle, end) followed by the
// decimal digits of `size`. No value when the file cannot be opened or read.
std::optional<QString> fingerprint(const QString& path, qint64 size);
// SHA-256 of the whole content, whatever its size.
std::optional<QString> fullFingerprint(const QString& path, const std::atomic_bool* cancel = nullptr);

// The 64-bit difference hash of a picture: its upright thumbnail squeezed to 9 x 8 grey
// pixels, one bit per neighbour pair of a row (1 when the left one is brighter), top row first,
// the first pair in the most significant bit. No value when the picture cannot be decoded, or
// when `cancel` is set while it waits for room to be decoded.
std::expected<quint64, ReadFailure> dHash(const QString& path, const std::atomic_bool* cancel = nullptr);
// The same, of a picture already in memory.
std::optional<quint64> dHash(const QImage& picture);

// Two hashed photos are alike when their hashes differ in at most 2 bits, or in at most 6 bits
// when their dates are less than an hour apart.
bool alike(quint64 a, const QDateTime& dateA, quint64 b, const QDateTime& dateB);

// The similar groups among `photos` with their `hashes` (same order, nearly uniform pictures
// already left out): chains of alike photos make one group, the groups of comparing every pair
// (see SimilarSearch).
QList<Group> similarGroups(const QList<DupFile>& photos, const QList<quint64>& hashes);

} // namespace DuplicateScanner
