#pragma once
// The part of a font that a document embeds: only the glyphs it draws, with their ids unchanged,
// and the characters the font's character map gives its glyphs, on HarfBuzz.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QRawFont>

#include <memory>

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

// A font's program as the subsetter reads it: the font's file where fontconfig lists it (mapped),
// else its tables, read through Qt's engine when it is made and put together again as one font.
// Once made it reads nothing through Qt: it is used on any thread, by one thread at a time.
class Source {
public:
    // Reads `font` through its engine: made on the thread that uses that engine.
    explicit Source(const QRawFont& font);
    ~Source();
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;

    // How the glyphs of the font are drawn, from the tables it has.
    Outlines outlines() const { return m_outlines; }
    // The subset of the font for `glyphs`.
    Subset subset(const QList<quint32>& glyphs);

private:
    struct Face;
    std::unique_ptr<Face> m_face;
    Outlines m_outlines = Outlines::none;
};

// For each glyph the font's character map reaches, its character: the lowest of several, so that a
// letter wins over a compatibility form drawn with the same glyph. Only the character map is read.
QHash<quint32, char32_t> characters(const QRawFont& font);

} // namespace FontSubset
