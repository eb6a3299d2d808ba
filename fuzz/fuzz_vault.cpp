// Feeds arbitrary bytes to the vault's readers, with a fixed key. The first byte chooses what the
// rest becomes:
//   0: a vault file as it is, for the layout checks before any tag;
//   1: a vault file of the first layout whose chunk records this target seals (each record:
//      2 bytes of plaintext length, then the plaintext), after the magic and the first 8 bytes as
//      the announced count, so the checks after a verified tag are reached; what decrypts must be
//      what was sealed;
//   2: the plaintext of an index, sealed by this target; an index that loads must save and load
//      back to the same entries;
//   3: a vault file of the second layout: the first 8 bytes are the count its chunks are sealed
//      with, the next byte is XORed into the low byte of the count its header shows, then come
//      records as in 1. Whatever the cut, the records dropped or added and the count shown, a
//      file that decrypts must hold exactly the records sealed for it under that very count.

#include "platform/Crypto.h"
#include "vault/VaultCrypto.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

const QByteArray key(32, '\x5a');

void write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::abort();
}

QByteArray sealed(const QByteArray& plain, QByteArrayView additionalData) {
    const QByteArray nonce(12, '\x01');
    const auto box = Crypto::aesGcmSeal(key, nonce, plain, additionalData);
    if (!box)
        std::abort();
    return nonce + *box;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const QTemporaryDir folder;
    if (size < 1)
        return 0;
    const QByteArray input(reinterpret_cast<const char*>(data) + 1, qsizetype(size) - 1);
    const QString file = folder.filePath(QStringLiteral("file.frv"));
    switch (data[0] % 4) {
    case 0:
        write(file, input);
        (void)VaultCrypto::decrypt(file, std::nullopt, key, std::nullopt);
        break;
    case 1:
    case 3: {
        const bool second = data[0] % 4 == 3;
        const qsizetype header = second ? 9 : 8;
        if (input.size() < header)
            return 0;
        const QByteArray sealedCount = input.first(8);
        QByteArray shownCount = sealedCount;
        const QByteArray fileId(VaultCrypto::fileIdSize, '\x07');
        if (second)
            shownCount[7] = char(shownCount[7] ^ input[8]);
        const QByteArray sealedHeader = (second ? VaultCrypto::magicV2 : VaultCrypto::magicV1) + sealedCount +
                                        (second ? fileId : QByteArray());
        QByteArray vault = (second ? VaultCrypto::magicV2 : VaultCrypto::magicV1) + shownCount +
                           (second ? fileId : QByteArray());
        QByteArray plain;
        quint64 index = 0;
        for (qsizetype at = header; at + 2 <= input.size(); ++index) {
            const qsizetype length = std::min<qsizetype>(qsizetype(VaultCrypto::number(input.mid(at, 2))),
                                                         input.size() - at - 2);
            const QByteArray chunk = input.mid(at + 2, length);
            const QByteArray box =
                sealed(chunk, (second ? sealedHeader : QByteArray()) + VaultCrypto::bytes(index, 8));
            vault += VaultCrypto::bytes(quint64(box.size()), 4) + box;
            plain += chunk;
            at += 2 + length;
        }
        write(file, vault);
        const QString out = folder.filePath(QStringLiteral("plain"));
        QFile::remove(out);
        const auto digest = VaultCrypto::decrypt(file, out, key, std::nullopt);
        if (digest) {
            QFile written(out);
            if (!written.open(QIODevice::ReadOnly) || written.readAll() != plain ||
                *digest != Crypto::sha256(plain))
                std::abort();
            // The second layout seals its end: only the whole file, under the count it shows.
            if (second && (shownCount != sealedCount || index != VaultCrypto::number(sealedCount)))
                std::abort();
            // Told the size, the reader gives that size or nothing.
            if (VaultCrypto::decrypt(file, std::nullopt, key, plain.size() + 1))
                std::abort();
        }
        break;
    }
    default: {
        write(file, sealed(input, {}));
        const auto entries = VaultCrypto::loadIndex(file, key);
        if (!entries)
            return 0;
        if (!VaultCrypto::saveIndex(*entries, file, key))
            std::abort();
        const auto again = VaultCrypto::loadIndex(file, key);
        if (!again || *again != *entries)
            std::abort();
        break;
    }
    }
    return 0;
}
