#include "backup/IPhoneBackupReader.h"

#include "backup/BackupLog.h"
#include "backup/LegacyFileList.h"
#include "backup/PathStore.h"
#include "platform/Background.h"
#include "platform/BulkMemory.h"
#include "platform/Crypto.h"
#include "platform/CryptoStream.h"
#include "platform/FileCopy.h"
#include "platform/FileNames.h"
#include "platform/Paths.h"
#include "platform/PrivateFile.h"
#include "platform/PropertyList.h"
#include "platform/SqliteGuard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QScopeGuard>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>
#include <QtEndian>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 chunkSize = 1 << 20;
// Each chunk read is deciphered and handed on in slices that stay in the processor's nearest
// caches: twice the throughput of whole chunks when the sink writes a file.
constexpr qint64 sliceSize = 64 << 10;
const QString missingFile = QStringLiteral("fichier absent de la sauvegarde");
const QString decryption = QStringLiteral("déchiffrement");

constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

BackupReadError systemError(const QString& path) {
    return BackupReadError::fileSystem(QStringLiteral("%1 : %2").arg(path, qt_error_string(errno)));
}

BackupReadError fileError(const QFileDevice& file) {
    return BackupReadError::fileSystem(QStringLiteral("%1 : %2").arg(file.fileName(), file.errorString()));
}

// The identity of the regular file that `path` leads to, links followed as the reading follows
// them; nothing when none is there.
std::optional<FileIdentity> identityAt(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return FileIdentity::of(info);
}

// A folder closed to other users, with its missing parents.
std::optional<BackupReadError> makePrivateFolder(const QString& path) {
    if (!QDir().mkpath(path))
        return systemError(path);
    // Decrypted copies go there: a folder that cannot be closed to others is not used.
    if (!QFile::setPermissions(path, ownerOnly | QFileDevice::ExeOwner))
        return systemError(path);
    return std::nullopt;
}

// "name.ext" for n = 1, "name (n).ext" above, in the same folder.
QString variantName(const QString& path, qint64 n) {
    if (n <= 1)
        return path;
    const qsizetype slash = path.lastIndexOf('/');
    const QString folder = path.left(slash + 1);
    const QString name = path.mid(slash + 1);
    const QString extension = IPhoneBackupReader::pathExtension(name);
    const QString base = extension.isEmpty() ? name : name.left(name.size() - extension.size() - 1);
    const QString suffix =
        QStringLiteral(" (%1)").arg(n) + (extension.isEmpty() ? QString() : "." + extension);
    return folder + FileNames::fitted(base, suffix); // the base gives way to the number
}

