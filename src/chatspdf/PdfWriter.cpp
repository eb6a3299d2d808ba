#include "chatspdf/PdfWriter.h"

#include "chatspdf/ChatsPdfLog.h"

#include "chatspdf/ReadingOrder.h"
#include "chatspdf/ShapedText.h"

#include "platform/ColourGlyphs.h"
#include "platform/Deflate.h"
#include "platform/FontSubset.h"

#include <QBuffer>
#include <QFont>
#include <QIODevice>
#include <QImage>
#include <QImageWriter>
#include <QPainterPath>
#include <QThread>
#include <QTransform>
#include <QVarLengthArray>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

namespace {

constexpr qsizetype bufferSize = qsizetype(1) << 20;
// Pages being deflated at once: enough to keep the packers busy, few enough to keep memory flat.
constexpr std::size_t pagesInFlight = 16;
// Pictures of a colour font are made with this many pixels an inch at the largest size drawn.
constexpr double pictureDpi = 300;
// A regular face made to look bold has its outlines stroked half its underline's thickness wide:
// as much as the glyph drawn again that far to the side, which is how it looked on paper before.
constexpr double boldStroke = 0.5;

// Objects 1 to 3, whose numbers the others refer to before they are written.
constexpr int catalogObject = 1;
constexpr int pagesObject = 2;
constexpr int infoObject = 3;

// A number with at most `decimals` decimals, as short as it goes.
template <typename Out> void putNumber(Out& out, double value, int decimals = 2) {
    const double scale = decimals == 3 ? 1000 : decimals == 2 ? 100 : 1;
    long long scaled = std::llround(value * scale);
    if (scaled < 0) {
        out += '-';
        scaled = -scaled;
    }
    const long long whole = scaled / (long long)scale;
    long long part = scaled % (long long)scale;
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, whole).ptr;
    out.append(digits, end - digits);
    if (part == 0)
        return;
    out += '.';
    for (int d = decimals; d > 0 && part > 0; --d) {
        const long long unit = d == 3 ? 100 : d == 2 ? 10 : 1;
        out += char('0' + part / unit);
        part %= unit;
    }
}

template <typename Out> void putInt(Out& out, long long value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end - digits);
}

// A colour's red, green and blue, then `op`: the operator that sets it for filling or stroking.
template <typename Out> void putColour(Out& out, const QColor& colour, const char* op) {
    putNumber(out, colour.redF(), 3);
    out += ' ';
    putNumber(out, colour.greenF(), 3);
    out += ' ';
    putNumber(out, colour.blueF(), 3);
    out += op;
}

constexpr char hexDigits[] = "0123456789ABCDEF";

template <typename Out> void putHex4(Out& out, quint32 value) {
    const char digits[4] = {hexDigits[(value >> 12) & 15], hexDigits[(value >> 8) & 15],
                            hexDigits[(value >> 4) & 15], hexDigits[value & 15]};
    out.append(digits, 4);
}

QByteArray reference(int object) {
    QByteArray out;
    putInt(out, object);
    out += " 0 R";
    return out;
}

// A text string in UTF-16 with its byte order mark, which holds any character.
QByteArray textString(QStringView text) {
    QByteArray out = "<FEFF";
    for (const QChar c : text)
        putHex4(out, c.unicode());
    return out + '>';
}

QByteArray date(const QDateTime& when) {
    const QDateTime local = when.toLocalTime();
    const int offset = local.offsetFromUtc() / 60;
    QByteArray out = "(D:" + local.toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1();
    out += offset == 0 ? QByteArray("Z")
                       : QString::asprintf("%c%02d'%02d'", offset < 0 ? '-' : '+', std::abs(offset) / 60,
                                           std::abs(offset) % 60)
                             .toLatin1();
    return out + ')';
}

// A PDF name made of the letters and digits of `text`.
QByteArray nameOf(const QString& text) {
    QByteArray out;
    for (const QChar c : text)
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-')
            out += char(c.unicode());
    return out.isEmpty() ? QByteArray("Font") : out;
}

// What a JPEG's frame header says: its size and number of colour components.
struct JpegFrame {
    int width = 0;
    int height = 0;
    int components = 0;
};

std::optional<JpegFrame> jpegFrame(const QByteArray& jpeg) {
    const auto* bytes = reinterpret_cast<const uchar*>(jpeg.constData());
    const qsizetype size = jpeg.size();
    if (size < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8)
        return std::nullopt;
    qsizetype at = 2;
    while (at + 4 <= size) {
        if (bytes[at] != 0xFF)
            return std::nullopt;
        const uchar marker = bytes[at + 1];
        if (marker == 0xFF) {
            ++at; // fill byte
            continue;
        }
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2; // no length
            continue;
        }
        const int length = (bytes[at + 2] << 8) | bytes[at + 3];
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (at + 10 > size || length < 8)
                return std::nullopt;
            JpegFrame found;
            found.height = (bytes[at + 5] << 8) | bytes[at + 6];
            found.width = (bytes[at + 7] << 8) | bytes[at + 8];
            found.components = bytes[at + 9];
            if (found.width <= 0 || found.height <= 0)
                return std::nullopt;
            return found;
        }
        if (marker == 0xD9 || marker == 0xDA || length < 2)
            return std::nullopt; // no frame before the data
        at += 2 + length;
    }
    return std::nullopt;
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

