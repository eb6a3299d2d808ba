// Font subsets through HarfBuzz's subsetter, from the tables Qt's font engine reads.

#include "platform/FontSubset.h"

#include "platform/PlatformLog.h"
#include "platform/linux/HarfbuzzFace.h"

#include <hb-subset.h>
#include <hb.h>

#include <QtEndian>

#include <algorithm>
#include <array>
#include <cstring>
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

// The tables a document's font program needs, and the character map; Qt's engine gives tables one
// by one (not the file, which may hold several fonts), so they are put together again as one font.
constexpr std::array<const char*, 16> tablesKept = {"cmap", "head", "hhea", "hmtx", "maxp", "loca",
                                                    "glyf", "CFF ", "post", "name", "OS/2", "vhea",
                                                    "vmtx", "cvt ", "fpgm", "prep"};

quint32 checksum(const QByteArray& table) {
    quint32 sum = 0;
    for (qsizetype i = 0; i < table.size(); i += 4) {
        uchar word[4] = {};
        std::memcpy(word, table.constData() + i, size_t(std::min<qsizetype>(4, table.size() - i)));
        sum += qFromBigEndian<quint32>(word);
    }
    return sum;
}

// An sfnt file of the font's tables that it has, empty when it has none.
QByteArray sfnt(const QRawFont& font, bool& cff) {
    QList<std::pair<quint32, QByteArray>> tables;
    for (const char* tag : tablesKept) {
        QByteArray table = font.fontTable(tag);
        if (!table.isEmpty())
            tables.append({qFromBigEndian<quint32>(tag), std::move(table)});
    }
    if (tables.isEmpty())
        return {};
    std::sort(tables.begin(), tables.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    cff = std::any_of(tables.cbegin(), tables.cend(),
                      [](const auto& t) { return t.first == qFromBigEndian<quint32>("CFF "); });
    const auto count = quint16(tables.size());
    quint16 power = 1, log = 0;
    while (power * 2 <= count) {
        power *= 2;
        ++log;
    }
    QByteArray file;
    const auto put32 = [&file](quint32 v) {
        const quint32 big = qToBigEndian(v);
        file.append(reinterpret_cast<const char*>(&big), 4);
    };
    const auto put16 = [&file](quint16 v) {
        const quint16 big = qToBigEndian(v);
        file.append(reinterpret_cast<const char*>(&big), 2);
    };
    put32(cff ? 0x4F54544F : 0x00010000); // 'OTTO' or TrueType
    put16(count);
    put16(quint16(power * 16));
    put16(log);
    put16(quint16(count * 16 - power * 16));
    quint32 offset = 12 + 16 * quint32(count);
    for (const auto& [tag, table] : tables) {
        put32(tag);
        put32(checksum(table));
        put32(offset);
        put32(quint32(table.size()));
        offset += (quint32(table.size()) + 3) & ~3u;
    }
    for (const auto& [tag, table] : tables) {
        file.append(table);
        file.append(QByteArray((4 - table.size() % 4) % 4, '\0'));
    }
    return file;
}

} // namespace

namespace FontSubset {

Subset subset(const QRawFont& font, const QList<quint32>& glyphs) {
    Subset result;
    bool cff = false;
    const QByteArray file = sfnt(font, cff);
    if (file.isEmpty()) {
        qCWarning(lcPlatform) << "font" << font.familyName() << "gives no tables to embed";
        return result;
    }
    const Blob blob(
        hb_blob_create(file.constData(), unsigned(file.size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr));
    const Face face(hb_face_create(blob.get(), 0));

    const bool outlines = cff || !font.fontTable("glyf").isEmpty();
    if (!outlines) {
        qCInfo(lcPlatform) << "font" << font.familyName() << "has no outlines to embed";
        return result;
    }
    const std::unique_ptr<hb_subset_input_t, InputDeleter> input(hb_subset_input_create_or_fail());
    if (!input) {
        qCWarning(lcPlatform) << "no memory to subset font" << font.familyName();
        return result;
    }
    hb_set_t* kept = hb_subset_input_glyph_set(input.get());
    hb_set_add(kept, 0); // .notdef stays glyph 0
    for (const quint32 glyph : glyphs)
        hb_set_add(kept, glyph);
    hb_subset_input_set_flags(input.get(), HB_SUBSET_FLAGS_RETAIN_GIDS | HB_SUBSET_FLAGS_NO_HINTING);
    const Face made(hb_subset_or_fail(face.get(), input.get()));
    if (!made) {
        qCWarning(lcPlatform) << "font" << font.familyName() << "could not be subset";
        return result;
    }
    const Blob program(hb_face_reference_blob(made.get()));
    unsigned length = 0;
    const char* data = hb_blob_get_data(program.get(), &length);
    if (!data || length == 0) {
        qCWarning(lcPlatform) << "font" << font.familyName() << "gave an empty subset";
        return result;
    }
    result.program = QByteArray(data, qsizetype(length));
    result.outlines = cff ? Outlines::cff : Outlines::trueType;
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
