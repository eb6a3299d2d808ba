#pragma once
// The iPhone import's memory of the camera files it already copied, so that a later import skips
// them even after the copies were moved or deleted: a set of keys "device|file|size|seconds"
// kept in "copied-history.json" in the program's folder (a JSON array of strings). One history
// for the whole run, loaded on first use; main thread only.

#include <QDateTime>
#include <QSet>
#include <QString>

struct CameraMediaFile;

namespace CopyHistory {

// "device|name|size|seconds": seconds since 1970 truncated toward zero, 0 without a date or
// when its magnitude reaches 4,000,000,000.
QString key(const QString& device, const QString& fileName, qint64 size, const QDateTime& created);
QString key(const QString& device, const CameraMediaFile& file);

bool contains(const QString& key);
// Adds a key; every 50th new key since the last save writes the file.
void record(const QString& key);
// Writes the file (atomically); a failure keeps the keys in memory for the next try.
void save();
// Forgets everything and writes an empty array at once.
void reset();

// The file's path.
QString filePath();
// Reads the file again on the next use; for tests.
void reloadForTesting();

} // namespace CopyHistory