// The drawing of `path`, filled, and stroked too when `stroked`.
template <typename Out> void putPath(Out& out, const QPainterPath& path, bool stroked = false) {
    for (int e = 0; e < path.elementCount(); ++e) {
        const QPainterPath::Element element = path.elementAt(e);
        const QPointF at(element.x, element.y);
        putNumber(out, at.x());
        out += ' ';
        putNumber(out, at.y());
        switch (element.type) {
        case QPainterPath::MoveToElement:
            out += " m\n";
            break;
        case QPainterPath::LineToElement:
            out += " l\n";
            break;
        case QPainterPath::CurveToElement:
            out += ' ';
            break;
        case QPainterPath::CurveToDataElement:
            out += (e + 1 < path.elementCount() &&
                    path.elementAt(e + 1).type == QPainterPath::CurveToDataElement)
                       ? " "
                       : " c\n";
            break;
        }
    }
    if (!path.isEmpty())
        out += stroked ? "B\n" : "f\n";
}

// The box of a missing glyph whose origin is at `origin`, in the fill colour: a frame as wide as the
// glyph's advance, as high as a capital.
template <typename Out> void putMissingGlyph(Out& out, const QPointF& origin, double advance, double size) {
    const QRectF outer(origin.x() + advance * 0.1, origin.y(), advance * 0.8, size * 0.7);
    const double line = size / 20;
    for (const QRectF& r : {outer, outer.adjusted(line, line, -line, -line)}) {
        for (const double value : {r.x(), r.y(), r.width(), r.height()}) {
            putNumber(out, value);
            out += ' ';
        }
        out += "re ";
    }
    out += "f*\n";
}

} // namespace

PdfWriter::PdfWriter(QIODevice& device, Info info) : m_device(device), m_info(std::move(info)) {
    m_packers.setMaxThreadCount(std::clamp(QThread::idealThreadCount() - 1, 1, 4));
    m_subsets.setMaxThreadCount(1);
    m_buffer.reserve(bufferSize + 4096);
    m_offsets.resize(infoObject + 1);
    // Binary bytes in the comment tell programs that read it that the file is not text.
    write("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");
}

PdfWriter::~PdfWriter() {
    m_pending.clear();
    m_packers.waitForDone();
    m_subsets.waitForDone();
}

int PdfWriter::newObject() {
    m_offsets.append(0);
    return int(m_offsets.size() - 1);
}

void PdfWriter::startObject(int object) {
    m_offsets[object] = m_written + m_buffer.size();
    QByteArray head;
    putInt(head, object);
    head += " 0 obj\n";
    write(head);
}

void PdfWriter::writeStream(int object, const QByteArray& dictionary, QByteArrayView data) {
    startObject(object);
    QByteArray head = "<<";
    head += dictionary;
    head += " /Length ";
    putInt(head, data.size());
    head += ">>\nstream\n";
    write(head);
    write(data);
    write("\nendstream\nendobj\n");
}

void PdfWriter::write(QByteArrayView bytes) {
    if (m_buffer.size() + bytes.size() > bufferSize)
        flush();
    if (bytes.size() > bufferSize) {
        if (m_error.isEmpty() && m_device.write(bytes.data(), bytes.size()) != bytes.size())
            m_error = m_device.errorString();
        m_written += bytes.size();
        return;
    }
    m_buffer += bytes;
}

void PdfWriter::flush() {
    if (m_buffer.isEmpty())
        return;
    if (m_error.isEmpty() && m_device.write(m_buffer) != m_buffer.size())
        m_error = m_device.errorString().isEmpty() ? QStringLiteral("write failed") : m_device.errorString();
    m_written += m_buffer.size();
    m_buffer.resize(0); // its megabyte kept for what follows
}

void PdfWriter::Content::grow(qsizetype count) {
    const qsizetype used = size();
    m_bytes.resize(std::max(2 * m_bytes.size(), used + count + 64 * 1024));
    m_begin = m_bytes.data();
    m_at = m_begin + used;
    m_end = m_begin + m_bytes.size();
}

QByteArray PdfWriter::Content::take() {
    m_bytes.resize(size());
    m_begin = m_at = m_end = nullptr;
    return std::exchange(m_bytes, QByteArray());
}

void PdfWriter::startContent(const QSizeF& size) {
    m_pageSize = size;
    m_content.clear();
    m_states = {State()};
    m_drawnColour = Qt::black;
    m_pageFonts.clear();
    m_pagePictures.clear();
    m_pageDrawings.clear();
    m_pageShapes.clear();
    m_lean = 0;
    m_lineMarks.clear();
    m_line = {};
}

// The page's or drawing's content drawn so far, deflated at `level` on a packer's thread with the
// text of its lines put in as readers need it for the direction they take the page in: left to
// right unless more of its letters are right-to-left ones. What is put in keeps the page leaning
// the same way.
QFuture<QByteArray> PdfWriter::packContent(bool leftToRight, int level) {
    endLine();
    QFuture<QByteArray> packed = QtConcurrent::run(
        &m_packers, [drawing = m_content.take(), marks = std::move(m_lineMarks), leftToRight, level] {
            return Deflate::zlibStream(withLineMarks(drawing, marks, leftToRight), level);
        });
    m_lineMarks = {};
    return packed;
}

// `drawing` with the text of the lines `marks` give put in, for a page taken from the left when
// `leftToRight`. Reads nothing else of the writer: made on the thread that deflates the content.
QByteArray PdfWriter::withLineMarks(QByteArray drawing, const QList<LineMark>& marks, bool leftToRight) {
    if (marks.isEmpty())
        return drawing;
    QByteArray content;
    content.reserve(drawing.size() + marks.size() * 256);
    qsizetype from = 0;
    for (const LineMark& mark : marks) {
        content.append(QByteArrayView(drawing).sliced(from, mark.at - from));
        from = mark.at;
        if (!mark.text.isEmpty()) {
            content += "/Span <</ActualText ";
            content += textString(ReadingOrder::prepared(mark.text, leftToRight));
            content += ">> BDC\n";
        } else if (!leftToRight) {
            content += mark.endSign;
        }
    }
    content.append(QByteArrayView(drawing).sliced(from));
    return content;
}

