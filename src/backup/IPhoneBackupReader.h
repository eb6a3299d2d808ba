#pragma once
// One opened phone backup: checks the password of an encrypted backup against its keybag,
// decrypts and lists its file list, then reads single backed-up files: readable copies,
// extraction into the user's folders and thumbnails. The backup folder is only ever read;
// everything the reader writes goes into the backup's private folder in the on-disk scratch
// folder (Paths::temporary()), which cleanup() removes at once and the reader's destruction
// removes in any case, so no decrypted copy outlives the last holder of the reader on disk; what a
// run that ended abruptly left there goes at the next start, with the rest of the scratch folder.
// The file list is read from a private copy in that folder, deciphered from an encrypted backup,
// copied from a plain one: the phone's next backup rewrites the list in the backup folder in
// place, and the reader reads, for its whole life, the list it listed. Records left in the copy
// (loadEntries()) read it through a connection of their own once it is removed: the system keeps
// its bytes, out of every folder, until the last entry holding such a record goes or the program
// ends. The backup's stored files are read where they are: each reading first checks that the
// backup's file list is still the one read, and fails with a `changed` error once it is not.
//
// Calling order: open(), loadEntries(), closeDatabase() in one task; then any number of the
// reading operations, from several threads at once; then cleanup() once. After cleanup() the
// reading operations that write into the scratch folder refuse.
//
// The long operations take an optional stop flag, set from another thread: they look at it
// between two slices of their work (iterations, rows, blocks of a file) and end with a
// `cancelled` error, leaving no partial file behind.

#include "backup/BackupEntry.h"
#include "backup/BackupKeyBag.h"
#include "backup/BackupReadError.h"
#include "backup/MBFileInfo.h"
#include "core/PhoneBackup.h"
#include "platform/FileIdentity.h"

#include <QByteArrayView>
#include <QImage>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

struct sqlite3;

class IPhoneBackupReader {
public:
    // Opens the backup. `password` is needed for an encrypted backup and ignored otherwise. The
    // decrypted file list exists only from a successful opening until closeDatabase(); a failed
    // opening leaves nothing of it behind. Setting `stop` ends the password derivation or the
    // deciphering of the file list early.
    static std::expected<std::unique_ptr<IPhoneBackupReader>, BackupReadError>
    open(const PhoneBackup& backup, const std::optional<QString>& password, const std::atomic_bool* stop = nullptr);

    // Closes the file list and deletes the scratch folder with everything in it.
    ~IPhoneBackupReader();
    IPhoneBackupReader(const IPhoneBackupReader&) = delete;
    IPhoneBackupReader& operator=(const IPhoneBackupReader&) = delete;

    // The most files a file list may list: many times what a phone holds.
    static constexpr qint64 maxEntries = 10'000'000;

    // Every listed file of the backup; empty once the file list is closed (old backups keep
    // their list for the reader's whole life). A list whose query runs beyond its bounded work
    // or holds more than maxEntries files fails; so does one stopped by `stop`.
    //
    // Without `now`, every record is decoded as the list is read. With it, only the records of the
    // files it answers true for (called from any thread, with the file's domain and the UTF-8
    // bytes of its path); the others stay in the file list, read and decoded each time they are
    // asked for, from any thread, for as long as an entry holds them (even after cleanup()).
    using RecordsNow = std::function<bool(const QString& domain, QByteArrayView path)>;
    std::expected<std::vector<BackupEntry>, BackupReadError>
    loadEntries(const std::atomic_bool* stop = nullptr, const RecordsNow& now = {});
    // The same files handed to `take` one at a time in the same order, with the same failures (a
    // failure may come after some files were handed over): a caller that sorts them as they come
    // never holds them twice.
    using EntrySink = std::function<void(BackupEntry&&)>;
    std::expected<void, BackupReadError> readEntries(const EntrySink& take, const std::atomic_bool* stop = nullptr,
                                                     const RecordsNow& now = {});

    // Closes the file list and deletes its private copy; calling it again does nothing.
    void closeDatabase();

    // Nothing while the backup's file list is the one this reader read; once a new backup has
    // rewritten or replaced it (or it is gone), the `changed` error: the stored files may then be
    // those of another backup than the list describes.
    std::optional<BackupReadError> changedSinceRead() const;

    // closeDatabase(), then deletes the scratch folder with everything in it; from then on nothing
    // is written into it again (openableURL() fails), even by a task that still holds the reader.
    void cleanup();