// Something, even a dangling link, holds the name.
bool occupied(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// The "file:" URI of a local path for SQLite, every byte outside the unreserved set encoded.
QByteArray sqliteUri(const QString& path) {
    return "file://" + QFile::encodeName(QFileInfo(path).absoluteFilePath()).toPercentEncoding("/") +
           "?immutable=1";
}

// Reads exactly `size` bytes unless the file ends first; the count read, or -1 on an error.
qint64 readFully(QFile& file, char* buffer, qint64 size) {
    qint64 done = 0;
    while (done < size) {
        const qint64 got = file.read(buffer + done, size - done);
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

// Valid PKCS#7 padding at the end of a decrypted block: its length, else 0.
int paddingLength(const QByteArray& block) {
    const int pad = static_cast<uchar>(block.back());
    if (pad < 1 || pad > 16 || pad > block.size())
        return 0;
    for (qsizetype i = block.size() - pad; i < block.size(); ++i) {
        if (static_cast<uchar>(block[i]) != pad)
            return 0;
    }
    return pad;
}

using SliceSink = std::function<std::expected<void, BackupReadError>(QByteArrayView)>;

bool stopped(const std::atomic_bool* stop) {
    return stop != nullptr && stop->load(std::memory_order_relaxed);
}

// `sink`, which refuses the next slice with a `cancelled` error once `stop` is set: the work
// feeding it ends there, a few milliseconds after the request.
SliceSink stoppable(SliceSink sink, const std::atomic_bool* stop) {
    if (stop == nullptr)
        return sink;
    return [sink = std::move(sink), stop](QByteArrayView slice) -> std::expected<void, BackupReadError> {
        if (stopped(stop))
            return std::unexpected(BackupReadError::cancelled());
        return sink(slice);
    };
}

// A prepared statement that finalizes itself; false when it could not be prepared.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr); }
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    explicit operator bool() const { return m_statement != nullptr; }
    sqlite3_stmt* get() const { return m_statement; }
    int step() { return sqlite3_step(m_statement); }

private:
    sqlite3_stmt* m_statement = nullptr;
};

// Opens the private copy of the file list at `path` for one thread at a time. Read-only and
// immutable (nothing else writes the copy): the engine takes no lock and writes no journal beside
// the file; and without the mutex that SQLite otherwise takes on every call (several per row read).
std::expected<sqlite3*, BackupReadError> openFileList(const QString& path) {
    std::optional<OutsideBound> bound;
    sqlite3* db = SqliteGuard::openOutside(
        sqliteUri(path), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, &bound);
    // Reading the schema tells a database from other bytes now.
    if (db == nullptr ||
        sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK) {
        if (db != nullptr)
            bound = SqliteGuard::boundMet(db);
        sqlite3_close(db);
        return std::unexpected(bound ? BackupReadError::refused(*bound) : BackupReadError::unreadable("Manifest.db"));
    }
    // A view, a virtual table or a trigger where the file table belongs could run any query, an
    // endless one too; a generated column could compute a huge path on every row.
    if (!SqliteGuard::plainTables(db, {QStringLiteral("Files")}, true)) {
        const std::optional<OutsideBound> bound = SqliteGuard::boundMet(db);
        sqlite3_close(db);
        return std::unexpected(BackupReadError::refused(bound.value_or(OutsideBound::schema)));
    }
    return db;
}

// Whether "rowid" names the numbers under which the file table keeps its rows, so that a row is
// found by its number at once: not in a table without them, nor where a column of its own takes
// one of their names (the number listed would then be that column's, naming another row or none).
bool rowsByNumber(sqlite3* db) {
    Statement schema(db,
                     "SELECT (SELECT count(*) FROM pragma_table_list('Files') WHERE schema = 'main' "
                     "AND type = 'table' AND wr = 0) = 1 AND NOT EXISTS (SELECT 1 FROM "
                     "pragma_table_xinfo('Files', 'main') WHERE lower(name) IN ('rowid', '_rowid_', 'oid'))");
    return schema && schema.step() == SQLITE_ROW && sqlite3_column_int(schema.get(), 0) == 1;
}

// The records of a file list read one at a time by their row, from any thread: a connection of
// its own, its one statement used under a lock. The file may leave its folder meanwhile (the
// private copy does once listed): the open connection still reads it, and the system frees it
// with the connection, when the last record that needs it goes.
class ListRecords : public ArchivedRecord::Source {
public:
    // Nothing when the list cannot be opened again or its rows cannot be found by their number
    // at once: its records are then all decoded as it is read.
    static std::shared_ptr<const ListRecords> open(const QString& path) {
        std::expected<sqlite3*, BackupReadError> db = openFileList(path);
        if (!db) {
            qCWarning(lcBackup) << "file list not opened for its records:" << db.error().message();
            return nullptr;
        }
        std::shared_ptr<ListRecords> records(new ListRecords(*db));
        if (!rowsByNumber(*db) || sqlite3_prepare_v2(*db, "SELECT fileID, file FROM Files WHERE rowid = ?1",
                                                     -1, &records->m_statement, nullptr) != SQLITE_OK) {
            qCWarning(lcBackup) << "the file list's rows cannot be found by their number: records decoded at once";
            return nullptr;
        }
        return records;
    }
    ~ListRecords() override {
        sqlite3_finalize(m_statement);
        sqlite3_close(m_db);
    }
    ListRecords(const ListRecords&) = delete;
    ListRecords& operator=(const ListRecords&) = delete;

    // One row of a plain table found by its number: the connection's bounds of work and of a
    // value's length bound it, without the guard of a whole query (which would cost more than
    // the read). The row must be the file's own, whatever led to its number.
    QByteArray archive(qint64 row, const BackupFileID& fileID) const override {
        const std::lock_guard lock(m_lock);
        QByteArray archive;
        const int step = sqlite3_bind_int64(m_statement, 1, row) == SQLITE_OK ? sqlite3_step(m_statement) : SQLITE_MISUSE;
        if (step == SQLITE_ROW) {
            const auto* id = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, 0));
            if (id != nullptr &&
                BackupFileID::fromUtf8({id, sqlite3_column_bytes(m_statement, 0)}) == fileID) {
                const auto* bytes = static_cast<const char*>(sqlite3_column_blob(m_statement, 1));
                archive = QByteArray(bytes, bytes != nullptr ? sqlite3_column_bytes(m_statement, 1) : 0);
            } else {
                qCWarning(lcBackup) << "file record not read: its row holds another file";
            }
        } else {
            qCWarning(lcBackup) << "file record not read:" << sqlite3_errmsg(m_db);
        }
        sqlite3_reset(m_statement);
        return archive;
    }

private:
    explicit ListRecords(sqlite3* db) : m_db(db) {}

    sqlite3* const m_db;
    sqlite3_stmt* m_statement = nullptr;
    mutable std::mutex m_lock;
};

// Rows of the file list copied out of the database, to be decoded into entries on another
// thread: a batch ends at `rowsAtMost` rows or once it holds `bytesAtMost` bytes.
class RowBatch {
public:
    static constexpr qsizetype rowsAtMost = 2048;
    static constexpr qsizetype bytesAtMost = qsizetype(1) << 20;

    // `stored`: the row whose record is left in the list, 0 for none.
    void add(QByteArrayView id, const QString& domain, QByteArrayView path, QByteArrayView record,
             qint32 stored = 0) {
        m_rows.push_back(Row{m_bytes.size(), qint32(id.size()), qint32(path.size()), qint32(record.size()),
                             stored, domain});
        m_bytes.insert(m_bytes.end(), id.begin(), id.end());
        m_bytes.insert(m_bytes.end(), path.begin(), path.end());
        m_bytes.insert(m_bytes.end(), record.begin(), record.end());
    }
    bool full() const {
        return qsizetype(m_rows.size()) >= rowsAtMost || qsizetype(m_bytes.size()) >= bytesAtMost;
    }
    bool empty() const { return m_rows.empty(); }
    // Emptied, its memory kept for the next rows: fresh memory for each batch costs more in page
    // faults than copying the rows into it.
    void clear() {
        m_rows.clear();
        m_bytes.clear();
    }

