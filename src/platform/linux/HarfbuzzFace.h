#pragma once
// A HarfBuzz face for a font Qt has: the font's file, found through fontconfig and mapped, so that
// its large tables (the outlines, the colour bitmaps) are read only where HarfBuzz looks; or, for a
// font fontconfig does not list (one the program added), its tables one by one from Qt's engine.

#include <hb.h>

#include <QRawFont>

#include <memory>

namespace HarfbuzzFace {

struct FaceDeleter {
    void operator()(hb_face_t* face) const { hb_face_destroy(face); }
};
struct FontDeleter {
    void operator()(hb_font_t* font) const { hb_font_destroy(font); }
};
using Face = std::unique_ptr<hb_face_t, FaceDeleter>;
using Font = std::unique_ptr<hb_font_t, FontDeleter>;

// The face of `font`. When it is read through Qt's engine, it is used on the thread that owns that
// engine, for as long as the face lives.
Face of(const QRawFont& font);

} // namespace HarfbuzzFace
