#include "chatspdf/PdfWriter.h"
#include "PdfStreams.h"
#include "Poppler.h"
#include "chatspdf/ShapedText.h"
#include "platform/ColourGlyphs.h"
#include "support/TestDir.h"
#include "support/TestEnv.h"

#include <QBuffer>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QImageWriter>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QRegularExpression>
#include <QStringDecoder>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

QRawFont rawFont(const QString& family, qreal size) {
    QFont font(family);
    font.setPixelSize(int(size));
    font.setStyleStrategy(QFont::PreferOutline);
    return QRawFont::fromFont(font);
}

// `text` drawn with `font` from `origin` one glyph a character, each `gap` points further than the
// font advances; `glyphsOf` is drawn in place of the text when given.
ShapedRun run(const QRawFont& font, const QString& text, QPointF origin, qreal gap = 0,
              const QString& glyphsOf = {}) {
    ShapedRun made;
    made.font = font;
    made.text = text;
    made.glyphs = font.glyphIndexesForString(glyphsOf.isEmpty() ? text : glyphsOf);
    const QList<QPointF> advances = font.advancesForGlyphIndexes(made.glyphs);
    for (qsizetype i = 0; i < made.glyphs.size(); ++i) {
        made.positions << origin;
        origin += QPointF(advances[i].x() + gap, 0);
    }
    if (!glyphsOf.isEmpty()) {
        made.clusters = {{0, 0}};
        return made;
    }
    for (qsizetype c = 0, g = 0; c < text.size(); ++g) {
        made.clusters.append({c, g});
        c += text[c].isHighSurrogate() ? 2 : 1;
    }
    return made;
}

