#pragma once
// The folder copy's engine: lists the regular files below a source folder and puts each at the
// same place below a destination folder, skipping files already there with the same size. The
// source is never changed; a destination file is only ever replaced by its source file, through
// a temporary file beside it renamed over it. UI-free and without state between calls: a `Run`
// keeps what it learnt about the two folders for the length of one copy.

#include <QHash>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <optional>

namespace FilesCopyEngine {

// One file to copy.
struct Item {
    QString url;          // the file's absolute path, as the walk found it
    QString relativePath; // below the source folder, "/" between components
    qint64 size = 0;
    bool operator==(const Item&) const = default;
};

enum class Outcome { copied, copiedAfterDownload, skipped, failed };

// What a whole copy did.
struct Totals {
    qint64 copied = 0;
    qint64 skipped = 0;
    qint64 downloaded = 0;
    qint64 failed = 0;
    bool operator==(const Totals&) const = default;
};

// Most files one walk lists.
inline constexpr qsizetype walkLimit = 200'000;

// The regular files below `source` (hidden files and folders, links and special files left out),
// at most `walkLimit`; empty when the folder cannot be read. `stop` ends it early.
QList<Item> walk(const QString& source, const std::atomic_bool* stop = nullptr);

// The localized message that refuses a pair of folders (the same folder, or the destination
// inside the source), or nothing.
std::optional<QString> problem(const QString& source, const std::optional<QString>& destination);

// One copy from a source folder into a destination folder. Both folders are resolved once, and
// each destination folder is checked and created once, however many files go into it.
class Run {
public:
    Run(const QString& source, const QString& destination);

    // Copies one file of the source's walk to the same relative place below the destination.
    Outcome copy(const Item& item);

private:
    // A destination folder as first met: where its links lead, and whether it exists now.
    struct Folder {
        QString resolved;
        bool ready = false;
    };
    const Folder& folder(const QString& path);
    // True for the source folder itself and anything inside it.
    bool leadsIntoSource(const QString& path) const;

    QString m_sourceRoot; // links resolved
    QString m_destinationRoot;
    QString m_sourceKey, m_sourceInsideKey; // the source folder as paths are compared
    QHash<QString, Folder> m_folders;
};

// Copies one file on its own: a run of one file.
Outcome copyOne(const Item& item, const QString& srcRoot, const QString& destRoot);

// Called before each file with its index, the number of files and its relative path.
using Progress = std::function<void(qint64 done, qint64 total, const QString& current)>;

// Walks the source and copies its files one after another until `stop` is set, which is read
// during the walk and before each file. Nothing when the source holds no file to copy and the
// run was not stopped; a stopped run gives the totals reached.
std::optional<Totals> run(const QString& source, const QString& destination, const std::atomic_bool& stop,
                          const Progress& progress);

} // namespace FilesCopyEngine
