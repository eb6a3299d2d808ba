#pragma once
// A HarfBuzz face that reads its tables one by one from Qt's font engine, as HarfBuzz asks for
// them: a font file may hold several faces, and a face's large tables (the outlines, the colour
// bitmaps) are read only by what needs them.

#include <hb.h>

#include <QByteArray>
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

// The face of `font`. Its tables are read through `font`'s engine, so it is used on the thread that
// owns that engine, for as long as the face lives.
inline Face of(const QRawFont& font) {
    struct Source {
        QRawFont font;
    };
    const auto table = [](hb_face_t*, hb_tag_t tag, void* data) -> hb_blob_t* {
        if (tag == 0)
            return nullptr; // the whole file: not to be had from a font engine
        const char name[4] = {char(tag >> 24), char(tag >> 16), char(tag >> 8), char(tag)};
        auto* bytes = new QByteArray(static_cast<Source*>(data)->font.fontTable(name));
        if (bytes->isEmpty()) {
            delete bytes;
            return nullptr;
        }
        return hb_blob_create(bytes->constData(), unsigned(bytes->size()), HB_MEMORY_MODE_READONLY, bytes,
                              [](void* owned) { delete static_cast<QByteArray*>(owned); });
    };
    return Face(hb_face_create_for_tables(table, new Source{font},
                                          [](void* data) { delete static_cast<Source*>(data); }));
}

} // namespace HarfbuzzFace
