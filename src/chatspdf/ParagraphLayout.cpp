#include "chatspdf/ParagraphLayout.h"

#include "chatspdf/EmojiSequences.h"

#include "platform/ColourGlyphs.h"

#include <QRawFont>
#include <QTextLayout>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>
#include <span>

namespace ConversationLayout {

namespace {

// `format` with the colour emoji font first: the text engine takes each character from the first
// font that has it, and an emoji sequence drawn as one picture must be in one font, whose first
// character (a keycap's digit, a sign) the text's faces have too.
QTextCharFormat emojiFirst(const QTextCharFormat& format) {
    QFont font = format.font();
    QStringList families = font.families();
    const QString colour = ColourGlyphs::layoutFamily(QStringLiteral("Noto Color Emoji"))
                               .value_or(QStringLiteral("Noto Color Emoji"));
    families.removeAll(colour);
    families.prepend(colour);
    font.setFamilies(families);
    QTextCharFormat emoji = format;
    emoji.setFont(font);
    return emoji;
}

Qt::Alignment visualAlignment(Qt::LayoutDirection direction, Qt::Alignment alignment) {
    if (!(alignment & Qt::AlignHorizontal_Mask))
        alignment |= Qt::AlignLeft;
    if (!(alignment & Qt::AlignAbsolute) && (alignment & (Qt::AlignLeft | Qt::AlignRight))) {
        if (direction == Qt::RightToLeft)
            alignment ^= (Qt::AlignLeft | Qt::AlignRight);
        alignment |= Qt::AlignAbsolute;
    }
    return alignment;
}

// Whether two fonts are one face at one size, as the PDF draws them: fonts of one face made on two
// layout threads are two fonts to Qt.
bool sameFace(const QRawFont& a, const QRawFont& b) {
    return a == b || (a.pixelSize() == b.pixelSize() && a.weight() == b.weight() && a.style() == b.style() &&
                      a.familyName() == b.familyName() && a.styleName() == b.styleName());
}

// Joins the runs of a line that follow one another in one font and one colour, most of them words
// of two scripts or a space after an emoji: drawn as one, they cost the PDF one piece of text
// instead of several. Only on a line without right-to-left runs, whose runs are in the order of
// the text and each takes up where the one before it ends.
void joinRuns(QList<Glyphs>& glyphs) {
    const auto whole = [](const ShapedRun& run) {
        return !run.rightToLeft && !run.text.isEmpty() && !run.clusters.isEmpty() &&
               run.clusters.first().text == 0 && run.clusters.first().glyph == 0;
    };
    if (glyphs.size() < 2 || !std::all_of(glyphs.cbegin(), glyphs.cend(),
                                          [](const Glyphs& each) { return !each.run.rightToLeft; }))
        return;
    qsizetype kept = 0;
    for (qsizetype i = 1; i < glyphs.size(); ++i) {
        ShapedRun& last = glyphs[kept].run;
        const ShapedRun& next = glyphs[i].run;
        if (glyphs[kept].colour == glyphs[i].colour && sameFace(last.font, next.font) && whole(last) &&
            whole(next)) {
            const qsizetype textShift = last.text.size();
            const qsizetype glyphShift = last.glyphs.size();
            last.glyphs += next.glyphs;
            last.positions += next.positions;
            last.text += next.text;
            for (const ShapedRun::Cluster& cluster : next.clusters)
                last.clusters.append({cluster.text + textShift, cluster.glyph + glyphShift});
            continue;
        }
        if (++kept != i)
            glyphs[kept] = std::move(glyphs[i]);
    }
    glyphs.resize(kept + 1);
}

// An emoji sequence the layout's font draws: the range of it, the format that would give it a font
// of its own, and the metrics that font gives a line.
struct Emoji {
    qsizetype range = 0;
    QTextCharFormat format;
    Line metrics;
};

// The lines of `text` in `font` with `option`, the first `indent` points in, the glyphs and colours
// of each range of `formats`, which give their fonts to the layout with `ownFonts`, else their
// colours only; `end` gets where the last line's text ends on the right. A line takes the metrics of each
// emoji sequence of `inLayoutFont` it holds, as if it were in its own font: none for a line that holds
// nothing else but spaces, whose metrics only the sequences' fonts would give.
std::optional<QList<Line>> linesOf(const QString& text, const QFont& font, const QTextOption& option,
                                   qreal indent, const QList<QTextLayout::FormatRange>& formats,
                                   bool ownFonts, std::span<const Emoji> inLayoutFont, qreal* end) {
    QTextLayout layout(text, font);
    layout.setTextOption(option);
    // Colours are taken from the ranges below: a layout given ranges, even of colour alone, asks the
    // font database again for each stretch it shapes or measures.
    if (ownFonts)
        layout.setFormats(formats);
    // The glyphs are taken from the shapes the layout made instead of making them again.
    layout.setCacheEnabled(true);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLeadingIncluded(true);
        const qreal in = line.lineNumber() == 0 ? indent : 0;
        line.setLineWidth(frameWidth - in);
        line.setPosition(QPointF(in, 0));
    }
    layout.endLayout();
    QList<Line> lines(layout.lineCount());
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        Line& made = lines[i];
        made.height = line.height();
        made.ascent = line.ascent();
        made.descent = line.descent();
        made.leading = line.leading();
        const int start = line.textStart();
        const int stop = start + line.textLength();
        made.text = text.mid(start, stop - start);
        QVarLengthArray<const Emoji*, 4> emoji; // of the line, in the layout's font
        for (qsizetype r = 0; r < formats.size(); ++r) {
            const QTextLayout::FormatRange& range = formats[r];
            const int from = std::max(start, range.start);
            const int to = std::min(stop, range.start + range.length);
            if (from >= to)
                continue;
            for (const Emoji& each : inLayoutFont)
                if (each.range == r)
                    emoji.append(&each);
            const QColor colour = range.format.foreground().color();
            for (ShapedRun& run : ShapedText::runs(layout, line, from, to - from)) {
                // Right-to-left glyphs, but for spaces, put the line out of the order it is read in.
                const bool blank =
                    std::all_of(run.text.cbegin(), run.text.cend(), [](QChar c) { return c.isSpace(); });
                made.inOrder = made.inOrder && (!run.rightToLeft || blank);
                made.glyphs.append({colour, std::move(run)});
            }
        }
        if (!emoji.isEmpty()) {
            // In their own fonts, the sequences would be stretches of their own, whose metrics the
            // line takes with those of the rest of its text.
            for (int c = start; c < stop; ++c) {
                const bool inSequence = std::any_of(emoji.cbegin(), emoji.cend(), [&](const Emoji* each) {
                    const QTextLayout::FormatRange& range = formats[each->range];
                    return c >= range.start && c < range.start + range.length;
                });
                if (!inSequence && !text[c].isSpace())
                    break;
                if (c == stop - 1)
                    return std::nullopt;
            }
            for (const Emoji* each : emoji) {
                Line metrics = each->metrics;
                append(made, std::move(metrics));
            }
        }
        joinRuns(made.glyphs);
        // Where the line's text ends as it is seen, its last letters' place though they be those of
        // a stretch from right to left, drawn at its left.
        if (end && i == layout.lineCount() - 1)
            *end = line.x() + line.horizontalAdvance();
    }
    return lines;
}

