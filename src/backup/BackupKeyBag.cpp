/*
 * Sorts a keybag's bytes into general attributes and one record per key class, then turns a
 * password into class keys. derivable() judges the parameters, derivePasswordKey() runs one or two
 * PBKDF2 stages, and unlock() passes the result to aesUnwrap() for each usable record. Only
 * unlock() changes a bag once it is parsed.
 */
#include "backup/BackupKeyBag.h"

#include "platform/Crypto.h"

#include <QtEndian>


namespace {

const QStringList classTags{"CLAS", "WRAP", "WPKY", "KTYP", "PBKY"};

// An iteration count from 1 to `most`.
std::optional<qint64> iterations(quint64 value, qint64 most) {
    // Compared unsigned, so a value with its top bit set is too large rather than negative.
    if (value < 1 || value > quint64(most))
        return std::nullopt;
    return qint64(value);
}

} // namespace

std::optional<BackupKeyBag> BackupKeyBag::parse(const QByteArray& data) {
    BackupKeyBag bag;
    bool uuidSeen = false;
    qsizetype position = 0;
    while (data.size() - position >= 8) {
        const QString tag = QString::fromUtf8(data.constData() + position, 4);
        const quint32 length = qFromBigEndian<quint32>(data.constData() + position + 4);
        position += 8;
        // The length is compared with what is left, not added to the position, so it cannot
        // overflow. A truncated item ends the loop and the items before it are kept.
        if (length > quint64(data.size() - position))
            break;
        const QByteArray value = data.mid(position, length);
        position += length;
        // The first UUID belongs to the bag itself; each later one opens a class record that the
        // class tags after it fill.
        if (tag == "UUID" && uuidSeen) {
            bag.m_classes.push_back(Record{{tag, value}});
        } else if (tag == "UUID") {
            uuidSeen = true;
            bag.m_attrs.insert(tag, value);
        } else if (classTags.contains(tag)) {
            // A class tag met before the first record is dropped.
            if (!bag.m_classes.empty())
                bag.m_classes.back().insert(tag, value);
        } else {
            bag.m_attrs.insert(tag, value);
        }
    }
    if (bag.m_classes.empty() || !bag.m_attrs.contains("SALT") || !bag.m_attrs.contains("ITER"))
        return std::nullopt;
    return bag;
}

std::optional<QByteArray> BackupKeyBag::attr(const QString& tag) const {
    const auto it = m_attrs.constFind(tag);
    return it != m_attrs.cend() ? std::optional(*it) : std::nullopt;
}

bool BackupKeyBag::twoStage() const {
    return m_attrs.contains("DPWT") && m_attrs.contains("DPSL") && m_attrs.contains("DPIC");
}

bool BackupKeyBag::derivable() const {
    if (attr("SALT").value_or(QByteArray()).isEmpty() ||
        !iterations(integer(attr("ITER")), maxSecondStageIterations))
        return false;
    // twoStage() has already found DPSL, so dereferencing attr() is valid here.
    return !twoStage() || (!attr("DPSL")->isEmpty() && iterations(integer(attr("DPIC")), maxFirstStageIterations));
}

std::optional<QByteArray> BackupKeyBag::derivePasswordKey(const QByteArray& password,
                                                          const std::atomic_bool* stop) const {
    // Every parameter is checked before any derivation runs, so a bag that cannot be unlocked
    // costs no derivation time.
    if (password.isEmpty() || !derivable())
        return std::nullopt;
    QByteArray secret = password;
    if (twoStage()) {
        const auto first = Crypto::pbkdf2(Crypto::KdfDigest::sha256, password, *attr("DPSL"),
                                          qint64(integer(attr("DPIC"))), 32, stop);
        if (!first)
            return std::nullopt;
        // The first stage's 32 bytes take the password's place in the second.
        secret = *first;
    }
    return Crypto::pbkdf2(Crypto::KdfDigest::sha1, secret, *attr("SALT"), qint64(integer(attr("ITER"))), 32,
                          stop);
}

bool BackupKeyBag::unlock(const QString& password, const std::atomic_bool* stop) {
    const std::optional<QByteArray> passwordKey = derivePasswordKey(password.toUtf8(), stop);
    if (!passwordKey)
        return false;
    // Cleared only once a key is derived: a try that ends earlier leaves the previous keys in
    // place.
    m_keys.clear();
    for (const Record& record : m_classes) {
        const auto wrapped = record.constFind("WPKY");
        const auto number = record.constFind("CLAS");
        const auto wrap = record.constFind("WRAP");
        if (wrapped == record.cend() || number == record.cend() || wrap == record.cend())
            continue;
        // Only a WRAP whose last byte has bit 2 set is unwrapped with the password key: 2 and 3
        // pass, 1 is skipped.
        if (wrap->isEmpty() || (static_cast<uchar>(wrap->back()) & 2) == 0)
            continue;
        const std::optional<QByteArray> key = aesUnwrap(*passwordKey, *wrapped);
        if (!key) {
            m_keys.clear(); // the integrity check failed: a wrong password
            return false;
        }
        // If two records share a class number, the later key replaces the earlier.
        m_keys.insert_or_assign(static_cast<qint64>(integer(*number)), *key);
    }
    return !m_keys.empty();
}

std::optional<QByteArray> BackupKeyBag::aesUnwrap(const QByteArray& kek, const QByteArray& wrapped) {
    if ((kek.size() != 16 && kek.size() != 24 && kek.size() != 32) || wrapped.size() < 24 ||
        wrapped.size() % 8 != 0)
        return std::nullopt;
    // n counts the 8-byte key blocks after the check value: 40 wrapped bytes give n = 4 and a
    // 32-byte key.
    const qsizetype n = wrapped.size() / 8 - 1;
    QByteArray a = wrapped.left(8);
    QByteArray r = wrapped.mid(8);
    for (int pass = 5; pass >= 0; --pass) {
        for (qsizetype block = n; block >= 1; --block) {
            // The wrapping steps are undone in reverse, so this runs from 6n down to 1: with n =
            // 4, pass 5 and block 4 give 24, pass 0 and block 1 give 1.
            const quint64 step = quint64(n) * quint64(pass) + quint64(block);
            quint64 value = qFromBigEndian<quint64>(a.constData()) ^ step;
            qToBigEndian(value, a.data());
            const std::optional<QByteArray> b = aesECBDecrypt(kek, a + r.mid((block - 1) * 8, 8));
            if (!b)
                return std::nullopt;
            a = b->left(8);
            r.replace((block - 1) * 8, 8, b->mid(8));
        }
    }
    // The check value must come back to its initial bytes; a wrong key or altered data leaves
    // others.
    if (a != QByteArray(8, '\xA6'))
        return std::nullopt;
    return r;
}

std::optional<QByteArray> BackupKeyBag::aesECBDecrypt(const QByteArray& kek, const QByteArray& block) {
    std::optional<QByteArray> out = Crypto::aesEcbDecrypt(kek, block);
    // aesUnwrap() splits the result into two halves of 8 bytes, so a short one must not reach it.
    if (!out || out->size() != block.size())
        return std::nullopt;
    return out;
}

quint64 BackupKeyBag::integer(const std::optional<QByteArray>& value) {
    quint64 result = 0;
    if (value) {
        // The bytes 00 00 27 10 give 10,000; beyond eight bytes, the earliest are shifted out.
        for (const char byte : *value)
            result = (result << 8) | static_cast<uchar>(byte);
    }
    return result;
}