    // Removes "<Application Support>/Ferrolin/Temp", where earlier versions kept the decrypted
    // copies. Called once at start, only by the run that swept the scratch folder (no other copy
    // of the program runs).
    static void removeLeftoverScratch();

    const PhoneBackup& backup() const { return m_backup; }
    // The backup's scratch folder: "<scratch folder>/Ferrolin-sauvegarde-<backup id>", fixed when
    // the reader is made.
    const QString& tempDir() const { return m_scratch; }

    // A readable copy of the entry in the scratch folder's "ouvrir" folder, made once and reused;
    // an error once cleanup() has run.
    [[nodiscard]] std::expected<QString, BackupReadError> openableURL(const BackupEntry& entry,
                                                        const std::atomic_bool* stop = nullptr) const;

    // Writes the entry's content at `to` (a file, not a folder), or at the first free variant
    // "name (n).ext" of it, sets its modification date, and returns the path written. No empty
    // or partial file stays behind on failure or when stopped.
    [[nodiscard]] std::expected<QString, BackupReadError> extract(const BackupEntry& entry, const QString& to,
                                                    const std::atomic_bool* stop = nullptr) const;

    // A preview no larger than `maxSize` on its longer side, upright; nothing on any failure.
    // Videos of encrypted backups get none, nor does a thumbnail stopped before its decoding.
    std::optional<QImage> thumbnail(const BackupEntry& entry, bool isVideo, int maxSize,
                                    const std::atomic_bool* stop = nullptr) const;

    // A path in the same folder as `path` that no file occupies: `path` itself, else
    // "name (2).ext", "name (3).ext", ...
    static QString uniqueURL(const QString& path);

    // True for a file id that may take part in a path: not empty, no slash, not "." or "..".
    static bool isPlainName(const QString& fileID);

    // The file's extension as the last dot of its name gives it; none for a name that starts with
    // its only dot or ends with a dot.
    static QString pathExtension(const QString& path);

private:
    using Sink = std::function<std::expected<void, BackupReadError>(QByteArrayView)>;

    explicit IPhoneBackupReader(PhoneBackup backup);

    std::optional<BackupReadError> openDatabase(const QString& path);
    std::optional<BackupReadError> decryptFileList(const QVariantMap& manifest, const std::atomic_bool* stop);
    std::optional<BackupReadError> copyFileList(const std::atomic_bool* stop);
    std::optional<BackupReadError> openLegacyList();
    // Keeps `read`, the identity of the file list at `path` when its reading began, as the one
    // that later readings compare with; the `changed` error when the file changed meanwhile.
    std::optional<BackupReadError> keepListIdentity(const QString& path, const FileIdentity& read);
    // How many rows the file list holds at most, read without scanning it and bounded by its size.
    qint64 rowsAtMost() const;
    void deleteListCopy();
    // Creates the backup's scratch folder and `subfolder` (unless empty) inside it, closed to
    // others, unless cleanup() has run; no folder is created once it has.
    std::optional<BackupReadError> makeScratchFolder(const QString& subfolder) const;

    bool isEncrypted() const { return m_keybag.has_value(); }
    std::optional<QString> storedURL(const QString& fileID) const;
    std::expected<QByteArray, BackupReadError> fileKey(const MBFileInfo& meta) const;
    std::expected<void, BackupReadError> decrypt(const BackupEntry& entry, const Sink& sink) const;
    std::expected<void, BackupReadError> copyStored(const BackupEntry& entry, const Sink& sink) const;
    // Writes the entry into a new file at exactly `path` (exclusive creation), deleting it on
    // failure or stop; no error inside the failure when the name is already taken.
    [[nodiscard]] std::expected<void, std::optional<BackupReadError>> writeEntry(const BackupEntry& entry,
                                                                   const QString& path, bool privateFile,
                                                                   const std::atomic_bool* stop) const;

    const PhoneBackup m_backup;
    // Paths::temporary() when the reader was made, empty when there was no private one.
    const QString m_scratchRoot;
    const QString m_scratch;
    sqlite3* m_db = nullptr;
    QString m_dbPath;
    std::optional<BackupKeyBag> m_keybag;
    // The private copy of the file list while it exists.
    std::optional<QString> m_listCopy;
    // The backup's own file list and its identity when it was read.
    QString m_listPath;
    std::optional<FileIdentity> m_listIdentity;
    std::optional<std::vector<BackupEntry>> m_legacyEntries;
    // Guards m_cleanedUp against a folder made while cleanup() removes it.
    mutable std::mutex m_scratchLock;
    bool m_cleanedUp = false;
};
