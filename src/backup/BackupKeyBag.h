#pragma once
// The keybag of an encrypted backup: the derivation parameters of the password key and the
// class keys wrapped with it. unlock() derives the key and unwraps the class keys, telling a
// wrong password by the integrity check of the AES key unwrap (RFC 3394).

#include <QByteArray>
#include <QHash>
#include <QString>

#include <atomic>
#include <map>
#include <optional>
#include <vector>

class BackupKeyBag {
public:
    // Parses the tag-length-value blob; nothing without a class record, "SALT" or "ITER".
    static std::optional<BackupKeyBag> parse(const QByteArray& data);

    // The most iterations each derivation stage accepts: a few times what phones write (10,000,000
    // and 1,000 in a real bag), so a crafted bag cannot cost hours of processor time per try.
    static constexpr qint64 maxFirstStageIterations = 10'000'000;
    static constexpr qint64 maxSecondStageIterations = 10'000;

    // True when the derivation parameters can be used: a salt and an iteration count from 1 to
    // the stage's maximum for each stage the bag uses.
    bool derivable() const;

    // Derives the password key and unwraps every class key wrapped with it. False for an empty
    // password, parameters that are not derivable(), a failed derivation, a wrong password, no
    // class key at all, or a derivation stopped by `stop` (looked at between runs of iterations).
    bool unlock(const QString& password, const std::atomic_bool* stop = nullptr);

    // The unwrapped class keys by class number, filled by a successful unlock().
    const std::map<qint64, QByteArray>& classKeys() const { return m_keys; }

    // AES key unwrap with the default initial value; nothing for a key-encryption key that is
    // not 16, 24 or 32 bytes, wrapped data shorter than 24 bytes or not a multiple of 8, or a
    // failed integrity check. The result is 8 bytes shorter than the input.
    static std::optional<QByteArray> aesUnwrap(const QByteArray& kek, const QByteArray& wrapped);

private:
    using Record = QHash<QString, QByteArray>;

    BackupKeyBag() = default;

    static std::optional<QByteArray> aesECBDecrypt(const QByteArray& kek, const QByteArray& block);
    // A value as a big-endian integer (its low 64 bits); 0 when absent or empty.
    static quint64 integer(const std::optional<QByteArray>& value);

    std::optional<QByteArray> attr(const QString& tag) const;
    // The password first goes through PBKDF2-SHA256 when the bag has all three "DP" marks.
    bool twoStage() const;
    std::optional<QByteArray> derivePasswordKey(const QByteArray& password, const std::atomic_bool* stop) const;

    Record m_attrs;
    std::vector<Record> m_classes;
    std::map<qint64, QByteArray> m_keys;
};
