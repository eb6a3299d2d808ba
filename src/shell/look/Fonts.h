#pragma once
// The two faces of the interface: the system font (Noto Sans) and its rounded design
// (Comfortaa), both with Latin and Cyrillic. Sizes are in points of the design, which map to
// device-independent pixels.

#include <QFont>

namespace Fonts {

QFont system(qreal size, QFont::Weight weight = QFont::Normal);
QFont rounded(qreal size, QFont::Weight weight = QFont::Normal);

} // namespace Fonts
