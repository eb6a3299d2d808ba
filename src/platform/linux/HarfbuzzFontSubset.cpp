// Font subsets through HarfBuzz's subsetter, from the font's file where fontconfig lists it (mapped,
// so that only the outlines kept are read: a Chinese face's are megabytes), else from the tables Qt's
// font engine reads.

#include "platform/FontSubset.h"

#include "platform/PlatformLog.h"
#include "platform/linux/HarfbuzzFace.h"
#include "platform/linux/Sfnt.h"

#include <hb-subset.h>
#include <hb.h>

#include <QtEndian>

#include <algorithm>
#include <array>
#include <memory>

namespace {

struct BlobDeleter {
    void operator()(hb_blob_t* blob) const { hb_blob_destroy(blob); }
};
struct SetDeleter {
    void operator()(hb_set_t* set) const { hb_set_destroy(set); }
};
struct InputDeleter {
    void operator()(hb_subset_input_t* input) const { hb_subset_input_destroy(input); }
};
using Blob = std::unique_ptr<hb_blob_t, BlobDeleter>;
using HarfbuzzFace::Face;

// The tables a document's font program needs, and the character map. Qt's engine gives tables one
// by one (not the file, which may hold several fonts): for a font only it has, they are put together
// again as one font.
constexpr std::array<const char*, 16> tablesKept = {"cmap", "head", "hhea", "hmtx", "maxp", "loca",
                                                    "glyf", "CFF ", "post", "name", "OS/2", "vhea",
                                                    "vmtx", "cvt ", "fpgm", "prep"};

// An sfnt file of the font's tables that it has, empty when it has none.
QByteArray sfnt(const QRawFont& font, bool& cff) {
    QList<Sfnt::Table> tables;
    for (const char* tag : tablesKept) {
        QByteArray table = font.fontTable(tag);
        if (!table.isEmpty())
            tables.append({qFromBigEndian<quint32>(tag), std::move(table)});
    }
    cff = std::any_of(tables.cbegin(), tables.cend(),
                      [](const Sfnt::Table& t) { return t.first == Sfnt::tag("CFF "); });
    return Sfnt::file(std::move(tables));
}

// The tags of the tables of `face`; none for a face made of tables one by one.
QList<hb_tag_t> tableTags(hb_face_t* face) {
    QList<hb_tag_t> tags(qsizetype(hb_face_get_table_tags(face, 0, nullptr, nullptr)));
    unsigned count = unsigned(tags.size());
    if (count > 0)
        hb_face_get_table_tags(face, 0, &count, tags.data());
    tags.resize(count);
    return tags;
}

// The subset of `face` for `glyphs` (with .notdef), keeping only the tables a document needs of
// `tags`; a null face when it fails.
Face subsetOf(hb_face_t* face, const QList<hb_tag_t>& tags, const QList<quint32>& glyphs,
              const QString& family) {
    const std::unique_ptr<hb_subset_input_t, InputDeleter> input(hb_subset_input_create_or_fail());
    if (!input) {
        qCWarning(lcPlatform) << "no memory to subset font" << family;
        return nullptr;
    }
    hb_set_t* dropped = hb_subset_input_set(input.get(), HB_SUBSET_SETS_DROP_TABLE_TAG);
    for (const hb_tag_t tag : tags)
        if (std::none_of(tablesKept.cbegin(), tablesKept.cend(),
                         [tag](const char* kept) { return qFromBigEndian<quint32>(kept) == tag; }))
            hb_set_add(dropped, tag);
    hb_set_t* kept = hb_subset_input_glyph_set(input.get());
    hb_set_add(kept, 0); // .notdef stays glyph 0
    for (const quint32 glyph : glyphs)
        hb_set_add(kept, glyph);
    // Subroutines written out in each glyph's outline: kept as subroutines, the subsetter works out
    // which of them the glyphs kept call, which for a Chinese face of 13,000 glyphs kept took 0.7 s
    // and 96 MB at most (the face's file read included), 0.23 s and 36 MB so, for a program within
    // a few percent of the same size (9% larger for 20 glyphs, 1% smaller for 4,000).
    hb_subset_input_set_flags(input.get(), HB_SUBSET_FLAGS_RETAIN_GIDS | HB_SUBSET_FLAGS_NO_HINTING |
                                               HB_SUBSET_FLAGS_DESUBROUTINIZE);
    return Face(hb_subset_or_fail(face, input.get()));
}

} // namespace

