/*
 * Lists a folder tree by recursion, one call for each folder entered. walk() checks the root and
 * seeds the set of entered folders with it; folder() then reads, sorts and visits one folder's
 * entries and calls itself for those to enter. A false return ends every level above it too.
 */
#include "platform/FolderWalk.h"

#include <QDir>
#include <QPair>
#include <QSet>

#include <algorithm>

namespace FolderWalk {

QString Entry::path() const {
    // "/" gives up its own slash, so that with "etc" it makes "/etc", not "//etc".
    return (folder == u"/" ? QString() : folder) + u'/' + name;
}

QString Entry::relativePath() const {
    return below.isEmpty() ? name : below + u'/' + name;
}

namespace {

struct Walk {
    const std::function<Step(const Entry&)>& visit;
    const std::atomic_bool* stop;
    const Unread& unread;
    QSet<QPair<quint64, quint64>> entered; // device and inode of every folder entered

    bool folder(const QString& path, const QString& below) {
        FileStatus::Contents contents = FileStatus::contents(path);
        if (!contents.whole && unread)
            unread(path, below);
        QList<FileStatus::Named>& entries = contents.entries;
        std::sort(entries.begin(), entries.end(),
                  [](const FileStatus::Named& a, const FileStatus::Named& b) { return a.name < b.name; });
        for (const FileStatus::Named& named : entries) {
            if (stop && stop->load(std::memory_order_relaxed))
                return false;
            const FileStatus::Status& status = named.status;
            const bool isFolder = status.kind == FileStatus::Kind::directory;
            if (named.name.startsWith(u'.') || status.kind == FileStatus::Kind::other)
                continue;
            const Entry entry{path, below, named.name, status};
            const Step step = visit(entry);
            if (step == Step::end)
                return false;
            if (!isFolder || step == Step::skip)
                continue;
            // Checked after the visit, so a folder met again is still listed, only not entered. It
            // is recorded before going down, or a mount of the folder inside itself would be
            // entered again.
            const QPair<quint64, quint64> identity{status.device, status.inode};
            if (entered.contains(identity))
                continue;
            entered.insert(identity);
            // Both temporary strings live until this call returns; the entries made below hold
            // references to them.
            if (!folder(entry.path(), entry.relativePath()))
                return false;
        }
        return true;
    }
};

} // namespace

bool walk(const QString& root, const std::function<Step(const Entry&)>& visit, const std::atomic_bool* stop,
          const Unread& unread) {
    const QString top = QDir::cleanPath(root);
    const auto status = FileStatus::ofTarget(top);
    // A root that is missing or no folder counts as walked whole: neither `visit` nor `unread` is
    // called.
    if (top.isEmpty() || !status || status->kind != FileStatus::Kind::directory)
        return true;
    Walk walk{visit, stop, unread, {{status->device, status->inode}}};
    return walk.folder(top, {});
}

} // namespace FolderWalk