void PdfWriter::beginPage(const QSizeF& size) {
    startContent(size);
    m_drawing = 0;
    m_pages.append(newObject());
}

int PdfWriter::reserveDrawing() {
    return newObject();
}

void PdfWriter::placeDrawing(int drawing, QStringView text) {
    m_lean += ReadingOrder::lean(text);
    m_pageDrawings.append(drawing);
    m_content += "/Fm";
    putInt(m_content, drawing);
    m_content += " Do\n";
}

void PdfWriter::beginDrawing(int drawing, const QSizeF& size) {
    startContent(size);
    m_drawing = drawing;
}

void PdfWriter::endDrawing() {
    QByteArray dictionary = " /Type /XObject /Subtype /Form /BBox [0 0 ";
    putNumber(dictionary, m_pageSize.width());
    dictionary += ' ';
    putNumber(dictionary, m_pageSize.height());
    dictionary += "] /Resources ";
    dictionary += resources();
    dictionary += " /Filter /FlateDecode";
    // Read as the page it is placed on is, from the left unless that page is taken from the right.
    const bool fromTheRight =
        m_drawingLeftToRight.contains(m_drawing) && !m_drawingLeftToRight.take(m_drawing);
    Pending drawing;
    drawing.drawing = m_drawing;
    drawing.dictionary = dictionary;
    drawing.packed = packContent(!fromTheRight, 6);
    m_drawing = 0;
    addPending(std::move(drawing));
}

void PdfWriter::save() {
    m_states.append(m_states.last());
    m_states.last().drawn = m_drawnColour;
    m_content += "q\n";
}

void PdfWriter::restore() {
    if (m_states.size() < 2)
        return;
    m_drawnColour = m_states.last().drawn;
    m_states.removeLast();
    m_content += "Q\n";
}

void PdfWriter::translate(const QPointF& offset) {
    m_states.last().origin += offset;
}

QPointF PdfWriter::pdfPoint(const QPointF& point) const {
    const QPointF at = point + m_states.last().origin;
    return {at.x(), m_pageSize.height() - at.y()};
}

void PdfWriter::clip(const QRectF& rect) {
    const QPointF bottomLeft = pdfPoint(rect.bottomLeft());
    putNumber(m_content, bottomLeft.x());
    m_content += ' ';
    putNumber(m_content, bottomLeft.y());
    m_content += ' ';
    putNumber(m_content, rect.width());
    m_content += ' ';
    putNumber(m_content, rect.height());
    m_content += " re W n\n";
}

void PdfWriter::setColour(const QColor& colour) {
    m_states.last().colour = colour;
}

// The face of `raw` through this thread's own font engine: the engine of a font that another thread
// lays text out with is not to be read meanwhile. The layout's own face when it cannot be found.
// The face `family` of `raw`'s style and size through this thread's engine, or an invalid font.
QRawFont ownFace(const QString& family, const QRawFont& raw) {
    QFont font(family);
    font.setStyleName(raw.styleName());
    font.setPixelSize(std::max(1, int(std::lround(raw.pixelSize()))));
    font.setStyleStrategy(QFont::StyleStrategy(QFont::PreferOutline | QFont::NoFontMerging));
    const QRawFont own = QRawFont::fromFont(font);
    return own.isValid() && own.familyName() == family && own.styleName() == raw.styleName() ? own
                                                                                             : QRawFont();
}

QRawFont ownFace(const QRawFont& raw) {
    const QRawFont own = ownFace(raw.familyName(), raw);
    if (own.isValid())
        return own;
    qCWarning(lcChatsPdf) << "font" << raw.familyName() << raw.styleName()
                          << "not found again for a PDF: its tables are read through the layout's engine";
    return raw;
}

int PdfWriter::fontIndex(const QRawFont& raw) {
    const auto known = m_fontOfRaw.constFind(raw);
    if (known != m_fontOfRaw.constEnd())
        return *known;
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
        font.variants.push_back({newObject(), {}});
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
    m_emboldened.insert(raw, raw.weight() >= QFont::DemiBold && m_fonts[index].weight < QFont::DemiBold);
    return index;
}

namespace {

// A glyph's text in a character map, as readers take it: a cluster's characters, at most this many
// of them (a longer one is marked with its text instead).
constexpr qsizetype longestGlyphText = 32;
// The dictionaries of one font, each mapping a glyph to another text: a glyph shown with more texts
// than that is marked with its text.
constexpr std::size_t mostVariants = 8;
// A glyph drawn as its shape, not as text.
constexpr int shapeOnly = -1;
// A glyph shown once for each of the texts its cluster's text is given in.
constexpr int inPieces = -2;

// Whether a reader of a character map takes `text` whole: one character, or characters of the
// first 65,536 alone. A longer text is read as units of UTF-16 each, which cuts a character past
// them (an emoji, a flag's letter, a variation selector) into halves of a pair that mean nothing.
bool wholeInMap(QStringView text) {
    if (text.size() == 2 && text[0].isHighSurrogate() && text[1].isLowSurrogate())
        return true;
    return std::none_of(text.begin(), text.end(), [](QChar c) { return c.isSurrogate(); });
}

// `text` as texts that a character map gives whole: each character past the first 65,536 alone,
// those before it together, and half a pair without its other half as the replacement character.
QList<QString> wholePieces(QStringView text) {
    QList<QString> pieces;
    bool together = false; // whether the last piece takes more characters
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            pieces.append(text.mid(i++, 2).toString());
            together = false;
            continue;
        }
        const QChar c = text[i].isSurrogate() ? QChar(QChar::ReplacementCharacter) : text[i];
        if (together)
            pieces.last() += c;
        else
            pieces.append(QString(c));
        together = true;
    }
    return pieces;
}

} // namespace

