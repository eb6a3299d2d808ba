#pragma once
// Bytes held as an anonymous file in memory, reachable by a path while the object lives, so
// that readers which take a path (image and video decoders) can read data that must never be
// written to disk, such as a decrypted photo.

#include <QByteArray>
#include <QString>

#include <memory>

class MemoryFile {
public:
    // Nothing when the system cannot make such a file or the bytes cannot be put in it.
    static std::unique_ptr<MemoryFile> create(const QByteArray& bytes);

    ~MemoryFile();
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    // A path that opens the file afresh, reading from its start.
    QString path() const;

private:
    explicit MemoryFile(int descriptor) : m_descriptor(descriptor) {}
    int m_descriptor;
};
