#pragma once
// A paragraph or a picture of a conversation PDF's content, as it is given and as it is made: a
// paragraph's lines, a picture's JPEG and size. Made on the layout threads, each independent of
// where it lands on the pages.

#include "chatspdf/LeadRuns.h"
#include "chatspdf/ParagraphLayout.h"

#include <QByteArray>
#include <QFont>
#include <QList>
#include <QSizeF>
#include <QString>

#include <functional>

namespace ConversationLayout {

// A paragraph's style: the space above and below it (in pixels at 96 dpi, as a text document
// counts them; the larger of two neighbours' spaces separates them) and its alignment.
struct Block {
    qreal before = 0;
    qreal after = 0;
    Qt::Alignment alignment = Qt::AlignLeft;
};

// A paragraph's lines with their height, the glyphs they draw (positioned from the line's top) and
// their text, or a picture's JPEG and size in points (empty when it could not be made). A paragraph
// may have a lead: runs shown before it on its first line, a paragraph of their own read from left
// to right (a message's time and sender), so that the paragraph is laid out in the direction of its
// own text.
struct Piece {
    QList<Run> lead;
    QList<Run> runs;
    QFont font;
    Block block;
    QString picturePath;

    QList<Line> lines;
    QByteArray jpeg;
    QSizeF pictureSize;
    int maker = -1; // the thread of the flow's makers that made it
};

// Makes a piece: lays a paragraph out 495 points wide as a text document would, or makes a
// picture. Pieces are made on several threads at once; each is independent of where it lands.
void make(Piece& piece, LeadRuns& leads, LayoutFonts& fonts, const std::function<bool()>& stopped);

} // namespace ConversationLayout