    // The entries, in the rows' order, into `entries` (emptied first, its memory kept: fresh
    // memory for each batch would be faulted in page by page again). Each record is decoded as it
    // comes and kept packed in `store`, a fifth of its archive; one that holds no record is kept
    // as none, which reads as the empty record all the same. A record left in the list reads from
    // `stored`, which `owner` keeps. The paths go into `paths`.
    void decode(ArchivedRecord::Store& store, PathStore& paths, const ArchivedRecord::Source* stored,
                const std::shared_ptr<const void>& owner, std::vector<BackupEntry>& entries) const {
        entries.clear();
        entries.reserve(m_rows.size());
        for (const Row& row : m_rows) {
            const char* at = m_bytes.data() + row.start;
            BackupFileID fileID = BackupFileID::fromUtf8({at, row.id});
            QString path = paths.add({at + row.id, row.path});
            ArchivedRecord record = row.stored > 0 ? ArchivedRecord(owner, stored, row.stored)
                                                   : store.decode({at + row.id + row.path, row.record});
            entries.push_back(
                BackupEntry{std::move(fileID), row.domain, std::move(path), std::move(record), std::nullopt});
        }
    }

private:
    struct Row {
        size_t start;
        qint32 id;
        qint32 path;
        qint32 record;
        qint32 stored;
        QString domain;
    };
    std::vector<char> m_bytes;
    std::vector<Row> m_rows;
};

// Deciphers the next `toRead` bytes of `in` (a whole number of blocks) chunk by chunk and hands
// the first `length` plain bytes to `sink` in cache-sized slices.
std::expected<void, BackupReadError> decipherStream(QFile& in, Crypto::AesCbcDecryptor& decryptor,
                                                    qint64 toRead, qint64 length, const SliceSink& sink) {
    QByteArray buffer(std::min(chunkSize, toRead), Qt::Uninitialized);
    const auto wipe = qScopeGuard([&buffer] { buffer.fill('\0'); });
    qint64 remaining = length;
    while (toRead > 0) {
        const qint64 chunk = std::min(chunkSize, toRead);
        const qint64 got = readFully(in, buffer.data(), chunk);
        if (got < 0)
            return std::unexpected(fileError(in));
        if (got != chunk) // the file shrank while it was read
            return std::unexpected(BackupReadError::unreadable(decryption));
        for (qint64 offset = 0; offset < chunk; offset += sliceSize) {
            const qint64 slice = std::min(sliceSize, chunk - offset);
            char* data = buffer.data() + offset;
            if (!decryptor.update(data, slice, data))
                return std::unexpected(BackupReadError::unreadable(decryption));
            const qint64 out = std::min(slice, remaining);
            if (out > 0) {
                if (auto sent = sink(QByteArrayView(data, out)); !sent)
                    return sent;
            }
            remaining -= out;
        }
        toRead -= chunk;
    }
    return {};
}

} // namespace

IPhoneBackupReader::IPhoneBackupReader(PhoneBackup backup)
    : m_backup(std::move(backup)), m_scratchRoot(Paths::temporary()),
      m_scratch(m_scratchRoot.isEmpty()
                    ? QString()
                    : QDir(m_scratchRoot).filePath("Ferrolin-sauvegarde-" + m_backup.id)) {}

IPhoneBackupReader::~IPhoneBackupReader() {
    cleanup();
}

QString IPhoneBackupReader::pathExtension(const QString& path) {
    const QString name = path.section('/', -1);
    const qsizetype dot = name.lastIndexOf('.');
    if (dot <= 0 || dot == name.size() - 1)
        return {};
    return name.mid(dot + 1);
}

bool IPhoneBackupReader::isPlainName(const QString& fileID) {
    return !fileID.isEmpty() && !fileID.contains('/') && !fileID.contains(QChar(0)) && fileID != "." &&
           fileID != "..";
}

void IPhoneBackupReader::removeLeftoverScratch() {
    const QString old = Paths::appSubfolder("Temp");
    if (QFileInfo(old).isSymLink())
        QFile::remove(old);
    else if (QFileInfo::exists(old) && !QDir(old).removeRecursively())
        qCWarning(lcBackup) << "Cannot remove the old scratch folder" << old;
    QFile::remove(Paths::appSubfolder(".scratch.lock"));
}

