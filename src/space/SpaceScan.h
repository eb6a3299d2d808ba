#pragma once
// The scans of the disk-space page, UI-free and stateless: how the top-level items of the home
// folder use the disk, the size of one folder, and the search for screenshots and screen
// recordings in the user's folders. Every call blocks its thread; `stop` ends it early with what
// it found so far. The page's model runs them in the background.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <atomic>
#include <optional>

// One top-level item of the home folder.
struct SpaceDiskEntry {
    QUuid id;
    QString name;
    qint64 sizeBytes = 0; // always at least 1
};

// One screenshot or screen recording.
struct SpaceCaptureItem {
    QString id;  // the same as url
    QString url; // the file's path
    qint64 sizeBytes = 0;
    QDateTime date;
    bool isVideo = false;
};

namespace SpaceScan {

// Most items one top-level folder's walk looks at.
inline constexpr qint64 folderWalkLimit = 80'000;

struct Breakdown {
    QList<SpaceDiskEntry> entries; // largest first
    qint64 free = 0;
    qint64 total = 0;
};

// The visible top-level items of `home` with their sizes, and the volume's free and total space.
Breakdown breakdown(const QString& home, const std::atomic_bool* stop = nullptr);

// The sum of the file sizes below `folder` (a link counts as itself, never followed), hidden
// items left out, over at most `folderWalkLimit` items.
qint64 folderSize(const QString& folder, const std::atomic_bool* stop = nullptr);

// A folder searched for captures.
struct CaptureFolder {
    QString path;
    // The folder the desktop's tool saves to in this session's language (or in English): every
    // picture and video in it is a capture.
    bool toolsOwn = false;
};

// The folders searched for captures, in this order: the user's Desktop, Downloads, Documents and
// Pictures folders as this desktop names them, then the screenshot tools' own folders inside
// Pictures and Videos.
QList<CaptureFolder> captureFolders();

// The captures at the top of each folder, newest first.
QList<SpaceCaptureItem> findCaptures(const QList<CaptureFolder>& folders,
                                     const std::atomic_bool* stop = nullptr);

// Whether a file name is a capture's: screenshot (false) or screen recording (true). A name
// holding the words "screenshot", "screen shot", "capture d'écran", "screen recording" or
// "enregistrement de l'écran" is one; a name in another language is one only when it has the
// whole shape a desktop tool gives its files, its date and time included.
std::optional<bool> captureKind(const QString& fileName);

} // namespace SpaceScan