int PdfWriter::variant(Font& font, quint32 glyph, QStringView text) {
    if (text.isEmpty() || text.size() > longestGlyphText || glyph > 0xFFFF || !wholeInMap(text))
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
    font.variants.push_back({newObject(), {{glyph, text.toString()}}});
    return int(font.variants.size() - 1);
}

// Gives a cluster's text to its first glyph in the font's character maps. Glyphs after it that do
// not advance (accents over a letter) are drawn as their shapes, without text: a reader takes each
// glyph of text to end where it advances to, and an accent after its letter would end the word
// short of the next letter, and be read as a space. A text that a map cannot give whole (an emoji
// sequence) is given in pieces that it can, the glyph shown once for each (`pieces`). False when
// other glyphs advance (a vowel sign before its consonant), the maps are full or the text is too
// long: the cluster is then shown as glyphs of text, marked with its text.
bool PdfWriter::giveTexts(Font& font, const ShapedRun& run, qsizetype firstGlyph, qsizetype endGlyph,
                          QStringView text, const int* widths, int* variants, Pieces& pieces) {
    for (qsizetype i = firstGlyph + 1; i < endGlyph; ++i)
        if (run.glyphs[i] == 0 || widths[i] != 0)
            return false;
    const quint32 first =
        run.glyphs[firstGlyph] == 0 && font.standIn != 0 ? font.standIn : run.glyphs[firstGlyph];
    if (wholeInMap(text)) {
        const int v = variant(font, first, text);
        if (v < 0)
            return false;
        variants[firstGlyph] = v;
    } else {
        if (text.size() > longestGlyphText)
            return false;
        QList<int> shown;
        for (const QString& piece : wholePieces(text)) {
            const int v = variant(font, first, piece);
            if (v < 0)
                return false;
            shown.append(v);
        }
        if (shown.size() == 1) {
            variants[firstGlyph] = shown.first();
        } else {
            variants[firstGlyph] = inPieces;
            pieces.append({firstGlyph, std::move(shown)});
        }
    }
    for (qsizetype i = firstGlyph + 1; i < endGlyph; ++i)
        variants[i] = shapeOnly;
    return true;
}

void PdfWriter::beginLine(const QString& text, bool inOrder) {
    endLine();
    m_line = {true, inOrder, text, m_content.size(), {}};
}

void PdfWriter::endLine() {
    if (!m_line.open)
        return;
    m_line.open = false;
    if (!m_line.inOrder) {
        m_content += "EMC\n";
        m_lineMarks.append({m_line.start, m_line.text, {}});
    } else if (m_line.last.font != 0 && ReadingOrder::endMoves(m_line.text)) {
        // Two no-break spaces, which a reader keeps (it takes one alone for a space between words),
        // end the line after its sign with a character of the side of numbers: read from the right,
        // the line is then read whole from its start. Drawn invisible after its last glyph, in the
        // same font and size, so that a reader takes it for the end of the same word.
        QByteArray sign = "q BT 3 Tr /F";
        putInt(sign, m_line.last.font);
        sign += ' ';
        putNumber(sign, m_line.last.size);
        sign += " Tf 1 0 0 1 ";
        putNumber(sign, m_line.last.end.x());
        sign += ' ';
        putNumber(sign, m_line.last.end.y());
        sign += " Tm /Span <</ActualText <FEFF00A000A0>>> BDC <";
        putHex4(sign, m_line.last.glyph);
        sign += "> Tj EMC ET Q\n";
        m_lineMarks.append({m_content.size(), {}, sign});
    }
}