std::expected<std::unique_ptr<IPhoneBackupReader>, BackupReadError>
IPhoneBackupReader::open(const PhoneBackup& backup, const std::optional<QString>& password,
                         const std::atomic_bool* stop) {
    // The id names the scratch folder that cleanup() removes with its contents.
    if (!isPlainName(backup.id))
        return std::unexpected(BackupReadError::unsupported());
    std::unique_ptr<IPhoneBackupReader> reader(new IPhoneBackupReader(backup));
    if (auto error = reader->makeScratchFolder({}))
        return std::unexpected(*error);

    const QDir folder(backup.url);
    const bool hasDatabase = QFileInfo::exists(folder.filePath("Manifest.db"));
    if (!backup.isEncrypted) {
        const auto error = hasDatabase ? reader->copyFileList(stop) : reader->openLegacyList();
        if (error)
            return std::unexpected(*error);
        return reader;
    }

    if (!password || password->isEmpty())
        return std::unexpected(BackupReadError::needsPassword());
    QFile plistFile(folder.filePath("Manifest.plist"));
    if (!plistFile.open(QIODevice::ReadOnly))
        return std::unexpected(BackupReadError::unsupported());
    const std::optional<QVariant> plist = PropertyList::parse(plistFile.readAll());
    if (!plist || plist->typeId() != QMetaType::QVariantMap)
        return std::unexpected(BackupReadError::unsupported());
    const QVariantMap manifest = plist->toMap();
    const QVariant bagValue = manifest.value("BackupKeyBag");
    std::optional<BackupKeyBag> keybag = bagValue.typeId() == QMetaType::QByteArray
                                             ? BackupKeyBag::parse(bagValue.toByteArray())
                                             : std::nullopt;
    if (!keybag || !keybag->derivable())
        return std::unexpected(BackupReadError::unsupported());
    if (!keybag->unlock(*password, stop)) {
        if (stop != nullptr && stop->load())
            return std::unexpected(BackupReadError::cancelled());
        return std::unexpected(BackupReadError::wrongPassword());
    }
    reader->m_keybag = std::move(keybag);

    const auto error = hasDatabase ? reader->decryptFileList(manifest, stop) : reader->openLegacyList();
    if (error)
        return std::unexpected(*error);
    return reader;
}

std::optional<BackupReadError> IPhoneBackupReader::decryptFileList(const QVariantMap& manifest,
                                                                   const std::atomic_bool* stop) {
    const QVariant keyValue = manifest.value("ManifestKey");
    const QByteArray manifestKey =
        keyValue.typeId() == QMetaType::QByteArray ? keyValue.toByteArray() : QByteArray();
    if (manifestKey.size() < 5)
        return BackupReadError::unsupported();
    const qint64 protectionClass = qFromLittleEndian<quint32>(manifestKey.constData());
    const auto classKey = m_keybag->classKeys().find(protectionClass);
    if (classKey == m_keybag->classKeys().end())
        return BackupReadError::wrongPassword();
    const std::optional<QByteArray> key = BackupKeyBag::aesUnwrap(classKey->second, manifestKey.mid(4));
    if (!key)
        return BackupReadError::wrongPassword();

    // The list is deciphered chunk by chunk straight into its private copy (trailing bytes beyond
    // the last whole block are ignored), so no second copy of it is ever held in memory.
    QFile encrypted(QDir(m_backup.url).filePath("Manifest.db"));
    if (!encrypted.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return BackupReadError::unreadable("Manifest.db");
    const std::optional<FileIdentity> read = FileIdentity::ofOpen(encrypted.handle());
    if (!read)
        return BackupReadError::unreadable("Manifest.db");
    const qint64 whole = encrypted.size() / 16 * 16;
    if (whole <= 100)
        return BackupReadError::unreadable(decryption);
    const std::unique_ptr<Crypto::AesCbcDecryptor> decryptor =
        Crypto::AesCbcDecryptor::create(*key, QByteArray(16, '\0'));
    if (!decryptor)
        return BackupReadError::unreadable(decryption);

    const QString target = QDir(tempDir()).filePath("manifest.db");
    QFile::remove(target); // an earlier copy is replaced
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered, ownerOnly))
        return fileError(out);
    m_listCopy = target;
    // Any failure from here on, an exception included, takes the partial copy away.
    auto removeCopy = qScopeGuard([this] { deleteListCopy(); });
    const auto write = [&out](QByteArrayView slice) -> std::expected<void, BackupReadError> {
        if (out.write(slice.data(), slice.size()) != slice.size())
            return std::unexpected(fileError(out));
        return {};
    };
    const auto written = decipherStream(encrypted, *decryptor, whole, whole, stoppable(write, stop));
    if (!written) {
        const BackupReadError::Kind kind = written.error().kind();
        return kind == BackupReadError::Kind::fileSystem || kind == BackupReadError::Kind::cancelled
                   ? written.error()
                   : BackupReadError::unreadable("Manifest.db");
    }
    out.close();
    if (out.error() != QFileDevice::NoError)
        return fileError(out);
    if (auto error = keepListIdentity(encrypted.fileName(), *read))
        return error;
    if (auto error = openDatabase(target))
        return error;
    removeCopy.dismiss();
    return std::nullopt;
}

std::optional<BackupReadError> IPhoneBackupReader::copyFileList(const std::atomic_bool* stop) {
    const QString source = QDir(m_backup.url).filePath("Manifest.db");
    const int in = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (in < 0)
        return BackupReadError::unreadable("Manifest.db");
    const auto closeSource = qScopeGuard([in] { ::close(in); });
    const std::optional<FileIdentity> read = FileIdentity::ofOpen(in); // a pipe or a folder is no list
    if (!read)
        return BackupReadError::unreadable("Manifest.db");
    const QString target = QDir(tempDir()).filePath("manifest.db");
    QFile::remove(target); // an earlier copy is replaced
    auto out = PrivateFile::create(target);
    if (!out)
        return BackupReadError::fileSystem(QStringLiteral("%1 : %2").arg(target, out.error().text()));
    m_listCopy = target;
    auto removeCopy = qScopeGuard([this] { deleteListCopy(); });
    if (!FileCopy::copyBytes(in, out->handle(), read->size, stop)) {
        if (errno == ECANCELED)
            return BackupReadError::cancelled();
        return BackupReadError::fileSystem(
            QStringLiteral("%1 → %2 : %3").arg(source, target, qt_error_string(errno)));
    }
    if (auto closed = out->close(); !closed)
        return BackupReadError::fileSystem(QStringLiteral("%1 : %2").arg(target, closed.error().text()));
    if (auto error = keepListIdentity(source, *read))
        return error;
    if (auto error = openDatabase(target))
        return error;
    removeCopy.dismiss();
    return std::nullopt;
}

