#include "chats/PdfWriter.h"
#include "PdfStreams.h"
#include "support/TestDir.h"

#include <QBuffer>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QImageWriter>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

QRawFont rawFont(const QString& family, qreal size) {
    QFont font(family);
    font.setPixelSize(int(size));
    font.setStyleStrategy(QFont::PreferOutline);
    return QRawFont::fromFont(font);
}

// Draws `text` with `font` from `origin`, each glyph `gap` points further than the font advances.
void drawText(PdfWriter& writer, const QRawFont& font, const QString& text, QPointF origin, qreal gap = 0) {
    const QList<quint32> glyphs = font.glyphIndexesForString(text);
    const QList<QPointF> advances = font.advancesForGlyphIndexes(glyphs);
    QList<QPointF> positions;
    for (qsizetype i = 0; i < glyphs.size(); ++i) {
        positions << origin;
        origin += QPointF(advances[i].x() + gap, 0);
    }
    writer.glyphs(font, glyphs.constData(), positions.constData(), glyphs.size());
}

QByteArray jpeg(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "jpeg").write(image);
    return bytes;
}

// Each object the cross-reference table lists starts where the table says.
void expectTableMatches(const QByteArray& pdf) {
    const qsizetype start = pdf.lastIndexOf("startxref");
    ASSERT_GT(start, 0);
    const qsizetype table = pdf.mid(start + 10).trimmed().split('\n').first().toLongLong();
    ASSERT_TRUE(pdf.mid(table).startsWith("xref\n0 "));
    const QList<QByteArray> lines = pdf.mid(table).split('\n');
    const int count = lines[1].split(' ')[1].toInt();
    ASSERT_GT(count, 4);
    for (int object = 1; object < count; ++object) {
        const qsizetype offset = lines[2 + object].left(10).toLongLong();
        EXPECT_TRUE(pdf.mid(offset).startsWith(QByteArray::number(object) + " 0 obj\n")) << object;
    }
    EXPECT_TRUE(pdf.contains(QByteArray("/Size ") + QByteArray::number(count) + ' '));
}

} // namespace

// Two pages of text in several fonts and a picture of each kind: the file reads back with its
// information, its pages, its text, where the glyphs were placed, and the pictures' colours.
TEST(PdfWriterTest, WritesPagesTextAndPicturesThatReadBack) {
    TestDir dir;
    const QString path = dir.filePath("out.pdf");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const QRawFont sans = rawFont("Noto Sans", 12);
    const QRawFont emoji = rawFont("Symbola", 12);
    ASSERT_TRUE(sans.isValid() && emoji.isValid());
    QImage red(40, 20, QImage::Format_RGB32);
    red.fill(Qt::red);
    QImage grey(40, 20, QImage::Format_Grayscale8);
    grey.fill(128);
    {
        PdfWriter writer(file, {QString::fromUtf8("Léa 🙂"), "Ferrolin", QDateTime::currentDateTime()});
        writer.beginPage(QSizeF(595, 842));
        writer.setColour(Qt::blue);
        drawText(writer, sans, QString::fromUtf8("Bonjour Жанна"), {50, 100});
        drawText(writer, emoji, QString::fromUtf8("🙂"), {200, 100});
        // Glyphs apart from their advances, and a second size of the same font on another line.
        drawText(writer, sans, "spaced", {50, 200}, 1);
        drawText(writer, rawFont("Noto Sans", 20), "large", {50, 300});
        EXPECT_TRUE(writer.picture(jpeg(red), QRectF(100, 400, 100, 50)));
        EXPECT_TRUE(writer.picture(jpeg(grey), QRectF(300, 400, 100, 50)));
        EXPECT_FALSE(writer.picture("not a picture", QRectF(0, 0, 10, 10)));
        writer.endPage();
        writer.beginPage(QSizeF(595, 842));
        writer.save();
        writer.translate({0, -1000});
        drawText(writer, sans, "second", {50, 1100});
        writer.restore();
        writer.endPage();
        ASSERT_TRUE(writer.finish()) << writer.errorString().toStdString();
    }
    file.close();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    expectTableMatches(bytes);
    // One font in the file for both sizes of Noto Sans, and Symbola: both embedded.
    EXPECT_EQ(bytes.count("/Subtype /Type0"), 2);
    EXPECT_EQ(bytes.count("/FontFile2"), 2);

    QPdfDocument pdf;
    ASSERT_EQ(pdf.load(path), QPdfDocument::Error::None);
    ASSERT_EQ(pdf.pageCount(), 2);
    EXPECT_EQ(pdf.pagePointSize(0), QSizeF(595, 842));
    EXPECT_EQ(pdf.metaData(QPdfDocument::MetaDataField::Title).toString(), QString::fromUtf8("Léa 🙂"));
    EXPECT_EQ(pdf.metaData(QPdfDocument::MetaDataField::Creator).toString(), "Ferrolin");
    const QString first = pdf.getAllText(0).text();
    for (const char* words : {"Bonjour Жанна", "🙂", "large"})
        EXPECT_TRUE(first.contains(QString::fromUtf8(words))) << words << ": " << first.toStdString();
    EXPECT_TRUE(pdf.getAllText(1).text().contains("second"));

    // The last glyph of the spaced word stands where it was put: 5 gaps further than its advances.
    const QString spaced = "spaced";
    const qsizetype at = first.indexOf(spaced);
    ASSERT_GE(at, 0);
    const QRectF last = pdf.getSelectionAtIndex(0, int(at + 5), 1).boundingRectangle();
    const QList<QPointF> advances = sans.advancesForGlyphIndexes(sans.glyphIndexesForString(spaced));
    qreal expected = 50 + 5 * 1;
    for (int i = 0; i < 5; ++i)
        expected += advances[i].x();
    EXPECT_NEAR(last.left(), expected, 1.5);
    const QRectF second = pdf.getSelectionAtIndex(1, 0, 6).boundingRectangle();
    EXPECT_NEAR(second.left(), 50, 1.5);
    EXPECT_GT(second.top(), 80);
    EXPECT_LT(second.bottom(), 110);

    const QImage page = pdf.render(0, QSize(595, 842));
    const QColor redDrawn = page.pixelColor(150, 425);
    const QColor greyDrawn = page.pixelColor(350, 425);
    EXPECT_GT(redDrawn.red(), 200);
    EXPECT_LT(redDrawn.green(), 60);
    EXPECT_NEAR(greyDrawn.red(), 128, 12);
    EXPECT_NEAR(greyDrawn.green(), 128, 12);
}

