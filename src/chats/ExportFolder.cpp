/*
 * Resolves a relative path against a folder's canonical path, following links before it tests that
 * the file lies inside.
 */
#include "chats/ExportFolder.h"

#include <QDir>
#include <QFileInfo>

ExportFolder::ExportFolder(const QString& path) : m_canonical(QFileInfo(path).canonicalFilePath()) {}

std::optional<QString> ExportFolder::file(const QString& relative) const {
    if (m_canonical.isEmpty() || relative.isEmpty() || relative.startsWith(u'/'))
        return std::nullopt;
    for (const QStringView part : QStringView(relative).split(u'/')) {
        if (part == u"..")
            return std::nullopt;
    }
    const QFileInfo info(m_canonical + u'/' + relative);
    const QString resolved = info.canonicalFilePath();
    // The slash keeps /a/export2/x from passing as inside /a/export; a missing file resolves to an
    // empty path.
    if (resolved.isEmpty() || !resolved.startsWith(m_canonical + u'/') || !QFileInfo(resolved).isFile())
        return std::nullopt;
    return resolved;
}