void PdfWriter::glyphs(const ShapedRun& run, const QPointF& offset) {
    const qsizetype count = std::min(run.glyphs.size(), run.positions.size());
    const qreal size = run.font.pixelSize();
    if (count <= 0 || !run.font.isValid() || size <= 0)
        return;
    const int index = fontIndex(run.font);
    Font& font = m_fonts[index];
    font.largestSize = std::max(font.largestSize, size);
    m_lean += ReadingOrder::lean(run.text);
    const QColor colour = m_states.last().colour;
    if (colour != m_drawnColour) {
        putColour(m_content, colour, " rg\n");
        m_drawnColour = colour;
    }

    // The widths the PDF advances by after each glyph, in 1000ths of the size: of the font's glyphs
    // met before, and of this run's, each looked up once. A glyph the font does not know yet is
    // measured with the others of the run.
    constexpr int unmeasured = std::numeric_limits<int>::min();
    QVarLengthArray<int, 256> widths(count);
    QVarLengthArray<quint32, 64> unknown;
    const auto isUnknown = [&](quint32 glyph) {
        return std::find(unknown.cbegin(), unknown.cend(), glyph) != unknown.cend();
    };
    for (qsizetype i = 0; i < count; ++i) {
        const auto known = font.widths.constFind(run.glyphs[i]);
        widths[i] = known == font.widths.constEnd() ? unmeasured : *known;
        if (widths[i] == unmeasured && !isUnknown(run.glyphs[i]))
            unknown.append(run.glyphs[i]);
    }
    if (isUnknown(0u) && !font.widths.contains(font.standIn) && !isUnknown(font.standIn))
        unknown.append(font.standIn);
    if (!unknown.isEmpty()) {
        QVarLengthArray<QPointF, 64> advances(unknown.size());
        const bool measured = font.raw.advancesForGlyphIndexes(
            unknown.constData(), advances.data(), int(unknown.size()), QRawFont::UseDesignMetrics);
        const qreal ownSize = font.raw.pixelSize();
        for (qsizetype i = 0; i < unknown.size(); ++i)
            font.widths.insert(
                unknown[i], measured && ownSize > 0 ? int(std::lround(advances[i].x() * 1000 / ownSize)) : 0);
        for (qsizetype i = 0; i < count; ++i)
            if (widths[i] == unmeasured)
                widths[i] = font.widths.value(run.glyphs[i]);
    }
    // The width of the glyph shown for glyph i: the stand-in's for a missing glyph.
    const int standInWidth = font.widths.value(font.standIn);
    const auto shownWidth = [&](qsizetype i) {
        return run.glyphs[i] == 0 && font.standIn != 0 ? standInWidth : widths[i];
    };

    // Words, in the order they are seen: clusters between spaces, and each space. A word with a
    // cluster whose text the character maps cannot give is marked with its text, unless its line is
    // marked whole. A word, not a cluster: readers take a marked text to run from its first glyph's
    // start to its last glyph's end, which for a cluster ending with a mark over a letter would leave
    // a gap inside the word. Readers also lay a marked text's characters from left to right and
    // rebuild the order of right-to-left text from where its characters are: there each cluster is a
    // word, its characters in the order they are seen.
    struct Word {
        qsizetype firstCluster = 0;
        qsizetype endCluster = 0;
        bool own = true;
        bool space = false;
    };
    // Clusters that do not fit the run make it one cluster: its text stays whole.
    bool fits = !run.clusters.isEmpty() && run.clusters[0].glyph == 0 && run.clusters[0].text == 0 &&
                run.clusters.last().glyph < count && run.clusters.last().text <= run.text.size();
    for (qsizetype k = 1; fits && k < run.clusters.size(); ++k)
        fits = run.clusters[k].glyph > run.clusters[k - 1].glyph &&
               run.clusters[k].text >= run.clusters[k - 1].text;
    const QList<ShapedRun::Cluster> clusters = fits ? run.clusters : QList<ShapedRun::Cluster>{{0, 0}};
    const qsizetype clusterCount = clusters.size();
    const auto glyphAt = [&](qsizetype k) { return k < clusterCount ? clusters[k].glyph : count; };
    const auto characterAt = [&](qsizetype k) {
        return k < clusterCount ? clusters[k].text : run.text.size();
    };
    const bool marking = !m_line.open || m_line.inOrder;
    QVarLengthArray<int, 256> variants(count, 0); // the dictionary each glyph is shown with
    Pieces pieces;                                // of the glyphs shown inPieces
    QVarLengthArray<Word, 32> words;
    for (qsizetype k = 0; k < clusterCount; ++k) {
        const qsizetype firstGlyph = glyphAt(k);
        const qsizetype endGlyph = glyphAt(k + 1);
        const qsizetype firstCharacter = characterAt(k);
        const qsizetype endCharacter = characterAt(k + 1);
        const QStringView text = QStringView(run.text).mid(firstCharacter, endCharacter - firstCharacter);
        const bool missing = std::find(run.glyphs.cbegin() + firstGlyph, run.glyphs.cbegin() + endGlyph,
                                       0u) != run.glyphs.cbegin() + endGlyph;
        if (missing)
            m_missing += text.toUcs4().size();
        const bool own =
            giveTexts(font, run, firstGlyph, endGlyph, text, widths.constData(), variants.data(), pieces);
        const bool space =
            !text.isEmpty() && std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSpace(); });
        if (space || run.rightToLeft || words.isEmpty() || words.back().space)
            words.append({k, k + 1, own, space});
        else
            words.back() = {words.back().firstCluster, k + 1, words.back().own && own, false};
    }

    // Glyphs the font program cannot draw are drawn first, and their text goes invisible over them;
    // so are the glyphs of a cluster after its first, without text, and those shown in pieces.
    const bool emboldened = font.kind == Kind::program && m_emboldened.value(run.font);
    for (qsizetype i = 0; i < count; ++i) {
        if (font.kind != Kind::program)
            drawGlyph(font, run.glyphs[i], run.positions[i] + offset, size);
        else if (variants[i] == shapeOnly || variants[i] == inPieces)
            drawShape(font, run.glyphs[i], run.positions[i] + offset, size, emboldened ? colour : QColor(),
                      boldStroke * run.font.lineThickness());
    }

    m_content += "BT\n";
    if (emboldened) {
        putColour(m_content, colour, " RG ");
        putNumber(m_content, boldStroke * run.font.lineThickness(), 3);
        m_content += " w 2 Tr\n";
    } else if (font.kind != Kind::program) {
        m_content += "3 Tr\n";
    }
    // Glyphs on one line go in one array a text matrix; the PDF advances by each glyph's width, and
    // a number in the array moves to where the layout put the next one when it differs.
    bool open = false;
    bool inHex = false;
    double lineY = 0;
    double pen = 0;
    int shownVariant = -1;
    QList<QPointF> boxes; // the origins of missing glyphs, in the page's coordinates
    const auto close = [&] {
        if (open)
            m_content += inHex ? "> ] TJ\n" : "] TJ\n";
        open = false;
        inHex = false;
    };
    const auto useVariant = [&](int variant) {
        if (variant == shownVariant)
            return;
        close();
        shownVariant = variant;
        const int object = font.variants[std::size_t(shownVariant)].object;
        m_content += "/F";
        putInt(m_content, object);
        m_content += ' ';
        putNumber(m_content, size);
        m_content += " Tf\n";
        if (!m_pageFonts.contains(object))
            m_pageFonts.append(object);
    };
    // A glyph whose text is several texts of the maps is shown once for each, invisible over the
    // glyph drawn before, each as narrow as its share of the glyph's advance: readers take the
    // texts one after the other, as they take the characters of one text.
    const auto showInPieces = [&](qsizetype i) {
        const auto each =
            std::find_if(pieces.cbegin(), pieces.cend(), [&](const auto& p) { return p.first == i; });
        if (each == pieces.cend())
            return;
        close();
        const QList<int>& shown = each->second;
        const bool visible = font.kind == Kind::program;
        if (visible)
            m_content += "3 Tr\n";
        putNumber(m_content, 100.0 / double(shown.size()), 3);
        m_content += " Tz\n";
        const quint32 glyph = run.glyphs[i] == 0 && font.standIn != 0 ? font.standIn : run.glyphs[i];
        const double advance = double(shownWidth(i)) * size / 1000;
        const QPointF at = pdfPoint(run.positions[i] + offset);
        // From the glyph's place, each advancing by its share.
        m_content += "1 0 0 1 ";
        putNumber(m_content, std::round(at.x() * 100) / 100);
        m_content += ' ';
        putNumber(m_content, std::round(at.y() * 100) / 100);
        m_content += " Tm\n";
        for (const int variant : shown) {
            useVariant(variant);
            m_content += '<';
            putHex4(m_content, glyph);
            m_content += "> Tj\n";
        }
        m_content += "100 Tz\n";
        if (visible)
            m_content += emboldened ? "2 Tr\n" : "0 Tr\n";
        if (m_line.open)
            m_line.last = {font.variants[std::size_t(shownVariant)].object, size, at + QPointF(advance, 0),
                           glyph};
    };
    const auto show = [&](qsizetype i) {
        const quint32 glyph = run.glyphs[i];
        if (variants[i] == shapeOnly)
            return;
        if (variants[i] == inPieces) {
            showInPieces(i);
            return;
        }
        useVariant(variants[i]);
        // Readers draw nothing for a font's missing glyph, or draw it their way: its text goes
        // invisible, and a box is drawn for it.
        const bool missing = glyph == 0 && font.kind == Kind::program;
        if (missing) {
            close();
            m_content += "3 Tr\n";
        }
        const QPointF at = pdfPoint(run.positions[i] + offset);
        const double y = std::round(at.y() * 100) / 100;
        if (!open || y != lineY) {
            close();
            const double x = std::round(at.x() * 100) / 100;
            m_content += "1 0 0 1 ";
            putNumber(m_content, x);
            m_content += ' ';
            putNumber(m_content, y);
            m_content += " Tm [";
            open = true;
            lineY = y;
            pen = x;
        } else {
            const long long shift = std::llround((pen - at.x()) * 1000 / size);
            if (shift != 0) {
                if (inHex)
                    m_content += "> ";
                putInt(m_content, shift);
                m_content += ' ';
                inHex = false;
                pen -= double(shift) * size / 1000;
            }
        }
        if (!inHex)
            m_content += '<';
        inHex = true;
        // A reader leaves out the text of the missing glyph itself: another glyph stands for it.
        const quint32 shown = glyph == 0 && font.standIn != 0 ? font.standIn : glyph;
        putHex4(m_content, shown);
        const double advance = double(shownWidth(i)) * size / 1000;
        if (m_line.open)
            m_line.last = {font.variants[std::size_t(shownVariant)].object, size, at + QPointF(advance, 0),
                           shown};
        pen += advance;
        if (missing) {
            close();
            m_content += emboldened ? "2 Tr\n" : "0 Tr\n";
            boxes.append(at);
        }
    };

    for (qsizetype n = 0; n < words.size(); ++n) {
        const Word& word = words[run.rightToLeft ? words.size() - 1 - n : n];
        const qsizetype firstGlyph = glyphAt(word.firstCluster);
        const qsizetype endGlyph = std::min(count, glyphAt(word.endCluster));
        const bool marked = !word.own && marking;
        if (marked) {
            close();
            const QStringView text =
                QStringView(run.text).mid(characterAt(word.firstCluster),
                                          characterAt(word.endCluster) - characterAt(word.firstCluster));
            m_content += "/Span <</ActualText ";
            if (run.rightToLeft) {
                QList<uint> seen = text.toUcs4();
                std::reverse(seen.begin(), seen.end());
                m_content += textString(
                    QString::fromUcs4(reinterpret_cast<const char32_t*>(seen.constData()), seen.size()));
            } else {
                m_content += textString(text);
            }
            m_content += ">> BDC\n";
        }
        for (qsizetype g = 0; g < endGlyph - firstGlyph; ++g)
            show(run.rightToLeft ? endGlyph - 1 - g : firstGlyph + g);
        if (marked) {
            close();
            m_content += "EMC\n";
        }
    }
    close();
    m_content += emboldened || font.kind != Kind::program ? "0 Tr ET\n" : "ET\n";

    for (const QPointF& box : std::as_const(boxes))
        putMissingGlyph(m_content, box, font.widths.value(0) * size / 1000, size);
}

