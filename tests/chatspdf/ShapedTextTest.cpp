#include "chatspdf/ShapedText.h"

#include <QFont>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

QFont textFont() {
    QFont font;
    font.setFamilies({QStringLiteral("Noto Sans"), QStringLiteral("Noto Sans Arabic"),
                      QStringLiteral("Noto Sans Hebrew"), QStringLiteral("Noto Sans Devanagari"),
                      QStringLiteral("Noto Sans Thai"), QStringLiteral("Noto Color Emoji")});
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
// every character of every line is in exactly one run, lines cut inside a run of one font included,
// in every script: where the text engine's records of clusters do not match its glyphs (a Qt that
// keeps them otherwise), runs come without their characters and this fails.
TEST(ShapedTextTest, RunsCarryTheCharactersOfTheirClusters) {
    const QStringList texts = {
        QString::fromUtf8("gut 🇩🇪 fly 👨‍👩‍👧 office 👍🏽 ") +
            QString::fromUtf8("flow ").repeated(30),
        QString::fromUtf8("موعدنا الساعة 14:30 في Café Lumière رقم 12، مرحباً ").repeated(4),
        QString::fromUtf8("שלום 42 עולם, see you at 7 (אני בבית) ").repeated(4),
        QString::fromUtf8("नमस्ते दुनिया, कैसे हो? क्षत्रिय ").repeated(4),
        QString::fromUtf8("สวัสดีครับ ขอบคุณมาก ").repeated(4),
        QString::fromUtf8("你好，世界！明日の会議は午前十時です。안녕하세요 ").repeated(4),
        QString::fromUtf8("cafe\u0301 noe\u0308l Z\u0335\u0321a\u0336l\u0337g\u0338o ").repeated(4),
    };
    QStringList clusters;
    for (const QString& text : texts) {
        const QList<Line> lines = shapedLines(text, 120);
        ASSERT_GT(lines.size(), 2) << text.toStdString();
        for (const Line& line : lines) {
            QString joined;
            for (const ShapedRun& run : line.runs) {
                ASSERT_FALSE(run.text.isEmpty()) << "a run without its characters in " << text.toStdString();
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
            // Each character once (the runs are in the order they are seen, the spaces at the line's
            // end with them).
            QList<uint> seen = joined.remove(u' ').toUcs4();
            QList<uint> written = QString(line.text).remove(u' ').toUcs4();
            std::sort(seen.begin(), seen.end());
            std::sort(written.begin(), written.end());
            EXPECT_EQ(seen, written) << line.text.toStdString();
        }
    }
    for (const char* one : {"🇩🇪", "👨‍👩‍👧", "👍🏽", "fl"})
        EXPECT_TRUE(clusters.contains(QString::fromUtf8(one))) << one;
    EXPECT_GE(clusters.count(QStringLiteral("fl")), 30);
}

// Right-to-left runs give their characters in the order of the text, though seen from the left, and
// each run where its characters start, which orders the runs of a line as they are read: in a line
// from right to left, and in lines of both directions, where a number or a word of Latin letters is
// seen before the letters it follows.
TEST(ShapedTextTest, RunsSayInWhichOrderTheyAreRead) {
    for (const char* written : {"שלום עולם", "Hello שלום 123 world", "موعدنا الساعة 14:30 في Café رقم 12"}) {
        const QString text = QString::fromUtf8(written);
        const QList<Line> lines = shapedLines(text, 400);
        ASSERT_EQ(lines.size(), 1);
        QList<ShapedRun> runs = lines[0].runs;
        std::stable_sort(runs.begin(), runs.end(),
                         [](const ShapedRun& a, const ShapedRun& b) { return a.start < b.start; });
        QString joined;
        for (const ShapedRun& run : runs) {
            EXPECT_EQ(run.start, joined.size());
            joined += run.text;
        }
        EXPECT_EQ(joined.toStdString(), text.toStdString());
    }
}
