// Colour pictures of glyphs (the PNG strikes of 'CBDT' and 'sbix' tables) through HarfBuzz, and the
// layout faces of colour fonts put together from their tables.

#include "platform/ColourGlyphs.h"

#include "platform/PlatformLog.h"
#include "platform/linux/HarfbuzzFace.h"
#include "platform/linux/Sfnt.h"

#include <hb-ot.h>
#include <png.h>

#include <QFont>
#include <QFontDatabase>
#include <QHash>

#include <array>
#include <memory>
#include <mutex>

namespace {

// A name table naming the family `family`, in the Windows platform's English, which every reader
// of fonts reads.
QByteArray nameTable(const QString& family) {
    const QList<std::pair<quint16, QString>> names = {
        {1, family}, {2, QStringLiteral("Regular")}, {4, family}, {6, QString(family).remove(u' ')}};
    QByteArray records;
    QByteArray strings;
    for (const auto& [id, text] : names) {
        QByteArray utf16;
        for (const QChar c : text)
            Sfnt::put16(utf16, c.unicode());
        for (const quint16 value :
             {quint16(3), quint16(1), quint16(0x409), id, quint16(utf16.size()), quint16(strings.size())})
            Sfnt::put16(records, value);
        strings += utf16;
    }
    QByteArray table;
    Sfnt::put16(table, 0);
    Sfnt::put16(table, quint16(names.size()));
    Sfnt::put16(table, quint16(6 + records.size()));
    return table + records + strings;
}

// The character map of the layout face: the colour font's own, with the variation selector that asks
// for an emoji's colour form (U+FE0F) given the blank glyph of the zero-width joiner. The text
// engine gives each character the first font whose map has it: without the selector, another font
// took it, and cut each sequence that holds it (a heart on fire, a rainbow flag, a keycap) into
// pieces drawn apart. HarfBuzz still finds each emoji's form with the selector in the map of
// variation sequences, kept as it is. Empty when the map cannot be read.
QByteArray characterMap(const QByteArray& original, hb_face_t* face) {
    const auto* bytes = reinterpret_cast<const uchar*>(original.constData());
    const qsizetype size = original.size();
    if (size < 4)
        return {};
    // The map of variation sequences (platform 0, encoding 5, format 14), kept whole.
    QByteArray variations;
    const quint16 records = qFromBigEndian<quint16>(bytes + 2);
    for (quint16 i = 0; i < records && 4 + 8 * (i + 1) <= size; ++i) {
        const uchar* record = bytes + 4 + 8 * i;
        const quint32 offset = qFromBigEndian<quint32>(record + 4);
        if (qFromBigEndian<quint16>(record) != 0 || qFromBigEndian<quint16>(record + 2) != 5 ||
            offset + 10 > quint64(size) || qFromBigEndian<quint16>(bytes + offset) != 14)
            continue;
        const quint32 length = qFromBigEndian<quint32>(bytes + offset + 2);
        if (length >= 10 && offset + quint64(length) <= quint64(size))
            variations = original.mid(offset, length);
    }
    const HarfbuzzFace::Font font(hb_font_create(face));
    hb_codepoint_t blank = 0;
    if (!hb_font_get_nominal_glyph(font.get(), 0x200D, &blank))
        return {};
    // Every character and its glyph, in groups of consecutive characters and glyphs.
    const std::unique_ptr<hb_set_t, void (*)(hb_set_t*)> unicodes(hb_set_create(), hb_set_destroy);
    hb_face_collect_unicodes(face, unicodes.get());
    hb_set_add(unicodes.get(), 0xFE0F);
    QList<std::array<quint32, 3>> groups; // first character, last character, first glyph
    for (hb_codepoint_t c = HB_SET_VALUE_INVALID; hb_set_next(unicodes.get(), &c);) {
        hb_codepoint_t glyph = blank;
        if (c != 0xFE0F && !hb_font_get_nominal_glyph(font.get(), c, &glyph))
            continue;
        if (!groups.isEmpty() && groups.back()[1] + 1 == c &&
            groups.back()[2] + (c - groups.back()[0]) == glyph)
            groups.back()[1] = c;
        else
            groups.append({c, c, glyph});
    }
    QByteArray map; // format 12: every character of the font
    Sfnt::put16(map, 12);
    Sfnt::put16(map, 0);
    Sfnt::put32(map, quint32(16 + 12 * groups.size()));
    Sfnt::put32(map, 0);
    Sfnt::put32(map, quint32(groups.size()));
    for (const auto& group : std::as_const(groups))
        for (const quint32 value : group)
            Sfnt::put32(map, value);
    QByteArray table;
    const quint16 count = variations.isEmpty() ? 1 : 2;
    Sfnt::put16(table, 0);
    Sfnt::put16(table, count);
    quint32 offset = 4 + 8 * count;
    if (!variations.isEmpty()) {
        for (const quint16 value : {quint16(0), quint16(5)})
            Sfnt::put16(table, value);
        Sfnt::put32(table, offset);
        offset += quint32(variations.size());
    }
    for (const quint16 value : {quint16(3), quint16(10)})
        Sfnt::put16(table, value);
    Sfnt::put32(table, offset);
    return table + variations + map;
}

// The layout face of `colour` named `family`, empty when the font lacks the tables it needs.
QByteArray layoutFace(const QRawFont& colour, const QString& family) {
    QByteArray head = colour.fontTable("head");
    const QByteArray maxp = colour.fontTable("maxp");
    const QByteArray post = colour.fontTable("post");
    if (head.size() < 54 || maxp.size() < 6 || post.size() < 32)
        return {};
    const quint16 glyphCount = qFromBigEndian<quint16>(maxp.constData() + 4);
    qToBigEndian<quint32>(0, head.data() + 8); // the whole file's checksum: not kept
    qToBigEndian<qint16>(1, head.data() + 50); // offsets of 32 bits in 'loca'
    // Each glyph a triangle across its advance, from the descender to the ascender: a glyph without
    // outline would count as blank and its character as missing, and readers take a glyph's box
    // from its outline.
    const QByteArray hhea = colour.fontTable("hhea");
    const QByteArray hmtx = colour.fontTable("hmtx");
    if (hhea.size() < 36)
        return {};
    const qint16 ascender = qFromBigEndian<qint16>(hhea.constData() + 4);
    const qint16 descender = qFromBigEndian<qint16>(hhea.constData() + 6);
    // Glyphs past the last of 'hmtx''s advances take that one.
    const qsizetype advances =
        std::min<qsizetype>(qFromBigEndian<quint16>(hhea.constData() + 34), hmtx.size() / 4);
    if (advances == 0)
        return {};
    QByteArray glyf;
    QByteArray loca;
    for (qsizetype glyph = 0; glyph < glyphCount; ++glyph) {
        Sfnt::put32(loca, quint32(glyf.size()));
        const quint16 advanceWidth =
            qFromBigEndian<quint16>(hmtx.constData() + 4 * std::min(glyph, advances - 1));
        const auto advance = qint16(std::clamp<quint16>(advanceWidth, 1, 32767));
        // One contour in its box, ending at point 2, no instructions; three points on the curve,
        // their coordinates as differences of 16 bits.
        for (const qint16 value : {qint16(1), qint16(0), descender, advance, ascender, qint16(2), qint16(0)})
            Sfnt::put16(glyf, quint16(value));
        glyf += QByteArray(3, '\x01');
        for (const qint16 value :
             {qint16(0), advance, qint16(-advance), descender, qint16(0), qint16(ascender - descender)})
            Sfnt::put16(glyf, quint16(value));
        glyf += QByteArray((4 - glyf.size() % 4) % 4, '\0');
    }
    Sfnt::put32(loca, quint32(glyf.size()));
    QByteArray outlines; // 'maxp' of a font of outlines
    Sfnt::put32(outlines, 0x00010000);
    for (const quint16 value :
         {glyphCount, quint16(3), quint16(1), quint16(0), quint16(0), quint16(1), quint16(0), quint16(0),
          quint16(0), quint16(0), quint16(0), quint16(0), quint16(0), quint16(0)})
        Sfnt::put16(outlines, value);
    QByteArray names = post.left(32); // 'post' without glyph names
    qToBigEndian<quint32>(0x00030000, names.data());

    QList<Sfnt::Table> tables = {{Sfnt::tag("head"), head},  {Sfnt::tag("maxp"), outlines},
                                 {Sfnt::tag("post"), names}, {Sfnt::tag("name"), nameTable(family)},
                                 {Sfnt::tag("glyf"), glyf},  {Sfnt::tag("loca"), loca},
                                 {Sfnt::tag("hhea"), hhea},  {Sfnt::tag("hmtx"), hmtx}};
    const HarfbuzzFace::Face face = HarfbuzzFace::of(colour);
    QByteArray characters = characterMap(colour.fontTable("cmap"), face.get());
    if (characters.isEmpty())
        return {};
    tables.append({Sfnt::tag("cmap"), std::move(characters)});
    for (const char* tag : {"OS/2", "GSUB", "GPOS", "GDEF"}) {
        QByteArray table = colour.fontTable(tag);
        if (!table.isEmpty())
            tables.append({qFromBigEndian<quint32>(tag), std::move(table)});
    }
    return Sfnt::file(std::move(tables));
}

// A font's PNG picture, decoded by libpng (a picture of a glyph, so not larger than a page of them).
QImage decodePng(const char* data, unsigned length) {
    constexpr png_uint_32 largest = 1024;
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, data, length))
        return {};
    if (png.width == 0 || png.height == 0 || png.width > largest || png.height > largest) {
        png_image_free(&png);
        return {};
    }
    png.format = PNG_FORMAT_RGBA;
    QImage image(int(png.width), int(png.height), QImage::Format_RGBA8888);
    if (image.isNull() ||
        !png_image_finish_read(&png, nullptr, image.bits(), png_int_32(image.bytesPerLine()), nullptr)) {
        png_image_free(&png);
        return {};
    }
    return image;
}

