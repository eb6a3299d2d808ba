#include "platform/ColourGlyphs.h"

#include <QFont>
#include <QGlyphRun>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace {

const QString emojiFamily = QStringLiteral("Noto Color Emoji");

QRawFont rawFont(const QString& family) {
    QFont font(family);
    font.setPixelSize(20);
    font.setStyleStrategy(QFont::NoFontMerging);
    return QRawFont::fromFont(font);
}

} // namespace

// The layout face of the colour emoji font lays emoji out as the colour font's glyphs, a flag and a
// family of people one glyph each, whose pictures the colour font has; other fonts have none.
TEST(ColourGlyphs, ALayoutFaceLaysOutTheColourFontsGlyphs) {
    const QRawFont colour = rawFont(emojiFamily);
    ASSERT_EQ(colour.familyName(), emojiFamily) << "fonts-noto-color-emoji";
    const std::optional<QString> layout = ColourGlyphs::layoutFamily(emojiFamily);
    ASSERT_TRUE(layout.has_value());
    EXPECT_EQ(ColourGlyphs::layoutFamily(emojiFamily), layout);
    EXPECT_EQ(ColourGlyphs::colourFamilyOf(*layout), emojiFamily);
    EXPECT_EQ(ColourGlyphs::colourFamilyOf(emojiFamily), std::nullopt);
    EXPECT_EQ(ColourGlyphs::layoutFamily(QStringLiteral("Noto Sans")), std::nullopt);
    EXPECT_EQ(ColourGlyphs::layoutFamily(QStringLiteral("No Such Font Anywhere")), std::nullopt);

    const ColourGlyphs pictures(colour);
    ASSERT_TRUE(pictures.hasPictures());
    EXPECT_FALSE(ColourGlyphs(rawFont(QStringLiteral("Noto Sans"))).hasPictures());
    QFont font;
    font.setFamilies({*layout});
    font.setPixelSize(20);
    for (const char* text : {"🥰", "🇩🇪", "👨‍👩‍👧", "👍🏽"}) {
        QTextLayout line(QString::fromUtf8(text), font);
        line.beginLayout();
        line.createLine();
        line.endLayout();
        const QList<QGlyphRun> runs = line.glyphRuns();
        ASSERT_EQ(runs.size(), 1) << text;
        EXPECT_EQ(runs[0].rawFont().familyName(), *layout) << text;
        const QList<quint32> glyphs = runs[0].glyphIndexes();
        ASSERT_EQ(glyphs.size(), 1) << text;
        if (QString::fromUtf8(text).size() == 2) {
            EXPECT_EQ(glyphs, colour.glyphIndexesForString(QString::fromUtf8(text))) << text;
        }
        const std::optional<ColourGlyphs::Picture> picture = pictures.picture(glyphs[0]);
        ASSERT_TRUE(picture.has_value()) << text;
        EXPECT_FALSE(picture->image.isNull());
        // About an em, sitting on the baseline with a little below it.
        EXPECT_NEAR(picture->box.height(), 1.17, 0.1) << text;
        EXPECT_LT(picture->box.top(), -0.8) << text;
        EXPECT_GT(picture->box.bottom(), 0.1) << text;
    }
}
