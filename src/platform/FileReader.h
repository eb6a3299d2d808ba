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
    // A reader of the file open at `descriptor`, through a descriptor of its own (the same open
    // file: its reads at offsets never move the other's position). Nothing when it cannot be had.
    static std::optional<FileReader> duplicate(int descriptor);

    ~FileReader();
    FileReader(FileReader&& other) noexcept : m_descriptor(std::exchange(other.m_descriptor, -1)) {}
    FileReader& operator=(FileReader&&) = delete;
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    // Reads `size` bytes at `offset` into `into`, fewer only where the file ends; the count read,
    // or -1 when a read fails.
    qint64 readAt(qint64 offset, char* into, qint64 size) const;
    // The file's size in bytes now, -1 when it cannot be read or is not a regular file.
    qint64 size() const;

    // The bytes the file stores at or after `offset`: they begin at `data` and go on up to `hole`.
    // The bytes from `offset` up to `data` are a hole, zeros the file system keeps without storing
    // them, inside the file. Where it cannot say, every byte from `offset` on is stored.
    struct Stored {
        qint64 data;
        qint64 hole;
    };
    Stored storedFrom(qint64 offset) const;

private:
    explicit FileReader(int descriptor) : m_descriptor(descriptor) {}
    int m_descriptor;
};
