/*
 * Builds the texts that name unread files, joining shown names, reasons from ReadFailureText and
 * Localizer's wording. Both list overloads end in the same sentence, while inPlaceOf words a
 * single picture.
 */
#include "i18n/UnreadFiles.h"

#include "i18n/Localizer.h"
#include "i18n/ReadFailureText.h"
#include "platform/FileNames.h"

namespace UnreadFiles {

namespace {

// A name, and why it was not read when it is more than a damaged file.
QString shown(const File& file) {
    const QString name = FileNames::shown(file.name);
    if (file.failure == ReadFailure::unreadable || ReadFailureText::reason(file.failure).isEmpty())
        return name;
    // The two-argument arg() replaces both markers in one pass, so a "%2" inside a file name stays
    // as it is.
    return QStringLiteral("%1 (%2)").arg(name, ReadFailureText::reason(file.failure));
}

} // namespace

QString sentence(const QList<File>& files) {
    if (files.isEmpty())
        return {};
    QStringList names;
    // first() must not be asked for more files than the list holds.
    for (const File& file : files.first(std::min(shownNames, files.size())))
        names << shown(file);
    QString list = names.join(QStringLiteral(", "));
    // With 7 files, five names are followed by the ellipsis, while the sentence still counts 7.
    if (files.size() > names.size())
        list += QStringLiteral(", …");
    return Localizer::plural("one:%@ fichier illisible\u00a0: %@|other:%@ fichiers illisibles\u00a0: %@",
                             files.size(), {countString(files.size()), list});
}

QString sentence(const QStringList& names) {
    QList<File> files;
    for (const QString& name : names)
        files.append({name});
    // Each file keeps the default failure, unreadable, so no reason follows its name.
    return sentence(files);
}

QString inPlaceOf(const QString& name, ReadFailure failure) {
    if (failure == ReadFailure::unreadable || ReadFailureText::reason(failure).isEmpty())
        return Localizer::text("Image illisible\u00a0: %@", {FileNames::shown(name)});
    return Localizer::text("Image non lue\u00a0: %@ (%@)",
                           {FileNames::shown(name), ReadFailureText::reason(failure)});
}

} // namespace UnreadFiles
