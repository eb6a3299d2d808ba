#pragma once
// Chat text cut into lines at every Unicode line break (line feed, carriage return, vertical
// tab, form feed, next line, line and paragraph separators); a carriage return followed by a
// line feed is one break, and empty lines stay.

#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>

namespace TextLines {

bool isLineBreak(QChar c);

// Calls `line` for each line, in order.
void forEach(QStringView text, const std::function<void(QStringView)>& line);

QStringList split(const QString& text);

} // namespace TextLines
