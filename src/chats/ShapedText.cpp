// The clusters come from the text engine behind QTextLayout, which keeps for each character the
// first glyph of its cluster: Qt 6.4 gives glyph runs without their characters (QGlyphRun's string
// indexes come with Qt 6.5), so its private engine is read for them.

#include "chats/ShapedText.h"

#include "chats/ChatsLog.h"

#include <QGlyphRun>
#include <QTextLayout>

#include <private/qglyphrun_p.h>
#include <private/qtextengine_p.h>

namespace {

// The characters and clusters of the glyphs of `shaped`, which start at character `start` and end at
// `end` at the latest, from the item of the layout that shaped them. False when the engine's records do not
// match the run's glyphs.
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
    int previous = first;
    int c = start;
    for (; c < itemEnd; ++c) {
        const int glyph = logClusters[c - si.position];
        if (glyph >= first + count)
            break;
        if (glyph < previous)
            return false; // clusters out of the text's order
        if (c == start || glyph != previous)
            shaped.clusters.append({c - start, glyph - first});
        previous = glyph;
    }
    shaped.text = engine.layoutData->string.mid(start, c - start);
    return true;
}

} // namespace

namespace ShapedText {

QList<ShapedRun> runs(const QTextLayout& layout, const QTextLine& line, int from, int length) {
    const QTextEngine& engine = *layout.engine();
    QList<ShapedRun> made;
    for (const QGlyphRun& run : line.glyphRuns(from, length)) {
        ShapedRun shaped;
        shaped.font = run.rawFont();
        shaped.glyphs = run.glyphIndexes();
        shaped.positions = run.positions();
        shaped.rightToLeft = run.isRightToLeft();
        const int start = QGlyphRunPrivate::get(run)->textRangeStart;
        if (shaped.glyphs.isEmpty() || shaped.glyphs.size() != shaped.positions.size())
            continue;
        if (!clusters(engine, start, from + length, shaped)) {
            qCWarning(lcChats) << "glyphs drawn without the characters they stand for: the layout's"
                                  " clusters do not match them";
            shaped.text.clear();
            shaped.clusters = {{0, 0}};
        }
        made.append(std::move(shaped));
    }
    return made;
}

} // namespace ShapedText
