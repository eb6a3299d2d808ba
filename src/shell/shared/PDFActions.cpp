#include "shell/shared/PDFActions.h"

#include "chats/ConversationPDF.h"
#include "platform/FileCopy.h"
#include "platform/Workspace.h"
#include "shell/i18n/Localizer.h"
#include "shell/shared/FileDialog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPdfDocument>
#include <QPrintDialog>
#include <QPrinter>
#include <QUrl>

#include <algorithm>

namespace {

// Pages are rendered at most this fine: a printer of 1200 dpi would otherwise ask for images of
// half a gigabyte per A4 page.
constexpr qreal maxRenderDpi = 300;

} // namespace

namespace PDFActions {

QString sideFilePath(const QString& pdfPath) {
    const QFileInfo info(pdfPath);
    return info.dir().filePath(ConversationPDF::sideFileName(info.fileName()));
}

bool printTo(const QString& path, QPrinter& printer, Placement placement) {
    QPdfDocument pdf;
    if (pdf.load(path) != QPdfDocument::Error::None || pdf.pageCount() <= 0)
        return false;
    int first = 0;
    int last = pdf.pageCount() - 1;
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        first = std::clamp(printer.fromPage() - 1, 0, last);
        last = std::clamp(printer.toPage() > 0 ? printer.toPage() - 1 : last, first, last);
    }

    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    const qreal dpi = printer.resolution();
    for (int page = first; page <= last; ++page) {
        if (page > first)
            printer.newPage();
        const QRectF paper = printer.pageLayout().paintRectPixels(printer.resolution());
        const QSizeF points = pdf.pagePointSize(page);
        if (points.isEmpty())
            continue;
        // Fitted pages are turned when the page and the paper differ in orientation.
        const bool fit = placement == Placement::fitToPaper;
        const bool turn = fit && (points.width() > points.height()) != (paper.width() > paper.height());
        QSizeF placed = (turn ? points.transposed() : points) * (dpi / 72.0);
        // Reduced to fit when larger than the printable area; never enlarged.
        const qreal scale = fit ? std::min({1.0, paper.width() / placed.width(), paper.height() / placed.height()}) : 1.0;
        placed *= scale;
        const QRectF target(paper.left() + (paper.width() - placed.width()) / 2,
                            paper.top() + (paper.height() - placed.height()) / 2, placed.width(),
                            placed.height());

        const qreal renderDpi = std::min(dpi * scale, maxRenderDpi);
        const QSize pixels = (points * (renderDpi / 72.0)).toSize().expandedTo(QSize(1, 1));
        const QImage image = pdf.render(page, pixels);

        painter.save();
        // Coordinates relative to the printable area's origin, which the painter starts at.
        painter.translate(target.center() - paper.topLeft());
        if (turn)
            painter.rotate(90);
        const QSizeF unturned = turn ? placed.transposed() : placed;
        painter.drawImage(
            QRectF(-unturned.width() / 2, -unturned.height() / 2, unturned.width(), unturned.height()),
            image);
        painter.restore();
    }
    return painter.end();
}

void printPDF(const QString& path, QWidget* parent) {
    {
        QPdfDocument probe;
        if (probe.load(path) != QPdfDocument::Error::None || probe.pageCount() <= 0)
            return;
    }
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, parent);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    if (dialog.exec() != QDialog::Accepted)
        return;
    printTo(path, printer);
}

void saveAs(const QString& path, QWidget* parent) {
    const QString target = FileDialog::saveFile(parent, Localizer::text("Où veux-tu enregistrer ce PDF ?"),
                                                QFileInfo(path).fileName(), {QStringLiteral("PDF (*.pdf)")});
    if (target.isEmpty())
        return;
    // Failures stay silent: the file manager shows what is there.
    FileCopy::replaceWithCopy(path, target);
    const QString side = sideFilePath(path);
    if (QFileInfo(side).isFile())
        FileCopy::replaceWithCopy(side, sideFilePath(target));
    Workspace::showInFileManager({QUrl::fromLocalFile(target)});
}

} // namespace PDFActions
