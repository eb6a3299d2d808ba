#pragma once
// The photo backup folder that the iPhone import and the Photos-library copy both fill: where it
// is, its month folders, the names a taken file gets, and the duplicate finder's ignore list
// read back from it. Small synchronous helpers without state.

#include <QDateTime>
#include <QSet>
#include <QString>

#include <optional>

namespace PhotoBackupFolder {

// The setting that holds the folder the user chose.
inline constexpr auto settingKey = "photoBackupFolder";

// The stored folder, used as it is without an existence test, else Paths::photoBackupDefault().
QString current();

// "%04d-%02d" of the date's year and month in the user's time zone, or "Date-inconnue" when
// there is no date, or its year is before 1990 or after next year.
QString monthName(const std::optional<QDateTime>& date);

// `name` with "-<suffix>" before its last extension: ("IMG_1.HEIC", "17") gives "IMG_1-17.HEIC",
// ("notes", "2") gives "notes-2".
QString suffixedName(const QString& name, const QString& suffix);

// A name a device gave its file, made safe to use in a month folder: slashes and control
// characters become "_", and a name that is empty, "." or ".." becomes "fichier-<position>".
QString diskName(const QString& name, qint64 position);

// The first of `name`, `name`-2, `name`-3 ... that nothing in `folder` is called yet.
QString freeName(const QString& folder, const QString& name);

// The relative paths listed in "<folder>/.Ferrolin-ignores.json"; empty when the file is missing
// or is not a JSON array of strings.
QSet<QString> ignoreList(const QString& folder);

// Writes `text` (UTF-8) to `path` through a temporary file renamed over it. False on failure.
bool writeAtomically(const QString& path, const QByteArray& bytes);

} // namespace PhotoBackupFolder
