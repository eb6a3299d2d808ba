/*
 * Reads the keys of a desktop entry and turns its Exec value into an argument list for starting
 * the program. read() undoes the string escapes, splitExec() then undoes the quoting, and
 * withArguments() puts the options and files in place of the field codes. The order matters: field
 * codes are recognised as whole arguments, so they can be handled only after splitting.
 */
#include "platform/linux/DesktopEntry.h"

#include <QFile>

namespace {

QString unescapeValue(QStringView value) {
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        // A backslash at the very end has nothing to escape and is kept.
        if (c != u'\\' || i + 1 == value.size()) {
            out += c;
            continue;
        }
        const QChar next = value[++i];
        switch (next.unicode()) {
        case 's':
            out += u' ';
            break;
        case 'n':
            out += u'\n';
            break;
        case 't':
            out += u'\t';
            break;
        case 'r':
            out += u'\r';
            break;
        case '\\':
            out += u'\\';
            break;
        default:
            // Not a string escape: leave it for the Exec quoting rules.
            out += c;
            out += next;
        }
    }
    return out;
}

// True only for an argument that is nothing but a code, such as "%i"; "%%" stands for a percent
// sign.
bool isFieldCode(QStringView argument) {
    return argument.size() == 2 && argument[0] == u'%' && argument[1] != u'%';
}

bool isFileFieldCode(QStringView argument) {
    return argument == u"%f" || argument == u"%F" || argument == u"%u" || argument == u"%U";
}

} // namespace

namespace DesktopEntry {

// Gives nullopt when the file cannot be opened or has no [Desktop Entry] group; a group without
// keys gives an empty hash.
std::optional<QHash<QString, QString>> read(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QHash<QString, QString> keys;
    bool inEntry = false;
    bool found = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            // Any other group header ends the entry, so the keys of an action group do not mix
            // with the main ones.
            inEntry = line == u"[Desktop Entry]";
            found = found || inEntry;
            continue;
        }
        if (!inEntry)
            continue;
        const qsizetype equals = line.indexOf(u'=');
        // Skips lines without "=" and lines with nothing before it.
        if (equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed();
        // The first occurrence of a key counts.
        if (!keys.contains(key))
            keys.insert(key, unescapeValue(QStringView(line).mid(equals + 1).trimmed()));
    }
    if (!found)
        return std::nullopt;
    return keys;
}

std::optional<QStringList> splitExec(const QString& exec) {
    QStringList arguments;
    QString current;
    // Kept apart from `current` so that a quoted empty string still counts as an argument.
    bool inArgument = false;
    bool quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted) {
            if (c == u'"') {
                quoted = false;
            } else if (c == u'\\' && i + 1 < exec.size() && QStringView(u"\"`$\\").contains(exec[i + 1])) {
                current += exec[++i];
            } else {
                current += c;
            }
            continue;
        }
        if (c == u' ' || c == u'\t' || c == u'\n') {
            if (inArgument)
                arguments << current;
            current.clear();
            inArgument = false;
        } else if (c == u'"') {
            quoted = true;
            inArgument = true;
        } else {
            current += c;
            inArgument = true;
        }
    }
    // A quote left open makes the whole command unusable, so no partial list is returned.
    if (quoted)
        return std::nullopt;
    if (inArgument)
        arguments << current;
    if (arguments.isEmpty())
        return std::nullopt;
    return arguments;
}

QStringList withoutFieldCodes(const QStringList& arguments) {
    QStringList out;
    for (const QString& argument : arguments) {
        // Dropped whole, so that no empty argument is left in its place.
        if (isFieldCode(argument))
            continue;
        QString cleaned;
        // Codes inside a longer argument are cut out: "--name=%c" becomes "--name=", "100%%"
        // becomes "100%", and a lone "%" at the end stays.
        for (qsizetype i = 0; i < argument.size(); ++i) {
            if (argument[i] != u'%' || i + 1 == argument.size()) {
                cleaned += argument[i];
                continue;
            }
            if (argument[++i] == u'%')
                cleaned += u'%';
        }
        out << cleaned;
    }
    return out;
}

QStringList withArguments(const QStringList& arguments, const QStringList& options,
                          const QStringList& files) {
    // Only the first file code takes the files; later ones are removed with the other codes of
    // `after`.
    qsizetype place = -1;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (isFileFieldCode(arguments[i])) {
            place = i;
            break;
        }
    }
    if (place < 0)
        return withoutFieldCodes(arguments) + options + files;

    QStringList before = arguments.mid(0, place);
    const QStringList after = arguments.mid(place + 1);
    // flatpak forwards the files between "@@u"/"@@" and "@@": options go before the marker.
    QString marker;
    if (!before.isEmpty() && (before.last() == u"@@u" || before.last() == u"@@")) {
        before.removeLast();
        // Written as "@@" even where "@@u" stood, so flatpak takes the files as paths.
        marker = QStringLiteral("@@");
    }
    // Options after "--" would be read as file names. "app -- %U" with the option "-n" and the
    // file "a.pdf" becomes "app -n a.pdf".
    if (!before.isEmpty() && before.last() == u"--")
        before.removeLast();
    QStringList out = withoutFieldCodes(before) + options;
    if (!marker.isEmpty())
        out << marker;
    // The files are added as they are, so a "%" in a file name is not mistaken for a field code.
    return out + files + withoutFieldCodes(after);
}

} // namespace DesktopEntry
