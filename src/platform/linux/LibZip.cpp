// Zip archives through libzip.

#include "platform/FileCopy.h"
#include "platform/Zip.h"

#include "platform/FileNames.h"
#include "platform/PlatformLog.h"
#include "platform/PrivateFile.h"
#include "platform/Volume.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>
#include <zip.h>

namespace {

QString systemText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

QString libraryText(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString text = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

// Closes what it holds when it goes out of scope.
struct Archive {
    zip_t* handle = nullptr;
    ~Archive() {
        if (handle)
            zip_discard(handle);
    }
};

struct Entry {
    zip_file_t* handle = nullptr;
    ~Entry() {
        if (handle)
            zip_fclose(handle);
    }
};

// The components of an entry name that may be created below the target folder, or no value for
// a name that must be refused: absolute, or climbing out through "..". Empty and "." parts drop.
std::optional<QStringList> safeComponents(const QString& name) {
    if (name.startsWith(u'/'))
        return std::nullopt;
    QStringList parts;
    for (const QString& part : name.split(u'/', Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".."))
            return std::nullopt;
        if (part != QLatin1String("."))
            parts.append(part);
    }
    return parts;
}

bool isSymbolicLink(zip_t* archive, zip_uint64_t index) {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0)
        return false;
    return system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

// Makes `path` a folder of ours if it is not one yet; never goes through a link. 0, or the
// system's error (EEXIST when a file holds the name).
int ensureFolder(const QByteArray& path) {
    if (::mkdir(path.constData(), 0700) == 0)
        return 0;
    if (errno != EEXIST)
        return errno;
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0)
        return errno;
    return S_ISDIR(info.st_mode) ? 0 : EEXIST;
}

// The errors that belong to one entry's name, not to the target: too long for the file system,
// taken by a folder or a file, or refused by the file system as a name. Such an entry is left
// out; any other error (a full disk, a folder that cannot be written) ends the unpacking.
bool refusesTheName(int error) {
    return error == ENAMETOOLONG || error == EEXIST || error == ENOTDIR || error == EISDIR ||
           error == EILSEQ || error == EINVAL;
}

// Whether libzip takes `bytes`, flagged as UTF-8, for UTF-8: printable ASCII, tabs and line
// breaks, and complete sequences of two to four bytes, none ending the string's last byte's
// sequence short. Any other byte (a control character, a stray continuation byte) makes it count
// the whole archive inconsistent.
bool takenAsUtf8(QByteArrayView bytes) {
    const auto* name = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype length = bytes.size();
    for (qsizetype i = 0; i < length; ++i) {
        const unsigned char c = name[i];
        if ((c > 31 && c < 128) || c == '\r' || c == '\n' || c == '\t')
            continue;
        const int more = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
        if (more < 0 || i + more >= length)
            return false;
        for (int j = 1; j <= more; ++j)
            if ((name[i + j] & 0xC0) != 0x80)
                return false;
        i += more;
    }
    return true;
}

quint16 le16(const char* at) {
    const auto* b = reinterpret_cast<const unsigned char*>(at);
    return quint16(b[0] | b[1] << 8);
}
quint32 le32(const char* at) {
    return quint32(le16(at)) | quint32(le16(at + 2)) << 16;
}
quint64 le64(const char* at) {
    return quint64(le32(at)) | quint64(le32(at + 4)) << 32;
}

