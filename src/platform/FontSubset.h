#pragma once
// The part of a font that a document embeds: only the glyphs it draws, with their ids unchanged,
// and the characters the font's character map gives its glyphs, on HarfBuzz.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QRawFont>

namespace FontSubset {

// How the glyphs of a font program are drawn.
enum class Outlines {
    none,     // no program to embed: bitmaps or colour layers only, or the subset failed
    trueType, // 'glyf' outlines: a TrueType program
    cff,      // 'CFF ' outlines: an OpenType program around them
};

struct Subset {
    Outlines outlines = Outlines::none;
    QByteArray program; // the font program with only the glyphs asked for, ids kept
};

// How the glyphs of `font` are drawn, from the tables it has.
Outlines outlines(const QRawFont& font);

// The subset of `font` for `glyphs`. Safe on any thread for fonts no other thread uses meanwhile.
Subset subset(const QRawFont& font, const QList<quint32>& glyphs);

// For each glyph the font's character map reaches, its character: the lowest of several, so that a
// letter wins over a compatibility form drawn with the same glyph. Only the character map is read.
QHash<quint32, char32_t> characters(const QRawFont& font);

} // namespace FontSubset
