#pragma once
// Where a file was found: its path, and the identity (device and inode) of every folder on the
// way to it from the root. Taken when a file is picked, and checked each time the file is opened
// again: each folder is entered from the one above by its own name, never through a link, and
// must be the very folder it was, so that a folder moved away and another put in its place (a
// real folder of the same name, a link, a plain file) leads nowhere, and the reason is told.
// The file itself is whatever regular file stands at its name then: a file saved again the way
// editors save (a new file renamed over the old one) is the file.

#include "platform/Descriptor.h"
#include "platform/FileIdentity.h"

#include <QList>
#include <QString>

#include <expected>
#include <utility>

struct FilePlace {
    struct Folder {
        quint64 device = 0;
        quint64 inode = 0;
        bool operator==(const Folder&) const = default;
    };

    // Why a file cannot be reached at its place.
    enum class Failure {
        gone,          // nothing stands at its name in its folder
        folderMoved,   // a folder on the way is gone, or another folder stands in its place
        linkForFolder, // a link stands in place of a folder on the way
        fileForFolder, // something other than a folder or a link (a plain file) stands there
        notAFile,      // a link, a folder or a special file stands at the file's own name
        unreadable,    // the system refuses to open a folder or the file
    };

    // The regular file, open for reading, and what it is now.
    struct Opened {
        Descriptor descriptor;
        FileIdentity identity;
    };

    QString path;          // absolute, without "." or ".." or a link on the way
    QList<Folder> folders; // "/" first, the file's own folder last

    bool operator==(const FilePlace&) const = default;

    // The place of the regular file at `path` (absolute, its links resolved), and what the file is.
    static std::expected<std::pair<FilePlace, FileIdentity>, Failure> find(const QString& path);
    // The regular file at this place now, reached only through the folders it was found in.
    std::expected<Opened, Failure> open() const;
};
