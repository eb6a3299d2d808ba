#pragma once
// A file opened for reading only and read at chosen offsets, for the readers that open tens of
// thousands of files (the duplicate finder): opening, each read and closing are one system call
// each, where a QFile adds a status query on opening and a seek and a status query per move.

#include <QString>

#include <optional>
#include <utility>

class FileReader {
public:
    // Nothing when the file cannot be opened.
    static std::optional<FileReader> open(const QString& path);

    ~FileReader();
    FileReader(FileReader&& other) noexcept : m_descriptor(std::exchange(other.m_descriptor, -1)) {}
    FileReader& operator=(FileReader&&) = delete;
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    // Reads `size` bytes at `offset` into `into`, fewer only where the file ends; the count read,
    // or -1 when a read fails.
    qint64 readAt(qint64 offset, char* into, qint64 size) const;
    // The file's size in bytes now, -1 when it cannot be read.
    qint64 size() const;

private:
    explicit FileReader(int descriptor) : m_descriptor(descriptor) {}
    int m_descriptor;
};
