#pragma once
// Reading freedesktop desktop entries: the "[Desktop Entry]" group of a ".desktop" file and the
// argument list of its "Exec" line. Nothing here runs a shell: an Exec line becomes a program
// and its arguments.

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace DesktopEntry {

// The keys of the "[Desktop Entry]" group, values with their escapes (\s \n \t \r \\) resolved.
// Localised keys ("Name[fr]") are kept under their full name. No value when the file cannot be
// read or has no such group.
std::optional<QHash<QString, QString>> read(const QString& path);

// Splits an Exec value into arguments: blanks separate them, double quotes group them, and inside
// quotes a backslash escapes '"', '`', '$' and '\'. Field codes stay as written. No value for an
// unterminated quote or an empty line.
std::optional<QStringList> splitExec(const QString& exec);

// The arguments with every field code removed: an argument that is only a field code goes away,
// one inside an argument is cut out of it, and "%%" becomes "%".
QStringList withoutFieldCodes(const QStringList& arguments);

// The arguments with `inserted` in the place of the first file or link field code (%f %F %u
// %U), or at the end when there is none; other field codes are removed. A "--" that ends the
// options just before that place is dropped, so that the inserted options are read as options;
// flatpak's file-forwarding markers around the place are kept, with the inserted options before
// them and the files inside.
QStringList withArguments(const QStringList& arguments, const QStringList& options, const QStringList& files);

} // namespace DesktopEntry