bool readAt(int fd, QByteArray& into, qint64 offset, qint64 length) {
    into.resize(length);
    qint64 done = 0;
    while (done < length) {
        const ssize_t got = ::pread(fd, into.data() + done, size_t(length - done), off_t(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += got;
    }
    return true;
}

// The entries of the central directory whose name or comment is flagged as UTF-8 but is not UTF-8
// as libzip reads it: libzip refuses the whole archive for one of them, where other tools read
// the rest. Each is known by its index (its place in the directory, as libzip counts) with its
// name's bytes, and by the offset of the byte in the file that holds its flag.
struct RefusedEntries {
    std::map<zip_uint64_t, QByteArray> names;
    std::vector<qint64> flagBytes;
};

std::optional<RefusedEntries> refusedEntries(int fd, qint64 fileSize, qint64 maxEntries) {
    // The end record lies in the last 64 KB and 22 bytes, after the archive's comment.
    const qint64 tailLength = std::min<qint64>(fileSize, 65'557);
    QByteArray tail;
    if (!readAt(fd, tail, fileSize - tailLength, tailLength))
        return std::nullopt;
    const qsizetype end = tail.lastIndexOf(QByteArrayView("PK\x05\x06", 4));
    if (end < 0 || tail.size() - end < 22)
        return std::nullopt;
    const qint64 endOffset = fileSize - tailLength + end;
    qint64 entries = le16(tail.constData() + end + 10);
    qint64 directorySize = le32(tail.constData() + end + 12);
    qint64 directoryOffset = le32(tail.constData() + end + 16);
    if (entries == 0xFFFF || directorySize == 0xFFFFFFFF || directoryOffset == 0xFFFFFFFF) {
        QByteArray locator, record;
        if (endOffset < 20 || !readAt(fd, locator, endOffset - 20, 20) || !locator.startsWith("PK\x06\x07"))
            return std::nullopt;
        const quint64 recordOffset = le64(locator.constData() + 8);
        if (recordOffset > quint64(fileSize) || !readAt(fd, record, qint64(recordOffset), 56) ||
            !record.startsWith("PK\x06\x06"))
            return std::nullopt;
        entries = qint64(std::min<quint64>(le64(record.constData() + 32), quint64(maxEntries) + 1));
        directorySize = qint64(std::min<quint64>(le64(record.constData() + 40), quint64(fileSize)));
        directoryOffset = qint64(std::min<quint64>(le64(record.constData() + 48), quint64(fileSize)));
    }
    if (entries > maxEntries || directorySize > fileSize || directoryOffset > fileSize - directorySize)
        return std::nullopt;
    QByteArray directory;
    if (!readAt(fd, directory, directoryOffset, directorySize))
        return std::nullopt;
    RefusedEntries refused;
    qsizetype at = 0;
    for (qint64 index = 0; index < entries; ++index) {
        if (directory.size() - at < 46 || !QByteArrayView(directory).sliced(at).startsWith("PK\x01\x02"))
            return std::nullopt;
        const char* header = directory.constData() + at;
        const qsizetype nameLength = le16(header + 28), extraLength = le16(header + 30),
                        commentLength = le16(header + 32);
        if (directory.size() - at - 46 < nameLength + extraLength + commentLength)
            return std::nullopt;
        const QByteArrayView name(header + 46, nameLength);
        const QByteArrayView comment(header + 46 + nameLength + extraLength, commentLength);
        if ((le16(header + 8) & 0x800) != 0 && (!takenAsUtf8(name) || !takenAsUtf8(comment))) {
            refused.names[zip_uint64_t(index)] = name.toByteArray();
            refused.flagBytes.push_back(directoryOffset + at + 9);
        }
        at += 46 + nameLength + extraLength + commentLength;
    }
    return refused;
}

// The archive file as libzip reads it, except that the entries it would refuse are not flagged
// as UTF-8 in the central directory, so that it reads the others.
struct WithoutUtf8Flags {
    int fd = -1;
    zip_uint64_t size = 0;
    zip_uint64_t position = 0;
    std::vector<qint64> flagBytes;
    zip_error_t error;

    WithoutUtf8Flags() { zip_error_init(&error); }
    ~WithoutUtf8Flags() {
        zip_error_fini(&error);
        if (fd >= 0)
            ::close(fd);
    }
    WithoutUtf8Flags(const WithoutUtf8Flags&) = delete;
    WithoutUtf8Flags& operator=(const WithoutUtf8Flags&) = delete;

    static zip_int64_t serve(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
        auto* file = static_cast<WithoutUtf8Flags*>(state);
        switch (command) {
        case ZIP_SOURCE_OPEN:
            file->position = 0;
            return 0;
        case ZIP_SOURCE_READ: {
            const zip_uint64_t wanted = std::min(length, file->size - std::min(file->position, file->size));
            ssize_t got = 0;
            do
                got = ::pread(file->fd, data, size_t(wanted), off_t(file->position));
            while (got < 0 && errno == EINTR);
            if (got < 0) {
                zip_error_set(&file->error, ZIP_ER_READ, errno);
                return -1;
            }
            for (const qint64 flag : file->flagBytes)
                if (zip_uint64_t(flag) >= file->position && zip_uint64_t(flag) < file->position + zip_uint64_t(got))
                    static_cast<unsigned char*>(data)[zip_uint64_t(flag) - file->position] &= 0xF7;
            file->position += zip_uint64_t(got);
            return got;
        }
        case ZIP_SOURCE_CLOSE:
        case ZIP_SOURCE_FREE:
            return 0;
        case ZIP_SOURCE_STAT: {
            if (length < sizeof(zip_stat_t)) {
                zip_error_set(&file->error, ZIP_ER_INVAL, 0);
                return -1;
            }
            auto* stat = static_cast<zip_stat_t*>(data);
            zip_stat_init(stat);
            stat->size = file->size;
            stat->valid |= ZIP_STAT_SIZE;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&file->error, data, length);
        case ZIP_SOURCE_SEEK: {
            const zip_int64_t to =
                zip_source_seek_compute_offset(file->position, file->size, data, length, &file->error);
            if (to < 0)
                return -1;
            file->position = zip_uint64_t(to);
            return 0;
        }
        case ZIP_SOURCE_TELL:
            return zip_int64_t(file->position);
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                                  ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                                  ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_SUPPORTS, -1);
        default:
            zip_error_set(&file->error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    }
};

} // namespace

namespace Zip {

std::expected<LeftOut, ZipError> extract(const QString& archivePath, const QString& destination,
                                         const Limits& limits) {
    // By the name's own bytes: Qt's file classes do not reach a name that is not UTF-8.
    const QByteArray archiveName = FileNames::encode(archivePath);
    struct stat archiveInfo {};
    if (::stat(archiveName.constData(), &archiveInfo) != 0)
        return std::unexpected(ZipError::unreadable(systemText(errno)));
    if (!S_ISREG(archiveInfo.st_mode))
        return std::unexpected(ZipError::unreadable(systemText(ENOENT)));
    const qint64 budget = std::max(limits.floor, qint64(archiveInfo.st_size) * limits.ratio);

    int code = 0;
    // Declared before the archive, which reads through it until it goes.
    WithoutUtf8Flags patched;
    RefusedEntries refused;
    Archive archive{zip_open(archiveName.constData(), ZIP_RDONLY, &code)};
    if (!archive.handle && code == ZIP_ER_INCONS) {
        // Names flagged as UTF-8 that libzip does not take for UTF-8 (a control character in
        // one) make it refuse the whole archive: it reads the rest without their flags, and they
        // are left out.
        patched.fd = ::open(archiveName.constData(), O_RDONLY | O_CLOEXEC);
        struct stat opened {};
        if (patched.fd >= 0 && ::fstat(patched.fd, &opened) == 0 && S_ISREG(opened.st_mode)) {
            patched.size = zip_uint64_t(opened.st_size);
            if (auto found = refusedEntries(patched.fd, opened.st_size, limits.maxEntries);
                found && !found->names.empty()) {
                refused = std::move(*found);
                patched.flagBytes = refused.flagBytes;
                zip_error_t error;
                zip_error_init(&error);
                if (zip_source_t* source = zip_source_function_create(WithoutUtf8Flags::serve, &patched, &error)) {
                    archive.handle = zip_open_from_source(source, ZIP_RDONLY, &error);
                    if (!archive.handle)
                        zip_source_free(source);
                }
                if (!archive.handle)
                    qCWarning(lcPlatform) << "zip archive unreadable without its odd names' flags:"
                                          << zip_error_strerror(&error);
                zip_error_fini(&error);
            }
        }
    }
    if (!archive.handle)
        return std::unexpected(ZipError::unreadable(libraryText(code)));
    const zip_int64_t count = zip_get_num_entries(archive.handle, 0);
    if (count < 0)
        return std::unexpected(ZipError::unreadable(QString::fromUtf8(zip_strerror(archive.handle))));
    if (count > limits.maxEntries)
        return std::unexpected(ZipError::tooLarge());

    // The sizes the archive declares are checked first, against the budget and the room left on
    // the target's volume; then each entry may yield no more bytes than it declared, since a
    // crafted archive may declare less than it holds.
    qint64 declared = 0;
    std::vector<qint64> declaredSizes(size_t(count), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive.handle, zip_uint64_t(i), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE))
            return std::unexpected(ZipError::unreadable(QString::fromUtf8(zip_strerror(archive.handle))));
        declaredSizes[size_t(i)] = qint64(std::min<zip_uint64_t>(stat.size, zip_uint64_t(budget) + 1));
        declared += declaredSizes[size_t(i)];
        if (declared > budget)
            return std::unexpected(ZipError::tooLarge());
    }
    if (const auto room = Volume::capacity(destination); room && declared > room->available)
        return std::unexpected(ZipError::fileSystem(systemText(ENOSPC)));

    const QDir target(destination);
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    qint64 written = 0;
    const auto stopped = [&limits] {
        return limits.stop != nullptr && limits.stop->load(std::memory_order_relaxed);
    };
    LeftOut leftOut;
    // Named in the log as in the result: the first few, then only counted.
    const auto leaveOut = [&leftOut](const QString& name, const QString& why) {
        if (leftOut.names.size() < LeftOut::namesKept) {
            qCWarning(lcPlatform) << "zip entry left out:" << why << name;
            leftOut.names.append(name);
        }
        ++leftOut.count;
    };
    for (zip_int64_t i = 0; i < count; ++i) {
        if (stopped())
            return std::unexpected(ZipError::unreadable(QStringLiteral("stopped")));
        const auto index = zip_uint64_t(i);
        if (const auto odd = refused.names.find(index); odd != refused.names.end()) {
            leaveOut(QString::fromUtf8(odd->second), QStringLiteral("a name the archive library refuses"));
            continue;
        }
        const char* rawName = zip_get_name(archive.handle, index, ZIP_FL_ENC_GUESS);
        if (!rawName)
            return std::unexpected(ZipError::unreadable(QString::fromUtf8(zip_strerror(archive.handle))));
        const QString name = QString::fromUtf8(rawName);
        const bool isFolder = name.endsWith(u'/');
        const auto parts = safeComponents(name);
        if (!parts) {
            leaveOut(name, QStringLiteral("outside the folder"));
            continue;
        }
        if (isSymbolicLink(archive.handle, index)) {
            leaveOut(name, QStringLiteral("a link"));
            continue;
        }
        if (parts->isEmpty()) {
            if (!isFolder) // a folder named "." is the target itself
                leaveOut(name, QStringLiteral("no name"));
            continue;
        }

        // Every folder on the way is made by us inside the fresh target, so none can be a link.
        QString path = target.path();
        const qsizetype folders = isFolder ? parts->size() : parts->size() - 1;
        int error = 0;
        for (qsizetype p = 0; p < folders && error == 0; ++p) {
            path += u'/' + parts->at(p);
            error = ensureFolder(FileNames::encode(path));
        }
        if (error != 0) {
            if (!refusesTheName(error))
                return std::unexpected(ZipError::fileSystem(systemText(error)));
            leaveOut(name, systemText(error));
            continue;
        }
        if (isFolder)
            continue;
        path += u'/' + parts->last();

        // A file left unfinished goes with `out`, so no partial content stays behind.
        auto out = PrivateFile::create(path);
        if (!out) {
            if (!refusesTheName(out.error().code))
                return std::unexpected(ZipError::fileSystem(out.error().text()));
            leaveOut(name, out.error().text()); // of the same name twice, the first stays
            continue;
        }
        Entry entry{zip_fopen_index(archive.handle, index, 0)};
        if (!entry.handle)
            return std::unexpected(ZipError::unreadable(QString::fromUtf8(zip_strerror(archive.handle))));
        qint64 entryWritten = 0;
        for (;;) {
            const zip_int64_t got = zip_fread(entry.handle, buffer.data(), zip_uint64_t(buffer.size()));
            if (got == 0)
                break;
            if (stopped())
                return std::unexpected(ZipError::unreadable(QStringLiteral("stopped")));
            if (got < 0)
                return std::unexpected(
                    ZipError::unreadable(QString::fromUtf8(zip_file_strerror(entry.handle))));
            entryWritten += got;
            written += got;
            // An entry that yields more than it declared is damaged (or lies to pass the budget).
            if (entryWritten > declaredSizes[size_t(i)])
                return std::unexpected(ZipError::unreadable());
            if (written > budget)
                return std::unexpected(ZipError::tooLarge());
            if (auto done = out->write(QByteArrayView(buffer.constData(), got)); !done)
                return std::unexpected(ZipError::fileSystem(done.error().text()));
        }
        if (auto closed = out->close(); !closed)
            return std::unexpected(ZipError::fileSystem(closed.error().text()));
    }
    if (leftOut.count > leftOut.names.size())
        qCWarning(lcPlatform) << "zip entries left out besides those named:"
                              << leftOut.count - leftOut.names.size();
    return leftOut;
}

std::expected<Unpacked, ZipError> unpack(const QString& archive, const Limits& limits) {
    auto folder = TemporaryFolder::create(QStringLiteral("Ferrolin-zip-"));
    if (!folder)
        return std::unexpected(ZipError::fileSystem(folder.error()));
    auto done = extract(archive, (*folder)->path(), limits);
    if (!done)
        return std::unexpected(done.error());
    return Unpacked{*folder, std::move(*done)};
}

std::expected<void, ZipError> create(const QString& source, const QString& archivePath) {
    const QByteArray sourcePath = FileNames::encode(QDir::cleanPath(QFileInfo(source).absoluteFilePath()));
    struct stat sourceInfo {};
    if (::stat(sourcePath.constData(), &sourceInfo) != 0)
        return std::unexpected(ZipError::fileSystem(systemText(errno), errno));

    // The archive is written under a short name of its own beside its place and takes its name
    // once whole: the library's own working file adds to the name it writes, which a name near
    // the file system's limit has no room for, and a failed archive never stands under the name.
    const QByteArray target = FileNames::encode(archivePath);
    if (struct stat existing{}; ::lstat(target.constData(), &existing) == 0)
        return std::unexpected(ZipError::fileSystem(systemText(EEXIST), EEXIST));
    const QByteArray partial =
        FileNames::encode(QDir(QFileInfo(archivePath).absolutePath()).filePath(FileNames::partialName()));
    int code = 0;
    Archive archive{zip_open(partial.constData(), ZIP_CREATE | ZIP_EXCL, &code)};
    if (!archive.handle)
        return std::unexpected(ZipError::fileSystem(libraryText(code)));

    // An entry's Unix mode: the type, and the source's permissions without write access for
    // others than the owner (a file open to everyone is not handed on so), the owner's own
    // access kept whole so that what is unpacked can be read and, for a folder, entered.
    const auto setMode = [&](zip_int64_t index, mode_t type, mode_t permissions) {
        const mode_t kept = type == S_IFLNK ? 0777 : ((permissions & 0755) | (type == S_IFDIR ? 0700 : 0600));
        return zip_file_set_external_attributes(archive.handle, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                                zip_uint32_t(type | kept) << 16) == 0;
    };
    // A name that is UTF-8 is flagged so; any other is stored as its bytes, as the file system
    // holds it, for the unpacker to read in the archive's own way.
    const auto nameFlags = [](const QByteArray& name) {
        return zip_flags_t(FileNames::hasRawBytes(FileNames::decode(name)) ? ZIP_FL_ENC_RAW
                                                                           : ZIP_FL_ENC_UTF_8);
    };
    const auto addFile = [&](const QByteArray& path, const QByteArray& name, mode_t permissions) -> bool {
        zip_source_t* data = zip_source_file(archive.handle, path.constData(), 0, 0);
        if (!data)
            return false;
        const zip_int64_t index = zip_file_add(archive.handle, name.constData(), data, nameFlags(name));
        if (index < 0) {
            zip_source_free(data);
            return false;
        }
        return setMode(index, S_IFREG, permissions);
    };
    // A link is stored as a link: its target as the entry's data, marked as a link in the
    // entry's Unix mode, the way zip tools store links. It is never followed, so no content from
    // outside the folder enters the archive and a link to a parent folder makes no loop.
    const auto addLink = [&](const QByteArray& path, const QByteArray& name) -> bool {
        QByteArray target(PATH_MAX, Qt::Uninitialized);
        const ssize_t length = ::readlink(path.constData(), target.data(), size_t(target.size()));
        if (length < 0 || length >= target.size())
            return false;
        void* copy = std::malloc(size_t(std::max<ssize_t>(length, 1)));
        if (!copy)
            return false;
        std::memcpy(copy, target.constData(), size_t(length));
        zip_source_t* data = zip_source_buffer(archive.handle, copy, zip_uint64_t(length), 1);
        if (!data) {
            std::free(copy);
            return false;
        }
        const zip_int64_t index = zip_file_add(archive.handle, name.constData(), data, nameFlags(name));
        if (index < 0) {
            zip_source_free(data);
            return false;
        }
        return setMode(index, S_IFLNK, 0777);
    };
    const auto addFolder = [&](const QByteArray& name, mode_t permissions) {
        const QByteArray entry = name + '/';
        const zip_int64_t index = zip_dir_add(archive.handle, entry.constData(), nameFlags(entry));
        return index >= 0 && setMode(index, S_IFDIR, permissions);
    };
    const auto failure = [&] {
        // The system's own error where the library's comes from one (a full disk when writing).
        zip_error_t* error = zip_get_error(archive.handle);
        const int code = zip_error_system_type(error) == ZIP_ET_SYS ? zip_error_code_system(error) : 0;
        return std::unexpected(ZipError::fileSystem(QString::fromUtf8(zip_strerror(archive.handle)), code));
    };

    // The folder is walked by the names' own bytes, so that a name that is not UTF-8 goes in as
    // it is. A folder that cannot be listed would silently leave its contents out of the
    // archive: it fails the whole archive instead.
    struct Failed {
        bool library = false; // libzip's error, else the system's `error`
        int error = 0;
    };
    std::optional<Failed> failed;
    const std::function<void(const QByteArray&, const QByteArray&)> walk = [&](const QByteArray& folder,
                                                                               const QByteArray& name) {
        DIR* listing = ::opendir(folder.constData());
        if (!listing) {
            failed = Failed{false, errno};
            return;
        }
        std::vector<QByteArray> children;
        errno = 0;
        while (const dirent* entry = ::readdir(listing)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                children.emplace_back(entry->d_name);
        }
        const int listed = errno;
        ::closedir(listing);
        if (listed != 0) {
            failed = Failed{false, listed};
            return;
        }
        std::sort(children.begin(), children.end());
        for (const QByteArray& child : children) {
            if (failed)
                return;
            const QByteArray path = folder + '/' + child;
            const QByteArray entryName = name + '/' + child;
            struct stat info {};
            if (::lstat(path.constData(), &info) != 0) {
                failed = Failed{false, errno};
                return;
            }
            if (S_ISLNK(info.st_mode)) {
                if (!addLink(path, entryName))
                    failed = Failed{true};
            } else if (S_ISDIR(info.st_mode)) {
                if (!addFolder(entryName, info.st_mode))
                    failed = Failed{true};
                else
                    walk(path, entryName);
            } else if (S_ISREG(info.st_mode)) {
                if (!addFile(path, entryName, info.st_mode))
                    failed = Failed{true};
            }
        }
    };

    const QByteArray top = sourcePath.mid(sourcePath.lastIndexOf('/') + 1);
    if (!S_ISDIR(sourceInfo.st_mode)) {
        if (!addFile(sourcePath, top, sourceInfo.st_mode))
            return failure();
    } else {
        if (!addFolder(top, sourceInfo.st_mode))
            return failure();
        walk(sourcePath, top);
        if (failed)
            return failed->library ? failure()
                                   : std::unexpected(ZipError::fileSystem(systemText(failed->error), failed->error));
    }
    if (zip_close(archive.handle) != 0)
        return failure(); // the archive is discarded with `archive`
    archive.handle = nullptr;
    if (!FileCopy::renameWithoutReplacing(partial, target)) {
        const int error = errno;
        ::unlink(partial.constData());
        return std::unexpected(ZipError::fileSystem(systemText(error), error));
    }
    return {};
}

} // namespace Zip
