#pragma once
// Phone backups made by the tests themselves, in the layout the backup folder uses: a plain or
// encrypted "Manifest.db" (or an old "Manifest.mbdb"), "Manifest.plist" with the keybag and the
// wrapped key of the file list, and the stored files under their ids, encrypted with their own
// keys for an encrypted backup. The keybag uses small iteration counts unless told otherwise, so
// opening is fast. Every part can be broken on purpose to reach each failure of the reader.

#include "backup/MBFileInfo.h"
#include "core/PhoneBackup.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <map>
#include <optional>
#include <vector>

class SyntheticBackup {
public:
    struct File {
        QString domain = "CameraRollDomain";
        QString path{};       // relative to the domain, "Media/DCIM/100APPLE/IMG_0001.JPG"
        QByteArray content{}; // the plain content
        qint64 flags = 1;     // 1 for a file; folders and links have other flags and are not listed
        qint64 protectionClass = 3;
        std::optional<qint64> recordedSize =
            std::nullopt; // "Size" of the record; the content's length when absent
        std::optional<QDateTime> mtime = QDateTime::fromSecsSinceEpoch(1'600'000'000, Qt::UTC);
        bool stored = true;       // write the stored file
        bool padded = true;       // the encrypted stored file ends in PKCS#7 padding, as the phone writes it
        bool headerKey = true;    // the wrapped key carries the 4-byte header (44 bytes), else 40 bytes
        bool emptyRecord = false; // the row's `file` is an empty blob
        std::optional<QByteArray> wrapWith =
            std::nullopt; // wrap the file key with this key instead of its class key
        std::optional<QString> fileID = std::nullopt; // the SHA-1 of "domain-path" when absent

        QString id() const;
    };

    explicit SyntheticBackup(bool encrypted) : encrypted(encrypted) {}

    bool encrypted;
    QString password = "secret";
    QString deviceName = "iPhone de test";
    std::vector<File> files;

    // The two derivation stages of the keybag: PBKDF2-SHA256 (DPIC) then PBKDF2-SHA1 (ITER).
    qint64 firstIterations = 3;
    qint64 iterations = 2;
    // The first stage's count the keybag states, when not `firstIterations`: the class keys stay
    // wrapped with the key of `firstIterations`, so the fixture never runs a long derivation
    // that an opening of the backup runs (and that then finds the password wrong).
    std::optional<qint64> statedFirstIterations;

    // The file list: "Manifest.db" (modern), "Manifest.mbdb" (old), both or neither.
    bool withDatabase = true;
    bool withMbdb = false;
    // Old backups store their files directly in the backup folder, not in two-digit folders.
    bool flatLayout = false;

    // Broken on purpose.
    bool keybagWithoutClasses = false;
    std::optional<QByteArray> manifestKey;   // replaces "ManifestKey"
    qint64 fileListClass = 3;                // protection class of the file list
    std::optional<QByteArray> databaseBytes; // encrypted (or stored) in place of the real database
    std::vector<QByteArray> extraSql;        // run on the file list after its rows (NULL rows...)

    // Writes the backup into `folder` (created; its name is the backup's id) and describes it.
    PhoneBackup write(const QString& folder) const;
    // Writes this backup over the one in `folder`, as the phone's next backup does: each stored file
    // written again, the file list rewritten in place (the same file, other bytes). False when a
    // file could not be written.
    bool writeOver(const QString& folder) const;

    // The unwrapped class keys of the keybag, by class.
    static const std::map<qint64, QByteArray>& classKeys();

    // The key that encrypts a file's stored copy in an encrypted backup.
    static QByteArray fileKey(const File& file);

    // Building blocks, also for other fixtures.
    static QByteArray keyedArchive(const MBFileInfo& info);
    static QByteArray aesCbcEncrypt(const QByteArray& key, const QByteArray& plain, bool padded);
    static QByteArray aesWrap(const QByteArray& kek, const QByteArray& key);
    // A digest of a folder's tree: names, kinds, link targets, sizes, modification times and contents.
    static QByteArray treeDigest(const QString& folder);
};