std::optional<BackupReadError> IPhoneBackupReader::keepListIdentity(const QString& path,
                                                                    const FileIdentity& read) {
    // The path still names the file read, which no write has touched since its reading began.
    const std::optional<FileIdentity> now = identityAt(path);
    if (!now || !now->sameBytes(read)) {
        qCWarning(lcBackup) << "the file list changed while it was read";
        return BackupReadError::changed();
    }
    m_listPath = path;
    m_listIdentity = read;
    return std::nullopt;
}

std::optional<BackupReadError> IPhoneBackupReader::changedSinceRead() const {
    if (!m_listIdentity)
        return std::nullopt;
    const std::optional<FileIdentity> now = identityAt(m_listPath);
    if (!now || !now->sameBytes(*m_listIdentity))
        return BackupReadError::changed();
    return std::nullopt;
}

std::optional<BackupReadError> IPhoneBackupReader::openDatabase(const QString& path) {
    std::expected<sqlite3*, BackupReadError> db = openFileList(path);
    if (!db)
        return db.error();
    // The list is read once from end to end: pages read again are few, and a small cache keeps
    // a large list from filling megabytes that are never read twice.
    if (sqlite3_exec(*db, "PRAGMA cache_size = -1024", nullptr, nullptr, nullptr) != SQLITE_OK)
        qCWarning(lcBackup) << "file list cache left as it was:" << sqlite3_errmsg(*db);
    m_db = *db;
    m_dbPath = path;
    return std::nullopt;
}

std::optional<BackupReadError> IPhoneBackupReader::openLegacyList() {
    QFile file(QDir(m_backup.url).filePath("Manifest.mbdb"));
    if (!file.open(QIODevice::ReadOnly))
        return BackupReadError::unreadable("Manifest.mbdb");
    const std::optional<FileIdentity> read = FileIdentity::ofOpen(file.handle());
    if (!read)
        return BackupReadError::unreadable("Manifest.mbdb");
    QByteArray data;
    const qint64 size = file.size();
    if (const uchar* mapped = size > 0 ? file.map(0, size) : nullptr) {
        data = QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), size);
    } else {
        data = file.readAll();
        if (data.size() != size)
            return BackupReadError::unreadable("Manifest.mbdb");
    }
    std::optional<std::vector<BackupEntry>> entries = LegacyFileList::parseMBDB(data);
    if (!entries)
        return BackupReadError::unsupported();
    if (auto error = keepListIdentity(file.fileName(), *read))
        return error;
    m_legacyEntries = std::move(entries);
    return std::nullopt;
}

std::expected<std::vector<BackupEntry>, BackupReadError>
IPhoneBackupReader::loadEntries(const std::atomic_bool* stop, const RecordsNow& now) {
    if (m_legacyEntries)
        return *m_legacyEntries;
    std::vector<BackupEntry> entries;
    entries.reserve(size_t(rowsAtMost()));
    BulkMemory::preferHugePages(entries.data(), entries.capacity() * sizeof(BackupEntry));
    const auto read =
        readEntries([&entries](BackupEntry&& entry) { entries.push_back(std::move(entry)); }, stop, now);
    if (!read)
        return std::unexpected(read.error());
    return entries;
}

qint64 IPhoneBackupReader::rowsAtMost() const {
    if (m_db == nullptr)
        return 0;
    const SqliteGuard guard(m_db);
    // Alone in its query, so that SQLite reads the last row id instead of scanning the table; the
    // count stays within what the file could hold (a row takes well over 64 bytes), so a crafted
    // id cannot make a reservation large.
    Statement last(m_db, "SELECT max(rowid) FROM Files");
    Statement size(m_db, "SELECT page_count * page_size FROM pragma_page_count(), pragma_page_size()");
    if (!last || !size || last.step() != SQLITE_ROW || size.step() != SQLITE_ROW)
        return 0;
    return std::clamp<qint64>(sqlite3_column_int64(last.get(), 0), 0,
                              std::min(maxEntries, sqlite3_column_int64(size.get(), 0) / 64));
}

