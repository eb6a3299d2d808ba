#include "space/SpaceScan.h"

#include "platform/Clock.h"
#include "platform/FileNames.h"
#include "platform/FileStatus.h"
#include "platform/Paths.h"
#include "platform/ScreenshotNames.h"
#include "platform/Volume.h"

#include <QFileInfo>
#include <QRegularExpression>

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

// Screenshot (false) or recording (true) by the extension of a lower-case name.
std::optional<bool> kindOfExtension(const QString& name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0)
        return std::nullopt;
    const QStringView extension = QStringView(name).mid(dot + 1);
    if (extension == u"png" || extension == u"jpg" || extension == u"jpeg")
        return false;
    if (extension == u"mov" || extension == u"mp4" || extension == u"webm" || extension == u"mkv")
        return true;
    return std::nullopt;
}

// A tool's name for its files as a pattern of the whole name without its extension, in lower
// case: "%s" stands for a date and a time, "%d" for a date, "%t" for a time, as the tools write
// them: the fixed "2024-03-01 10-15-00" of the screenshot tool, what the session's locale makes
// of the recorder's date and time ("03-01-2024 10:16:00 am", "01.03.2024, 10:16:00",
// "01.03.2024. 10:16:00"), the packed "20240301_101600" of other tools. `numbered` admits the
// "-1", "-2" put on a name already taken.
QRegularExpression toolShape(QStringView name, bool numbered) {
    static const QString date =
        QStringLiteral("(?:[0-9]{4}-?[0-9]{2}-?[0-9]{2}|[0-9]{1,2}[-./][0-9]{1,2}[-./][0-9]{2,4}\\.?)");
    static const QString time =
        QStringLiteral("[0-9]{1,2}[-:.]?[0-9]{2}(?:[-:.]?[0-9]{2})?(?: ?[ap]\\.?m\\.?)?");
    const QString lower = name.toString().normalized(QString::NormalizationForm_C).toLower();
    QString pattern;
    qsizetype literal = 0;
    for (qsizetype i = 0; i + 1 < lower.size(); ++i) {
        if (lower[i] != u'%')
            continue;
        const QChar placeholder = lower[i + 1];
        const QString stands = placeholder == u's'   ? date + QStringLiteral("[ _t]") + time
                               : placeholder == u'd' ? date
                               : placeholder == u't' ? time
                                                     : QString();
        if (stands.isEmpty())
            continue;
        pattern += QRegularExpression::escape(lower.mid(literal, i - literal)) + stands;
        literal = i + 2;
        ++i;
    }
    pattern += QRegularExpression::escape(lower.mid(literal));
    if (numbered)
        pattern += QStringLiteral("(?:-[0-9]+)?");
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern));
}

struct ToolShapes {
    QList<QRegularExpression> shots;
    QList<QRegularExpression> recordings;
};

const ToolShapes& toolShapes() {
    static const ToolShapes shapes = [] {
        ToolShapes made;
        for (const ScreenshotNames::Language& language : ScreenshotNames::all()) {
            made.shots << toolShape(language.shotName, true);
            made.recordings << toolShape(language.castName, false);
        }
        // KDE's Spectacle: its screenshots are "Screenshot_…" (found above by their word), its
        // recordings "Screencast_20240301_101600".
        made.recordings << toolShape(u"screencast_%d_%t", false);
        return made;
    }();
    return shapes;
}

// The catalogue codes of the session's languages, as gettext picks the desktop tools' names:
// the LANGUAGE list, then the locale of messages ("sr_RS.UTF-8@latin" gives "sr_RS@latin",
// "sr@latin", "sr_RS" and "sr"). English, the tools' own untranslated names, always comes last.
QStringList sessionLanguageCodes() {
    QStringList names = qEnvironmentVariable("LANGUAGE").split(u':', Qt::SkipEmptyParts);
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const QString value = qEnvironmentVariable(variable); !value.isEmpty()) {
            names.append(value);
            break;
        }
    QStringList codes;
    for (const QString& name : names) {
        const qsizetype at = name.indexOf(u'@');
        const QString modifier = at < 0 ? QString() : name.mid(at);
        QString locale = at < 0 ? name : name.left(at);
        locale.truncate(locale.indexOf(u'.') < 0 ? locale.size() : locale.indexOf(u'.'));
        const QString language = locale.section(u'_', 0, 0);
        for (const QString& code : {locale + modifier, language + modifier, locale, language})
            if (!code.isEmpty() && !codes.contains(code))
                codes << code;
    }
    codes << QStringLiteral("en");
    return codes;
}

