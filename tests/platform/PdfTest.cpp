#include "platform/Pdf.h"

#include "support/PdfFixture.h"
#include "support/TestDir.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>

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

} // namespace
