#include "chatspdf/PdfFonts.h"

#include "chatspdf/ChatsPdfLog.h"
#include "chatspdf/PdfFile.h"
#include "chatspdf/PdfSyntax.h"

#include "platform/ColourGlyphs.h"
#include "platform/Deflate.h"
#include "platform/FontSubset.h"

#include <QImage>
#include <QPainterPath>
#include <QTransform>
#include <QVarLengthArray>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <optional>

using namespace PdfSyntax;

namespace {

// Pictures of a colour font are made with this many pixels an inch at the largest size drawn.
constexpr double pictureDpi = 300;
// The dictionaries of one font, each mapping a glyph to another text: a glyph shown with more texts
// than that is marked with its text.
constexpr std::size_t mostVariants = 8;

// The face `family` of `raw`'s style and size through this thread's font engine, or an invalid font:
// the engine of a font that another thread lays text out with is not to be read meanwhile.
QRawFont ownFace(const QString& family, const QRawFont& raw) {
    QFont font(family);
    font.setStyleName(raw.styleName());
    font.setPixelSize(std::max(1, int(std::lround(raw.pixelSize()))));
    font.setStyleStrategy(QFont::StyleStrategy(QFont::PreferOutline | QFont::NoFontMerging));
    const QRawFont own = QRawFont::fromFont(font);
    return own.isValid() && own.familyName() == family && own.styleName() == raw.styleName() ? own
                                                                                             : QRawFont();
}

// The face of `raw` through this thread's own font engine; the layout's own face when it cannot be
// found.
QRawFont ownFace(const QRawFont& raw) {
    const QRawFont own = ownFace(raw.familyName(), raw);
    if (own.isValid())
        return own;
    qCWarning(lcChatsPdf) << "font" << raw.familyName() << raw.styleName()
                          << "not found again for a PDF: its tables are read through the layout's engine";
    return raw;
}

// The glyphs a font draws, in order.
QList<quint32> glyphsOf(const QHash<quint32, int>& widths) {
    QList<quint32> glyphs = widths.keys();
    std::sort(glyphs.begin(), glyphs.end());
    return glyphs;
}

// A deflated character map for readers: each glyph with its text.
QByteArray characterMap(const QList<std::pair<quint32, QString>>& entries) {
    QByteArray map = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                     "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                     "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n1 begincodespacerange\n";
    map += "<0000> <FFFF>\nendcodespacerange\n";
    for (qsizetype i = 0; i < entries.size(); i += 100) {
        const qsizetype n = std::min<qsizetype>(100, entries.size() - i);
        putInt(map, n);
        map += " beginbfchar\n";
        for (qsizetype k = i; k < i + n; ++k) {
            map += '<';
            putHex4(map, entries[k].first);
            map += "> <";
            for (const QChar c : entries[k].second)
                putHex4(map, c.unicode());
            map += ">\n";
        }
        map += "endbfchar\n";
    }
    map += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    return Deflate::zlibStream(map, 6);
}

} // namespace

PdfFonts::PdfFonts(PdfFile& file, QThreadPool& packers) : m_file(file), m_packers(packers) {
    m_subsets.setMaxThreadCount(1);
}

PdfFonts::~PdfFonts() {
    m_subsets.waitForDone();
}

