#pragma once
// Vault files in the layout earlier versions wrote ("FRV1": the magic, the chunk count, then the
// records, chunk i authenticating only i), made here from the layout itself rather than by the
// program's writer, which now writes the second layout: what the reader must still open.

#include "platform/Crypto.h"
#include "vault/VaultCrypto.h"

#include <QByteArray>
#include <QList>

namespace FirstLayout {

// One record: its length, then nonce, ciphertext and tag.
inline QByteArray record(const QByteArray& plain, quint64 index, const QByteArray& key) {
    const QByteArray nonce = Crypto::randomBytes(12);
    const QByteArray box =
        nonce + Crypto::aesGcmSeal(key, nonce, plain, VaultCrypto::bytes(index, 8)).value();
    return VaultCrypto::bytes(quint64(box.size()), 4) + box;
}

// A whole file whose chunks hold `chunks`, in order.
inline QByteArray file(const QList<QByteArray>& chunks, const QByteArray& key) {
    QByteArray bytes = VaultCrypto::magicV1 + VaultCrypto::bytes(quint64(chunks.size()), 8);
    for (qsizetype i = 0; i < chunks.size(); ++i)
        bytes += record(chunks[i], quint64(i), key);
    return bytes;
}

} // namespace FirstLayout