void PdfWriter::drawGlyph(Font& font, quint32 glyph, const QPointF& position, qreal size) {
    const QPointF origin = pdfPoint(position);
    if (font.colour) {
        auto known = font.pictures.find(glyph);
        if (known == font.pictures.end()) {
            Picture picture;
            if (const std::optional<ColourGlyphs::Place> place = font.colour->place(glyph)) {
                // The picture fills the advance the layout gave the glyph, which is the font's own
                // advance scaled as the layout scales the font's pictures.
                const qreal advance = font.widths.value(glyph) / 1000.0;
                const qreal scale = place->advance > 0 && advance > 0 ? advance / place->advance : 1;
                picture.object = newObject();
                picture.box = QRectF(place->box.topLeft() * scale, place->box.size() * scale);
            }
            known = font.pictures.insert(glyph, picture);
        }
        if (known->object) {
            // The box goes down from the baseline in ems; the image's unit square up from its bottom left.
            const QRectF box(known->box.topLeft() * size, known->box.size() * size);
            m_content += "q ";
            for (const double value :
                 {box.width(), 0.0, 0.0, box.height(), origin.x() + box.x(), origin.y() - box.bottom()}) {
                putNumber(m_content, value, 3);
                m_content += ' ';
            }
            m_content += "cm /Im";
            putInt(m_content, known->object);
            m_content += " Do Q\n";
            if (!m_pagePictures.contains(known->object))
                m_pagePictures.append(known->object);
            return;
        }
    }
    // Only a font drawn as shapes has outlines to draw: those of a layout face stand in for pictures.
    if (font.kind == Kind::shapes && glyph != 0)
        drawShape(font, glyph, position, size, QColor(), 0);
    else if (glyph == 0)
        putMissingGlyph(m_content, origin, font.widths.value(0) * size / 1000, size);
}