std::expected<void, BackupReadError> IPhoneBackupReader::readEntries(const EntrySink& take,
                                                                     const std::atomic_bool* stop,
                                                                     const RecordsNow& now) {
    // The stop request is looked at every few thousand rows, a few milliseconds of reading.
    constexpr qint64 rowsBetweenChecks = 4096;
    if (m_legacyEntries) {
        for (size_t i = 0; i < m_legacyEntries->size(); ++i) {
            if (i % rowsBetweenChecks == 0 && stopped(stop))
                return std::unexpected(BackupReadError::cancelled());
            take(BackupEntry((*m_legacyEntries)[i]));
        }
        return {};
    }
    if (m_db == nullptr)
        return {};
    const SqliteGuard guard(m_db, stop);
    // A bound of outside databases met is named; any other failure is the list's.
    const auto failed = [this, stop](const char* why) {
        if (stopped(stop))
            return std::unexpected(BackupReadError::cancelled());
        qCWarning(lcBackup) << "file list not read:" << why;
        if (const std::optional<OutsideBound> bound = SqliteGuard::boundMet(m_db))
            return std::unexpected(BackupReadError::refused(*bound));
        return std::unexpected(BackupReadError::unreadable("liste des fichiers"));
    };
    // The records not needed now are left in the list, each behind its row's number.
    const std::shared_ptr<const ListRecords> stored = now ? ListRecords::open(m_dbPath) : nullptr;
    Statement statement(m_db, stored ? "SELECT fileID, domain, relativePath, file, rowid FROM Files WHERE flags = 1"
                                     : "SELECT fileID, domain, relativePath, file FROM Files WHERE flags = 1");
    if (!statement)
        return failed("the query cannot be prepared");
    // A list has a few hundred domains for hundreds of thousands of files, so each entry shares
    // its domain's string.
    QHash<QByteArray, QString> domains;
    // The rows are read here, in order; decoding them (the id, the path, the record) takes most of
    // the time, so batches of rows are decoded on a few threads while the next ones are read, and
    // handed to `take` in the list's order. Each lane decodes every lanes-th batch, one at a time,
    // into its own stores of records and paths.
    const int lanes = std::clamp(QThread::idealThreadCount() - 1, 1, 3);
    // The records a lane leaves in the list share one count of their own: lanes counting on one
    // would take turns at it.
    struct Stores {
        ArchivedRecord::Store records;
        PathStore paths;
        std::shared_ptr<const void> storedOwner;
    };
    std::vector<Stores> stores(static_cast<size_t>(lanes));
    if (stored) {
        for (Stores& store : stores)
            store.storedOwner = std::make_shared<const std::shared_ptr<const ListRecords>>(stored);
    }
    struct Decoded {
        std::vector<BackupEntry> entries;
        RowBatch spent;
    };
    std::deque<QFuture<Decoded>> decoding;
    // Whatever happens, no lane outlives the stores it packs into.
    const auto waitForLanes = qScopeGuard([&decoding] {
        for (QFuture<Decoded>& batch : decoding)
            batch.waitForFinished();
    });
    // Batches and lists of entries handed on, kept for the next batches with their memory.
    std::vector<RowBatch> spare;
    std::vector<std::vector<BackupEntry>> spareEntries;
    const auto handOn = [&] {
        // A batch that no thread has started yet is decoded here while waiting.
        decoding.front().waitForFinished();
        Decoded done = decoding.front().takeResult();
        decoding.pop_front();
        for (BackupEntry& entry : done.entries)
            take(std::move(entry));
        done.entries.clear();
        spareEntries.push_back(std::move(done.entries));
        done.spent.clear();
        spare.push_back(std::move(done.spent));
    };
    RowBatch batch;
    qint64 batches = 0;
    const auto send = [&] {
        if (decoding.size() == size_t(lanes))
            handOn();
        Stores& store = stores[size_t(batches++ % lanes)];
        std::vector<BackupEntry> into;
        if (!spareEntries.empty()) {
            into = std::move(spareEntries.back());
            spareEntries.pop_back();
        }
        decoding.push_back(QtConcurrent::run(
            &Background::pool(), [rows = std::move(batch), into = std::move(into), &store, &stored]() mutable {
                rows.decode(store.records, store.paths, stored.get(), store.storedOwner, into);
                return Decoded{std::move(into), std::move(rows)};
            }));
        batch = RowBatch();
        if (!spare.empty()) {
            batch = std::move(spare.back());
            spare.pop_back();
        }
    };
    // A step that ends without a row ends the list, a failure part-way keeping the rows read so
    // far; an interrupted step (a stop, or the connection's work is spent), a bound met or more
    // than maxEntries rows fail it.
    for (qint64 count = 0;;) {
        if (count % rowsBetweenChecks == 0 && stopped(stop))
            return std::unexpected(BackupReadError::cancelled());
        const int step = statement.step();
        if (step == SQLITE_INTERRUPT ||
            (step != SQLITE_ROW && step != SQLITE_DONE && SqliteGuard::boundMet(m_db)))
            return failed("the query met a bound");
        if (step != SQLITE_ROW)
            break;
        if (count >= maxEntries)
            return failed("more rows than any phone has");
        if (!SqliteGuard::take(statement.get()))
            return failed("the rows yield far more than the file holds");
        const auto bytesOf = [&](int column) -> std::optional<QByteArrayView> {
            const auto* bytes =
                reinterpret_cast<const char*>(column == 3 ? sqlite3_column_blob(statement.get(), column)
                                                          : sqlite3_column_text(statement.get(), column));
            if (bytes == nullptr)
                return std::nullopt;
            return QByteArrayView(bytes, sqlite3_column_bytes(statement.get(), column));
        };
        const std::optional<QByteArrayView> id = bytesOf(0);
        const std::optional<QByteArrayView> domainBytes = bytesOf(1);
        const std::optional<QByteArrayView> path = bytesOf(2);
        if (!id || !domainBytes || !path)
            continue;
        const QByteArray domainKey = QByteArray::fromRawData(domainBytes->data(), domainBytes->size());
        auto domain = domains.constFind(domainKey);
        if (domain == domains.cend()) {
            QByteArray owned(domainKey.constData(), domainKey.size());
            domain = domains.insert(owned, QString::fromUtf8(owned));
        }
        const QByteArrayView record = bytesOf(3).value_or(QByteArrayView());
        // A row whose number does not fit is decoded now, as is any row of a crafted list.
        const qint64 row = stored ? sqlite3_column_int64(statement.get(), 4) : 0;
        if (!record.isEmpty() && row > 0 && row <= std::numeric_limits<qint32>::max() && !now(*domain, *path))
            batch.add(*id, *domain, *path, {}, qint32(row));
        else
            batch.add(*id, *domain, *path, record);
        if (batch.full())
            send();
        ++count;
    }
    if (!batch.empty())
        send();
    while (!decoding.empty())
        handOn();
    return {};
}

