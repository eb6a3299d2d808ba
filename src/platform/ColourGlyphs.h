#pragma once
// The colour pictures a font draws its glyphs with, such as an emoji font's bitmap strikes, each with
// its place in the glyph's em square, on HarfBuzz. A font of colour layers is not read here: its
// glyphs keep their outlines.
//
// Qt reads a colour font's picture again each time it measures one of its glyphs, which makes text
// with emoji many times slower to lay out than text without; it measures an outline once. A colour
// font's layout face is the same font for laying text out (its character map, substitutions,
// positions and advances, so the same glyphs in the same places) with a small outline standing in
// for each picture; what is drawn comes from the colour font.

#include <QImage>
#include <QRawFont>
#include <QRectF>
#include <QString>

#include <memory>
#include <optional>

class ColourGlyphs {
public:
    struct Picture {
        QImage image;
        QRectF box; // in ems, from the glyph's origin on the baseline, y downwards
    };
    // Where a picture goes, and how far the glyph advances, as the font says, in ems.
    struct Place {
        QRectF box;
        qreal advance = 0;
    };

    // The family of the layout face of the colour font `colourFamily`, made and added to the
    // program's fonts the first time. None when that font is not installed or has no pictures.
    // Safe on any thread.
    static std::optional<QString> layoutFamily(const QString& colourFamily);
    // The colour font whose layout face `family` is; none for any other family.
    static std::optional<QString> colourFamilyOf(const QString& family);

    // Reads `font` through its engine: used on the thread that owns that engine.
    explicit ColourGlyphs(const QRawFont& font);
    ~ColourGlyphs();
    ColourGlyphs(const ColourGlyphs&) = delete;
    ColourGlyphs& operator=(const ColourGlyphs&) = delete;

    // Whether the font has pictures at all.
    bool hasPictures() const;
    // Where the picture of `glyph` goes, without reading the picture: none when the font has none.
    std::optional<Place> place(quint32 glyph) const;
    // The picture of `glyph` in the font's largest strike. None when the font has no picture for it
    // or the picture cannot be read.
    std::optional<Picture> picture(quint32 glyph) const;

private:
    struct Face;
    std::unique_ptr<Face> m_face;
};
