#pragma once
// The folder of a chat export, and the files its pages name by relative paths. Exports come from
// anywhere (a download, a zip sent by someone), so a path is honoured only when it names a file
// inside the folder: a crafted export must not pull other files of the user into a PDF.

#include <QString>

#include <optional>

class ExportFolder {
public:
    explicit ExportFolder(const QString& path);

    // The file that `relative` names, by its resolved path, or no value when the path is absolute,
    // has a ".." component, leads outside the folder (links resolved) or names no regular file.
    std::optional<QString> file(const QString& relative) const;

private:
    QString m_canonical; // empty when the folder does not exist
};
