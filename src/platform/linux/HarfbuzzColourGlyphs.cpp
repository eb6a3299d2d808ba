// Colour pictures of glyphs (the PNG strikes of 'CBDT' and 'sbix' tables) through HarfBuzz.

#include "platform/ColourGlyphs.h"

#include "platform/PlatformLog.h"
#include "platform/linux/HarfbuzzFace.h"

#include <hb-ot.h>

struct ColourGlyphs::Face {
    HarfbuzzFace::Face face;
    HarfbuzzFace::Font font;
    bool pictures = false;
    double unitsPerEm = 1;
};

ColourGlyphs::ColourGlyphs(const QRawFont& font) : m_face(std::make_unique<Face>()) {
    m_face->face = HarfbuzzFace::of(font);
    m_face->pictures = hb_ot_color_has_png(m_face->face.get());
    if (!m_face->pictures)
        return;
    m_face->font.reset(hb_font_create(m_face->face.get()));
    // No size asked: HarfBuzz takes the largest strike, and gives extents in the font's units.
    hb_font_set_ppem(m_face->font.get(), 0, 0);
    m_face->unitsPerEm = std::max(1u, hb_face_get_upem(m_face->face.get()));
}

ColourGlyphs::~ColourGlyphs() = default;

bool ColourGlyphs::hasPictures() const {
    return m_face->pictures;
}

std::optional<ColourGlyphs::Place> ColourGlyphs::place(quint32 glyph) const {
    if (!m_face->pictures)
        return std::nullopt;
    hb_blob_t* blob = hb_ot_color_glyph_reference_png(m_face->font.get(), glyph);
    const bool found = hb_blob_get_length(blob) > 0;
    hb_blob_destroy(blob);
    hb_glyph_extents_t extents{};
    if (!found || !hb_font_get_glyph_extents(m_face->font.get(), glyph, &extents) || extents.width == 0 ||
        extents.height == 0)
        return std::nullopt;
    const double em = m_face->unitsPerEm;
    // HarfBuzz's extents go up from the baseline; the box goes down.
    return Place{
        QRectF(extents.x_bearing / em, -extents.y_bearing / em, extents.width / em, -extents.height / em),
        hb_font_get_glyph_h_advance(m_face->font.get(), glyph) / em};
}

std::optional<ColourGlyphs::Picture> ColourGlyphs::picture(quint32 glyph) const {
    const std::optional<Place> where = place(glyph);
    if (!where)
        return std::nullopt;
    hb_blob_t* blob = hb_ot_color_glyph_reference_png(m_face->font.get(), glyph);
    unsigned length = 0;
    const char* data = hb_blob_get_data(blob, &length);
    QImage image;
    if (data && length > 0)
        image.loadFromData(reinterpret_cast<const uchar*>(data), int(length), "PNG");
    hb_blob_destroy(blob);
    if (image.isNull()) {
        qCWarning(lcPlatform) << "the picture of colour glyph" << glyph << "could not be read";
        return std::nullopt;
    }
    return Picture{std::move(image), where->box};
}
