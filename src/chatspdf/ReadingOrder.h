#pragma once
// How PDF readers put the characters of a line back in the order they are read, and the text that
// has them read a line as it is written whatever the directions in it.
//
// A reader such as poppler takes the characters of a line from left to right, then turns each
// stretch of right-to-left letters around, taking the signs and spaces that follow a stretch into
// it; on a page with more right-to-left letters than left-to-right ones, it reads each line from
// the right instead, turning the left-to-right stretches around. A line given as the text it shows
// (the PDF's /ActualText) is read that way too, so the text given is the line prepared for it: each
// stretch of the other direction turned around in advance, and a stretch ended where the reader
// would carry a sign or a space over to it.

#include <QString>
#include <QStringView>

namespace ReadingOrder {

// How much `text` leans to the left-to-right side: each left-to-right letter counts one, each
// right-to-left letter minus one, as readers count them to take a page in one direction or the other.
int lean(QStringView text);

// Whether a reader that takes a page from the right would move the end of `text`, a line read from
// left to right as it is seen: it ends with a sign that has no direction of its own (an emoji, a
// question mark, a bracket), which such a reader puts before the line.
bool endMoves(QStringView text);

// The text that readers read as `text` (a line in the order it is read, either direction in it) on
// a page taken from the left, or from the right when not `leftToRightPage`. It may hold no-break
// spaces for spaces, and invisible direction marks that leave the page's lean as it was.
QString prepared(QStringView text, bool leftToRightPage);

} // namespace ReadingOrder
