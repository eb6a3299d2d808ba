#include "platform/Pdf.h"

#include "support/PdfFixture.h"
#include "support/TestDir.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

// Page dictionaries in a compressed object stream, a box away from the origin, angles written
// in every form the format allows.
TEST(PdfTest, BoxesAndRotationComeFromThePageDictionaries) {
    TestDir dir;
    const QString path = PdfFixture::write(dir.filePath("pages.pdf"), {{{0, 0, 612, 792}, 0},
                                                                       {{100, 200, 300, 400}, 90},
                                                                       {{0, 0, 612, 792}, -90},
                                                                       {{-50, -50, 100, 100}, 540},
                                                                       {{0, 0, 612, 792}, 45}});
    ASSERT_FALSE(dir.read("pages.pdf").contains("/Rotate")); // only the parser finds them

    const auto pages = Pdf::pages(path);
    ASSERT_TRUE(pages.has_value()) << pages.error().toStdString();
    ASSERT_EQ(pages->size(), 5);
    const int rotations[] = {0, 90, 270, 180, 0};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(pages->at(i).rotation, rotations[i]) << i;
        EXPECT_EQ(pages->at(i).cropBox, pages->at(i).mediaBox) << i; // no crop box: the media box
    }
    EXPECT_EQ(pages->at(1).mediaBox, QRectF(100, 200, 300, 400));
    EXPECT_EQ(pages->at(1).shownSize(), QSizeF(400, 300));
    EXPECT_EQ(pages->at(3).mediaBox, QRectF(-50, -50, 100, 100));
    EXPECT_EQ(pages->at(3).shownSize(), QSizeF(100, 100));
}

TEST(PdfTest, UnreadableFilesAreErrors) {
    TestDir dir;
    EXPECT_FALSE(Pdf::pages(dir.createFile("fake.pdf", "pas un PDF")).has_value());
    EXPECT_FALSE(Pdf::pages(dir.filePath("missing.pdf")).has_value());

    // Placing a page from a file that is not there fails the write.
    const QString base = dir.filePath("base.pdf");
    {
        QPdfWriter writer(base);
        QPainter painter(&writer);
    }
    QBuffer output;
    output.open(QIODevice::WriteOnly);
    const auto place = [&](const QString& source, int page) {
        return Pdf::writeWithPages(base, {{0, source, page, {0, 0, 10, 10}, {0, 0, 10, 10}}},
                                   {595.28, 841.89}, "Ferrolin", output);
    };
    EXPECT_FALSE(place(dir.filePath("missing.pdf"), 0).has_value());
    const QString page = PdfFixture::write(dir.filePath("one.pdf"), {{}});
    EXPECT_FALSE(place(page, 1).has_value());
    EXPECT_TRUE(place(page, 0).has_value());
    // So do new sheets, and a placement on a sheet they do not have.
    const auto onSheets = [&](int sheets, int sheet, const QString& source, int at) {
        return Pdf::writeSheets(sheets, {{sheet, source, at, {0, 0, 10, 10}, {0, 0, 10, 10}}},
                                {595.28, 841.89}, "Ferrolin", output);
    };
    EXPECT_FALSE(onSheets(1, 0, dir.filePath("missing.pdf"), 0).has_value());
    EXPECT_FALSE(onSheets(1, 0, page, 1).has_value());
    EXPECT_FALSE(onSheets(1, 1, page, 0).has_value());
    EXPECT_TRUE(onSheets(2, 1, page, 0).has_value());
    EXPECT_FALSE(Pdf::copyPages(page, {1}, output).has_value());
    EXPECT_FALSE(Pdf::copyPages(dir.filePath("missing.pdf"), {0}, output).has_value());
}

// A document many times the size of what is read of it at once: objects and lines straddle every
// boundary, and a picture's data is longer than the whole window. Its copy holds every page's text,
// as pdftotext reads it, and the picture's bytes as they were.
TEST(PdfTest, ALongDocumentIsReadWholeWhereItLies) {
    TestDir dir;
    const QString source = dir.filePath("long.pdf");
    QImage noise(400, 300, QImage::Format_RGB32);
    QRandomGenerator random(3);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, random.generate());
    {
        QPdfWriter writer(source);
        writer.setResolution(72);
        QPainter painter(&writer);
        painter.drawImage(QRectF(72, 200, 400, 300), noise);
        for (int page = 1; page <= 400; ++page) {
            writer.newPage();
            painter.drawText(QPointF(72, 100), QStringLiteral("Ligne de la page %1").arg(page));
        }
    }
    const QByteArray bytes = dir.read("long.pdf");
    ASSERT_GT(bytes.size(), 4 * 64 * 1024);
    QList<int> all;
    for (int page = 0; page <= 400; ++page)
        all << page;
    const auto pages = Pdf::pages(source);
    ASSERT_TRUE(pages) << pages.error().toStdString();
    ASSERT_EQ(pages->size(), all.size());

    QFile copy(dir.filePath("copy.pdf"));
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    const auto copied = Pdf::copyPages(source, all, copy);
    ASSERT_TRUE(copied) << copied.error().toStdString();
    copy.close();
    // The picture's data: the longest stream of the source, which passes through undecoded.
    qsizetype longest = 0, at = 0;
    QByteArray picture;
    while ((at = bytes.indexOf("stream\n", at)) >= 0) {
        const qsizetype end = bytes.indexOf("\nendstream", at);
        if (end - at - 7 > longest) {
            longest = end - at - 7;
            picture = bytes.mid(at + 7, longest);
        }
        at = end;
    }
    ASSERT_GT(picture.size(), 64 * 1024);
    EXPECT_TRUE(dir.read("copy.pdf").contains(picture));

    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        GTEST_SKIP() << "pdftotext is not installed";
    QProcess pdftotext;
    pdftotext.start("pdftotext", {copy.fileName(), "-"});
    ASSERT_TRUE(pdftotext.waitForFinished(30000));
    const QString text = QString::fromUtf8(pdftotext.readAllStandardOutput());
    for (int page = 1; page <= 400; ++page)
        EXPECT_TRUE(text.contains(QStringLiteral("Ligne de la page %1\n").arg(page))) << page;
}

} // namespace
