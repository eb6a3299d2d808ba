/*
 * Turns the settings of a SyntheticBackup into a backup folder on disk that a reader can open with
 * the stated password. Keys form a chain: the password gives a key that wraps the class keys in
 * the keybag, class keys wrap the file keys and the file list's key, and those encrypt the
 * contents. write() drives it all, and the helpers derive the same keys, ids and records again
 * from the same fields, so the property lists, the file list and the stored files agree without
 * shared mutable state. Keys and salts are fixed, so a failing test can be repeated.
 */
#include "SyntheticBackup.h"

#include "platform/Crypto.h"
#include "platform/PropertyList.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QVariantMap>
#include <QtEndian>

#include <openssl/evp.h>
#include <plist/plist.h>
#include <sqlite3.h>

#include <cstdlib>
#include <stdexcept>

namespace {

// Both salts go into the keybag as they are and into passwordKey(): a derivation that used another
// value would no longer unwrap the class keys.
const QByteArray salt = "synthetic-backup-salt";
const QByteArray firstSalt = "synthetic-backup-first-salt-0123";

QByteArray be32(quint32 value) {
    QByteArray out(4, '\0');
    qToBigEndian(value, out.data());
    return out;
}

// Little-endian, unlike the keybag's numbers: used for the class number in front of a wrapped key,
// so class 3 gives 03 00 00 00.
QByteArray le32(quint32 value) {
    QByteArray out(4, '\0');
    qToLittleEndian(value, out.data());
    return out;
}

// One keybag item: four tag characters, the value's length, the value. The length leaves out the 8
// bytes before the value: tlv("VERS", be32(3)) is "VERS", 00 00 00 04, 00 00 00 03. `tag` must
// hold at least four characters, since four are copied whatever its length.
QByteArray tlv(const char* tag, const QByteArray& value) {
    return QByteArray(tag, 4) + be32(quint32(value.size())) + value;
}

// Throws instead of using a test assertion, so helpers that return a value can stop midway and the
// running test fails with `what`.
void check(bool ok, const char* what) {
    if (!ok)
        throw std::runtime_error(what);
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    check(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size(),
          "write");
}

// The first stage's 32 raw bytes are the second stage's password, so the order of the two cannot
// be swapped. The result is the 256-bit key that wraps every class key.
QByteArray passwordKey(const SyntheticBackup& backup) {
    const auto first = Crypto::pbkdf2(Crypto::KdfDigest::sha256, backup.password.toUtf8(), firstSalt,
                                      backup.firstIterations, 32);
    check(first.has_value(), "pbkdf2");
    const auto key = Crypto::pbkdf2(Crypto::KdfDigest::sha1, *first, salt, backup.iterations, 32);
    check(key.has_value(), "pbkdf2");
    return *key;
}

// The items before the loop describe the bag as a whole; then each class has a group of its own
// that starts with a second "UUID". Order matters, as "UUID" and "WRAP" occur at both levels and
// only their place tells them apart.
QByteArray keybag(const SyntheticBackup& backup) {
    QByteArray bag = tlv("VERS", be32(3)) + tlv("TYPE", be32(1)) + tlv("UUID", QByteArray(16, 'k')) +
                     tlv("HMCK", QByteArray(40, 'h')) + tlv("WRAP", be32(0)) + tlv("SALT", salt) +
                     tlv("ITER", be32(quint32(backup.iterations))) + tlv("DPWT", be32(1)) +
                     tlv("DPIC", be32(quint32(backup.statedFirstIterations.value_or(backup.firstIterations)))) + tlv("DPSL", firstSalt);
    // Leaves before the password key is derived: the bag still states its salts and counts but has
    // no class key to unwrap.
    if (backup.keybagWithoutClasses)
        return bag;
    const QByteArray kek = passwordKey(backup);
    for (const auto& [number, key] : SyntheticBackup::classKeys()) {
        // The group's UUID is the class digit repeated 16 times, "1111111111111111" for class 1,
        // which holds for one-digit classes. The wrapped key takes 40 bytes: 32 of key and 8 added
        // by the wrapping.
        bag += tlv("UUID", QByteArray(16, char('0' + number))) + tlv("CLAS", be32(quint32(number))) +
               tlv("WRAP", be32(3)) + tlv("KTYP", be32(0)) + tlv("WPKY", SyntheticBackup::aesWrap(kek, key));
    }
    return bag;
}

QByteArray wrappedFileKey(const SyntheticBackup::File& file) {
    // Without `wrapWith`, a protection class outside 1 to 4 makes at() throw std::out_of_range, so
    // a test of an unknown class must give a key here.
    const QByteArray kek =
        file.wrapWith ? *file.wrapWith : SyntheticBackup::classKeys().at(file.protectionClass);
    const QByteArray wrapped = SyntheticBackup::aesWrap(kek, SyntheticBackup::fileKey(file));
    return file.headerKey ? le32(quint32(file.protectionClass)) + wrapped : wrapped;
}

// The metadata both list formats are made from. `encKey` stays unset in a plain backup, and
// keyedArchive() and mbdb() take that as "no key". `recordedSize` can make the record disagree
// with the stored content.
MBFileInfo record(const SyntheticBackup& backup, const SyntheticBackup::File& file) {
    MBFileInfo info;
    info.size = file.recordedSize.value_or(file.content.size());
    info.protectionClass = file.protectionClass;
    info.mode = 0100644;
    info.mtime = file.mtime;
    if (backup.encrypted)
        info.encKey = wrappedFileKey(file);
    return info;
}

// Lets SQLite write a real database in a scratch folder and returns the file's bytes, still plain:
// write() encrypts them if needed. Given `databaseBytes`, neither the rows nor `extraSql` are
// used.
QByteArray manifestDatabase(const SyntheticBackup& backup) {
    if (backup.databaseBytes)
        return *backup.databaseBytes;
    QTemporaryDir scratch;
    const QString path = scratch.filePath("Manifest.db");
    sqlite3* db = nullptr;
    check(sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK, "sqlite open");
    const auto exec = [&](const QByteArray& sql) {
        check(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK, sql.constData());
    };
    exec("CREATE TABLE Files (fileID TEXT PRIMARY KEY, domain TEXT, relativePath TEXT, flags INTEGER, file "
         "BLOB)");
    exec("CREATE INDEX FilesDomainIdx ON Files(domain)");
    exec("CREATE TABLE Properties (key TEXT PRIMARY KEY, value BLOB)");
    // One transaction spans the rows and `extraSql`, so a statement there cannot begin a
    // transaction of its own or run VACUUM.
    exec("BEGIN");
    sqlite3_stmt* insert = nullptr;
    check(sqlite3_prepare_v2(db, "INSERT INTO Files VALUES (?, ?, ?, ?, ?)", -1, &insert, nullptr) ==
              SQLITE_OK,
          "prepare");
    for (const SyntheticBackup::File& file : backup.files) {
        const QByteArray id = file.id().toUtf8();
        const QByteArray domain = file.domain.toUtf8();
        const QByteArray path = file.path.toUtf8();
        // An empty array still has a non-null data pointer, so SQLite stores a blob of length zero
        // here, not NULL.
        const QByteArray blob =
            file.emptyRecord ? QByteArray("") : SyntheticBackup::keyedArchive(record(backup, file));
        // Bindings outlive sqlite3_reset(), while these buffers end with the loop's turn.
        // SQLITE_TRANSIENT makes SQLite keep its own copies, so no binding points at freed memory.
        sqlite3_bind_text(insert, 1, id.constData(), int(id.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, domain.constData(), int(domain.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, path.constData(), int(path.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 4, file.flags);
        sqlite3_bind_blob(insert, 5, blob.constData(), int(blob.size()), SQLITE_TRANSIENT);
        // `fileID` is the primary key: two files with the same id fail here and throw.
        check(sqlite3_step(insert) == SQLITE_DONE, "insert");
        sqlite3_reset(insert);
    }
    // Finalized before the close below, because sqlite3_close() refuses a connection that still
    // has a statement.
    sqlite3_finalize(insert);
    for (const QByteArray& sql : backup.extraSql)
        exec(sql);
    exec("COMMIT");
    sqlite3_close(db);
    QFile file(path);
    check(file.open(QIODevice::ReadOnly), "read database");
    return file.readAll();
}

// A string of the old list: a 16-bit big-endian length, then the bytes. "abc" gives 00 03 61 62
// 63, an empty string 00 00, an absent one FF FF. A value must stay below 65535 bytes, as that
// length means absent.
QByteArray mbdbString(const std::optional<QByteArray>& value) {
    if (!value)
        return QByteArray("\xFF\xFF", 2);
    QByteArray length(2, '\0');
    qToBigEndian(quint16(value->size()), length.data());
    return length + *value;
}

// The old list: a 6-byte header, then for each file five strings and a 40-byte block of numbers.
// No id is written, so a `fileID` set by a test leaves no trace here.
QByteArray mbdb(const SyntheticBackup& backup) {
    // The length is given because the header ends in a zero byte, which would otherwise end the
    // string at 5 bytes.
    QByteArray out("mbdb\x05\x00", 6);
    for (const SyntheticBackup::File& file : backup.files) {
        const MBFileInfo info = record(backup, file);
        const quint16 mode = file.flags == 1 ? 0100644 : 040755;
        // The sizes add up to 40, and the offsets below follow from them: 2 + 8 + 4 + 4 = 18 for
        // the first time, 18 + 3 * 4 = 30 for the size, 30 + 8 = 38 for the class. Bytes 10 to 17
        // and 39 stay zero.
        QByteArray numbers(2 + 8 + 4 + 4 + 4 + 4 + 4 + 8 + 1 + 1, '\0');
        char* p = numbers.data();
        qToBigEndian(mode, p);
        qToBigEndian(quint64(1), p + 2);
        const quint32 time = quint32(info.mtime ? info.mtime->toSecsSinceEpoch() : 0);
        qToBigEndian(time, p + 18);
        qToBigEndian(time, p + 22);
        qToBigEndian(time, p + 26);
        qToBigEndian(quint64(info.size), p + 30);
        p[38] = char(file.protectionClass);
        out += mbdbString(file.domain.toUtf8()) + mbdbString(file.path.toUtf8()) + mbdbString(std::nullopt) +
               mbdbString(QByteArray(20, 'd')) + mbdbString(info.encKey) + numbers;
    }
    return out;
}

} // namespace

// Names the stored file, fills the row's `fileID` and seeds fileKey(), so changing the domain or
// path changes all three together.
QString SyntheticBackup::File::id() const {
    return fileID.value_or(Crypto::hex(Crypto::sha1((domain + "-" + path).toUtf8())));
}

// Derived from the id alone, so the key wrapped in the record and the one that encrypts the stored
// file match without being kept. The 32 bytes of SHA-256 suit AES-256.
QByteArray SyntheticBackup::fileKey(const File& file) {
    return Crypto::sha256("file key " + file.id().toUtf8());
}

// Made once, on the first call; the returned reference stays valid for later calls.
const std::map<qint64, QByteArray>& SyntheticBackup::classKeys() {
    static const std::map<qint64, QByteArray> keys = [] {
        std::map<qint64, QByteArray> made;
        for (qint64 number = 1; number <= 4; ++number)
            made[number] = Crypto::sha256("class key " + QByteArray::number(number));
        return made;
    }();
    return keys;
}

PhoneBackup SyntheticBackup::write(const QString& folder) const {
    QDir().mkpath(folder);
    const QDir dir(folder);
    const QByteArray listKey = Crypto::sha256("file list key");

    QVariantMap manifest{{"Version", "10.0"},
                         {"IsEncrypted", encrypted},
                         {"Lockdown", QVariantMap{{"DeviceName", deviceName}}}};
    if (encrypted) {
        manifest["BackupKeyBag"] = keybag(*this);
        // The list's key is wrapped with class 3's key whatever `fileListClass` says: another
        // value there states a class whose key does not unwrap it. The usual value is 4 + 40 = 44
        // bytes.
        manifest["ManifestKey"] =
            manifestKey.value_or(le32(quint32(fileListClass)) + aesWrap(classKeys().at(3), listKey));
    }
    writeFile(dir.filePath("Manifest.plist"), PropertyList::toBinary(manifest));
    writeFile(dir.filePath("Info.plist"),
              PropertyList::toXml(QVariantMap{{"Device Name", deviceName}, {"Product Version", "17.5"}}));

    if (withDatabase) {
        const QByteArray database = manifestDatabase(*this);
        // Replacement `databaseBytes` are encrypted here too, so they come out of a correct
        // decryption as given. The old list below is written plain even in an encrypted backup.
        writeFile(dir.filePath("Manifest.db"), encrypted ? aesCbcEncrypt(listKey, database, true) : database);
    }
    if (withMbdb)
        writeFile(dir.filePath("Manifest.mbdb"), mbdb(*this));

    for (const File& file : files) {
        // Skipped entries keep their record in the file list: with `stored` false, the list names
        // a file that is missing from the folder.
        if (!file.stored || file.flags != 1)
            continue;
        const QString id = file.id();
        // An id starting with "ab" is stored as "ab/ab...": the folder repeats the first two
        // digits and the name keeps them.
        const QString relative = flatLayout ? id : id.left(2) + "/" + id;
        writeFile(dir.filePath(relative),
                  encrypted ? aesCbcEncrypt(SyntheticBackup::fileKey(file), file.content, file.padded)
                            : file.content);
    }

    PhoneBackup backup;
    backup.id = QFileInfo(folder).fileName();
    backup.deviceName = deviceName;
    backup.isEncrypted = encrypted;
    backup.url = folder;
    return backup;
}

// Writes a whole backup aside, then carries it over, the file list last. Files that only the older
// backup had stay in `folder`. It needs `withDatabase`: without a new "Manifest.db" it returns
// false, after the other files were replaced.
bool SyntheticBackup::writeOver(const QString& folder) const {
    const QTemporaryDir side;
    const PhoneBackup written = write(side.filePath("next"));
    QDirIterator stored(written.url, QDir::Files, QDirIterator::Subdirectories);
    while (stored.hasNext()) {
        const QString from = stored.next();
        const QString relative = QDir(written.url).relativeFilePath(from);
        if (relative == "Manifest.db")
            continue;
        const QString to = QDir(folder).filePath(relative);
        QDir().mkpath(QFileInfo(to).absolutePath());
        // QFile::copy() does not overwrite, so the old file goes first. The result is ignored, as
        // a new file has nothing to remove.
        QFile::remove(to);
        if (!QFile::copy(from, to))
            return false;
    }
    QFile source(QDir(written.url).filePath("Manifest.db"));
    // ReadWrite keeps the old bytes and the same file, where WriteOnly alone would truncate it on
    // opening. The new bytes go over the old from the start, and resize() then cuts what a longer
    // old list leaves: from 40960 to 32768 bytes, the last 8192.
    QFile list(QDir(folder).filePath("Manifest.db"));
    if (!source.open(QIODevice::ReadOnly) || !list.open(QIODevice::ReadWrite))
        return false;
    const QByteArray bytes = source.readAll();
    return list.write(bytes) == bytes.size() && list.resize(bytes.size()) && list.flush();
}

// Builds the record as a keyed archive, where a uid is an index into "$objects": 0 "$null", 1 the
// file, 2 its class, 3 the key's data, 4 the data's class. Append order must therefore match the
// uids written.
QByteArray SyntheticBackup::keyedArchive(const MBFileInfo& info) {
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "$version", plist_new_uint(100000));
    plist_dict_set_item(root, "$archiver", plist_new_string("NSKeyedArchiver"));
    plist_t top = plist_new_dict();
    plist_dict_set_item(top, "root", plist_new_uid(1));
    plist_dict_set_item(root, "$top", top);

    plist_t objects = plist_new_array();
    plist_array_append_item(objects, plist_new_string("$null"));
    plist_t file = plist_new_dict();
    plist_dict_set_item(file, "Size", plist_new_uint(uint64_t(info.size)));
    plist_dict_set_item(file, "ProtectionClass", plist_new_uint(uint64_t(info.protectionClass)));
    plist_dict_set_item(file, "Mode", plist_new_uint(uint64_t(info.mode)));
    if (info.mtime)
        plist_dict_set_item(file, "LastModified", plist_new_uint(uint64_t(info.mtime->toSecsSinceEpoch())));
    plist_dict_set_item(file, "InodeNumber", plist_new_uint(4242));
    plist_dict_set_item(file, "$class", plist_new_uid(2));
    // Points ahead to object 3, which the same condition appends further down; changing one test
    // without the other would leave a dangling uid.
    if (info.encKey)
        plist_dict_set_item(file, "EncryptionKey", plist_new_uid(3));
    plist_array_append_item(objects, file);
    plist_t fileClass = plist_new_dict();
    plist_dict_set_item(fileClass, "$classname", plist_new_string("MBFile"));
    plist_array_append_item(objects, fileClass);
    if (info.encKey) {
        plist_t key = plist_new_dict();
        plist_dict_set_item(key, "NS.data",
                            plist_new_data(info.encKey->constData(), uint64_t(info.encKey->size())));
        plist_dict_set_item(key, "$class", plist_new_uid(4));
        plist_array_append_item(objects, key);
        plist_t dataClass = plist_new_dict();
        plist_dict_set_item(dataClass, "$classname", plist_new_string("NSMutableData"));
        plist_array_append_item(objects, dataClass);
    }
    plist_dict_set_item(root, "$objects", objects);

    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &bytes, &length);
    // Copies the bytes, so libplist's buffer can be freed next. Freeing `root` frees the whole
    // tree, since each node was handed to its parent.
    const QByteArray out(bytes, qsizetype(length));
    std::free(bytes);
    plist_free(root);
    return out;
}

// AES-256-CBC, so `key` must be 32 bytes. 20 bytes of content give 32 either way; 32 bytes give 48
// with padding, which adds a whole block, and 32 without. The 32 spare bytes of `out` cover both
// the zero fill and the padding block.
QByteArray SyntheticBackup::aesCbcEncrypt(const QByteArray& key, const QByteArray& plain, bool padded) {
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    QByteArray out(plain.size() + 32, '\0');
    int written = 0;
    int last = 0;
    const QByteArray iv(16, '\0');
    check(EVP_EncryptInit_ex(context, EVP_aes_256_cbc(), nullptr,
                             reinterpret_cast<const uchar*>(key.constData()),
                             reinterpret_cast<const uchar*>(iv.constData())) == 1,
          "encrypt init");
    EVP_CIPHER_CTX_set_padding(context, padded ? 1 : 0);
    // Without padding the content is filled with zeros up to a whole block, as a short record size expects.
    QByteArray input = plain;
    if (!padded && input.size() % 16 != 0)
        input.append(QByteArray(16 - input.size() % 16, '\0'));
    // The final call writes after the bytes already produced, and the two counts together give the
    // true length. With padding off it adds nothing and fails on a partial block, hence the fill
    // above.
    check(EVP_EncryptUpdate(context, reinterpret_cast<uchar*>(out.data()), &written,
                            reinterpret_cast<const uchar*>(input.constData()), int(input.size())) == 1 &&
              EVP_EncryptFinal_ex(context, reinterpret_cast<uchar*>(out.data()) + written, &last) == 1,
          "encrypt");
    EVP_CIPHER_CTX_free(context);
    out.resize(written + last);
    return out;
}

// AES key wrap (RFC 3394) with the default initial value: 8 bytes longer than `key`, whose length
// must be a multiple of 8 and at least 16.
QByteArray SyntheticBackup::aesWrap(const QByteArray& kek, const QByteArray& key) {
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    // OpenSSL refuses wrap ciphers through this interface unless the flag is set before the init
    // call.
    EVP_CIPHER_CTX_set_flags(context, EVP_CIPHER_CTX_FLAG_WRAP_ALLOW);
    QByteArray out(key.size() + 8, '\0');
    int length = 0;
    check(EVP_EncryptInit_ex(context, EVP_aes_256_wrap(), nullptr,
                             reinterpret_cast<const uchar*>(kek.constData()), nullptr) == 1 &&
              EVP_EncryptUpdate(context, reinterpret_cast<uchar*>(out.data()), &length,
                                reinterpret_cast<const uchar*>(key.constData()), int(key.size())) == 1,
          "wrap");
    EVP_CIPHER_CTX_free(context);
    out.resize(length);
    return out;
}

// Equal digests before and after an operation show that it left the folder as it was. Paths are
// taken relative to `folder`, and a zero byte ends each field so that neighbouring fields cannot
// run together.
QByteArray SyntheticBackup::treeDigest(const QString& folder) {
    QStringList paths;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << it.next();
    // The iterator promises no order; sorting keeps the digest of an unchanged tree the same.
    paths.sort();
    Crypto::Sha256 digest;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        digest.update(QDir(folder).relativeFilePath(path).toUtf8() + '\0');
        // The link test comes first because isDir() follows links: a link to a folder must count
        // as 2, not 1.
        digest.update(QByteArray::number(info.isSymLink() ? 2 : info.isDir() ? 1 : 0) + '\0');
        digest.update(info.symLinkTarget().toUtf8() + '\0');
        digest.update(QByteArray::number(info.size()) + '\0');
        digest.update(QByteArray::number(info.lastModified().toMSecsSinceEpoch()) + '\0');
        digest.update(QByteArray::number(int(info.permissions())) + '\0');
        // A link adds its target's path but not the target's content, which may lie outside the
        // folder. A file that cannot be opened adds its metadata alone.
        if (info.isFile() && !info.isSymLink()) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                digest.update(file.readAll());
        }
    }
    return digest.finish();
}
