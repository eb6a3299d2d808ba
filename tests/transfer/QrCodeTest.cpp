#include "platform/QrCode.h"

#include <gtest/gtest.h>

namespace {

TEST(QrCode, AddressGivesADeterministicMediumCorrectionCode) {
    // 43 bytes: too many for version 3 at medium correction (42), so version 4, 33 modules.
    const QString url = "http://192.168.1.23:54321/abcdefghijkmnpqr/";
    const auto code = QrCode::matrix(url);
    ASSERT_TRUE(code);
    EXPECT_EQ(code->size, 33);
    EXPECT_EQ(QrCode::matrix(url)->dark, code->dark);
    EXPECT_NE(QrCode::matrix("http://192.168.1.23:54321/abcdefghijkmnpqs/")->dark, code->dark);
    // The finder pattern's corner modules.
    EXPECT_TRUE(code->isDark(0, 0));
    EXPECT_TRUE(code->isDark(6, 6));
    EXPECT_FALSE(code->isDark(7, 7));
    // 42 bytes still fit version 3.
    EXPECT_EQ(QrCode::matrix(url.left(42))->size, 29);

    const auto image = QrCode::image(url, 8);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(33 * 8, 33 * 8));
    EXPECT_EQ(qGray(image->pixel(7, 7)), 0);
    EXPECT_EQ(qGray(image->pixel(7 * 8 + 3, 7 * 8 + 3)), 255);
}

TEST(QrCode, NothingForEmptyOrOverlongText) {
    EXPECT_FALSE(QrCode::matrix(""));
    EXPECT_FALSE(QrCode::image(QString(4000, u'é')));
}

} // namespace
