#pragma once
// The id of a backed-up file, also the name under which the backup stores it. Phones write the
// 40 lowercase hexadecimal digits of a SHA-1: such an id is kept as its 20 bytes, so a file list
// of hundreds of thousands of files holds no string per id. Any other id (a damaged or crafted
// list) is kept as it was written, so every id reads back exactly as the list gave it.

#include <QByteArrayView>
#include <QHashFunctions>
#include <QString>

#include <array>
#include <variant>

class BackupFileID {
public:
    BackupFileID() = default;
    BackupFileID(const QString& text);
    BackupFileID(const char* text) : BackupFileID(QString::fromUtf8(text)) {}
    static BackupFileID fromUtf8(QByteArrayView text);
    // The id of a 20-byte digest.
    static BackupFileID fromDigest(QByteArrayView digest);

    QString toString() const;
    bool isEmpty() const;

    bool operator==(const BackupFileID& other) const = default;
    size_t hash(size_t seed) const noexcept;
    friend size_t qHash(const BackupFileID& id, size_t seed = 0) noexcept { return id.hash(seed); }

private:
    using Digest = std::array<unsigned char, 20>;
    std::variant<Digest, QString> m_value = QString();
};
