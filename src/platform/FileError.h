#pragma once
// A failed file-system call, carried as a value: the system's error number, so that a caller can
// tell a full disk from a refused name or a closed folder and word it in the interface language.

#include <QString>

struct FileError {
    int code = 0; // errno

    // The system's description, in the system's language: for logs and as a last resort.
    QString text() const;
    bool diskFull() const;
};
