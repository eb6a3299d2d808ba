/*
 * Reduces a status record to a comparable value; lookups by path and by descriptor share one
 * conversion, so their results compare field by field.
 */
#include "platform/FileIdentity.h"

#include "platform/FileNames.h"

#include <sys/stat.h>

namespace {

qint64 nanoseconds(const timespec& time) {
    // Widened before multiplying: 2 s and 5 ns give 2000000005.
    return qint64(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

} // namespace

FileIdentity FileIdentity::of(const struct stat& info) {
    return {quint64(info.st_dev),      quint64(info.st_ino),      qint64(info.st_size),
            nanoseconds(info.st_mtim), nanoseconds(info.st_ctim), quint64(info.st_nlink)};
}

std::optional<FileIdentity> FileIdentity::ofFile(const QString& path) {
    struct stat info {};
    // lstat describes a link itself, so even a link to a regular file fails S_ISREG.
    if (::lstat(FileNames::encode(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return of(info);
}

std::optional<FileIdentity> FileIdentity::ofOpen(int descriptor) {
    struct stat info {};
    // Answers for the file held open, even if its path names another by now.
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return of(info);
}
