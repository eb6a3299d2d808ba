#pragma once
// Digests, ciphers and key derivation, on OpenSSL's libcrypto.

#include <QByteArray>
#include <QString>

#include <memory>

namespace Crypto {

QByteArray sha1(const QByteArray& data);
QByteArray sha256(const QByteArray& data);

// Lowercase hexadecimal, two digits per byte.
QString hex(const QByteArray& bytes);

// SHA-256 of a file's bytes, read in chunks; empty when the file cannot be read.
QByteArray sha256OfFile(const QString& path);

// Incremental SHA-256.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    void update(const char* data, qsizetype size);
    void update(const QByteArray& data) { update(data.constData(), data.size()); }
    QByteArray finish();

private:
    struct State;
    std::unique_ptr<State> state;
};

// Cryptographically random bytes; empty on failure.
QByteArray randomBytes(int count);

} // namespace Crypto
