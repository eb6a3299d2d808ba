#include "platform/FilePlace.h"

#include "platform/FileNames.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

using Failure = FilePlace::Failure;

// The folder a file is in, entered from the root: each folder by its own name from the one above,
// without following a link. The folders met are compared with `expected` when it is given, else
// kept in `found`; `name` is then the file's own name in that folder.
std::expected<Descriptor, Failure> enter(const QString& path, const QList<FilePlace::Folder>* expected,
                                         QList<FilePlace::Folder>* found, QByteArray& name) {
    const QByteArray bytes = FileNames::encode(path);
    if (!bytes.startsWith('/'))
        return std::unexpected(Failure::gone);
    const QList<QByteArray> names = bytes.mid(1).split('/');
    if (expected != nullptr && expected->size() != names.size())
        return std::unexpected(Failure::folderMoved);
    Descriptor folder(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    for (qsizetype i = 0;; ++i) {
        struct stat info {};
        if (!folder.valid() || ::fstat(folder.get(), &info) != 0)
            return std::unexpected(Failure::unreadable);
        const FilePlace::Folder met{quint64(info.st_dev), quint64(info.st_ino)};
        if (expected != nullptr && expected->at(i) != met)
            return std::unexpected(Failure::folderMoved);
        if (found != nullptr)
            found->append(met);
        name = names[i];
        if (name.isEmpty() || name == "." || name == "..")
            return std::unexpected(Failure::gone); // a kept path has none: it was resolved
        if (i == names.size() - 1)
            return folder;
        Descriptor next(
            ::openat(folder.get(), name.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
        if (!next.valid()) {
            const int error = errno;
            if (error == ENOENT)
                return std::unexpected(Failure::folderMoved);
            if (error != ENOTDIR && error != ELOOP)
                return std::unexpected(Failure::unreadable);
            // What stands in the folder's place, for the reason alone: nothing is opened there.
            struct stat standing {};
            if (::fstatat(folder.get(), name.constData(), &standing, AT_SYMLINK_NOFOLLOW) != 0)
                return std::unexpected(Failure::folderMoved);
            return std::unexpected(S_ISLNK(standing.st_mode) ? Failure::linkForFolder
                                                             : Failure::fileForFolder);
        }
        folder = std::move(next);
    }
}

} // namespace

std::expected<std::pair<FilePlace, FileIdentity>, Failure> FilePlace::find(const QString& path) {
    FilePlace place{path, {}};
    QByteArray name;
    const auto folder = enter(path, nullptr, &place.folders, name);
    if (!folder)
        return std::unexpected(folder.error());
    struct stat info {};
    if (::fstatat(folder->get(), name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return std::unexpected(errno == ENOENT ? Failure::gone : Failure::unreadable);
    if (!S_ISREG(info.st_mode))
        return std::unexpected(Failure::notAFile);
    return std::pair{std::move(place), FileIdentity::of(info)};
}

std::expected<FilePlace::Opened, Failure> FilePlace::open() const {
    QByteArray name;
    const auto folder = enter(path, &folders, nullptr, name);
    if (!folder)
        return std::unexpected(folder.error());
    // Not held up by a pipe put in its place, nor led through a link.
    Descriptor file(
        ::openat(folder->get(), name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
    if (!file.valid())
        return std::unexpected(errno == ENOENT  ? Failure::gone
                               : errno == ELOOP ? Failure::notAFile
                                                : Failure::unreadable);
    const std::optional<FileIdentity> identity = FileIdentity::ofOpen(file.get());
    if (!identity)
        return std::unexpected(Failure::notAFile);
    return Opened{std::move(file), *identity};
}