// What the layout says a glyph stands for is what a search finds where the font's character map
// has only a compatibility form for it (a ligature), not where it has the glyph's own character.
TEST(PdfWriterTest, TextGivenForAGlyphIsItsTextWhereTheFontHasNoLetterForIt) {
    const QRawFont sans = rawFont("Noto Sans", 12);
    struct Case {
        QString drawn, given, found;
    };
    const Case cases[] = {
        {QString::fromUtf8("\uFB01"), "fi", "fi"},
        {"x", "y", "x"},
    };
    for (const Case& c : cases) {
        const QList<quint32> glyphs = sans.glyphIndexesForString(c.drawn);
        ASSERT_EQ(glyphs.size(), 1);
        ASSERT_NE(glyphs[0], 0u) << c.drawn.toStdString();
        TestDir dir;
        QFile file(dir.filePath("text.pdf"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        {
            PdfWriter writer(file, {"t", "Ferrolin", QDateTime::currentDateTime()});
            writer.beginPage(QSizeF(200, 200));
            const QPointF position(20, 50);
            writer.glyphs(sans, glyphs.constData(), &position, 1);
            writer.glyphText(sans, glyphs[0], c.given);
            writer.endPage();
            ASSERT_TRUE(writer.finish());
        }
        file.close();
        // The glyph's entry in the font's character map for readers (some of them turn a
        // compatibility form into its letters themselves, so it is read from the map).
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QString mapped;
        static const QRegularExpression entry(R"(<([0-9A-F]{4})> <([0-9A-F]+)>)");
        for (const QByteArray& stream : inflatedStreams(bytes))
            for (auto match = entry.globalMatch(QString::fromLatin1(stream)); match.hasNext();) {
                const auto found = match.next();
                if (found.captured(1).toUInt(nullptr, 16) != glyphs[0])
                    continue;
                const QString units = found.captured(2);
                for (qsizetype i = 0; i + 4 <= units.size(); i += 4)
                    mapped += QChar(char16_t(units.mid(i, 4).toUInt(nullptr, 16)));
            }
        EXPECT_EQ(mapped, c.found) << c.drawn.toStdString();
    }
}

// A device that refuses the bytes fails the file, with the device's reason.
TEST(PdfWriterTest, AFailedWriteFailsTheFile) {
    QBuffer closed;
    PdfWriter writer(closed, {"t", "Ferrolin", QDateTime::currentDateTime()});
    writer.beginPage(QSizeF(200, 200));
    writer.endPage();
    EXPECT_FALSE(writer.finish());
    EXPECT_FALSE(writer.errorString().isEmpty());
}
