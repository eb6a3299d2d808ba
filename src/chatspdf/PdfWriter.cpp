#include "chatspdf/PdfWriter.h"

#include "chatspdf/ChatsPdfLog.h"
#include "chatspdf/PdfSyntax.h"
#include "chatspdf/ShapedText.h"

#include "platform/ColourGlyphs.h"
#include "platform/Deflate.h"

#include <QBuffer>
#include <QIODevice>
#include <QImage>
#include <QImageWriter>
#include <QPainterPath>
#include <QThread>
#include <QTransform>
#include <QVarLengthArray>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <optional>

using namespace PdfSyntax;

namespace {

// Pages being deflated at once: enough to keep the packers busy, few enough to keep memory flat.
constexpr std::size_t pagesInFlight = 16;
// A regular face made to look bold has its outlines stroked half its underline's thickness wide:
// as much as the glyph drawn again that far to the side, which is how it looked on paper before.
constexpr double boldStroke = 0.5;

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

PdfWriter::PdfWriter(QIODevice& device, Info info) : m_file(device), m_info(std::move(info)) {
    m_packers.setMaxThreadCount(std::clamp(QThread::idealThreadCount() - 1, 1, 4));
    // The objects the others refer to before they are written.
    m_catalog = m_file.newObject();
    m_pageTree = m_file.newObject();
    m_infoObject = m_file.newObject();
}

PdfWriter::~PdfWriter() {
    m_pending.clear();
    m_packers.waitForDone();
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
    m_text.clear();
}

// The page's or drawing's content drawn so far, deflated at `level` on a packer's thread with the
// text of its lines put in as readers need it for the direction they take the page in: left to
// right unless more of its letters are right-to-left ones. What is put in keeps the page leaning
// the same way.
QFuture<QByteArray> PdfWriter::packContent(bool leftToRight, int level) {
    return QtConcurrent::run(
        &m_packers, [drawing = m_content.take(), marks = m_text.takeMarks(), leftToRight, level] {
            return Deflate::zlibStream(PdfTextLayer::withLineMarks(drawing, marks, leftToRight), level);
        });
}

void PdfWriter::beginLine(const QString& text, bool inOrder) {
    endLine();
    m_text.beginLine(text, inOrder);
}

void PdfWriter::endLine() {
    for (const int font : m_text.endLine())
        useFont(font);
}

void PdfWriter::useFont(int font) {
    if (!m_pageFonts.contains(font))
        m_pageFonts.append(font);
}

void PdfWriter::beginPage(const QSizeF& size) {
    startContent(size);
    m_drawing = 0;
    m_pages.append(m_file.newObject());
}

int PdfWriter::reserveDrawing() {
    return m_file.newObject();
}

void PdfWriter::placeDrawing(int drawing, QStringView text) {
    m_text.lean(text);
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
    endLine();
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

void PdfWriter::glyphs(const ShapedRun& run, const QPointF& offset) {
    GivenRun given;
    give(run, given);
    glyphs(run, given, offset);
}

void PdfWriter::give(const ShapedRun& run, GivenRun& given) {
    given.font = nullptr;
    const qsizetype count = std::min(run.glyphs.size(), run.positions.size());
    const qreal size = run.font.pixelSize();
    if (count <= 0 || !run.font.isValid() || size <= 0)
        return;
    PdfFonts::Font& font = m_fonts.of(run.font);
    font.largestSize = std::max(font.largestSize, size);
    given.widths.resize(count);
    m_fonts.measure(font, run.glyphs, count, given.widths.data());
    m_text.give(font, run, count, given.widths.constData(), given.texts);
    m_missing += given.texts.missing;
    given.font = &font;
}

void PdfWriter::glyphs(const ShapedRun& run, const GivenRun& given, const QPointF& offset) {
    if (!given.font)
        return;
    PdfFonts::Font& font = *given.font;
    const qsizetype count = given.widths.size();
    const qreal size = run.font.pixelSize();
    m_text.lean(run.text);
    const QColor colour = m_states.last().colour;
    if (colour != m_drawnColour) {
        putColour(m_content, colour, " rg\n");
        m_drawnColour = colour;
    }

    const auto& widths = given.widths;
    // The width of the glyph shown for glyph i: the stand-in's for a missing glyph.
    const int standInWidth = font.widths.value(font.standIn);
    const auto shownWidth = [&](qsizetype i) {
        return run.glyphs[i] == 0 && font.standIn != 0 ? standInWidth : widths[i];
    };

    const PdfTextLayer::RunTexts& texts = given.texts;
    const auto& variants = texts.variants;
    const auto& pieces = texts.pieces;
    const auto& words = texts.words;
    const auto glyphAt = [&](qsizetype k) { return texts.glyphAt(k, count); };
    const auto characterAt = [&](qsizetype k) { return texts.characterAt(k, run); };
    constexpr int shapeOnly = PdfTextLayer::shapeOnly;
    constexpr int inPieces = PdfTextLayer::inPieces;
    using Kind = PdfFonts::Kind;
    const bool marking = m_text.marksWords();

    // Glyphs the font program cannot draw are drawn first, and their text goes invisible over them;
    // so are the glyphs of a cluster after its first, without text, and those shown in pieces.
    const bool emboldened = font.kind == Kind::program && m_fonts.emboldened(run.font);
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
    //
    // They are shown in the order of the text: a reader that takes the glyphs in the order they are
    // drawn (MuPDF) reads right-to-left letters in the order they are read, one that takes them by
    // their place (poppler) sees them where they were. The glyphs of a run from right to left are first
    // shown into nothing in the order they are seen, as such a run was drawn before, which tells where
    // each array started and how far it moved before each glyph (`placed`); each glyph is then shown in
    // an array of its own from that start, the widths of the glyphs before it given as numbers: a
    // reader comes to its place by the same steps, so that the page is the same to the last bit of
    // its arithmetic, whatever the order.
    struct Placed {
        double x = 0; // where the array started
        double y = 0;
        qsizetype firstStep = 0; // in `stepAt`, the moves before the glyph
        qsizetype endStep = 0;
    };
    PdfContent* out = &m_content;
    bool placing = false;
    QVarLengthArray<Placed, 256> placed(run.rightToLeft ? count : 0);
    // The numbers of the arrays shown into nothing, widths as numbers, written once each: a glyph
    // shown again is given those before it as they are.
    QByteArray steps;
    QVarLengthArray<qsizetype, 512> stepAt; // where each starts in `steps`
    double arrayX = 0;                      // where the array shown into nothing started
    qsizetype arrayStart = 0;               // and its first number in `stepAt`
    bool open = false;
    bool inHex = false;
    double lineY = 0;
    double pen = 0;
    int shownVariant = -1;
    QList<QPointF> boxes; // the origins of missing glyphs, in the page's coordinates
    const auto close = [&] {
        if (open)
            *out += inHex ? "> ] TJ\n" : "] TJ\n";
        open = false;
        inHex = false;
    };
    const auto useVariant = [&](int variant) {
        if (variant == shownVariant)
            return;
        close();
        shownVariant = variant;
        const int object = font.variants[std::size_t(shownVariant)].object;
        *out += "/F";
        putInt(*out, object);
        *out += ' ';
        putNumber(*out, size);
        *out += " Tf\n";
        useFont(object);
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
            *out += "3 Tr\n";
        putNumber(*out, 100.0 / double(shown.size()), 3);
        *out += " Tz\n";
        const quint32 glyph = run.glyphs[i] == 0 && font.standIn != 0 ? font.standIn : run.glyphs[i];
        const QPointF at = pdfPoint(run.positions[i] + offset);
        // From the glyph's place, each advancing by its share.
        *out += "1 0 0 1 ";
        putNumber(*out, std::round(at.x() * 100) / 100);
        *out += ' ';
        putNumber(*out, std::round(at.y() * 100) / 100);
        *out += " Tm\n";
        for (const int variant : shown) {
            useVariant(variant);
            *out += '<';
            putHex4(*out, glyph);
            *out += "> Tj\n";
        }
        *out += "100 Tz\n";
        if (visible)
            *out += emboldened ? "2 Tr\n" : "0 Tr\n";
        if (!placing)
            m_text.drawn(font, size, at, double(shownWidth(i)) * size / 1000);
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
            *out += "3 Tr\n";
        }
        const QPointF at = pdfPoint(run.positions[i] + offset);
        if (run.rightToLeft && !placing) {
            close();
            const Placed& from = placed[i];
            *out += "1 0 0 1 ";
            putNumber(*out, from.x);
            *out += ' ';
            putNumber(*out, from.y);
            *out += " Tm [";
            out->append(steps.constData() + stepAt[from.firstStep],
                        stepAt[from.endStep] - stepAt[from.firstStep]);
            open = true;
        } else {
            const double y = std::round(at.y() * 100) / 100;
            if (!open || y != lineY) {
                close();
                const double x = std::round(at.x() * 100) / 100;
                *out += "1 0 0 1 ";
                putNumber(*out, x);
                *out += ' ';
                putNumber(*out, y);
                *out += " Tm [";
                open = true;
                lineY = y;
                pen = arrayX = x;
                arrayStart = stepAt.size();
            } else {
                const long long shift = std::llround((pen - at.x()) * 1000 / size);
                if (shift != 0) {
                    if (inHex)
                        *out += "> ";
                    putInt(*out, shift);
                    *out += ' ';
                    inHex = false;
                    pen -= double(shift) * size / 1000;
                    if (placing) {
                        stepAt.append(steps.size());
                        putInt(steps, shift);
                        steps += ' ';
                    }
                }
            }
            if (placing)
                placed[i] = {arrayX, lineY, arrayStart, stepAt.size()};
        }
        if (!inHex)
            *out += '<';
        inHex = true;
        // A reader leaves out the text of the missing glyph itself: another glyph stands for it.
        const quint32 shown = glyph == 0 && font.standIn != 0 ? font.standIn : glyph;
        putHex4(*out, shown);
        const double advance = double(shownWidth(i)) * size / 1000;
        if (!placing)
            m_text.drawn(font, size, at, advance);
        pen += advance;
        if (placing) {
            stepAt.append(steps.size());
            putInt(steps, -shownWidth(i));
            steps += ' ';
        }
        if (missing || (run.rightToLeft && !placing)) {
            close();
            if (missing)
                *out += emboldened ? "2 Tr\n" : "0 Tr\n";
            if (missing && !placing)
                boxes.append(at);
        }
    };
    // Each word, each marked with its text where the maps cannot give it, in the order of the text or
    // in the order it is seen.
    const auto showWords = [&](bool inOrder) {
        for (qsizetype n = 0; n < words.size(); ++n) {
            const PdfTextLayer::Word& word = words[inOrder ? n : words.size() - 1 - n];
            const qsizetype firstGlyph = glyphAt(word.firstCluster);
            const qsizetype endGlyph = std::min(count, glyphAt(word.endCluster));
            const bool marked = !word.own && marking;
            if (marked) {
                close();
                if (!placing)
                    m_text.beginWord(QStringView(run.text).mid(characterAt(word.firstCluster),
                                                               characterAt(word.endCluster) -
                                                                   characterAt(word.firstCluster)),
                                     run.rightToLeft);
            }
            for (qsizetype g = 0; g < endGlyph - firstGlyph; ++g)
                show(inOrder ? firstGlyph + g : endGlyph - 1 - g);
            if (marked) {
                close();
                if (!placing)
                    m_text.endWord();
            }
        }
        close();
    };
    if (run.rightToLeft) {
        placing = true;
        m_unseen.clear();
        out = &m_unseen;
        showWords(false);
        stepAt.append(steps.size());
        placing = false;
        out = &m_content;
        shownVariant = -1;
    }
    showWords(true);
    m_content += emboldened || font.kind != Kind::program ? "0 Tr ET\n" : "ET\n";

    for (const QPointF& box : std::as_const(boxes))
        putMissingGlyph(m_content, box, font.widths.value(0) * size / 1000, size);
}

void PdfWriter::drawGlyph(PdfFonts::Font& font, quint32 glyph, const QPointF& position, qreal size) {
    const QPointF origin = pdfPoint(position);
    if (font.colour) {
        const PdfFonts::Picture& picture = m_fonts.picture(font, glyph);
        if (picture.object) {
            // The box goes down from the baseline in ems; the image's unit square up from its bottom left.
            const QRectF box(picture.box.topLeft() * size, picture.box.size() * size);
            m_content += "q ";
            for (const double value :
                 {box.width(), 0.0, 0.0, box.height(), origin.x() + box.x(), origin.y() - box.bottom()}) {
                putNumber(m_content, value, 3);
                m_content += ' ';
            }
            m_content += "cm /Im";
            putInt(m_content, picture.object);
            m_content += " Do Q\n";
            if (!m_pagePictures.contains(picture.object))
                m_pagePictures.append(picture.object);
            return;
        }
    }
    // Only a font drawn as shapes has outlines to draw: those of a layout face stand in for pictures.
    if (font.kind == PdfFonts::Kind::shapes && glyph != 0)
        drawShape(font, glyph, position, size, QColor(), 0);
    else if (glyph == 0)
        putMissingGlyph(m_content, origin, font.widths.value(0) * size / 1000, size);
}

void PdfWriter::drawShape(PdfFonts::Font& font, quint32 glyph, const QPointF& position, qreal size,
                          const QColor& stroke, qreal strokeWidth) {
    const QPointF origin = pdfPoint(position);
    if (glyph == 0) {
        putMissingGlyph(m_content, origin, font.widths.value(0) * size / 1000, size);
        return;
    }
    if (stroke.isValid()) {
        // A face made bold is stroked as well, in the colour and the width of its text.
        const QPainterPath outline = font.raw.pathForGlyph(glyph);
        const qreal ownSize = font.raw.pixelSize() > 0 ? font.raw.pixelSize() : 1;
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
    const int shape = m_fonts.shape(font, glyph);
    if (shape == 0)
        return;
    m_content += "q ";
    for (const double value : {size / 1000, 0.0, 0.0, size / 1000, origin.x(), origin.y()}) {
        putNumber(m_content, value, 3);
        m_content += ' ';
    }
    m_content += "cm /Sh";
    putInt(m_content, shape);
    m_content += " Do Q\n";
    if (!m_pageShapes.contains(shape))
        m_pageShapes.append(shape);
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
    const int object = m_file.newObject();
    QByteArray dictionary = " /Type /XObject /Subtype /Image /Width ";
    putInt(dictionary, frame->width);
    dictionary += " /Height ";
    putInt(dictionary, frame->height);
    dictionary += frame->components == 1 ? " /ColorSpace /DeviceGray" : " /ColorSpace /DeviceRGB";
    dictionary += " /BitsPerComponent 8 /Filter /DCTDecode";
    m_file.writeStream(object, dictionary, bytes);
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
    endLine();
    Pending page;
    page.page = m_pages.last();
    page.size = m_pageSize;
    page.resources = resources();
    const bool leftToRight = m_text.leftToRight();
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
        m_file.writeStream(pending.drawing, pending.dictionary, packed);
        return;
    }
    const int contents = m_file.newObject();
    m_file.writeStream(contents, " /Filter /FlateDecode", packed);
    m_file.startObject(pending.page);
    QByteArray object = "<< /Type /Page /Parent ";
    object += reference(m_pageTree);
    object += " /MediaBox [0 0 ";
    putNumber(object, pending.size.width());
    object += ' ';
    putNumber(object, pending.size.height());
    object += "] /Resources ";
    object += pending.resources;
    object += " /Contents ";
    object += reference(contents);
    object += " >>\nendobj\n";
    m_file.write(object);
}

bool PdfWriter::finish() {
    // The fonts' subsets and pictures are made on the packers' threads while the last pages are
    // written, from fonts nothing changes any more, unless they were made already. A font whose
    // glyphs are drawn otherwise has its program embedded all the same where it has one (a layout
    // face's outlines), as some readers leave out the text of a font without one.
    m_fonts.pack();
    for (Pending& pending : m_pending)
        writePending(pending);
    m_pending.clear();
    m_fonts.write();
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
    m_file.startObject(m_pageTree);
    QByteArray pages = "<< /Type /Pages /Kids " + kids + " /Count ";
    putInt(pages, m_pages.size());
    m_file.write(pages + " >>\nendobj\n");
    m_file.startObject(m_catalog);
    m_file.write("<< /Type /Catalog /Pages " + reference(m_pageTree) + " >>\nendobj\n");
    m_file.startObject(m_infoObject);
    m_file.write("<< /Title " + textString(m_info.title) + " /Creator " + textString(m_info.creator) +
                 " /CreationDate " + date(m_info.created) + " >>\nendobj\n");
    return m_file.finish(m_catalog, m_infoObject);
}