PdfFonts::Font& PdfFonts::of(const QRawFont& raw) {
    const auto known = m_fontOfRaw.constFind(raw);
    if (known != m_fontOfRaw.constEnd())
        return m_fonts[std::size_t(*known)];
    // Each size of a face, and each thread's engine for it, is the same font in the file.
    const QString face = raw.familyName() + u'\0' + raw.styleName();
    int index = m_fontOfFace.value(face, -1);
    if (index < 0) {
        Font font;
        font.raw = ownFace(raw);
        // A colour font's layout face is drawn with the colour font's pictures.
        const std::optional<QString> colourFamily = ColourGlyphs::colourFamilyOf(raw.familyName());
        const QRawFont colour = colourFamily ? ownFace(*colourFamily, raw) : font.raw;
        if (colourFamily && !colour.isValid())
            qCWarning(lcChatsPdf) << "colour font" << *colourFamily << "not found for a PDF";
        font.colour = std::make_unique<ColourGlyphs>(colour.isValid() ? colour : font.raw);
        font.program = std::make_unique<FontSubset::Source>(font.raw);
        font.embedded = font.program->outlines() != FontSubset::Outlines::none;
        // A colour picture wins over an outline in black and white.
        font.kind = font.colour->hasPictures() ? Kind::pictures
                    : font.embedded            ? Kind::program
                                               : Kind::shapes;
        if (font.kind != Kind::pictures)
            font.colour.reset();
        font.variants.push_back({m_file.newObject(), {}});
        if (font.kind == Kind::shapes)
            qCWarning(lcChatsPdf) << "font" << raw.familyName()
                                  << "has no outlines to embed in a PDF: its glyphs are drawn as shapes";
        font.standIn = font.raw.glyphIndexesForString(QStringLiteral("?")).value(0);
        const QByteArray metrics = font.raw.fontTable("OS/2");
        font.weight = metrics.size() >= 6 ? (uchar(metrics[4]) << 8 | uchar(metrics[5])) : QFont::Normal;
        index = int(m_fonts.size());
        m_fonts.push_back(std::move(font));
        m_fontOfFace.insert(face, index);
    }
    m_fontOfRaw.insert(raw, index);
    // A face lighter than the weight asked is thickened, as the screen shows it, by stroking its
    // outlines as well as filling them.
    m_emboldened.insert(raw, raw.weight() >= QFont::DemiBold &&
                                 m_fonts[std::size_t(index)].weight < QFont::DemiBold);
    return m_fonts[std::size_t(index)];
}

void PdfFonts::measure(Font& font, const QList<quint32>& glyphs, qsizetype count, int* widths) {
    // A glyph the font does not know yet is measured with the others of the run.
    constexpr int unmeasured = std::numeric_limits<int>::min();
    QVarLengthArray<quint32, 64> unknown;
    const auto isUnknown = [&](quint32 glyph) {
        return std::find(unknown.cbegin(), unknown.cend(), glyph) != unknown.cend();
    };
    for (qsizetype i = 0; i < count; ++i) {
        const auto known = font.widths.constFind(glyphs[i]);
        widths[i] = known == font.widths.constEnd() ? unmeasured : *known;
        if (widths[i] == unmeasured && !isUnknown(glyphs[i]))
            unknown.append(glyphs[i]);
    }
    if (isUnknown(0u) && !font.widths.contains(font.standIn) && !isUnknown(font.standIn))
        unknown.append(font.standIn);
    if (unknown.isEmpty())
        return;
    QVarLengthArray<QPointF, 64> advances(unknown.size());
    const bool measured = font.raw.advancesForGlyphIndexes(unknown.constData(), advances.data(),
                                                           int(unknown.size()), QRawFont::UseDesignMetrics);
    const qreal ownSize = font.raw.pixelSize();
    for (qsizetype i = 0; i < unknown.size(); ++i)
        font.widths.insert(unknown[i],
                           measured && ownSize > 0 ? int(std::lround(advances[i].x() * 1000 / ownSize)) : 0);
    for (qsizetype i = 0; i < count; ++i)
        if (widths[i] == unmeasured)
            widths[i] = font.widths.value(glyphs[i]);
}

bool PdfFonts::wholeInMap(QStringView text) {
    if (text.size() == 2 && text[0].isHighSurrogate() && text[1].isLowSurrogate())
        return true;
    return std::none_of(text.begin(), text.end(), [](QChar c) { return c.isSurrogate(); });
}

int PdfFonts::variant(Font& font, quint32 glyph, QStringView text) {
    if (text.isEmpty() || text.size() > longestText || glyph > 0xFFFF || !wholeInMap(text))
        return -1;
    for (std::size_t v = 0; v < font.variants.size(); ++v) {
        QHash<quint32, QString>& texts = font.variants[v].texts;
        const auto known = texts.constFind(glyph);
        if (known == texts.constEnd()) {
            texts.insert(glyph, text.toString());
            return int(v);
        }
        if (*known == text)
            return int(v);
    }
    if (font.variants.size() >= mostVariants)
        return -1;
    font.variants.push_back({m_file.newObject(), {{glyph, text.toString()}}});
    return int(font.variants.size() - 1);
}