// Whether `folder` is where the desktop's tool saves its captures in this session: its folder's
// name in the session's language or in English. A folder that bears the name another language
// gives it ("Video" in Italian) is searched by the files' names alone: for others it is an
// ordinary folder of their own.
bool isToolsOwn(const QString& folder) {
    const QString name = QFileInfo(folder).fileName();
    const QStringList codes = sessionLanguageCodes();
    return std::ranges::any_of(ScreenshotNames::all(), [&](const ScreenshotNames::Language& language) {
        return codes.contains(language.code) && (name == language.shotsFolder || name == language.castsFolder);
    });
}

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

QList<CaptureFolder> captureFolders() {
    QList<CaptureFolder> folders;
    const auto add = [&folders](const QString& path, bool toolsOwn) {
        if (!path.isEmpty() &&
            std::ranges::none_of(folders, [&](const CaptureFolder& f) { return f.path == path; }))
            folders.append(CaptureFolder{path, toolsOwn});
    };
    for (const QString& folder : {Paths::desktop(), Paths::downloads(), Paths::documents(), Paths::pictures()})
        add(folder, false);
    for (const QString& folder : Paths::screenshotFolders())
        add(folder, isToolsOwn(folder));
    return folders;
}

std::optional<bool> captureKind(const QString& fileName) {
    // Lower-casing is Unicode's default mapping (no locale); the composed form lets a name whose
    // accents are written apart still match.
    const QString name = fileName.normalized(QString::NormalizationForm_C).toLower();
    const std::optional<bool> kind = kindOfExtension(name);
    if (!kind)
        return std::nullopt;
    static const QStringList shotNames = {QStringLiteral("capture d'écran"),
                                          QStringLiteral("capture d’écran"), QStringLiteral("screenshot"),
                                          QStringLiteral("screen shot")};
    static const QStringList recordingNames = {QStringLiteral("enregistrement de l'écran"),
                                               QStringLiteral("enregistrement de l’écran"),
                                               QStringLiteral("screen recording")};
    const QStringList& words = *kind ? recordingNames : shotNames;
    if (std::ranges::any_of(words, [&name](const QString& word) { return name.contains(word); }))
        return kind;
    // The desktop's tools name theirs in the session's language, "Bildschirmfoto vom <date>
    // <time>.png", "Видео снимак направљен дана <date> <time>.webm": only a whole name of that
    // shape is theirs, never one that merely starts with the same words ("Video del mare.mp4").
    const QString stem = name.left(name.lastIndexOf(u'.'));
    const auto& shapes = *kind ? toolShapes().recordings : toolShapes().shots;
    if (std::ranges::any_of(
            shapes, [&stem](const QRegularExpression& shape) { return shape.match(stem).hasMatch(); }))
        return kind;
    return std::nullopt;
}

QList<SpaceCaptureItem> findCaptures(const QList<CaptureFolder>& folders, const std::atomic_bool* stop) {
    QList<SpaceCaptureItem> items;
    for (const CaptureFolder& folder : folders) {
        for (const FileStatus::Named& child : visibleEntries(folder.path)) {
            if (stopped(stop))
                return items;
            if (child.status.kind == FileStatus::Kind::directory)
                continue;
            // What the tool saved in its own folder is a capture whatever it was renamed.
            const auto kind =
                folder.toolsOwn
                    ? kindOfExtension(child.name.normalized(QString::NormalizationForm_C).toLower())
                    : captureKind(child.name);
            if (!kind)
                continue;
            const QString path = folder.path + u'/' + child.name;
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
