/*
 * Builds a HarfBuzz face from a Qt font in two steps. The font's family and style are looked up in
 * fontconfig, and the file found is opened and accepted only if its glyph count matches Qt's. When
 * any of that fails, the null face makes the caller fall back to a face that asks Qt for each
 * table as HarfBuzz needs it.
 */
#include "platform/linux/HarfbuzzFace.h"

#include "platform/PlatformLog.h"
#include "platform/SharedFontFiles.h"

#include <fontconfig/fontconfig.h>

#include <QByteArray>
#include <QFile>
#include <QtEndian>

#include <optional>
#include <utility>

namespace {

// The file and index of the face `family` `style`, as fontconfig lists it.
std::optional<std::pair<QByteArray, int>> fontFile(const QString& family, const QString& style) {
    FcPattern* pattern = FcPatternCreate();
    if (!pattern)
        return std::nullopt;
    const QByteArray familyName = family.toUtf8();
    const QByteArray styleName = style.toUtf8();
    // A failed step leaves the next pointer null, so the later steps are skipped and the cleanup
    // frees only what was made.
    const bool asked =
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(familyName.constData())) &&
        FcPatternAddString(pattern, FC_STYLE, reinterpret_cast<const FcChar8*>(styleName.constData()));
    FcObjectSet* objects = asked ? FcObjectSetBuild(FC_FILE, FC_INDEX, nullptr) : nullptr;
    FcFontSet* fonts = objects ? FcFontList(nullptr, pattern, objects) : nullptr;
    std::optional<std::pair<QByteArray, int>> found;
    for (int i = 0; fonts && i < fonts->nfont && !found; ++i) {
        FcChar8* file = nullptr;
        int index = 0;
        // The first entry with an absolute path wins. The low 16 bits of the index number the face
        // within its file and the higher ones a variable font's named instance, so 0x20001 gives
        // face 1.
        if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) == FcResultMatch &&
            FcPatternGetInteger(fonts->fonts[i], FC_INDEX, 0, &index) == FcResultMatch && file &&
            file[0] == '/')
            found = std::pair(QByteArray(reinterpret_cast<const char*>(file)), index & 0xFFFF);
    }
    if (fonts)
        FcFontSetDestroy(fonts);
    if (objects)
        FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return found;
}

// The face of `font` from its file: none when the file cannot be found or is not that face (it
// holds another number of glyphs).
HarfbuzzFace::Face fromFile(const QRawFont& font) {
    const auto file = fontFile(font.familyName(), font.styleName());
    if (!file)
        return nullptr;
    // A file the layout shares is read through its mapping, not mapped once more.
    const std::optional<QByteArrayView> shared = SharedFontFiles::mapped(file->first);
    // The blob over a shared mapping has no release callback: it borrows the bytes, which must
    // stay mapped while the face lives.
    hb_blob_t* blob = shared ? hb_blob_create_or_fail(shared->data(), unsigned(shared->size()),
                                                      HB_MEMORY_MODE_READONLY, nullptr, nullptr)
                             : hb_blob_create_from_file_or_fail(file->first.constData());
    if (!blob)
        return nullptr;
    HarfbuzzFace::Face face(hb_face_create(blob, unsigned(file->second)));
    // The face holds its own reference to the blob, so this one can go.
    hb_blob_destroy(blob);
    const QByteArray maxp = font.fontTable("maxp");
    // The glyph count is the big-endian number at bytes 4 and 5, hence the six bytes needed: 01 2C
    // there means 300 glyphs.
    if (maxp.size() < 6 ||
        hb_face_get_glyph_count(face.get()) != qFromBigEndian<quint16>(maxp.constData() + 4))
        return nullptr;
    return face;
}

HarfbuzzFace::Face fromTables(const QRawFont& font) {
    // Holds a copy of the font for the table callback, deleted by HarfBuzz together with the face.
    struct Source {
        QRawFont font;
    };
    const auto table = [](hb_face_t*, hb_tag_t tag, void* data) -> hb_blob_t* {
        if (tag == 0)
            return nullptr; // the whole file: not to be had from a font engine
        // The tag's bytes from the highest down: 0x6D617870 becomes "maxp".
        const char name[4] = {char(tag >> 24), char(tag >> 16), char(tag >> 8), char(tag)};
        auto* bytes = new QByteArray(static_cast<Source*>(data)->font.fontTable(name));
        if (bytes->isEmpty()) {
            delete bytes;
            return nullptr;
        }
        // The blob points into the heap array without copying it, so the array is deleted only
        // when the blob is released.
        return hb_blob_create(bytes->constData(), unsigned(bytes->size()), HB_MEMORY_MODE_READONLY, bytes,
                              [](void* owned) { delete static_cast<QByteArray*>(owned); });
    };
    return HarfbuzzFace::Face(hb_face_create_for_tables(
        table, new Source{font}, [](void* data) { delete static_cast<Source*>(data); }));
}

} // namespace

namespace HarfbuzzFace {

Face of(const QRawFont& font) {
    if (Face face = fromFile(font))
        return face;
    return fromTables(font);
}

} // namespace HarfbuzzFace