// The lines of `text` alone in `font`.
QList<Line> alone(const QString& text, const QFont& font) {
    return linesOf(text, font, QTextOption(), 0, {{0, int(text.size()), QTextCharFormat()}}, false, {},
                   nullptr)
        .value_or(QList<Line>());
}

} // namespace

// Moves every glyph of `line` by `offset`.
void shift(Line& line, const QPointF& offset) {
    for (Glyphs& glyphs : line.glyphs)
        for (QPointF& position : glyphs.run.positions)
            position += offset;
}

// Puts `next` after the end of `line`, on its baseline, with the metrics the text layout gives a
// line of both: the larger ascent and descent, and a leading that keeps the larger of the two lines'
// leadings above their ascents.
void append(Line& line, Line&& next) {
    const qreal ascent = std::max(line.ascent, next.ascent);
    for (Line* each : {&line, &next})
        if (each->ascent != ascent)
            shift(*each, QPointF(0, ascent - each->ascent));
    line.leading = std::max(line.leading + line.ascent, next.leading + next.ascent) - ascent;
    line.descent = std::max(line.descent, next.descent);
    line.ascent = ascent;
    line.height = std::ceil(line.ascent + line.descent + std::max<qreal>(0, line.leading));
    // Read after the line's own runs.
    qsizetype after = 0;
    for (const Glyphs& glyphs : std::as_const(line.glyphs))
        after = std::max(after, glyphs.run.start + glyphs.run.text.size());
    for (Glyphs& glyphs : next.glyphs)
        glyphs.run.start += after;
    line.glyphs += std::move(next.glyphs);
    line.text += next.text;
    line.inOrder = line.inOrder && next.inOrder;
    joinRuns(line.glyphs);
}

