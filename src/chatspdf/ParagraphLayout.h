#pragma once
// A conversation PDF's paragraphs laid out in lines of glyphs as Qt's text document lays them out
// 495 points wide: each paragraph in the direction of its text, its emoji sequences in the colour
// emoji font, each line with its text as it is read. With the fonts and the answers the threads
// that lay paragraphs out keep for themselves or share.

#include "chatspdf/PageGeometry.h"
#include "chatspdf/ShapedText.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QPointF>
#include <QString>
#include <QTextCharFormat>

#include <deque>
#include <optional>
#include <utility>

namespace ConversationLayout {

// A run of text in one style.
struct Run {
    QString text;
    const QTextCharFormat* format;
};

// Glyphs of one font drawn in one colour.
struct Glyphs {
    QColor colour;
    ShapedRun run;
};

// A line laid out: its height and metrics, the glyphs it draws (positioned from its top) and its text.
struct Line {
    qreal height = 0;
    qreal ascent = 0;
    qreal descent = 0;
    qreal leading = 0;
    QList<Glyphs> glyphs;
    QString text;        // as it is read
    bool inOrder = true; // seen from left to right in the order it is read
};

// Moves every glyph of `line` by `offset`.
void shift(Line& line, const QPointF& offset);

// Puts `next` after the end of `line`, on its baseline, with the metrics the text layout gives a
// line of both: the larger ascent and descent, and a leading that keeps the larger of the two lines'
// leadings above their ascents.
void append(Line& line, Line&& next);

// What the threads that make pieces find once for all of them, by style and text.
template <typename Value> class ByStyledText {
public:
    std::optional<Value> find(const QTextCharFormat* style, const QString& text) {
        const QMutexLocker locked(&m_mutex);
        const auto known = m_known.constFind({style, text});
        if (known == m_known.constEnd())
            return std::nullopt;
        return std::optional<Value>(*known); // a value that is itself optional, found, stays one
    }

    void insert(const QTextCharFormat* style, const QString& text, const Value& value) {
        const QMutexLocker locked(&m_mutex);
        m_known.insert({style, text}, value);
    }

private:
    QMutex m_mutex;
    QHash<std::pair<const QTextCharFormat*, QString>, Value> m_known;
};

// The emoji sequences a paragraph's font draws as a font with the colour font first would: the same
// glyphs of the same face, which the text engine takes from the colour font when none of the faces
// before it has their characters (most emoji, flags, skin tones). Such a sequence needs no font of
// its own, which would have the text engine ask the font database again, under the lock the layout
// threads share, for every stretch of its paragraph; only the metrics that font gives its line.
// Asked once for all the threads that make pieces, for each style and sequence: a style's font
// sets the faces, the size and the weight of the paragraphs laid out in it.
class EmojiFonts {
public:
    // The metrics a line takes from `sequence` in the font of `own` when the paragraph's font `font`,
    // made from the style `base`, draws it with the same glyphs; none when it needs that font to.
    std::optional<Line> drawnAlike(const QTextCharFormat* base, const QString& sequence, const QFont& font,
                                   const QTextCharFormat& own);

private:
    ByStyledText<std::optional<Line>> m_known;
};

// The fonts of the layouts one thread makes, each made once: a font keeps the faces the
// font database found it for each script, where a font made for each layout has them looked up
// again, under the lock the layout threads share (a quarter of those lookups for 10,000 messages).
// Used and ended on the thread that made it: its faces are that thread's font cache's. Gives too
// what all the threads know of the emoji sequences their paragraphs' fonts draw.
class LayoutFonts {
public:
    explicit LayoutFonts(EmojiFonts& emoji) : m_emoji(emoji) {}

    EmojiFonts& emoji() { return m_emoji; }

    // `font` with the font of `base` over it.
    const QFont& of(const QTextCharFormat* base, const QFont& font);

private:
    struct Known {
        const QTextCharFormat* base;
        QFont given;
        QFont font;
    };
    EmojiFonts& m_emoji;
    std::deque<Known> m_known; // a few: one for each style of the pieces
};

// The lines of a paragraph of `runs` laid out 495 points wide as a text document would, in the
// direction of its text or `direction`, its first line starting `indent` points in; `end` gets
// where its last line's text ends on the right (for a paragraph read from left to right, whatever
// the direction of the letters it ends with).
QList<Line> layOut(const QList<Run>& runs, const QFont& font, LayoutFonts& fonts, Qt::Alignment alignment,
                   std::optional<Qt::LayoutDirection> direction, qreal indent, qreal* end = nullptr);

} // namespace ConversationLayout