const PdfFonts::Picture& PdfFonts::picture(Font& font, quint32 glyph) {
    auto known = font.pictures.find(glyph);
    if (known == font.pictures.end()) {
        Picture picture;
        if (const std::optional<ColourGlyphs::Place> place = font.colour->place(glyph)) {
            // The picture fills the advance the layout gave the glyph, which is the font's own
            // advance scaled as the layout scales the font's pictures.
            const qreal advance = font.widths.value(glyph) / 1000.0;
            const qreal scale = place->advance > 0 && advance > 0 ? advance / place->advance : 1;
            picture.object = m_file.newObject();
            picture.box = QRectF(place->box.topLeft() * scale, place->box.size() * scale);
        }
        known = font.pictures.insert(glyph, picture);
    }
    return *known;
}

int PdfFonts::shape(Font& font, quint32 glyph) {
    auto known = font.shapes.find(glyph);
    if (known == font.shapes.end())
        known = font.shapes.insert(glyph, font.raw.pathForGlyph(glyph).isEmpty() ? 0 : m_file.newObject());
    return *known;
}

const PdfFonts::Font::Blank& PdfFonts::blank(Font& font) {
    if (!font.blank) {
        const quint32 space = font.raw.glyphIndexesForString(QStringLiteral(" ")).value(0);
        Font::Blank made;
        made.glyph = space != 0 ? space : font.standIn;
        measure(font, {made.glyph}, 1, &made.width);
        const int dictionary = variant(font, made.glyph, u" ");
        made.dictionary = font.variants[std::size_t(std::max(dictionary, 0))].object;
        font.blank = made;
    }
    return *font.blank;
}

void PdfFonts::pack() {
    for (Font& font : m_fonts) {
        Font::Packing& packing = font.packing;
        const bool moreGlyphs = packing.glyphs != font.widths.size();
        if (!moreGlyphs && packing.size == font.largestSize)
            continue;
        // A font's program is read by one subset at a time; its pictures, by any number.
        if (moreGlyphs && font.embedded) {
            packing.program.waitForFinished();
            packing.program =
                QtConcurrent::run(&m_subsets, [program = font.program.get(), glyphs = glyphsOf(font.widths)] {
                    return packFont(*program, glyphs);
                });
        }
        // Each picture on its own (an emoji font has dozens), a few at a time: made all at once,
        // the pictures of a conversation of hundreds of emoji waited tens of megabytes to be written.
        for (const Font::Packing::Picture& picture : std::as_const(packing.pictures))
            if (picture.packed.isValid())
                --m_picturesUnderWay;
        packing.pictures.clear();
        for (auto it = font.pictures.cbegin(); it != font.pictures.cend(); ++it)
            if (it->object)
                packing.pictures.append({it->object, it.key(), it->box, {}});
        packing.glyphs = font.widths.size();
        packing.size = font.largestSize;
    }
    startPictures();
}

void PdfFonts::startPictures() {
    // Enough to keep the packers busy.
    const int picturesAtOnce = 4 * m_packers.maxThreadCount();
    for (Font& font : m_fonts)
        for (Font::Packing::Picture& picture : font.packing.pictures) {
            if (m_picturesUnderWay >= picturesAtOnce)
                return;
            if (picture.packed.isValid() || picture.object == 0)
                continue;
            picture.packed = QtConcurrent::run(
                &m_packers, [colour = font.colour.get(), glyph = picture.glyph, box = picture.box,
                             size = font.packing.size] { return packPicture(*colour, glyph, box, size); });
            ++m_picturesUnderWay;
        }
}

void PdfFonts::write() {
    for (std::size_t i = 0; i < m_fonts.size(); ++i) {
        Font& font = m_fonts[i];
        writeFont(font, int(i), font.embedded ? font.packing.program.result() : PackedFont());
        font.packing.program = {};
        for (Font::Packing::Picture& picture : font.packing.pictures) {
            startPictures(); // this one among them, the first not written
            const PackedImage packed = picture.packed.result();
            picture.packed = {};
            --m_picturesUnderWay;
            writeImage(std::exchange(picture.object, 0), packed);
        }
        font.packing.pictures.clear();
        writeShapes(font);
    }
}