void drawText(PdfWriter& writer, const QRawFont& font, const QString& text, QPointF origin, qreal gap = 0) {
    writer.glyphs(run(font, text, origin, gap));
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

// Each text a character map of `streams` gives a glyph is whole characters: a character past the
// first 65,536 is an entry of its own, which readers of those maps take whole, and never half of
// one.
void expectWholeCharactersInMaps(const QList<QByteArray>& streams) {
    static const QRegularExpression entry("<([0-9A-F]{4})> <([0-9A-F]+)>");
    for (const QByteArray& stream : streams) {
        if (!stream.contains("beginbfchar"))
            continue;
        for (auto match = entry.globalMatch(QString::fromLatin1(stream)); match.hasNext();) {
            const QString units = match.next().captured(2);
            QString text;
            for (qsizetype i = 0; i + 4 <= units.size(); i += 4)
                text += QChar(char16_t(units.mid(i, 4).toUShort(nullptr, 16)));
            const bool surrogates =
                std::any_of(text.cbegin(), text.cend(), [](QChar u) { return u.isSurrogate(); });
            EXPECT_TRUE(!surrogates ||
                        (text.size() == 2 && text[0].isHighSurrogate() && text[1].isLowSurrogate()))
                << "a glyph's text " << units.toStdString();
        }
    }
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

// A glyph's text in the font's character map is its cluster's text as it was written: a ligature's
// letters, a glyph drawn for two characters (a Chinese character and the Kangxi radical drawn the
// same) each as it was written, a character no font has; the same for a reader of the character
// maps alone. Only a cluster of several glyphs that advance (which those maps cannot give) is marked
// with its text. A character without a glyph is logged once.
TEST(PdfWriterTest, AGlyphReadsAsItsClusterWasWritten) {
    if (!Poppler::installed() || !MuPdf::installed())
        GTEST_SKIP() << "poppler-utils or mupdf-tools is not installed (scripts/setup.sh --test)";
    const QRawFont sans = rawFont("Noto Sans", 12);
    const QRawFont cjk = rawFont("Noto Sans CJK JP", 12);
    ASSERT_EQ(cjk.familyName(), "Noto Sans CJK JP") << "fonts-noto-cjk";
    ASSERT_EQ(cjk.glyphIndexesForString(QString::fromUtf8("日⽇")).value(0),
              cjk.glyphIndexesForString(QString::fromUtf8("日⽇")).value(1));
    struct Case {
        QRawFont font;
        QString glyphsOf, text;
        bool marked;
    };
    // The emoji font as a conversation is laid out in it: a face of outlines, drawn with its pictures.
    const std::optional<QString> emojiFamily = ColourGlyphs::layoutFamily("Noto Color Emoji");
    ASSERT_TRUE(emojiFamily) << "fonts-noto-color-emoji";
    const QRawFont emoji = rawFont(*emojiFamily, 12);
    const Case cases[] = {
        {sans, QString::fromUtf8("\uFB01"), "fi", false},
        {sans, "xy", "z", true},
        {sans, QString::fromUtf8("\U0010FFFD"), QString::fromUtf8("\U0010FFFD"), false},
        {sans, "", QString::fromUtf8("plain words, Жанна"), false},
        {cjk, "", QString::fromUtf8("日本⽇本"), false},
        // One glyph for several characters beyond the first 65,536: emoji sequences, and a Chinese
        // character with the variation selector that asks for its Japanese form.
        {emoji, QString::fromUtf8("👨"), QString::fromUtf8("👨‍👩‍👧"), false},
        {emoji, QString::fromUtf8("👍"), QString::fromUtf8("👍🏽"), false},
        {emoji, QString::fromUtf8("🏴"), QString::fromUtf8("🏴󠁧󠁢󠁳󠁣󠁴󠁿"), false},
        {cjk, QString::fromUtf8("葛"), QString::fromUtf8("葛\U000E0100"), false},
    };
    for (const Case& c : cases) {
        TestDir dir;
        const QString path = dir.filePath("text.pdf");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        static QStringList warnings;
        warnings.clear();
        const QtMessageHandler previous =
            qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
                if (type == QtWarningMsg)
                    warnings << message;
            });
        {
            PdfWriter writer(file, {"t", "Ferrolin", QDateTime::currentDateTime()});
            writer.beginPage(QSizeF(300, 200));
            writer.glyphs(run(c.font, c.text, {20, 50}, 0, c.glyphsOf));
            writer.glyphs(run(c.font, c.text, {20, 100}, 0, c.glyphsOf));
            writer.endPage();
            ASSERT_TRUE(writer.finish());
        }
        qInstallMessageHandler(previous);
        file.close();
        const std::string twice = (c.text + u' ' + c.text).toStdString();
        EXPECT_EQ(Poppler::text(path).simplified().toStdString(), twice);
        if (!c.marked) {
            EXPECT_EQ(MuPdf::text(path).simplified().toStdString(), twice);
        }
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> streams = inflatedStreams(file.readAll());
        EXPECT_EQ(streams.join().contains("/ActualText"), c.marked) << c.text.toStdString();
        SCOPED_TRACE(c.text.toStdString());
        expectWholeCharactersInMaps(streams);
        const bool missing = c.glyphsOf.startsWith(QString::fromUtf8("\U0010FFFD"));
        EXPECT_EQ(warnings.filter("no glyph").size(), missing ? 1 : 0) << warnings.join('\n').toStdString();
    }
}

// Half of a surrogate pair without its other half, which outside text may hold, reads as the
// replacement character, to readers of the character maps too: never as half a character.
TEST(PdfWriterTest, HalfAPairReadsAsTheReplacementCharacter) {
    if (!Poppler::installed() || !MuPdf::installed())
        GTEST_SKIP() << "poppler-utils or mupdf-tools is not installed (scripts/setup.sh --test)";
    const QRawFont sans = rawFont("Noto Sans", 12);
    TestDir dir;
    const QString path = dir.filePath("half.pdf");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    {
        PdfWriter writer(file, {"t", "Ferrolin", QDateTime::currentDateTime()});
        writer.beginPage(QSizeF(300, 200));
        // A glyph for each character, the missing one for each half.
        ShapedRun halves = run(sans, QStringLiteral("a?b ?c"), {20, 50});
        halves.text = QStringLiteral("a") + QChar(0xD83D) + QStringLiteral("b ") + QChar(0xDE00) + u'c';
        halves.glyphs[1] = halves.glyphs[4] = 0;
        writer.glyphs(halves);
        writer.endPage();
        ASSERT_TRUE(writer.finish());
    }
    file.close();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    expectWholeCharactersInMaps(inflatedStreams(file.readAll()));
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString byMuPdf = utf8.decode(MuPdf::textBytes(path));
    EXPECT_FALSE(utf8.hasError());
    EXPECT_EQ(byMuPdf.simplified().toStdString(), QString::fromUtf8("a\uFFFDb \uFFFDc").toStdString());
}

