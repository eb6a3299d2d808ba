#pragma once
// The page of a conversation PDF: A4 in PDF points, its content laid down a frame 495 points wide
// with 50 points around it, origin at the top left.

#include <QPointF>

namespace ConversationLayout {

constexpr qreal pageWidth = 595;
constexpr qreal pageHeight = 842;
constexpr qreal frameWidth = 495;
constexpr qreal frameHeight = 732;
constexpr QPointF frameOrigin{50, 50};
constexpr QPointF footerOrigin{50, 804};

} // namespace ConversationLayout