void PdfFonts::writeFont(const Font& font, int index, const PackedFont& packed) {
    const QList<quint32> glyphs = glyphsOf(font.widths);
    const qreal size = font.raw.pixelSize() > 0 ? font.raw.pixelSize() : 1;

    // A tag of six capitals before the name says that the font is a subset.
    QByteArray name;
    if (font.embedded) {
        for (int i = 0, n = index; i < 6; ++i, n /= 26)
            name.prepend(char('A' + n % 26));
        name += '+';
    }
    name += nameOf(font.raw.familyName() + u'-' + font.raw.styleName());

    const int descendant = m_file.newObject();
    const int descriptor = m_file.newObject();
    const int program = packed.program.isEmpty() ? 0 : m_file.newObject();
    if (!program && font.embedded)
        qCWarning(lcChatsPdf)
            << "font" << font.raw.familyName()
            << "could not be embedded in a PDF: a reader shows its text in a font of its own";

    // Each dictionary of the font: the same glyphs, each with its own character map. A glyph the
    // first one gives no text (one of a cluster marked with its text) reads as the character the
    // font's own map gives it.
    QHash<quint32, char32_t> ownCharacters;
    if (std::any_of(glyphs.cbegin(), glyphs.cend(),
                    [&](quint32 glyph) { return !font.variants.front().texts.contains(glyph); }))
        ownCharacters = FontSubset::characters(font.raw);
    for (std::size_t v = 0; v < font.variants.size(); ++v) {
        const Variant& variant = font.variants[v];
        const int toUnicode = m_file.newObject();
        m_file.startObject(variant.object);
        m_file.write("<< /Type /Font /Subtype /Type0 /BaseFont /" + name +
                     " /Encoding /Identity-H /DescendantFonts [" + reference(descendant) + "] /ToUnicode " +
                     reference(toUnicode) + " >>\nendobj\n");
        QList<std::pair<quint32, QString>> entries;
        for (const quint32 glyph : std::as_const(glyphs)) {
            if (const auto text = variant.texts.constFind(glyph); text != variant.texts.constEnd()) {
                entries.append({glyph, *text});
            } else if (v == 0) {
                if (const auto own = ownCharacters.constFind(glyph); own != ownCharacters.constEnd())
                    entries.append({glyph, QString::fromUcs4(&*own, 1)});
            }
        }
        m_file.writeStream(toUnicode, " /Filter /FlateDecode", characterMap(entries));
    }

    QByteArray widths = "[";
    for (qsizetype i = 0; i < glyphs.size();) {
        putInt(widths, glyphs[i]);
        widths += " [";
        qsizetype j = i;
        do {
            widths += ' ';
            putInt(widths, font.widths.value(glyphs[j]));
            ++j;
        } while (j < glyphs.size() && glyphs[j] == glyphs[j - 1] + 1);
        widths += "]\n";
        i = j;
    }
    widths += ']';
    m_file.startObject(descendant);
    m_file.write(
        "<< /Type /Font /Subtype /" + QByteArray(packed.cff ? "CIDFontType0" : "CIDFontType2") +
        " /BaseFont /" + name +
        " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor " +
        reference(descriptor) + " /DW 0 /W " + widths +
        (packed.cff ? QByteArray() : QByteArray(" /CIDToGIDMap /Identity")) + " >>\nendobj\n");

    // The box of every glyph and the heights, from the font's header in its own units.
    const QByteArray head = font.raw.fontTable("head");
    QByteArray box = "[0 0 1000 1000]";
    if (head.size() >= 54) {
        const auto* h = reinterpret_cast<const uchar*>(head.constData());
        const auto int16 = [h](int at) { return qint16((h[at] << 8) | h[at + 1]); };
        const int unitsPerEm = (h[18] << 8) | h[19];
        if (unitsPerEm > 0) {
            box = "[";
            for (const int at : {36, 38, 40, 42}) {
                putInt(box, std::lround(int16(at) * 1000.0 / unitsPerEm));
                box += ' ';
            }
            box.back() = ']';
        }
    }
    QByteArray descriptorText = "<< /Type /FontDescriptor /FontName /" + name + " /Flags 4 /FontBBox " + box +
                                " /ItalicAngle 0 /Ascent ";
    putInt(descriptorText, std::lround(font.raw.ascent() * 1000 / size));
    descriptorText += " /Descent ";
    putInt(descriptorText, -std::lround(font.raw.descent() * 1000 / size));
    descriptorText += " /CapHeight ";
    putInt(descriptorText, std::lround(font.raw.capHeight() * 1000 / size));
    descriptorText += " /StemV 80";
    if (program) {
        descriptorText += packed.cff ? " /FontFile3 " : " /FontFile2 ";
        descriptorText += reference(program);
    }
    m_file.startObject(descriptor);
    m_file.write(descriptorText + " >>\nendobj\n");

    if (program) {
        QByteArray dictionary = " /Filter /FlateDecode";
        if (packed.cff) {
            dictionary += " /Subtype /OpenType";
        } else {
            dictionary += " /Length1 ";
            putInt(dictionary, packed.programSize);
        }
        m_file.writeStream(program, dictionary, packed.program);
    }
}

