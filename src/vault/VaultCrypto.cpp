#include "vault/VaultCrypto.h"

#include "platform/Crypto.h"
#include "platform/Descriptor.h"
#include "platform/FileCopy.h"
#include "platform/FileNames.h"
#include "platform/Keychain.h"
#include "platform/PrivateFile.h"
#include "vault/VaultLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QUuid>

#include <mutex>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <stdio.h>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

using VaultCrypto::Error;
using VaultCrypto::Failure;

constexpr int nonceSize = 12;
constexpr int tagSize = 16;
constexpr qint64 boxOverhead = nonceSize + tagSize;
// The headers of the two layouts: magic and count, and in the second the file's own bytes.
constexpr qint64 v1HeaderSize = 12;
constexpr qint64 v2HeaderSize = 12 + VaultCrypto::fileIdSize;

Error systemError(int code) {
    return {Error::Kind::fileSystem, Failure::format, QString::fromLocal8Bit(std::strerror(code)), code};
}

Error authenticationError() {
    return {Error::Kind::authentication, Failure::format, QStringLiteral("authentication failed")};
}

// Every path goes to the system as its own bytes: a name that is not UTF-8 reaches its file.
QByteArray encoded(const QString& path) {
    return FileNames::encode(path);
}

// Something, even a dangling link, stands at the path.
bool taken(const QString& path) {
    struct stat info {};
    return ::lstat(encoded(path).constData(), &info) == 0;
}

// Makes the folder and the missing ones above it.
bool makeFolders(const QString& path) {
    const QByteArray native = encoded(QDir::cleanPath(path));
    for (qsizetype slash = native.indexOf('/', 1);; slash = native.indexOf('/', slash + 1)) {
        const QByteArray part = slash < 0 ? native : native.left(slash);
        if (::mkdir(part.constData(), 0777) != 0 && errno != EEXIST)
            return false;
        if (slash < 0)
            break;
    }
    struct stat info {};
    return ::stat(native.constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The mode a new file of the user has: 0666 less the process's umask, read where reading it does
// not change it for the other threads.
mode_t ordinaryMode() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return mode_t(0666 & ~mask);
            }
    return 0644;
}

// What FileNames::partialName() gives.
const QString temporaryPrefix = QStringLiteral(".ferrolin-");
const QString temporarySuffix = QStringLiteral(".part");
constexpr int temporaryIdBytes = 8;

// The journal's changes come one at a time, whichever thread makes them.
std::mutex& journalMutex() {
    static std::mutex mutex;
    return mutex;
}

// The paths the journal lists, each stored as the base64 of its bytes (a name may hold a newline).
QList<QByteArray> readJournal(const QString& journal) {
    QList<QByteArray> paths;
    QFile file(journal);
    if (!file.open(QIODevice::ReadOnly))
        return paths;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (!line.trimmed().isEmpty())
            paths << QByteArray::fromBase64(line.trimmed());
    return paths;
}

bool writeJournal(const QString& journal, const QList<QByteArray>& paths) {
    if (paths.isEmpty()) {
        if (::unlink(encoded(journal).constData()) == 0 || errno == ENOENT)
            return true;
        qCWarning(lcVault) << "Cannot empty the journal of decrypted copies:" << std::strerror(errno);
        return false;
    }
    QByteArray text;
    for (const QByteArray& path : paths)
        text += path.toBase64() + '\n';
    if (const auto saved = PrivateFile::replace(journal, text); !saved) {
        qCWarning(lcVault) << "Cannot write the journal of decrypted copies:" << saved.error().text();
        return false;
    }
    return true;
}

// Adds the path to the journal, or takes it off; on the disk when it returns true.
bool journal(const QString& vaultFolder, const QString& path, bool add) {
    const std::lock_guard lock(journalMutex());
    const QString file = VaultCrypto::journalOf(vaultFolder);
    QList<QByteArray> paths = readJournal(file);
    const QByteArray bytes = encoded(path);
    if (add)
        paths << bytes;
    else if (paths.removeAll(bytes) == 0)
        return true;
    return writeJournal(file, paths);
}

std::expected<Descriptor, Error> openForReading(const QString& path, int flags = 0) {
    const int fd = ::open(encoded(path).constData(), O_RDONLY | O_CLOEXEC | flags);
    if (fd < 0)
        return std::unexpected(systemError(errno));
    return Descriptor(fd);
}