void PdfWriter::drawShape(Font& font, quint32 glyph, const QPointF& position, qreal size,
                          const QColor& stroke, qreal strokeWidth) {
    const QPointF origin = pdfPoint(position);
    if (glyph == 0) {
        putMissingGlyph(m_content, origin, font.widths.value(0) * size / 1000, size);
        return;
    }
    const qreal ownSize = font.raw.pixelSize() > 0 ? font.raw.pixelSize() : 1;
    if (stroke.isValid()) {
        // A face made bold is stroked as well, in the colour and the width of its text.
        const QPainterPath outline = font.raw.pathForGlyph(glyph);
        const qreal scale = size / ownSize;
        m_content += "q ";
        putColour(m_content, stroke, " RG ");
        putNumber(m_content, strokeWidth, 3);
        m_content += " w\n";
        putPath(m_content, QTransform(scale, 0, 0, -scale, origin.x(), origin.y()).map(outline), true);
        m_content += "Q\n";
        return;
    }
    // Each outline is drawn once, a thousand units an em, and shown wherever the glyph is.
    auto known = font.shapes.find(glyph);
    if (known == font.shapes.end())
        known = font.shapes.insert(glyph, font.raw.pathForGlyph(glyph).isEmpty() ? 0 : newObject());
    if (*known == 0)
        return;
    m_content += "q ";
    for (const double value : {size / 1000, 0.0, 0.0, size / 1000, origin.x(), origin.y()}) {
        putNumber(m_content, value, 3);
        m_content += ' ';
    }
    m_content += "cm /Sh";
    putInt(m_content, *known);
    m_content += " Do Q\n";
    if (!m_pageShapes.contains(*known))
        m_pageShapes.append(*known);
}

bool PdfWriter::picture(const QByteArray& jpeg, const QRectF& place) {
    QByteArray bytes = jpeg;
    std::optional<JpegFrame> frame = jpegFrame(bytes);
    if (!frame || (frame->components != 1 && frame->components != 3)) {
        // Anything but grey or colour pictures (CMYK, or a header not understood) is made again as
        // an ordinary colour JPEG.
        const QImage image = QImage::fromData(jpeg, "JPEG");
        if (image.isNull())
            return false;
        bytes.clear();
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(90);
        if (!writer.write(image.convertToFormat(QImage::Format_RGB32)))
            return false;
        frame = jpegFrame(bytes);
        if (!frame || (frame->components != 1 && frame->components != 3))
            return false;
    }
    const int object = newObject();
    QByteArray dictionary = " /Type /XObject /Subtype /Image /Width ";
    putInt(dictionary, frame->width);
    dictionary += " /Height ";
    putInt(dictionary, frame->height);
    dictionary += frame->components == 1 ? " /ColorSpace /DeviceGray" : " /ColorSpace /DeviceRGB";
    dictionary += " /BitsPerComponent 8 /Filter /DCTDecode";
    writeStream(object, dictionary, bytes);
    m_pagePictures.append(object);

    const QPointF bottomLeft = pdfPoint(place.bottomLeft());
    m_content += "q ";
    putNumber(m_content, place.width(), 3);
    m_content += " 0 0 ";
    putNumber(m_content, place.height(), 3);
    m_content += ' ';
    putNumber(m_content, bottomLeft.x(), 3);
    m_content += ' ';
    putNumber(m_content, bottomLeft.y(), 3);
    m_content += " cm /Im";
    putInt(m_content, object);
    m_content += " Do Q\n";
    return true;
}

QByteArray PdfWriter::resources() const {
    QByteArray out = "<<";
    if (!m_pageFonts.isEmpty()) {
        out += " /Font <<";
        for (const int object : std::as_const(m_pageFonts)) {
            out += " /F";
            putInt(out, object);
            out += ' ';
            out += reference(object);
        }
        out += " >>";
    }
    if (!m_pagePictures.isEmpty() || !m_pageDrawings.isEmpty() || !m_pageShapes.isEmpty()) {
        out += " /XObject <<";
        for (const int object : std::as_const(m_pagePictures)) {
            out += " /Im";
            putInt(out, object);
            out += ' ';
            out += reference(object);
        }
        for (const int object : std::as_const(m_pageDrawings)) {
            out += " /Fm";
            putInt(out, object);
            out += ' ';
            out += reference(object);
        }
        for (const int object : std::as_const(m_pageShapes)) {
            out += " /Sh";
            putInt(out, object);
            out += ' ';
            out += reference(object);
        }
        out += " >>";
    }
    out += " >>";
    return out;
}

void PdfWriter::endPage() {
    Pending page;
    page.page = m_pages.last();
    page.size = m_pageSize;
    page.resources = resources();
    const bool leftToRight = m_lean >= 0;
    for (const int drawing : std::as_const(m_pageDrawings))
        m_drawingLeftToRight.insert(drawing, leftToRight);
    page.packed = packContent(leftToRight, 5);
    addPending(std::move(page));
}

void PdfWriter::addPending(Pending&& pending) {
    m_pending.push_back(std::move(pending));
    while (m_pending.size() > pagesInFlight) {
        writePending(m_pending.front());
        m_pending.pop_front();
    }
}

