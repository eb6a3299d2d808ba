#pragma once
// What the files of ExplorerModel share: the interface text of a French literal and the last
// component of a backup path. Only ExplorerModel's own files include it.

#include "i18n/Localizer.h"

#include <QString>
#include <QStringList>

namespace ExplorerModelShared {

inline QString say(const QString& french, const QStringList& arguments = {}) {
    return Localizer::text(french, arguments);
}

inline QString lastComponent(const QString& path) {
    return path.section(QLatin1Char('/'), -1);
}

} // namespace ExplorerModelShared