// The open file's identity; only a regular file has one worth keeping.
std::expected<VaultCrypto::Identity, Error> identityOf(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return std::unexpected(systemError(errno));
    if (!S_ISREG(info.st_mode))
        return std::unexpected(systemError(S_ISDIR(info.st_mode) ? EISDIR : EINVAL));
    return FileIdentity::of(info);
}

Error fileError(const FileError& error) {
    return systemError(error.code);
}

// Reads up to `count` bytes into `buffer`, looping over short reads; the number read, which is
// smaller than `count` only at the end of the file.
std::expected<qint64, Error> readUpTo(int fd, char* buffer, qint64 count) {
    qint64 total = 0;
    while (total < count) {
        const ssize_t got = ::read(fd, buffer + total, static_cast<size_t>(count - total));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return std::unexpected(systemError(errno));
        }
        if (got == 0)
            break;
        total += got;
    }
    return total;
}

// Exactly `count` bytes, or `format` when the file ends first.
std::expected<void, Error> readExactly(int fd, char* buffer, qint64 count) {
    const auto got = readUpTo(fd, buffer, count);
    if (!got)
        return std::unexpected(got.error());
    if (*got != count)
        return std::unexpected(Error::of(Failure::format));
    return {};
}

// How a decrypted copy is left once whole.
enum class Privacy {
    ownerOnly, // mode 0600, for copies in the program's own folders
    ordinary,  // the system's default mode, for a file handed back to the user's folders
};

// Flushes a folder's list of names, so that a rename in it survives a crash.
void syncFolder(const QString& folder) {
    if (const auto synced = PrivateFile::syncFolder(folder); !synced)
        qCWarning(lcVault) << "A rename in the vault may not survive a crash:" << synced.error().text();
}

// Decrypts `source` into `folder` under `name` (numbered when taken). The plaintext goes to a
// hidden temporary name beside the target, short and of fixed length whatever the entry's name,
// recorded first in the vault's journal, and takes the real name only once it is whole and on the
// disk: an interrupted copy never stands under the real name, and the next unlock removes it.
std::expected<QString, Error> decryptInto(const QString& source, const QString& vaultFolder,
                                          const QString& folder, const QString& name, qint64 size,
                                          const QByteArray& key, Privacy privacy) {
    const QString partial = QDir(folder).filePath(FileNames::partialName());
    // Nothing decrypted is written that the journal does not list.
    if (!journal(vaultFolder, partial, true))
        return std::unexpected(systemError(errno != 0 ? errno : EIO));
    const auto finish = [&](std::expected<QString, Error> result) {
        if (!result)
            ::unlink(encoded(partial).constData());
        if (!journal(vaultFolder, partial, false))
            qCWarning(lcVault) << "A finished copy stays in the journal until the next unlock";
        return result;
    };
    // Closed to others while it is written; a copy for the user's own folders opens up once whole.
    if (const auto done = VaultCrypto::decrypt(source, partial, key, size); !done)
        return finish(std::unexpected(done.error()));
    if (privacy == Privacy::ordinary && ::chmod(encoded(partial).constData(), ordinaryMode()) != 0)
        return finish(std::unexpected(systemError(errno)));
    for (;;) {
        const QString target = VaultCrypto::uniqueURL(folder, name);
        if (FileCopy::renameWithoutReplacing(encoded(partial), encoded(target))) {
            syncFolder(folder);
            return finish(target);
        }
        if (errno != EEXIST) // EEXIST: the name was taken meanwhile; the next free one is tried
            return finish(std::unexpected(systemError(errno)));
    }
}

QString indexOldPath(const QString& indexFile) {
    return QFileInfo(indexFile).absoluteDir().filePath(QStringLiteral("index-old.frv"));
}

} // namespace