namespace FontSubset {

struct Source::Face {
    QByteArray file; // the font put together again, which the face reads while it lives
    HarfbuzzFace::Face face;
    QList<hb_tag_t> tags;
    QString family;
};

Source::Source(const QRawFont& font) : m_face(std::make_unique<Face>()) {
    m_face->family = font.familyName();
    m_face->face = HarfbuzzFace::of(font);
    const auto has = [&](const char(&tag)[5]) {
        const Blob table(hb_face_reference_table(m_face->face.get(), Sfnt::tag(tag)));
        return hb_blob_get_length(table.get()) > 0;
    };
    m_outlines = has("CFF ") ? Outlines::cff : has("glyf") ? Outlines::trueType : Outlines::none;
    if (m_outlines == Outlines::none) {
        qCInfo(lcPlatform) << "font" << m_face->family << "has no outlines to embed";
        m_face->face.reset();
        return;
    }
    m_face->tags = tableTags(m_face->face.get());
    if (!m_face->tags.isEmpty())
        return;
    // A face of tables read one by one through the engine: read now, on the engine's thread.
    bool cff = false;
    m_face->file = sfnt(font, cff);
    if (m_face->file.isEmpty()) {
        qCWarning(lcPlatform) << "font" << m_face->family << "gives no tables to embed";
        m_face->face.reset();
        return;
    }
    const Blob blob(hb_blob_create(m_face->file.constData(), unsigned(m_face->file.size()),
                                   HB_MEMORY_MODE_READONLY, nullptr, nullptr));
    m_face->face.reset(hb_face_create(blob.get(), 0));
    m_face->tags = tableTags(m_face->face.get());
}

Source::~Source() = default;

Subset Source::subset(const QList<quint32>& glyphs) {
    Subset result;
    if (!m_face->face)
        return result;
    const HarfbuzzFace::Face made = subsetOf(m_face->face.get(), m_face->tags, glyphs, m_face->family);
    if (!made) {
        qCWarning(lcPlatform) << "font" << m_face->family << "could not be subset";
        return result;
    }
    const Blob program(hb_face_reference_blob(made.get()));
    unsigned length = 0;
    const char* data = hb_blob_get_data(program.get(), &length);
    if (!data || length == 0) {
        qCWarning(lcPlatform) << "font" << m_face->family << "gave an empty subset";
        return result;
    }
    result.program = QByteArray(data, qsizetype(length));
    result.outlines = m_outlines;
    return result;
}

QHash<quint32, char32_t> characters(const QRawFont& font) {
    QHash<quint32, char32_t> found;
    const Face face = HarfbuzzFace::of(font);
    const HarfbuzzFace::Font hbFont(hb_font_create(face.get()));
    const std::unique_ptr<hb_set_t, SetDeleter> unicodes(hb_set_create());
    hb_face_collect_unicodes(face.get(), unicodes.get());
    // In increasing order: the first character found for a glyph is its lowest.
    for (hb_codepoint_t c = HB_SET_VALUE_INVALID; hb_set_next(unicodes.get(), &c);) {
        hb_codepoint_t glyph = 0;
        if (hb_font_get_nominal_glyph(hbFont.get(), c, &glyph) && !found.contains(glyph))
            found.insert(glyph, char32_t(c));
    }
    return found;
}

} // namespace FontSubset
