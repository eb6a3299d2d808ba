#pragma once
// What the files of ExplorerModel share: the interface text of a French literal, the last
// component of a backup path and the domains it looks into. Only ExplorerModel's own files and
// those of its parts include it.

#include "i18n/Localizer.h"

#include <QString>
#include <QStringList>

namespace ExplorerModelShared {

inline QString say(const QString& french, const QStringList& arguments = {}) {
    return Localizer::text(french, arguments);
}

inline QString lastComponent(const QString& path) {
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

inline const QString cameraRoll = QStringLiteral("CameraRollDomain");
inline const QString whatsAppGroup = QStringLiteral("AppDomainGroup-group.net.whatsapp.WhatsApp.shared");

} // namespace ExplorerModelShared