void PdfWriter::writePending(Pending& pending) {
    const QByteArray packed = pending.packed.result();
    if (pending.drawing != 0) {
        writeStream(pending.drawing, pending.dictionary, packed);
        return;
    }
    const int contents = newObject();
    writeStream(contents, " /Filter /FlateDecode", packed);
    startObject(pending.page);
    QByteArray object = "<< /Type /Page /Parent ";
    object += reference(pagesObject);
    object += " /MediaBox [0 0 ";
    putNumber(object, pending.size.width());
    object += ' ';
    putNumber(object, pending.size.height());
    object += "] /Resources ";
    object += pending.resources;
    object += " /Contents ";
    object += reference(contents);
    object += " >>\nendobj\n";
    write(object);
}

namespace {

// The glyphs a font draws, in order.
QList<quint32> glyphsOf(const QHash<quint32, int>& widths) {
    QList<quint32> glyphs = widths.keys();
    std::sort(glyphs.begin(), glyphs.end());
    return glyphs;
}

} // namespace

void PdfWriter::writeFont(const Font& font, int index, const PackedFont& packed) {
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

    const int descendant = newObject();
    const int descriptor = newObject();
    const int program = packed.program.isEmpty() ? 0 : newObject();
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
        const int toUnicode = newObject();
        startObject(variant.object);
        write("<< /Type /Font /Subtype /Type0 /BaseFont /" + name +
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
        writeStream(toUnicode, " /Filter /FlateDecode", characterMap(entries));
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
    startObject(descendant);
    write("<< /Type /Font /Subtype /" + QByteArray(packed.cff ? "CIDFontType0" : "CIDFontType2") +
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
    startObject(descriptor);
    write(descriptorText + " >>\nendobj\n");

    if (program) {
        QByteArray dictionary = " /Filter /FlateDecode";
        if (packed.cff) {
            dictionary += " /Subtype /OpenType";
        } else {
            dictionary += " /Length1 ";
            putInt(dictionary, packed.programSize);
        }
        writeStream(program, dictionary, packed.program);
    }
}

PdfWriter::PackedImage PdfWriter::packImage(const QImage& picture) {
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

void PdfWriter::writeImage(int object, const PackedImage& image) {
    QByteArray size = " /Width ";
    putInt(size, image.width);
    size += " /Height ";
    putInt(size, image.height);
    size += " /BitsPerComponent 8 /Filter /FlateDecode";
    // The transparency is kept as a soft mask: what shows through is the page.
    const int mask = image.coverage.isEmpty() ? 0 : newObject();
    QByteArray dictionary = " /Type /XObject /Subtype /Image /ColorSpace /DeviceRGB" + size;
    if (mask)
        dictionary += " /SMask " + reference(mask);
    writeStream(object, dictionary, image.colours);
    if (mask)
        writeStream(mask, " /Type /XObject /Subtype /Image /ColorSpace /DeviceGray" + size, image.coverage);
}

PdfWriter::PackedFont PdfWriter::packFont(FontSubset::Source& program, const QList<quint32>& glyphs) {
    PackedFont packed;
    const FontSubset::Subset subset = program.subset(glyphs);
    if (subset.outlines != FontSubset::Outlines::none) {
        packed.cff = subset.outlines == FontSubset::Outlines::cff;
        packed.programSize = subset.program.size();
        packed.program = Deflate::zlibStream(subset.program, 6);
    }
    return packed;
}

PdfWriter::PackedImage PdfWriter::packPicture(const ColourGlyphs& colour, quint32 glyph, const QRectF& box,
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

void PdfWriter::writeShapes(const Font& font) {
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
        writeStream(it.value(), dictionary, Deflate::zlibStream(drawing, 6));
    }
}

void PdfWriter::packFonts() {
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

void PdfWriter::startPictures() {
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

bool PdfWriter::finish() {
    // The fonts' subsets and pictures are made on the packers' threads while the last pages are
    // written, from fonts nothing changes any more, unless they were made already. A font whose
    // glyphs are drawn otherwise has its program embedded all the same where it has one (a layout
    // face's outlines), as some readers leave out the text of a font without one.
    packFonts();
    for (Pending& pending : m_pending)
        writePending(pending);
    m_pending.clear();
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
    if (m_missing > 0)
        qCWarning(lcChatsPdf)
            << m_missing
            << "characters have no glyph in the fonts installed: drawn as boxes, kept in the text";

    QByteArray kids = "[";
    for (const int page : std::as_const(m_pages)) {
        kids += reference(page);
        kids += ' ';
    }
    kids += ']';
    startObject(pagesObject);
    QByteArray pages = "<< /Type /Pages /Kids " + kids + " /Count ";
    putInt(pages, m_pages.size());
    write(pages + " >>\nendobj\n");
    startObject(catalogObject);
    write("<< /Type /Catalog /Pages " + reference(pagesObject) + " >>\nendobj\n");
    startObject(infoObject);
    write("<< /Title " + textString(m_info.title) + " /Creator " + textString(m_info.creator) +
          " /CreationDate " + date(m_info.created) + " >>\nendobj\n");

    const qint64 table = m_written + m_buffer.size();
    QByteArray xref = "xref\n0 ";
    putInt(xref, m_offsets.size());
    xref += "\n0000000000 65535 f \n";
    for (qsizetype i = 1; i < m_offsets.size(); ++i) {
        if (m_offsets[i] == 0 && m_error.isEmpty())
            m_error = QStringLiteral("object %1 of the PDF not written").arg(i);
        xref += QByteArray::number(m_offsets[i]).rightJustified(10, '0');
        xref += " 00000 n \n";
    }
    xref += "trailer\n<< /Size ";
    putInt(xref, m_offsets.size());
    xref += " /Root " + reference(catalogObject) + " /Info " + reference(infoObject) + " >>\nstartxref\n";
    putInt(xref, table);
    xref += "\n%%EOF\n";
    write(xref);
    flush();
    return m_error.isEmpty();
}
