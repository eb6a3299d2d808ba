#pragma once
// Printing a PDF on paper through the print system (CUPS). The PDF itself is handed over, and the
// print system's filters fit it to the printer: nothing is rasterised here, text stays text. The
// print dialog that makes the choice lives with the PDF viewer (PdfRender); this is what happens
// once it is made. Every call blocks on the print system: call it off the main thread.

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <expected>
#include <functional>
#include <utility>

namespace Printing {

enum class Duplex { printerDefault, none, longEdge, shortEdge };
enum class Orientation { asIs, portrait, landscape };
// How the pages meet the paper: reduced to fit when larger (never enlarged), or at their own size.
enum class Scaling { fitWhenLarger, none };

// What the print dialog chose for one job.
struct Options {
    QString printer; // a destination of the print system; empty: its default one
    int copies = 1;
    bool collate = true;
    QList<std::pair<int, int>> pageRanges; // 1-based first and last, inclusive; empty: every page
    Duplex duplex = Duplex::printerDefault;
    QString media; // the print system's paper name ("A4", "Custom.595x842")
    Orientation orientation = Orientation::asIs;
    Scaling scaling = Scaling::fitWhenLarger;
    QString title; // the job's name in the printer's queue

    bool operator==(const Options&) const = default;
};

// Why a job did not reach the printer.
enum class Failure {
    noPrinter,   // the print system has no printer at all
    printerGone, // the printer asked for is no longer there, while others are
    serviceDown, // the print system does not answer
    refused,     // the printer or the print system refused the job
    unreadable,  // the PDF cannot be read
    stopped,     // the stop request came first; the job was cancelled
};
struct Error {
    Failure failure;
    QString detail; // the print system's own words, for the log and after the explanation
    QStringList printers = {}; // printerGone: the printers there are instead
};

// Whether the printer takes PDF as it is (nearly every queue does: the print system converts);
// false for one that takes only its own raw data, which needs pictures of the pages.
[[nodiscard]] std::expected<bool, Error> takesPdf(const QString& printer);

// Sends the PDF at `path` to the printer with `options`; gives the print system's job number.
// `progress(sent, total)` is called on this thread as the bytes go. A stop request cancels the
// job at the print system and fails with Failure::stopped.
[[nodiscard]] std::expected<int, Error> printPdf(const QString& path, const Options& options,
                                   const std::atomic_bool* stop = nullptr,
                                   const std::function<void(qint64 sent, qint64 total)>& progress = {});

// The page ranges as the print system writes them: "1-3,5". Empty for every page.
QString pageRangesText(const QList<std::pair<int, int>>& ranges);

} // namespace Printing
