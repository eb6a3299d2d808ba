#include "space/SpaceScan.h"

#include "platform/Clock.h"
#include "platform/FileNames.h"
#include "platform/FileStatus.h"
#include "platform/Paths.h"
#include "platform/ScreenshotNames.h"
#include "platform/Volume.h"

#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool stopped(const std::atomic_bool* stop) {
    return stop && stop->load(std::memory_order_relaxed);
}

// The visible entries of a folder, read by the names' own bytes so that a name that is not UTF-8
// counts like any other; a link stands as what it leads to, and one that leads nowhere is left
// out.
QList<FileStatus::Named> visibleEntries(const QString& folder) {
    QList<FileStatus::Named> visible;
    for (FileStatus::Named& entry : FileStatus::entries(folder)) {
        if (entry.name.startsWith(u'.'))
            continue;
        if (entry.status.kind == FileStatus::Kind::link) {
            const auto target = FileStatus::ofTarget(folder + u'/' + entry.name);
            if (!target)
                continue;
            entry.status = *target;
        }
        visible.append(std::move(entry));
    }
    return visible;
}

// A walk below one folder: the sizes of what it holds, over at most `limit` items. It works on
// directory descriptors (openat, fstatat), so each item costs one status call at most and no
// path is built or converted; folders are known from the directory entry without a call.
struct Walk {
    const std::atomic_bool* stop;
    qint64 seen = 0;
    qint64 sum = 0;
    bool ended = false;

    // Returns when the walk must end (limit reached or stopped).
    void folder(int fd) {
        DIR* dir = ::fdopendir(fd);
        if (!dir) {
            ::close(fd);
            return;
        }
        while (!ended) {
            const dirent* entry = ::readdir(dir);
            if (!entry)
                break;
            if (entry->d_name[0] == '.') // ".", ".." and hidden items
                continue;
            if (stopped(stop) || ++seen > SpaceScan::folderWalkLimit) {
                ended = true;
                break;
            }
            unsigned char type = entry->d_type;
            struct stat info {};
            if (type != DT_DIR) {
                // A link counts as itself, not what it points to (which may lie elsewhere, or be
                // counted already).
                if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;
                if (S_ISDIR(info.st_mode))
                    type = DT_DIR;
                else
                    sum += qMax<qint64>(0, info.st_size);
            }
            if (type == DT_DIR) {
                const int child =
                    ::openat(::dirfd(dir), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (child >= 0)
                    folder(child); // takes the descriptor
            }
        }
        ::closedir(dir);
    }
};

} // namespace

namespace SpaceScan {

qint64 folderSize(const QString& folder, const std::atomic_bool* stop) {
    const int fd = ::open(FileNames::encode(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    Walk walk{stop};
    walk.folder(fd);
    return walk.sum;
}

Breakdown breakdown(const QString& home, const std::atomic_bool* stop) {
    Breakdown result;
    for (const FileStatus::Named& child : visibleEntries(home)) {
        if (stopped(stop))
            break;
        qint64 size = 0;
        if (child.status.kind == FileStatus::Kind::directory)
            size = folderSize(home + u'/' + child.name, stop);
        else
            size = child.status.size;
        if (size < 1)
            continue;
        result.entries.append(SpaceDiskEntry{QUuid::createUuid(), child.name, size});
    }
    std::stable_sort(
        result.entries.begin(), result.entries.end(),
        [](const SpaceDiskEntry& a, const SpaceDiskEntry& b) { return a.sizeBytes > b.sizeBytes; });
    if (const auto capacity = Volume::capacity(home)) {
        result.free = capacity->available;
        result.total = capacity->total;
    }
    return result;
}

QStringList captureFolders() {
    QStringList folders;
    for (const QString& folder : {Paths::desktop(), Paths::downloads(), Paths::documents(), Paths::pictures()})
        if (!folder.isEmpty() && !folders.contains(folder))
            folders << folder;
    for (const QString& folder : Paths::screenshotFolders())
        if (!folders.contains(folder))
            folders << folder;
    return folders;
}

std::optional<bool> captureKind(const QString& fileName) {
    // Lower-casing is Unicode's default mapping (no locale); the composed form lets a name whose
    // accents are written apart still match.
    const QString name = fileName.normalized(QString::NormalizationForm_C).toLower();
    const int dot = name.lastIndexOf('.');
    const QString extension = dot < 0 ? QString() : name.mid(dot + 1);
    static const QStringList shotNames = {QStringLiteral("capture d'écran"),
                                          QStringLiteral("capture d’écran"), QStringLiteral("screenshot"),
                                          QStringLiteral("screen shot")};
    // Recordings by the phone and by this desktop's own recorders ("Screencast from …",
    // "Capture vidéo de …", in WebM).
    static const QStringList recordingNames = {
        QStringLiteral("enregistrement de l'écran"), QStringLiteral("enregistrement de l’écran"),
        QStringLiteral("screen recording"), QStringLiteral("screencast"), QStringLiteral("capture vidéo")};
    const auto contains = [&name](const QStringList& patterns) {
        return std::any_of(patterns.begin(), patterns.end(),
                           [&name](const QString& p) { return name.contains(p); });
    };
    // The desktop's screenshot tool names its captures in the session's language
    // ("Bildschirmfoto vom …", "Снимок экрана от …"): by how they start.
    const auto startsAsTool = [&name](QStringView ScreenshotNames::Language::*start) {
        const auto languages = ScreenshotNames::all();
        return std::any_of(languages.begin(), languages.end(), [&](const ScreenshotNames::Language& language) {
            return name.startsWith(
                (language.*start).toString().normalized(QString::NormalizationForm_C).toLower());
        });
    };
    if ((contains(shotNames) || startsAsTool(&ScreenshotNames::Language::shotStart)) &&
        (extension == u"png" || extension == u"jpg" || extension == u"jpeg"))
        return false;
    if ((contains(recordingNames) || startsAsTool(&ScreenshotNames::Language::castStart)) &&
        (extension == u"mov" || extension == u"mp4" || extension == u"webm" || extension == u"mkv"))
        return true;
    return std::nullopt;
}

QList<SpaceCaptureItem> findCaptures(const QStringList& folders, const std::atomic_bool* stop) {
    QList<SpaceCaptureItem> items;
    for (const QString& folder : folders) {
        for (const FileStatus::Named& child : visibleEntries(folder)) {
            if (stopped(stop))
                return items;
            if (child.status.kind == FileStatus::Kind::directory)
                continue;
            const auto kind = captureKind(child.name);
            if (!kind)
                continue;
            const QString path = folder + u'/' + child.name;
            const QDateTime modified = child.status.modified.toLocalTime();
            items.append(SpaceCaptureItem{path, path, child.status.size,
                                          modified.isValid() ? modified : Clock::now(), *kind});
        }
    }
    std::stable_sort(items.begin(), items.end(),
                     [](const SpaceCaptureItem& a, const SpaceCaptureItem& b) { return a.date > b.date; });
    return items;
}

} // namespace SpaceScan
