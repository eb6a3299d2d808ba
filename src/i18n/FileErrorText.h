#pragma once
// A failed file-system call as the user reads it: a sentence in the interface language for the
// cases a user can act on (a full disk, a refused place, a refused name, a place that is gone),
// never the system's own words, which are in the system's language and go to the log.

#include "platform/FileError.h"

#include <QString>

namespace FileErrorText {

QString sentence(const FileError& error);

} // namespace FileErrorText
