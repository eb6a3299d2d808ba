#include "chats/ShapedText.h"

#include <QFont>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace {

QFont textFont() {
    QFont font;
    font.setFamilies({QStringLiteral("Noto Sans"), QStringLiteral("Noto Color Emoji")});
    font.setPixelSize(14);
    font.setStyleStrategy(QFont::PreferOutline);
    return font;
}

struct Line {
    QString text; // without the spaces it ends with, which draw nothing
    QList<ShapedRun> runs;
};

// The runs of each line of `text` laid out `width` pixels wide.
QList<Line> shapedLines(const QString& text, qreal width) {
    QTextLayout layout(text, textFont());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
        line.setLineWidth(width);
    layout.endLayout();
    QList<Line> lines;
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        QString lineText = text.mid(line.textStart(), line.textLength());
        while (lineText.endsWith(u' '))
            lineText.chop(1);
        lines.append({lineText, ShapedText::runs(layout, line, line.textStart(), line.textLength())});
    }
    return lines;
}

// Each cluster's characters, in the order of the text.
QStringList clusterTexts(const ShapedRun& run) {
    QStringList texts;
    for (qsizetype k = 0; k < run.clusters.size(); ++k) {
        const qsizetype end = k + 1 < run.clusters.size() ? run.clusters[k + 1].text : run.text.size();
        texts << run.text.mid(run.clusters[k].text, end - run.clusters[k].text);
    }
    return texts;
}

} // namespace

// A flag, a family and a skin tone are one cluster each; a ligature is one cluster of its letters;
// every character of every line is in exactly one run, lines cut inside a run of one font included.
TEST(ShapedTextTest, RunsCarryTheCharactersOfTheirClusters) {
    const QString text = QString::fromUtf8("gut 🇩🇪 fly 👨‍👩‍👧 office 👍🏽 ") +
                         QString::fromUtf8("flow ").repeated(30);
    const QList<Line> lines = shapedLines(text, 120);
    ASSERT_GT(lines.size(), 3);
    QStringList clusters;
    for (const Line& line : lines) {
        QString joined;
        for (const ShapedRun& run : line.runs) {
            joined += run.text;
            EXPECT_EQ(run.clusters.value(0).text, 0);
            EXPECT_EQ(run.clusters.value(0).glyph, 0);
            clusters << clusterTexts(run);
            for (qsizetype k = 1; k < run.clusters.size(); ++k) {
                EXPECT_GT(run.clusters[k].text, run.clusters[k - 1].text);
                EXPECT_GT(run.clusters[k].glyph, run.clusters[k - 1].glyph);
            }
            EXPECT_LT(run.clusters.last().glyph, run.glyphs.size());
        }
        while (joined.endsWith(u' '))
            joined.chop(1);
        EXPECT_EQ(joined, line.text);
    }
    for (const char* one : {"🇩🇪", "👨‍👩‍👧", "👍🏽", "fl"})
        EXPECT_TRUE(clusters.contains(QString::fromUtf8(one))) << one;
    EXPECT_GE(clusters.count(QStringLiteral("fl")), 30);
}

// Right-to-left runs give their characters in the order of the text, though seen from the left.
TEST(ShapedTextTest, RightToLeftRunsKeepTheOrderOfTheText) {
    const QString text = QString::fromUtf8("שלום עולם");
    const QList<Line> lines = shapedLines(text, 400);
    ASSERT_EQ(lines.size(), 1);
    QString joined;
    for (const ShapedRun& run : lines[0].runs) {
        EXPECT_TRUE(run.rightToLeft);
        joined.prepend(run.text);
    }
    EXPECT_EQ(joined, text);
}