namespace VaultCrypto {

QByteArray bytes(quint64 value, int count) {
    QByteArray out(std::max(count, 0), '\0');
    for (int i = 0; i < count && i < 8; ++i)
        out[count - 1 - i] = char((value >> (8 * i)) & 0xff);
    return out;
}

quint64 number(const QByteArray& data) {
    quint64 value = 0;
    for (const char byte : data)
        value = (value << 8) | quint8(byte);
    return value;
}

std::expected<Encrypted, Error> encrypt(const QString& source, const QString& destination,
                                        const QByteArray& key) {
    // The name itself is never followed: a link would have its target read while the link alone
    // went to the Trash.
    struct stat named {};
    if (::lstat(encoded(source).constData(), &named) != 0)
        return std::unexpected(systemError(errno));
    // Only a regular file has a size to announce: a pipe or a device would be read without end
    // (or block), a folder cannot be read at all.
    if (!S_ISREG(named.st_mode))
        return std::unexpected(systemError(S_ISLNK(named.st_mode)   ? ELOOP
                                           : S_ISDIR(named.st_mode) ? EISDIR
                                                                    : EINVAL));
    const qint64 size = std::max<qint64>(named.st_size, 0);
    // At least one record: an empty plaintext is one empty chunk, so that the count is sealed too.
    const quint64 count = std::max<quint64>(1, quint64((size + chunkSize - 1) / chunkSize));

    auto output = PrivateFile::create(destination);
    if (!output)
        return std::unexpected(fileError(output.error()));
    // Not blocking and not through a link: what took the name since the look above (a pipe, a
    // link) is refused, and so is another file.
    auto input = openForReading(source, O_NOFOLLOW | O_NONBLOCK);
    if (!input)
        return std::unexpected(input.error());
    const auto opened = identityOf(input->get());
    if (!opened)
        return std::unexpected(opened.error());
    if (opened->device != quint64(named.st_dev) || opened->inode != quint64(named.st_ino) ||
        opened->size != size)
        return std::unexpected(Error::of(Failure::verify));

    QByteArray header = magicV2 + bytes(count, 8) + Crypto::randomBytes(fileIdSize);
    if (header.size() != v2HeaderSize)
        return std::unexpected(
            Error{Error::Kind::authentication, Failure::format, QStringLiteral("no random bytes")});
    if (auto written = output->write(header); !written)
        return std::unexpected(fileError(written.error()));

    Crypto::Sha256 digest;
    QByteArray plain(chunkSize, Qt::Uninitialized);
    QByteArray additional = header + bytes(0, 8);
    quint64 index = 0;
    qint64 total = 0;
    for (;;) {
        const auto got = readUpTo(input->get(), plain.data(), chunkSize);
        if (!got)
            return std::unexpected(got.error());
        if (*got == 0 && index > 0)
            break;
        // A source that grew past the announced count fails now rather than after reading (and
        // writing) all of what it grew by.
        if (index == count)
            return std::unexpected(Error::of(Failure::verify));
        const QByteArrayView piece(plain.constData(), *got);
        digest.update(piece.data(), piece.size());
        additional.replace(v2HeaderSize, 8, bytes(index, 8));
        const QByteArray nonce = Crypto::randomBytes(nonceSize);
        const auto sealed =
            nonce.size() == nonceSize ? Crypto::aesGcmSeal(key, nonce, piece, additional) : std::nullopt;
        if (!sealed)
            return std::unexpected(
                Error{Error::Kind::authentication, Failure::format, QStringLiteral("cannot seal")});
        const QByteArray record = bytes(quint64(nonce.size() + sealed->size()), 4) + nonce + *sealed;
        if (auto written = output->write(record); !written)
            return std::unexpected(fileError(written.error()));
        ++index;
        total += *got;
        if (*got == 0)
            break; // the one empty chunk of an empty file
    }
    plain.fill('\0');
    // The bytes read must be the file as it stood: the size announced, and nothing changed
    // meanwhile (an edit in place keeps the size but not the times).
    const auto after = identityOf(input->get());
    if (!after)
        return std::unexpected(after.error());
    if (index != count || total != size || *after != *opened)
        return std::unexpected(Error::of(Failure::verify));
    // The source may go to the Trash once this file is verified: it must be on the disk first.
    if (auto synced = output->sync(); !synced)
        return std::unexpected(fileError(synced.error()));
    if (auto closed = output->close(); !closed)
        return std::unexpected(fileError(closed.error()));
    return Encrypted{digest.finish(), size, *opened};
}

std::expected<QByteArray, Error> decrypt(const QString& source, const std::optional<QString>& destination,
                                         const QByteArray& key, std::optional<qint64> size) {
    auto input = openForReading(source);
    if (!input)
        return std::unexpected(input.error());
    std::optional<PrivateFile> output;
    if (destination) {
        auto made = PrivateFile::create(*destination);
        if (!made)
            return std::unexpected(fileError(made.error()));
        output = std::move(*made);
    }
    const int fd = input->get();

    QByteArray header(v2HeaderSize, Qt::Uninitialized);
    if (auto got = readExactly(fd, header.data(), 4); !got)
        return std::unexpected(got.error());
    const QByteArrayView found = QByteArrayView(header).first(4);
    const bool sealedHeader = found == magicV2;
    if (!sealedHeader && found != magicV1)
        return std::unexpected(Error::of(Failure::format));
    const qint64 headerSize = sealedHeader ? v2HeaderSize : v1HeaderSize;
    if (auto got = readExactly(fd, header.data() + 4, headerSize - 4); !got)
        return std::unexpected(got.error());
    header.truncate(headerSize);
    const quint64 count = number(header.mid(4, 8));
    // The second layout never has a file without a record: nothing would be sealed.
    if (sealedHeader && count == 0)
        return std::unexpected(Error::of(Failure::format));
    // Empty chunks only as the one chunk of an empty file, and only where they are sealed.
    const quint64 shortest = sealedHeader && count == 1 ? boxOverhead : boxOverhead + 1;
    QByteArray additional = sealedHeader ? header + bytes(0, 8) : bytes(0, 8);
    const qsizetype indexAt = additional.size() - 8;

    Crypto::Sha256 digest;
    QByteArray box(chunkSize + boxOverhead, Qt::Uninitialized);
    qint64 total = 0;
    for (quint64 i = 0; i < count; ++i) {
        char lengthBytes[4];
        if (auto got = readExactly(fd, lengthBytes, 4); !got)
            return std::unexpected(got.error());
        const quint64 length = number(QByteArray(lengthBytes, 4));
        if (length < shortest || length > quint64(chunkSize + boxOverhead))
            return std::unexpected(Error::of(Failure::format));
        if (auto got = readExactly(fd, box.data(), qint64(length)); !got)
            return std::unexpected(got.error());
        const QByteArrayView nonce(box.constData(), nonceSize);
        const QByteArrayView sealed(box.constData() + nonceSize, qsizetype(length) - nonceSize);
        additional.replace(indexAt, 8, bytes(i, 8));
        auto plain = Crypto::aesGcmOpen(key, nonce, sealed, additional);
        if (!plain)
            return std::unexpected(authenticationError());
        total += plain->size();
        // More than the index recorded: not the file that went in, and nothing more is written.
        if (size && total > *size) {
            plain->fill('\0');
            return std::unexpected(Error::of(Failure::verify));
        }
        digest.update(*plain);
        if (output) {
            if (auto written = output->write(*plain); !written)
                return std::unexpected(fileError(written.error()));
        }
        plain->fill('\0');
    }
    char extra;
    const auto more = readUpTo(fd, &extra, 1);
    if (!more)
        return std::unexpected(more.error());
    if (*more != 0)
        return std::unexpected(Error::of(Failure::format));
    // Fewer bytes than the index recorded: a file of the first layout cut after a whole record,
    // its count edited, opens without a failing tag; only its size tells.
    if (size && total != *size)
        return std::unexpected(Error::of(Failure::verify));
    if (output) {
        if (auto synced = output->sync(); !synced)
            return std::unexpected(fileError(synced.error()));
        if (auto closed = output->close(); !closed)
            return std::unexpected(fileError(closed.error()));
    }
    return digest.finish();
}

void loadKey(QObject* context, KeyDone done) {
    Keychain::readLater(keyService, keyAccount, context,
                        [done = std::move(done)](std::expected<QByteArray, Keychain::Error> data) {
                            if (data && data->size() != 32)
                                qCWarning(lcVault) << "the vault key in the keyring has" << data->size() << "bytes";
                            if (!data || data->size() != 32)
                                return done(std::nullopt);
                            done(std::move(*data));
                        });
}

void createKey(QObject* context, KeyDone done) {
    // An item that already exists is never replaced: the key it holds may be the only one that
    // opens the files of this vault.
    Keychain::readLater(
        keyService, keyAccount, context,
        [context, done = std::move(done)](const std::expected<QByteArray, Keychain::Error>& existing) {
            if (existing || !existing.error().isNotFound())
                return done(std::nullopt);
            QByteArray key = Crypto::randomBytes(32);
            if (key.size() != 32)
                return done(std::nullopt);
            Keychain::writeLater(keyService, keyAccount, key, context,
                                 [key, done](const std::expected<void, Keychain::Error>& written) mutable {
                                     if (!written) {
                                         key.fill('\0');
                                         return done(std::nullopt);
                                     }
                                     done(std::move(key));
                                 });
        });
}

std::optional<QList<VaultEntry>> loadIndex(const QString& indexFile, const QByteArray& key) {
    QFile file(indexFile);
    if (!file.exists())
        return QList<VaultEntry>{};
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError || data.size() < boxOverhead)
        return std::nullopt;
    auto plain = Crypto::aesGcmOpen(key, QByteArrayView(data).first(nonceSize),
                                    QByteArrayView(data).sliced(nonceSize));
    if (!plain)
        return std::nullopt;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(*plain, &parseError);
    plain->fill('\0');
    if (parseError.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QList<VaultEntry> entries;
    for (const QJsonValue& value : document.array()) {
        auto entry = VaultEntry::fromJson(value);
        if (!entry)
            return std::nullopt;
        entries << *entry;
    }
    return entries;
}

bool saveIndex(const QList<VaultEntry>& entries, const QString& indexFile, const QByteArray& key) {
    QJsonArray array;
    for (const VaultEntry& entry : entries)
        array.append(entry.toJson());
    QByteArray json = QJsonDocument(array).toJson(QJsonDocument::Compact);
    const QByteArray nonce = Crypto::randomBytes(nonceSize);
    if (nonce.size() != nonceSize)
        return false;
    const auto sealed = Crypto::aesGcmSeal(key, nonce, json);
    json.fill('\0');
    if (!sealed)
        return false;

    if (QFile::exists(indexFile)) {
        const QString old = indexOldPath(indexFile);
        QFile::remove(old);
        QFile::copy(indexFile, old);
    }
    // The new bytes go to a hidden temporary file beside the index, which then takes its name;
    // hidden, so that a leftover of an interrupted save is never taken for a plain file of the
    // vault folder.
    if (const auto saved = PrivateFile::replace(indexFile, nonce + *sealed); !saved) {
        qCWarning(lcVault) << "Cannot save the vault's index:" << saved.error().text();
        return false;
    }
    return true;
}

QString fileOf(const VaultEntry& entry, const QString& vaultFolder) {
    return QDir(vaultFolder).filePath(entry.id + QStringLiteral(".frv"));
}

AddResult addFiles(const QStringList& sources, const QString& vaultFolder, const QByteArray& key,
                   const std::atomic_bool* stop) {
    AddResult result;
    for (const QString& source : sources) {
        if (stop && stop->load(std::memory_order_relaxed))
            break;
        VaultEntry entry;
        entry.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        const QString destination = pendingFileOf(entry, vaultFolder);
        const auto written = encrypt(source, destination, key);
        const auto check = written ? decrypt(destination, std::nullopt, key, written->size)
                                   : std::expected<QByteArray, Error>{};
        if (!written || !check || *check != written->hash) {
            QFile::remove(destination);
            ++result.failed;
            const Error why = !written ? written.error() : !check ? check.error() : Error::of(Failure::verify);
            qCWarning(lcVault) << "A file could not be added:" << why.detail;
            result.refused << NotAdded{source, why};
            continue;
        }
        const QFileInfo info(source);
        entry.name = info.fileName();
        entry.size = written->size;
        entry.added = VaultEntry::now();
        entry.origin = info.absolutePath();
        result.done << Added{entry, source, written->identity};
    }
    return result;
}

std::expected<QString, Error> openCopy(const VaultEntry& entry, const QString& vaultFolder, const QByteArray& key,
                                       const QString& root) {
    if (root.isEmpty() || QDir::isRelativePath(root))
        return std::unexpected(systemError(ENOENT)); // never a copy beside the working directory
    if (!makeFolders(root))
        return std::unexpected(systemError(errno));
    if (::chmod(encoded(root).constData(), 0700) != 0)
        return std::unexpected(systemError(errno));
    const QString folder = QDir(root).filePath(entry.id);
    if (!makeFolders(folder))
        return std::unexpected(systemError(errno));
    return decryptInto(fileOf(entry, vaultFolder), vaultFolder, folder, entry.name, entry.size, key,
                       Privacy::ownerOnly);
}

std::expected<QString, Error> takeOut(const VaultEntry& entry, const QString& vaultFolder, const QByteArray& key,
                                      const QString& destination) {
    if (destination.isEmpty() || QDir::isRelativePath(destination))
        return std::unexpected(systemError(ENOENT));
    if (!makeFolders(destination))
        return std::unexpected(systemError(errno));
    return decryptInto(fileOf(entry, vaultFolder), vaultFolder, destination, entry.name, entry.size, key,
                       Privacy::ordinary);
}

bool unchanged(const Added& added) {
    return added.identity.isAt(added.source);
}

QString pendingFileOf(const VaultEntry& entry, const QString& vaultFolder) {
    return QDir(vaultFolder).filePath(QLatin1Char('.') + entry.id + QStringLiteral(".frv.part"));
}

bool settle(const QList<Added>& batch, const QString& vaultFolder) {
    bool all = true;
    for (const Added& added : batch)
        all = ::rename(encoded(pendingFileOf(added.entry, vaultFolder)).constData(),
                       encoded(fileOf(added.entry, vaultFolder)).constData()) == 0 &&
              all;
    syncFolder(vaultFolder);
    return all;
}

int tidy(const QList<VaultEntry>& listed, const QString& vaultFolder) {
    QSet<QString> ids;
    for (const VaultEntry& entry : listed)
        ids.insert(entry.id);
    int removed = 0;
    const QDir dir(vaultFolder);
    for (const QString& name : dir.entryList({QStringLiteral(".*.frv.part")}, QDir::Files | QDir::Hidden)) {
        const QString id = name.mid(1, name.size() - 1 - int(std::strlen(".frv.part")));
        VaultEntry entry;
        entry.id = id;
        // Listed but never renamed (the program stopped right after recording it): finish it.
        if (ids.contains(id) && !QFileInfo::exists(fileOf(entry, vaultFolder)) &&
            ::rename(encoded(dir.filePath(name)).constData(), encoded(fileOf(entry, vaultFolder)).constData()) == 0)
            continue;
        if (QFile::remove(dir.filePath(name)))
            ++removed;
    }
    // What an interrupted save of the index or of the journal left: hidden, never a file of the vault.
    // (".ferrolin-*.new"; earlier versions named them after the file they replaced).
    const QStringList saves{QStringLiteral(".ferrolin-*.new"),
                            QLatin1Char('.') + QFileInfo(QStringLiteral("index.frv")).fileName() + QStringLiteral(".*.new"),
                            QLatin1Char('.') + QFileInfo(journalOf(vaultFolder)).fileName() + QStringLiteral(".*.new")};
    for (const QString& name : dir.entryList(saves, QDir::Files | QDir::Hidden))
        if (QFile::remove(dir.filePath(name)))
            ++removed;
    return removed;
}

QString journalOf(const QString& vaultFolder) {
    return QDir(vaultFolder).filePath(QStringLiteral(".copies.journal"));
}

bool isTemporaryName(const QString& name) {
    if (!name.startsWith(temporaryPrefix) || !name.endsWith(temporarySuffix))
        return false;
    const QStringView id = QStringView(name).sliced(temporaryPrefix.size()).chopped(temporarySuffix.size());
    return id.size() == 2 * temporaryIdBytes &&
           std::all_of(id.begin(), id.end(), [](QChar c) { return c.isDigit() || (c >= u'a' && c <= u'f'); });
}

int removeUnfinishedCopies(const QString& vaultFolder) {
    const std::lock_guard lock(journalMutex());
    const QString file = journalOf(vaultFolder);
    QList<QByteArray> kept;
    int removed = 0;
    for (const QByteArray& path : readJournal(file)) {
        // Only a name of the journal's own making goes: a damaged line never removes a user's file.
        if (!isTemporaryName(FileNames::decode(path).section(QLatin1Char('/'), -1)))
            continue;
        if (::unlink(path.constData()) == 0)
            ++removed;
        else if (errno != ENOENT) {
            qCWarning(lcVault) << "Cannot remove an unfinished decrypted copy:" << std::strerror(errno);
            kept << path;
        }
    }
    if (!writeJournal(file, kept))
        qCWarning(lcVault) << "The journal keeps copies already removed";
    return removed;
}

QString uniqueURL(const QString& folder, const QString& name) {
    const QDir dir(folder);
    if (!taken(dir.filePath(name)))
        return dir.filePath(name);
    for (qint64 n = 2;; ++n) {
        // The base gives way to the number; an extension that leaves no room: the number alone.
        const QString candidate = dir.filePath(FileNames::withSuffix(name, QStringLiteral(" %1").arg(n)));
        if (!taken(candidate))
            return candidate;
    }
}

QList<VaultEntry> sorted(QList<VaultEntry> entries) {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const VaultEntry& a, const VaultEntry& b) { return a.added > b.added; });
    return entries;
}

} // namespace VaultCrypto