std::optional<Line> EmojiFonts::drawnAlike(const QTextCharFormat* base, const QString& sequence,
                                           const QFont& font, const QTextCharFormat& own) {
    if (std::optional<std::optional<Line>> known = m_known.find(base, sequence))
        return *known;
    const QList<Line> lines = alone(sequence, font);
    const QList<Line> ownLines = alone(sequence, own.font().resolve(font));
    const bool same = lines.size() == 1 && ownLines.size() == 1 && lines[0].glyphs.size() == 1 &&
                      ownLines[0].glyphs.size() == 1 &&
                      lines[0].glyphs[0].run.glyphs == ownLines[0].glyphs[0].run.glyphs &&
                      sameFace(lines[0].glyphs[0].run.font, ownLines[0].glyphs[0].run.font);
    std::optional<Line> metrics;
    if (same) {
        metrics = ownLines[0];
        metrics->glyphs.clear();
        metrics->text.clear();
    }
    m_known.insert(base, sequence, metrics);
    return metrics;
}

const QFont& LayoutFonts::of(const QTextCharFormat* base, const QFont& font) {
    for (const Known& known : m_known)
        if (known.base == base && known.given == font)
            return known.font;
    m_known.push_back({base, font, base ? base->font().resolve(font) : font});
    return m_known.back().font;
}

QList<Line> layOut(const QList<Run>& runs, const QFont& font, LayoutFonts& fonts, Qt::Alignment alignment,
                   std::optional<Qt::LayoutDirection> direction, qreal indent, qreal* end) {
    // The format of most of the text gives the layout its font, and its runs only their colour: the
    // text engine takes a run without a font of its own in the layout's font, whose faces it has
    // found once, where for a font of the run's own it asks the font database again, under the
    // lock the layout threads share, for every stretch of it it shapes or measures.
    const QTextCharFormat* base = nullptr;
    {
        QVarLengthArray<std::pair<const QTextCharFormat*, qsizetype>, 8> lengths;
        for (const Run& run : runs) {
            auto known = std::find_if(lengths.begin(), lengths.end(),
                                      [&](const auto& each) { return each.first == run.format; });
            if (known == lengths.end())
                lengths.append({run.format, run.text.size()});
            else
                known->second += run.text.size();
        }
        const auto most = std::max_element(lengths.cbegin(), lengths.cend(),
                                           [](const auto& a, const auto& b) { return a.second < b.second; });
        if (most != lengths.cend() && most->second > 0)
            base = most->first;
    }
    QTextCharFormat baseColour;
    if (base)
        baseColour.setForeground(base->foreground());
    const QFont& layoutFont = fonts.of(base, font);
    QString text;
    for (const Run& run : runs)
        text += run.text;
    QList<QTextLayout::FormatRange> formats;
    formats.reserve(runs.size());
    std::optional<std::pair<const QTextCharFormat*, QTextCharFormat>> emoji; // the last one made
    bool ownFonts = false; // whether a run has a font of its own, or only its colour
    QVarLengthArray<Emoji, 4> inLayoutFont;
    int start = 0;
    for (const Run& run : runs) {
        ownFonts = ownFonts || run.format != base;
        const QTextCharFormat& format = run.format == base ? baseColour : *run.format;
        // Emoji sequences in the colour font, each drawn as one picture: most of them by the
        // layout's font, the others by a font of their own.
        int from = 0;
        for (const auto& [at, length] : EmojiSequences::find(run.text)) {
            if (at > from)
                formats.append({start + from, at - from, format});
            if (!emoji || emoji->first != run.format)
                emoji.emplace(run.format, emojiFirst(*run.format));
            // Among letters of another script, that font would give the line the metrics of its face
            // for that script, which the colour font is not: there the sequence keeps its font.
            std::optional<Line> metrics;
            if (run.format == base && EmojiSequences::commonScript(text, start + at) <= QChar::Script_Latin)
                metrics = fonts.emoji().drawnAlike(base, run.text.mid(at, length), layoutFont, emoji->second);
            if (metrics)
                inLayoutFont.append({formats.size(), emoji->second, *metrics});
            else
                ownFonts = true;
            formats.append({start + at, length, metrics ? format : emoji->second});
            from = at + length;
        }
        if (from < run.text.size() || run.text.isEmpty())
            formats.append({start + from, int(run.text.size()) - from, format});
        start += int(run.text.size());
    }
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    const Qt::LayoutDirection shown =
        direction.value_or(text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    option.setTextDirection(shown);
    option.setAlignment(visualAlignment(shown, alignment));
    if (!ownFonts)
        if (std::optional<QList<Line>> lines =
                linesOf(text, layoutFont, option, indent, formats, false, inLayoutFont, end))
            return std::move(*lines);
    for (const Emoji& each : std::as_const(inLayoutFont))
        formats[each.range].format = each.format;
    return linesOf(text, layoutFont, option, indent, formats, true, {}, end).value_or(QList<Line>());
}

} // namespace ConversationLayout
