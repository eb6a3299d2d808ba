// The characters of each glyph come from the glyph runs where Qt gives them (their string indexes,
// from Qt 6.5); before, from the text engine behind QTextLayout, which keeps for each character the
// first glyph of its cluster, read through its private interface.

#include "chatspdf/ShapedText.h"

#include "chatspdf/ChatsPdfLog.h"

#include <QGlyphRun>
#include <QTextLayout>
#include <QVarLengthArray>

#if QT_VERSION < QT_VERSION_CHECK(6, 5, 0)
#include <private/qglyphrun_p.h>
#include <private/qtextengine_p.h>
#endif

#include <algorithm>
#include <optional>
#include <span>

namespace {

// The text and clusters of `shaped` from the character each of its glyphs stands for (`indexes`, in
// `source`, the first of its cluster's characters) and where its last cluster's characters end. False
// when they do not describe clusters: glyphs out of the order of the text, or outside it.
bool clustersOf(std::span<const qsizetype> indexes, qsizetype end, const QString& source, ShapedRun& shaped) {
    if (qsizetype(indexes.size()) != shaped.glyphs.size() || indexes.empty())
        return false;
    const qsizetype start = indexes.front();
    if (start < 0 || end > source.size() || end <= indexes.back())
        return false;
    shaped.clusters.reserve(shaped.glyphs.size());
    for (std::size_t g = 0; g < indexes.size(); ++g) {
        if (g > 0 && indexes[g] < indexes[g - 1])
            return false; // clusters out of the text's order
        if (g == 0 || indexes[g] != indexes[g - 1])
            shaped.clusters.append({indexes[g] - start, qsizetype(g)});
    }
    shaped.text = source.mid(start, end - start);
    return true;
}

// The glyphs of `run`, their characters not known yet; none when it has no glyphs to draw.
std::optional<ShapedRun> glyphsOf(const QGlyphRun& run) {
    ShapedRun shaped;
    shaped.font = run.rawFont();
    shaped.glyphs = run.glyphIndexes();
    shaped.positions = run.positions();
    shaped.rightToLeft = run.isRightToLeft();
    if (shaped.glyphs.isEmpty() || shaped.glyphs.size() != shaped.positions.size())
        return std::nullopt;
    return shaped;
}

// A run whose characters could not be told: drawn, as one cluster without text.
void withoutText(ShapedRun& shaped, const char* why) {
    qCWarning(lcChatsPdf) << "glyphs drawn without the characters they stand for:" << why;
    shaped.text.clear();
    shaped.clusters = {{0, 0}};
}

#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)

// Each run's glyphs with the characters they stand for; the runs of a stretch of text share its
// characters out among them, so each run's characters end where the next run's start, or where
// the stretch ends.
QList<ShapedRun> shapedRuns(const QTextLayout& layout, const QTextLine& line, int from, int length) {
    // The indexes are in the layout's text (a run's own string is not always given).
    const QList<QGlyphRun> glyphRuns =
        line.glyphRuns(from, length,
                       QTextLayout::RetrieveGlyphIndexes | QTextLayout::RetrieveGlyphPositions |
                           QTextLayout::RetrieveStringIndexes);
    const QString text = layout.text();
    QList<qsizetype> starts;
    for (const QGlyphRun& run : glyphRuns) {
        const QList<qsizetype> indexes = run.stringIndexes();
        if (!indexes.isEmpty())
            starts.append(*std::min_element(indexes.cbegin(), indexes.cend()));
    }
    QList<ShapedRun> made;
    for (const QGlyphRun& run : glyphRuns) {
        std::optional<ShapedRun> shaped = glyphsOf(run);
        if (!shaped)
            continue;
        const QList<qsizetype> indexes = run.stringIndexes();
        qsizetype end = from + length;
        if (!indexes.isEmpty())
            for (const qsizetype start : std::as_const(starts))
                if (start > indexes.front() && start < end)
                    end = start;
        if (!clustersOf(std::span(indexes.constData(), std::size_t(indexes.size())), end, text, *shaped))
            withoutText(*shaped, "the glyph run's string indexes do not describe clusters");
        shaped->start = indexes.isEmpty() ? end : *std::min_element(indexes.cbegin(), indexes.cend());
        made.append(std::move(*shaped));
    }
    return made;
}

#else

// The character each glyph of `shaped` stands for, which start at character `start` and end at `end`
// at the latest, from the item of the layout that shaped them. False when the engine's records do
// not match the run's glyphs.
bool clusters(const QTextEngine& engine, int start, int end, ShapedRun& shaped) {
    const int item = engine.findItem(start);
    if (item < 0 || item >= engine.layoutData->items.size())
        return false;
    const QScriptItem& si = engine.layoutData->items.at(item);
    const unsigned short* logClusters = engine.logClusters(&si);
    const QGlyphLayout shapedGlyphs = engine.shapedGlyphs(&si);
    const int itemEnd = std::min(end, si.position + engine.length(item));
    if (!logClusters || start < si.position || start >= itemEnd)
        return false;
    const int first = logClusters[start - si.position];
    const qsizetype count = shaped.glyphs.size();
    if (first + count > si.num_glyphs)
        return false;
    for (qsizetype i = 0; i < count; ++i)
        if ((shapedGlyphs.glyphs[first + i] & 0xffffff) != shaped.glyphs[i])
            return false;
    // Each character gives the first glyph of its cluster; the glyphs after it up to the next
    // cluster's stand for the same characters.
    QVarLengthArray<qsizetype, 256> indexes(count, -1);
    int c = start;
    for (; c < itemEnd; ++c) {
        const int glyph = logClusters[c - si.position] - first;
        if (glyph >= count)
            break;
        if (glyph < 0)
            return false;
        if (indexes[glyph] < 0)
            indexes[glyph] = c;
    }
    for (qsizetype g = 0; g < count; ++g) {
        if (indexes[g] >= 0)
            continue;
        if (g == 0)
            return false;
        indexes[g] = indexes[g - 1];
    }
    return clustersOf(std::span(indexes.constData(), std::size_t(indexes.size())), c,
                      engine.layoutData->string, shaped);
}

QList<ShapedRun> shapedRuns(const QTextLayout& layout, const QTextLine& line, int from, int length) {
    const QTextEngine& engine = *layout.engine();
    QList<ShapedRun> made;
    for (const QGlyphRun& run : line.glyphRuns(from, length)) {
        std::optional<ShapedRun> shaped = glyphsOf(run);
        if (!shaped)
            continue;
        shaped->start = QGlyphRunPrivate::get(run)->textRangeStart;
        if (!clusters(engine, int(shaped->start), from + length, *shaped))
            withoutText(*shaped, "the layout's clusters do not match them");
        made.append(std::move(*shaped));
    }
    return made;
}

#endif

} // namespace

namespace ShapedText {

QList<ShapedRun> runs(const QTextLayout& layout, const QTextLine& line, int from, int length) {
    return shapedRuns(layout, line, from, length);
}

} // namespace ShapedText
