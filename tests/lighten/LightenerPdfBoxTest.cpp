// The light copy of a PDF reads its pages' rotation and boxes through the PDF parser: a turn kept
// in a compressed object stream still sends the file through unchanged, and a rendered page keeps
// a media box that does not start at the origin.

#include "lighten/Lightener.h"

#include "platform/Pdf.h"
#include "support/PdfFixture.h"
#include "support/TestDir.h"

#include <QFileInfo>
#include <QPdfDocument>

#include <gtest/gtest.h>

namespace {

// Noise that makes the source far larger than any rendering of its flat page.
constexpr qsizetype padding = 400'000;

TEST(LightenerPdfBoxTest, TurnInAnObjectStreamCopiesTheFileUnchanged) {
    TestDir dir;
    const QString out = dir.createFolder("out");
    const QString source = PdfFixture::write(dir.filePath("tourne.pdf"),
                                             {{{0, 0, 612, 792}, 0}, {{0, 0, 612, 792}, 90}}, padding);
    const auto copy = Lightener::lightenPDF(source, LightenTarget::whatsapp, out);
    ASSERT_TRUE(copy);
    EXPECT_EQ(QFileInfo(*copy).fileName(), "tourne.pdf");
    EXPECT_EQ(dir.read("out/tourne.pdf"), dir.read("tourne.pdf"));
}

TEST(LightenerPdfBoxTest, RenderedPagesKeepTheirMediaBoxes) {
    TestDir dir;
    const QString out = dir.createFolder("out");
    const QRectF offset(100, 200, 612, 792), plain(0, 0, 300, 200);
    const QString source = PdfFixture::write(dir.filePath("scan.pdf"), {{offset, 0}, {plain, 0}}, padding);
    const auto copy = Lightener::lightenPDF(source, LightenTarget::telegram, out);
    ASSERT_TRUE(copy);
    EXPECT_EQ(QFileInfo(*copy).fileName(), "scan-leger.pdf");

    const auto pages = Pdf::pages(*copy);
    ASSERT_TRUE(pages) << pages.error().toStdString();
    ASSERT_EQ(pages->size(), 2);
    EXPECT_EQ(pages->at(0).mediaBox, offset);
    EXPECT_EQ(pages->at(1).mediaBox, plain);

    // The picture fills the box exactly: the page's red left half is still its left half.
    QPdfDocument light;
    ASSERT_EQ(light.load(*copy), QPdfDocument::Error::None);
    const QImage image = light.render(0, QSize(612, 792));
    const QColor left = image.pixelColor(150, 400), right = image.pixelColor(460, 400);
    EXPECT_GT(left.red(), 200);
    EXPECT_LT(left.green(), 60);
    EXPECT_GT(right.green(), 200) << right.name().toStdString();
}

} // namespace