PdfFonts::PackedImage PdfFonts::packImage(const QImage& picture) {
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    const int width = image.width();
    const int height = image.height();
    QByteArray colours(qsizetype(width) * height * 3, Qt::Uninitialized);
    QByteArray alpha(qsizetype(width) * height, Qt::Uninitialized);
    char* colour = colours.data();
    char* coverage = alpha.data();
    bool opaque = true;
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            *colour++ = char(qRed(row[x]));
            *colour++ = char(qGreen(row[x]));
            *colour++ = char(qBlue(row[x]));
            *coverage++ = char(qAlpha(row[x]));
            opaque = opaque && qAlpha(row[x]) == 255;
        }
    }
    return {width, height, Deflate::zlibStream(colours, 6),
            opaque ? QByteArray() : Deflate::zlibStream(alpha, 6)};
}

void PdfFonts::writeImage(int object, const PackedImage& image) {
    QByteArray size = " /Width ";
    putInt(size, image.width);
    size += " /Height ";
    putInt(size, image.height);
    size += " /BitsPerComponent 8 /Filter /FlateDecode";
    // The transparency is kept as a soft mask: what shows through is the page.
    const int mask = image.coverage.isEmpty() ? 0 : m_file.newObject();
    QByteArray dictionary = " /Type /XObject /Subtype /Image /ColorSpace /DeviceRGB" + size;
    if (mask)
        dictionary += " /SMask " + reference(mask);
    m_file.writeStream(object, dictionary, image.colours);
    if (mask)
        m_file.writeStream(mask, " /Type /XObject /Subtype /Image /ColorSpace /DeviceGray" + size,
                           image.coverage);
}

PdfFonts::PackedFont PdfFonts::packFont(FontSubset::Source& program, const QList<quint32>& glyphs) {
    PackedFont packed;
    const FontSubset::Subset subset = program.subset(glyphs);
    if (subset.outlines != FontSubset::Outlines::none) {
        packed.cff = subset.outlines == FontSubset::Outlines::cff;
        packed.programSize = subset.program.size();
        packed.program = Deflate::zlibStream(subset.program, 6);
    }
    return packed;
}

PdfFonts::PackedImage PdfFonts::packPicture(const ColourGlyphs& colour, quint32 glyph, const QRectF& box,
                                            qreal size) {
    std::optional<ColourGlyphs::Picture> picture = colour.picture(glyph);
    QImage image = picture ? picture->image : QImage();
    if (image.isNull()) {
        // Placed already: an empty picture keeps the file whole.
        image = QImage(1, 1, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
    }
    // Pixels enough for print at the largest size the font was drawn, at most the font's own.
    const int rows = int(std::ceil(box.height() * size * pictureDpi / 72));
    if (rows > 0 && rows < image.height())
        image = image.scaledToHeight(rows, Qt::SmoothTransformation);
    return packImage(image);
}

void PdfFonts::writeShapes(const Font& font) {
    const qreal ownSize = font.raw.pixelSize() > 0 ? font.raw.pixelSize() : 1;
    const qreal scale = 1000 / ownSize;
    for (auto it = font.shapes.cbegin(); it != font.shapes.cend(); ++it) {
        if (!it.value())
            continue;
        const QPainterPath outline =
            QTransform(scale, 0, 0, -scale, 0, 0).map(font.raw.pathForGlyph(it.key()));
        QByteArray drawing;
        putPath(drawing, outline);
        const QRectF box = outline.boundingRect();
        QByteArray dictionary = " /Type /XObject /Subtype /Form /BBox [";
        for (const double value : {std::floor(box.left()), std::floor(box.top()), std::ceil(box.right()),
                                   std::ceil(box.bottom())}) {
            putNumber(dictionary, value, 0);
            dictionary += ' ';
        }
        dictionary += "] /Filter /FlateDecode";
        m_file.writeStream(it.value(), dictionary, Deflate::zlibStream(drawing, 6));
    }
}
