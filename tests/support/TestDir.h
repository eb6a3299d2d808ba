#pragma once
// A temporary file tree built one line per file, removed with the object.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QTemporaryDir>

#include <optional>

class TestDir {
public:
    TestDir();
    // Removes the tree by its names' own bytes first: Qt's removal cannot reach a name that is
    // not UTF-8.
    ~TestDir();

    // Removes `path` and all it holds, links not followed, whatever bytes its names hold.
    static void removeTree(const QString& path);

    QString path() const { return m_dir.path(); }
    QString filePath(const QString& relative) const { return m_dir.filePath(relative); }

    // Writes `relative` (creating its folders) with `bytes`, and sets its modification time
    // when one is given. Returns the absolute path.
    QString createFile(const QString& relative, const QByteArray& bytes = {},
                       std::optional<QDateTime> modified = std::nullopt);
    QString createFolder(const QString& relative);

    QByteArray read(const QString& relative) const;

private:
    QTemporaryDir m_dir;
};