void IPhoneBackupReader::deleteListCopy() {
    if (m_listCopy) {
        QFile::remove(*m_listCopy);
        m_listCopy.reset();
    }
}

void IPhoneBackupReader::closeDatabase() {
    if (m_db != nullptr) {
        sqlite3_close(m_db);
        m_db = nullptr;
    }
    deleteListCopy();
}

void IPhoneBackupReader::cleanup() {
    closeDatabase();
    // A copy being written now loses its folder: its file goes with it and its final rename fails.
    const std::lock_guard lock(m_scratchLock);
    m_cleanedUp = true;
    if (!m_scratch.isEmpty())
        QDir(m_scratch).removeRecursively();
}

std::optional<BackupReadError> IPhoneBackupReader::makeScratchFolder(const QString& subfolder) const {
    const std::lock_guard lock(m_scratchLock);
    if (m_cleanedUp)
        return BackupReadError::unreadable(QStringLiteral("dossier temporaire fermé"));
    // The scratch folder is made private by Paths; one that stopped being so is not used.
    if (m_scratchRoot.isEmpty() || Paths::temporary() != m_scratchRoot)
        return BackupReadError::fileSystem(QStringLiteral("%1 : %2").arg(
            m_scratchRoot.isEmpty() ? QStringLiteral("dossier temporaire") : m_scratchRoot,
            qt_error_string(EACCES)));
    if (auto error = makePrivateFolder(m_scratch))
        return error;
    if (!subfolder.isEmpty())
        return makePrivateFolder(QDir(m_scratch).filePath(subfolder));
    return std::nullopt;
}

// ---- Reading backed-up files

std::optional<QString> IPhoneBackupReader::storedURL(const QString& fileID) const {
    if (!isPlainName(fileID))
        return std::nullopt;
    const QDir folder(m_backup.url);
    const QString inSubfolder = folder.filePath(fileID.left(2) + "/" + fileID);
    if (QFileInfo(inSubfolder).isFile())
        return inSubfolder;
    const QString direct = folder.filePath(fileID);
    if (QFileInfo(direct).isFile())
        return direct;
    return std::nullopt;
}

std::expected<QByteArray, BackupReadError> IPhoneBackupReader::fileKey(const MBFileInfo& meta) const {
    if (!m_keybag || !meta.encKey)
        return std::unexpected(BackupReadError::unreadable("clé du fichier absente"));
    // A 44-byte key starts with a 4-byte header; the class is always the record's own.
    const QByteArray wrapped = meta.encKey->size() == 44 ? meta.encKey->mid(4) : *meta.encKey;
    const auto classKey = m_keybag->classKeys().find(meta.protectionClass);
    if (classKey == m_keybag->classKeys().end())
        return std::unexpected(BackupReadError::unreadable("clé du fichier"));
    std::optional<QByteArray> key = BackupKeyBag::aesUnwrap(classKey->second, wrapped);
    if (!key)
        return std::unexpected(BackupReadError::unreadable("clé du fichier"));
    return *key;
}

std::expected<void, BackupReadError> IPhoneBackupReader::decrypt(const BackupEntry& entry,
                                                                 const Sink& sink) const {
    const MBFileInfo meta = entry.meta();
    const auto key = fileKey(meta);
    if (!key)
        return std::unexpected(key.error());
    const std::optional<QString> stored = storedURL(entry.fileID.toString());
    if (!stored)
        return std::unexpected(BackupReadError::unreadable(missingFile));
    QFile in(*stored);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return std::unexpected(fileError(in));

    // The content's length: a stream that ends in valid padding holds its content before it (the
    // recorded size is sometimes short of it); otherwise the content is the first `size` bytes,
    // which the stream must hold.
    const qint64 whole = in.size() / 16 * 16;
    qint64 length = std::max<qint64>(meta.size, 0);
    bool padded = false;
    if (whole >= 16) {
        const qint64 tailSize = whole >= 32 ? 32 : 16;
        QByteArray tail(tailSize, Qt::Uninitialized);
        if (!in.seek(whole - tailSize))
            return std::unexpected(fileError(in));
        const qint64 got = readFully(in, tail.data(), tailSize);
        if (got < 0)
            return std::unexpected(fileError(in));
        if (got != tailSize)
            return std::unexpected(BackupReadError::unreadable(decryption));
        const QByteArray iv = tailSize == 32 ? tail.left(16) : QByteArray(16, '\0');
        const std::optional<QByteArray> last = Crypto::aesCbcDecrypt(*key, iv, tail.right(16));
        if (!last)
            return std::unexpected(BackupReadError::unreadable(decryption));
        if (const int pad = paddingLength(*last)) {
            length = whole - pad;
            padded = true;
        }
        if (!in.seek(0))
            return std::unexpected(fileError(in));
    }
    if (!padded && length > whole)
        return std::unexpected(BackupReadError::unreadable(decryption));

    const std::unique_ptr<Crypto::AesCbcDecryptor> decryptor =
        Crypto::AesCbcDecryptor::create(*key, QByteArray(16, '\0'));
    if (!decryptor)
        return std::unexpected(BackupReadError::unreadable(decryption));
    return decipherStream(in, *decryptor, (length + 15) / 16 * 16, length, sink);
}

