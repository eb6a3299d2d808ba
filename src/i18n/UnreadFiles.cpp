#include "i18n/UnreadFiles.h"

#include "i18n/Localizer.h"
#include "platform/FileNames.h"

namespace UnreadFiles {

QString sentence(const QStringList& names) {
    if (names.isEmpty())
        return {};
    QStringList shown;
    for (const QString& name : names.first(std::min(shownNames, names.size())))
        shown << FileNames::shown(name);
    QString list = shown.join(QStringLiteral(", "));
    if (names.size() > shown.size())
        list += QStringLiteral(", …");
    return Localizer::plural("one:%@ fichier illisible\u00a0: %@|other:%@ fichiers illisibles\u00a0: %@",
                             names.size(), {countString(names.size()), list});
}

QString inPlaceOf(const QString& name) {
    return Localizer::text("Image illisible\u00a0: %@", {FileNames::shown(name)});
}

} // namespace UnreadFiles
