#pragma once
// The one walk of a tree of the user's files: every page that takes a folder lists it here. It
// goes by the names' own bytes, so a name that is not UTF-8 is listed like any other (as
// FileNames' stand-ins, which the program's file calls take back), depth first, each folder's
// entries in the order of their names. Hidden entries (a leading dot) are neither listed nor
// entered; a link is listed as itself and never followed; a folder reached a second time (a bind
// mount of a folder above it) is not entered again, so no walk goes round in circles. The caller
// says which folders to enter and which files and links to take, and when to end.

#include "platform/FileStatus.h"

#include <QString>

#include <atomic>
#include <functional>

namespace FolderWalk {

// One file or folder met on the way.
struct Entry {
    const QString& folder; // the folder holding it (the root as given, or one below it)
    const QString& below;  // that folder's path below the root: empty for the root itself
    const QString& name;
    const FileStatus::Status& status; // of the entry itself

    // "folder/name".
    QString path() const;
    // "below/name", or the name alone in the root.
    QString relativePath() const;
};

enum class Step {
    go,   // on: into this folder, at once, before the entries after it
    skip, // not into this folder
    end,  // the walk ends here
};

// A folder entered that could not be read whole (see FileStatus::contents): its path, and that
// path below the root (empty for the root itself).
using Unread = std::function<void(const QString& folder, const QString& below)>;

// Walks the tree below the folder `root` (a link given as the root is walked as the folder it
// leads to), calling `visit` for each regular file, folder and link. A folder that cannot be read
// whole gives what could be read of it, and is told to `unread` before its entries. `stop` is
// looked at before each entry. True when the walk went through the whole tree; false when
// `visit` ended it or `stop` was set.
bool walk(const QString& root, const std::function<Step(const Entry&)>& visit,
          const std::atomic_bool* stop = nullptr, const Unread& unread = {});

} // namespace FolderWalk
