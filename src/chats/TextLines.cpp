/*
 * Walks the text once and hands out views between line breaks; split() copies each view into a
 * string.
 */
#include "chats/TextLines.h"

namespace TextLines {

bool isLineBreak(QChar c) {
    switch (c.unicode()) {
    case u'\n':
    case u'\v':
    case u'\f':
    case u'\r':
    case 0x0085:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

void forEach(QStringView text, const std::function<void(QStringView)>& line) {
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isLineBreak(text[i]))
            continue;
        line(text.sliced(start, i - start));
        // Takes CR LF as one break: "a\r\nb" gives "a" and "b".
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    // Runs even with nothing left, so "a\n" ends with an empty line.
    line(text.sliced(start));
}

QStringList split(const QString& text) {
    QStringList lines;
    forEach(text, [&](QStringView l) { lines.append(l.toString()); });
    return lines;
}

} // namespace TextLines
