#pragma once
// The colour pictures a font draws its glyphs with, such as an emoji font's bitmap strikes, each with
// its place in the glyph's em square, on HarfBuzz. A font of colour layers is not read here: its
// glyphs keep their outlines.

#include <QImage>
#include <QRawFont>
#include <QRectF>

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