std::expected<void, BackupReadError> IPhoneBackupReader::copyStored(const BackupEntry& entry,
                                                                    const Sink& sink) const {
    const std::optional<QString> stored = storedURL(entry.fileID.toString());
    if (!stored)
        return std::unexpected(BackupReadError::unreadable(missingFile));
    QFile in(*stored);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return std::unexpected(fileError(in));
    QByteArray buffer(std::min(chunkSize, std::max<qint64>(in.size(), 1)), Qt::Uninitialized);
    for (;;) {
        const qint64 got = in.read(buffer.data(), buffer.size());
        if (got < 0)
            return std::unexpected(fileError(in));
        if (got == 0)
            return {};
        for (qint64 offset = 0; offset < got; offset += sliceSize) {
            if (auto sent =
                    sink(QByteArrayView(buffer.constData() + offset, std::min(sliceSize, got - offset)));
                !sent)
                return sent;
        }
    }
}

std::expected<void, std::optional<BackupReadError>>
IPhoneBackupReader::writeEntry(const BackupEntry& entry, const QString& path, bool privateFile,
                               const std::atomic_bool* stop) const {
    // A stored file of a newer backup would be written with the older list's date, or deciphered
    // with its key into other bytes than the file's.
    if (auto changed = changedSinceRead())
        return std::unexpected(std::move(changed));
    QFile out(path);
    const QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered;
    const bool opened = privateFile ? out.open(mode, ownerOnly) : out.open(mode);
    if (!opened) {
        if (occupied(path))
            return std::unexpected(std::nullopt);
        return std::unexpected(fileError(out));
    }
    const auto write = [&out](QByteArrayView chunk) -> std::expected<void, BackupReadError> {
        if (out.write(chunk.data(), chunk.size()) != chunk.size())
            return std::unexpected(fileError(out));
        return {};
    };
    const Sink sink = stoppable(write, stop);
    std::expected<void, BackupReadError> written =
        isEncrypted() ? decrypt(entry, sink) : copyStored(entry, sink);
    if (written) {
        if (const std::optional<QDateTime> mtime = entry.meta().mtime)
            out.setFileTime(*mtime, QFileDevice::FileModificationTime); // a convenience: failure ignored
    }
    out.close();
    if (written && out.error() != QFileDevice::NoError)
        written = std::unexpected(fileError(out));
    // A backup that began while the file was read may have rewritten it under the reading.
    if (written) {
        if (auto changed = changedSinceRead())
            written = std::unexpected(*changed);
    }
    if (!written) {
        QFile::remove(path);
        return std::unexpected(written.error());
    }
    return {};
}

QString IPhoneBackupReader::uniqueURL(const QString& path) {
    for (qint64 n = 1;; ++n) {
        const QString candidate = variantName(path, n);
        if (!occupied(candidate))
            return candidate;
    }
}

std::expected<QString, BackupReadError>
IPhoneBackupReader::extract(const BackupEntry& entry, const QString& to, const std::atomic_bool* stop) const {
    const QString folder = QFileInfo(to).absolutePath();
    if (!QDir().mkpath(folder))
        return std::unexpected(systemError(folder));
    if (!isPlainName(entry.fileID.toString()))
        return std::unexpected(BackupReadError::unreadable(missingFile));
    // Each free name is claimed by creating it exclusively, so a name taken meanwhile is skipped.
    for (qint64 n = 1;; ++n) {
        const QString candidate = variantName(to, n);
        if (occupied(candidate))
            continue;
        const auto written = writeEntry(entry, candidate, false, stop);
        if (written)
            return candidate;
        if (written.error())
            return std::unexpected(*written.error());
    }
}

std::expected<QString, BackupReadError> IPhoneBackupReader::openableURL(const BackupEntry& entry,
                                                                        const std::atomic_bool* stop) const {
    if (!isPlainName(entry.fileID.toString()))
        return std::unexpected(BackupReadError::unreadable(missingFile));
    const QString extension = pathExtension(entry.path).toLower();
    const QString name =
        extension.isEmpty() ? entry.fileID.toString() : entry.fileID.toString() + "." + extension;
    const QString folder = QDir(tempDir()).filePath("ouvrir");
    const QString target = QDir(folder).filePath(name);
    // Only complete copies ever carry the final name, so one found there is whole.
    if (QFileInfo::exists(target))
        return target;
    if (auto error = makeScratchFolder(QStringLiteral("ouvrir")))
        return std::unexpected(*error);
    for (;;) {
        const QString partial = QDir(folder).filePath(FileNames::partialName());
        const auto written = writeEntry(entry, partial, true, stop);
        if (!written) {
            if (!written.error())
                continue; // that temporary name is taken: draw another
            return std::unexpected(*written.error());
        }
        if (!QFile::rename(partial, target)) {
            QFile::remove(partial);
            if (!QFileInfo::exists(target)) // otherwise another call completed the same copy first
                return std::unexpected(systemError(target));
        }
        return target;
    }
}
