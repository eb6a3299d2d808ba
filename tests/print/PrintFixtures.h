#pragma once
// Pictures and PDFs made by the print tests.

#include <QColor>
#include <QPointF>
#include <QList>
#include <QSize>
#include <QSizeF>
#include <QString>

namespace PrintFixtures {

// A JPEG of one colour, `pixels` as stored, with an EXIF orientation when it is not 0.
QString jpeg(const QString& path, QSize pixels, const QColor& color, int orientation = 0);

// A PDF with one page of `points` per colour, each page filled with its colour.
QString pdf(const QString& path, const QList<QColor>& pages, QSizeF points = {595, 842});

// A one-page PDF written by hand: a 612 × 792 media box turned by `rotate` degrees.
QString rotatedPdf(const QString& path, int rotate);

// The colour at a point given in PDF coordinates (points from the bottom left) of a page
// rendered at one pixel per point.
QColor colorAt(const QString& pdfPath, int page, QPointF points);

} // namespace PrintFixtures
