// Printing for real: a layout sent to a private print scheduler whose queue writes what it gets
// to a file.

#include "platform/Printing.h"
#include "print/PrintLayout.h"
#include "support/TestCupsd.h"
#include "support/TestDir.h"

#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

// A text report of `pages` A4 pages, each naming its number.
QString report(const QString& path, int pages) {
    QPdfWriter writer(path);
    // At 72 dots per inch one painter unit is one point, so the text position below is in points.
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QPageSize::A4));
    QPainter painter(&writer);
    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    for (int page = 0; page < pages; ++page) {
        // The writer opens its first page by itself; calling newPage() for page 0 too would give
        // one page more than asked.
        if (page > 0)
            writer.newPage();
        painter.drawText(QPointF(60, 60), QStringLiteral("Rapport, page %1").arg(page + 1));
    }
    // The painter is declared after the writer and so destroyed before it, which ends the
    // document: the PDF is complete once the caller has the path.
    return path;
}

// Runs pdftotext with the same first and last page, counted from 1, and "-" to send the text to
// standard output. The result is empty when the tool cannot start, so the caller looks for the
// tool first.
QString pdfText(const QString& path, int page) {
    QProcess process;
    process.start(QStringLiteral("pdftotext"),
                  {"-f", QString::number(page), "-l", QString::number(page), path, QStringLiteral("-")});
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

class PrintCupsTest : public ::testing::Test {
protected:
    // A skip raised in SetUp() also keeps the test body from running, so the tests below may take
    // cupsd for granted.
    void SetUp() override {
        if (!TestCupsd::installed())
            GTEST_SKIP() << "cupsd is not installed (scripts/setup.sh --test installs cups-daemon)";
    }
    TestDir m_dir;
};

// The 200-page text layout reaches the queue whole: 200 pages, their text still text.
TEST_F(PrintCupsTest, TheLayoutReachesAFileQueueWithItsPagesAndText) {
    TestCupsd cupsd({{QStringLiteral("fichier")}});
    QString log;
    ASSERT_TRUE(cupsd.ready(log)) << log.toStdString();

    const QString layout = m_dir.filePath("mise-en-page.pdf");
    // build() returns the number of sheets; the default settings put one page on each, hence 200.
    ASSERT_EQ(
        PrintLayout::build({{QUuid::createUuid(), report(m_dir.filePath("rapport.pdf"), 200)}}, {}, layout),
        200);
    // The answer is a value or a failure, so comparing it with true also rules out a failure.
    EXPECT_EQ(Printing::takesPdf(QStringLiteral("fichier")), true);

    Printing::Options options;
    options.printer = QStringLiteral("fichier");
    options.title = QStringLiteral("mise-en-page.pdf");
    // Starting from 0 makes the first progress call report something sent and each later one
    // report more than the call before.
    qint64 lastSent = 0;
    const auto sent = Printing::printPdf(layout, options, nullptr, [&](qint64 done, qint64 total) {
        EXPECT_GT(done, lastSent);
        EXPECT_EQ(total, QFileInfo(layout).size());
        lastSent = done;
    });
    ASSERT_TRUE(sent.has_value()) << sent.error().detail.toStdString();
    EXPECT_GT(*sent, 0);
    // The last progress call must have reached the whole file, not merely stopped rising.
    EXPECT_EQ(lastSent, QFileInfo(layout).size());
    ASSERT_TRUE(cupsd.idle()) << cupsd.errorLog().toStdString();

    QPdfDocument printed;
    ASSERT_EQ(printed.load(cupsd.output(QStringLiteral("fichier"))), QPdfDocument::Error::None)
        << cupsd.errorLog().toStdString();
    EXPECT_EQ(printed.pageCount(), 200);
    // This check comes after the page count so that the count is tested even where the tool is
    // missing.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext is not installed";
    EXPECT_TRUE(
        pdfText(cupsd.output(QStringLiteral("fichier")), 200).contains(QStringLiteral("Rapport, page 200")));
}

// Each way a job fails says why: an unknown printer, one that refuses jobs, a stop request.
TEST_F(PrintCupsTest, FailuresSayWhy) {
    // The second queue is declared with false: it exists but takes no jobs, which must be told
    // apart from an unknown name.
    TestCupsd cupsd({{QStringLiteral("fichier")}, {QStringLiteral("ferme"), false}});
    QString log;
    ASSERT_TRUE(cupsd.ready(log)) << log.toStdString();
    const QString pdf = report(m_dir.filePath("court.pdf"), 2);
    // Set before any printing starts, so the third case meets the stop request from the outset, on
    // a queue that would otherwise accept the job.
    std::atomic_bool stopped = true;
    struct Case {
        QString printer;
        const std::atomic_bool* stop;
        Printing::Failure failure;
    } const cases[] = {
        {QStringLiteral("inconnue"), nullptr, Printing::Failure::printerGone},
        {QStringLiteral("ferme"), nullptr, Printing::Failure::refused},
        {QStringLiteral("fichier"), &stopped, Printing::Failure::stopped},
    };
    for (const Case& c : cases) {
        Printing::Options options;
        options.printer = c.printer;
        const auto sent = Printing::printPdf(pdf, options, c.stop);
        ASSERT_FALSE(sent.has_value()) << c.printer.toStdString();
        EXPECT_EQ(sent.error().failure, c.failure)
            << c.printer.toStdString() << " " << sent.error().detail.toStdString();
    }
    // A printer that is gone names the others.
    Printing::Options gone;
    gone.printer = QStringLiteral("inconnue");
    const auto takes = Printing::takesPdf(gone.printer);
    ASSERT_FALSE(takes.has_value());
    // The failure carries the queues that do exist. They are sorted first because the test does
    // not depend on the order they come in.
    QStringList others = takes.error().printers;
    others.sort();
    EXPECT_EQ(others, (QStringList{"ferme", "fichier"}));
    // A file that does not exist is a failure as well.
    EXPECT_FALSE(Printing::printPdf(m_dir.filePath("absent.pdf"), {}).has_value());
    ASSERT_TRUE(cupsd.idle());
    // The size of a missing file is 0 for QFileInfo, so this holds whether the output was never
    // created or was left empty.
    EXPECT_FALSE(QFileInfo(cupsd.output(QStringLiteral("fichier"))).size() >
                 0); // the stopped job printed nothing
}

// Without a scheduler, the print system is said to be down, not the printer missing.
TEST(PrintCupsDown, NoSchedulerIsTheServiceDown) {
    TestDir dir;
    const QByteArray previous = qgetenv("CUPS_SERVER");
    // Points the print system at a socket path inside a fresh folder, where nothing listens.
    qputenv("CUPS_SERVER", QFile::encodeName(dir.filePath("nobody.sock")));
    const auto sent = Printing::printPdf(report(dir.filePath("a.pdf"), 1), {});
    const auto takes = Printing::takesPdf({});
    // Put back before the assertions: a failed ASSERT leaves the test at once, and the tests that
    // follow would look for the scheduler at the dead socket.
    qputenv("CUPS_SERVER", previous);
    ASSERT_FALSE(sent.has_value());
    EXPECT_EQ(sent.error().failure, Printing::Failure::serviceDown);
    ASSERT_FALSE(takes.has_value());
    EXPECT_EQ(takes.error().failure, Printing::Failure::serviceDown);
}

TEST(PrintingTest, PageRangesAsThePrintSystemWritesThem) {
    EXPECT_EQ(Printing::pageRangesText({}), "");
    // {0, 2} is dropped because pages count from 1, and {4, 2} because it ends before it starts.
    // {5, 5} is written as a single number.
    EXPECT_EQ(Printing::pageRangesText({{1, 3}, {5, 5}, {0, 2}, {4, 2}}), "1-3,5");
}

} // namespace
