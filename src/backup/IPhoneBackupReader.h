#pragma once
// One opened phone backup: checks the password of an encrypted backup against its keybag,
// decrypts and lists its file list, then reads single backed-up files: readable copies,
// extraction into the user's folders and thumbnails. The backup folder is only ever read;
// everything the reader writes goes into the backup's private scratch folder under
// "<Application Support>/Ferrolin/Temp", which cleanup() removes.
//
// Calling order: open(), loadEntries(), closeDatabase() in one task; then any number of the
// reading operations, from several threads at once; then cleanup() once.

#include "backup/BackupEntry.h"
#include "backup/BackupKeyBag.h"
#include "backup/BackupReadError.h"
#include "backup/MBFileInfo.h"
#include "core/PhoneBackup.h"

#include <QByteArrayView>
#include <QImage>
#include <QString>
#include <QVariantMap>

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct sqlite3;

class IPhoneBackupReader {
public:
    // Opens the backup. `password` is needed for an encrypted backup and ignored otherwise. The
    // decrypted file list exists only from a successful opening until closeDatabase(); a failed
    // opening leaves nothing of it behind.
    static std::expected<std::unique_ptr<IPhoneBackupReader>, BackupReadError>
    open(const PhoneBackup& backup, const std::optional<QString>& password);

    // Closes the file list and deletes its decrypted copy (the scratch folder stays).
    ~IPhoneBackupReader();
    IPhoneBackupReader(const IPhoneBackupReader&) = delete;
    IPhoneBackupReader& operator=(const IPhoneBackupReader&) = delete;

    // Every listed file of the backup; empty once the file list is closed (old backups keep
    // their list for the reader's whole life).
    std::expected<std::vector<BackupEntry>, BackupReadError> loadEntries();

    // Closes the file list and deletes its decrypted copy; calling it again does nothing.
    void closeDatabase();

    // closeDatabase(), then deletes the scratch folder with everything in it.
    void cleanup();

    // Removes the scratch folders that earlier runs left behind (a run that ended without
    // cleanup() leaves decrypted copies there). Called once when the program starts.
    static void removeLeftoverScratch();

    const PhoneBackup& backup() const { return m_backup; }
    // The backup's scratch folder: "<Application Support>/Ferrolin/Temp/<backup id>".
    QString tempDir() const;

    // A readable copy of the entry in the scratch folder's "ouvrir" folder, made once and reused.
    std::expected<QString, BackupReadError> openableURL(const BackupEntry& entry) const;

    // Writes the entry's content at `to` (a file, not a folder), or at the first free variant
    // "name (n).ext" of it, sets its modification date, and returns the path written. No empty
    // or partial file stays behind on failure.
    std::expected<QString, BackupReadError> extract(const BackupEntry& entry, const QString& to) const;

    // A preview no larger than `maxSize` on its longer side, upright; nothing on any failure.
    // Videos of encrypted backups get none.
    std::optional<QImage> thumbnail(const BackupEntry& entry, bool isVideo, int maxSize) const;

    // A path in the same folder as `path` that no file occupies: `path` itself, else
    // "name (2).ext", "name (3).ext", ...
    static QString uniqueURL(const QString& path);

    // True for a file id that may take part in a path: not empty, no slash, not "." or "..".
    static bool isPlainName(const QString& fileID);

private:
    using Sink = std::function<std::expected<void, BackupReadError>(QByteArrayView)>;

    explicit IPhoneBackupReader(PhoneBackup backup);

    std::optional<BackupReadError> openDatabase(const QString& path);
    std::optional<BackupReadError> decryptFileList(const QVariantMap& manifest);
    std::optional<BackupReadError> openLegacyList();
    void deleteDecryptedList();

    bool isEncrypted() const { return m_keybag.has_value(); }
    std::optional<QString> storedURL(const QString& fileID) const;
    std::expected<QByteArray, BackupReadError> fileKey(const MBFileInfo& meta) const;
    std::expected<void, BackupReadError> decrypt(const BackupEntry& entry, const Sink& sink) const;
    std::expected<void, BackupReadError> copyStored(const BackupEntry& entry, const Sink& sink) const;
    // Writes the entry into a new file at exactly `path` (exclusive creation), deleting it on
    // failure; no error inside the failure when the name is already taken.
    std::expected<void, std::optional<BackupReadError>>
    writeEntry(const BackupEntry& entry, const QString& path, bool privateFile) const;

    const PhoneBackup m_backup;
    sqlite3* m_db = nullptr;
    std::optional<BackupKeyBag> m_keybag;
    std::optional<QString> m_tempDB;
    std::optional<std::vector<BackupEntry>> m_legacyEntries;
};