// The glyphs of a colour emoji font are its pictures, in colour, their transparent corners showing
// the page; their characters are in the text.
TEST(PdfWriterTest, ColourEmojiAreDrawnAsTheirPictures) {
    if (!Poppler::installed())
        GTEST_SKIP() << "poppler-utils is not installed (scripts/setup.sh --test)";
    const QRawFont emoji = rawFont("Noto Color Emoji", 40);
    ASSERT_EQ(emoji.familyName(), "Noto Color Emoji") << "fonts-noto-color-emoji";
    TestDir dir;
    const QString path = dir.filePath("emoji.pdf");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    {
        PdfWriter writer(file, {"t", "Ferrolin", QDateTime::currentDateTime()});
        writer.beginPage(QSizeF(200, 100));
        drawText(writer, emoji, QString::fromUtf8("🥰🫠"), {20, 60});
        writer.endPage();
        ASSERT_TRUE(writer.finish());
    }
    file.close();
    EXPECT_EQ(Poppler::text(path).simplified(), QString::fromUtf8("🥰🫠"));
    const QImage page = Poppler::render(path, 1, 144);
    ASSERT_FALSE(page.isNull());
    page.save(TestEnv::outputFolder() + "/writer-emoji.png");
    int yellow = 0;
    int dark = 0;
    // The first emoji's square, 40 points from (20, 60 - 40) at 2 pixels a point.
    for (int y = 44; y < 120; ++y)
        for (int x = 40; x < 120; ++x) {
            const QColor c = page.pixelColor(x, y);
            yellow += c.red() > 200 && c.green() > 150 && c.blue() < 110 ? 1 : 0;
            dark += c.lightness() < 30 ? 1 : 0;
        }
    EXPECT_GT(yellow, 1500);
    EXPECT_LT(dark, 400); // the eyes and mouth, not a black square
    EXPECT_EQ(page.pixelColor(42, 46), QColor(Qt::white));
}

// Fonts made before the last glyphs are drawn (packFonts) are made again for what is drawn after:
// more glyphs of a font, the same picture of a colour font drawn larger, a font met only then. The file is
// the same byte for byte as one whose fonts are made at the end.
TEST(PdfWriterTest, FontsMadeAheadAreMadeAgainForWhatIsDrawnAfter) {
    const QRawFont sans = rawFont("Noto Sans", 12);
    const QRawFont emoji = rawFont("Noto Color Emoji", 10);
    const QRawFont largeEmoji = rawFont("Noto Color Emoji", 40);
    const QRawFont symbols = rawFont("Symbola", 12);
    ASSERT_EQ(emoji.familyName(), "Noto Color Emoji") << "fonts-noto-color-emoji";
    ASSERT_TRUE(sans.isValid() && symbols.isValid());
    const QDateTime made(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC);
    enum class Ahead { never, beforeTheLastDrawing, atTheEnd };
    const auto write = [&](Ahead ahead) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        PdfWriter writer(buffer, {"t", "Ferrolin", made});
        writer.beginPage(QSizeF(300, 200));
        drawText(writer, sans, "Bon", {20, 40});
        drawText(writer, emoji, QString::fromUtf8("🥰"), {80, 40});
        writer.endPage();
        if (ahead == Ahead::beforeTheLastDrawing)
            writer.packFonts();
        writer.beginPage(QSizeF(300, 200));
        drawText(writer, sans, "jour", {20, 40});
        drawText(writer, largeEmoji, QString::fromUtf8("🥰"), {80, 80});
        drawText(writer, symbols, QString::fromUtf8("☂"), {20, 150});
        writer.endPage();
        if (ahead == Ahead::atTheEnd)
            writer.packFonts();
        EXPECT_TRUE(writer.finish());
        return buffer.data();
    };
    const QByteArray atTheEnd = write(Ahead::never);
    for (const Ahead ahead : {Ahead::beforeTheLastDrawing, Ahead::atTheEnd})
        EXPECT_TRUE(write(ahead) == atTheEnd) << int(ahead);
    if (!Poppler::installed())
        GTEST_SKIP() << "poppler-utils is not installed (scripts/setup.sh --test)";
    TestDir dir;
    QFile file(dir.filePath("ahead.pdf"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(atTheEnd), atTheEnd.size());
    file.close();
    EXPECT_EQ(Poppler::text(file.fileName()).simplified(), QString::fromUtf8("Bon 🥰 jour 🥰 ☂"));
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