// The layout faces made, by colour family; an empty one for a colour family that has none.
std::mutex layoutMutex;
QHash<QString, QString> layoutOfColour;
QHash<QString, QString> colourOfLayout;

} // namespace

struct ColourGlyphs::Face {
    HarfbuzzFace::Face face;
    HarfbuzzFace::Font font;
    bool pictures = false;
    double unitsPerEm = 1;
};

std::optional<QString> ColourGlyphs::layoutFamily(const QString& colourFamily) {
    const std::lock_guard lock(layoutMutex);
    if (const auto known = layoutOfColour.constFind(colourFamily); known != layoutOfColour.constEnd())
        return known->isEmpty() ? std::nullopt : std::optional(*known);
    layoutOfColour.insert(colourFamily, QString());
    QFont font(colourFamily);
    font.setStyleStrategy(QFont::NoFontMerging);
    const QRawFont colour = QRawFont::fromFont(font);
    if (!colour.isValid() || colour.familyName() != colourFamily) {
        qCWarning(lcPlatform) << "colour font" << colourFamily << "is not installed";
        return std::nullopt;
    }
    if (colour.fontTable("CBLC").isEmpty() && colour.fontTable("sbix").isEmpty()) {
        qCWarning(lcPlatform) << "font" << colourFamily << "has no colour pictures";
        return std::nullopt;
    }
    const QString family = colourFamily + QStringLiteral(" Layout");
    const QByteArray face = layoutFace(colour, family);
    const int id = face.isEmpty() ? -1 : QFontDatabase::addApplicationFontFromData(face);
    if (id < 0 || !QFontDatabase::applicationFontFamilies(id).contains(family)) {
        qCWarning(lcPlatform) << "no layout face for colour font" << colourFamily
                              << ": text with its pictures is laid out slowly";
        return std::nullopt;
    }
    layoutOfColour.insert(colourFamily, family);
    colourOfLayout.insert(family, colourFamily);
    return family;
}

std::optional<QString> ColourGlyphs::colourFamilyOf(const QString& family) {
    const std::lock_guard lock(layoutMutex);
    const auto found = colourOfLayout.constFind(family);
    return found == colourOfLayout.constEnd() ? std::nullopt : std::optional(*found);
}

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
    QImage image = data && length > 0 ? decodePng(data, length) : QImage();
    hb_blob_destroy(blob);
    if (image.isNull()) {
        qCWarning(lcPlatform) << "the picture of colour glyph" << glyph << "could not be read";
        return std::nullopt;
    }
    return Picture{std::move(image), where->box};
}
