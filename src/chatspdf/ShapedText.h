#pragma once
// The glyphs of a laid-out line with the characters each glyph draws, as the layout's own shaping
// joined them: a ligature stands for the letters it joins, a flag or a family of emoji for its
// whole sequence, a letter drawn in several pieces for that letter. What a reader of the PDF
// extracts, searches and copies comes from here.

#include <QList>
#include <QPointF>
#include <QRawFont>
#include <QString>

class QTextLayout;
class QTextLine;

// Glyphs of one font that stand for one stretch of the text.
struct ShapedRun {
    // A cluster: glyphs that together draw some characters, neither more nor fewer. It ends where
    // the next one starts.
    struct Cluster {
        qsizetype text = 0;  // its first character in `text`
        qsizetype glyph = 0; // its first glyph
    };

    QRawFont font;
    QList<quint32> glyphs;    // in the order of the text
    QList<QPointF> positions; // of each glyph's origin on the baseline
    QString text;
    QList<Cluster> clusters; // in the order of the text, the first at the start of both
    bool rightToLeft = false;
    // Where its characters start in the text laid out: the runs of a line are read in the order of it,
    // which in a line of both directions is not the order they are seen in.
    qsizetype start = 0;
};

namespace ShapedText {

// The runs of glyphs of `line` that draw the characters from `from`, `length` of them, in the order
// they are seen from left to right. The layout keeps what it shaped (QTextLayout::setCacheEnabled).
QList<ShapedRun> runs(const QTextLayout& layout, const QTextLine& line, int from, int length);

} // namespace ShapedText
