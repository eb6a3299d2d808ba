/*
 * Makes the source pictures and PDFs of the print tests and reads colours back from rendered
 * pages. The makers create the folder they write into and return the path they were given, so a
 * call can stand directly in a list of sources. They do not report a failed write.
 */
#include "PrintFixtures.h"

#include "photolibrary/MediaFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>

namespace PrintFixtures {

QString jpeg(const QString& path, QSize pixels, const QColor& color, int orientation) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(pixels, QImage::Format_RGB32);
    image.fill(color);
    std::optional<MediaFixtures::Exif> exif;
    if (orientation != 0)
        {
        exif = MediaFixtures::Exif{};
        exif->orientation = orientation;
    }
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(MediaFixtures::jpeg(image, exif));
    return path;
}

QString pdf(const QString& path, const QList<QColor>& pages, QSizeF points) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QPdfWriter writer(path);
    // One painter unit is one point here, and without margins the viewport is the whole page, so
    // the fill reaches the edges.
    writer.setResolution(72);
    writer.setPageSize(QPageSize(points, QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    for (qsizetype i = 0; i < pages.size(); ++i) {
        if (i > 0)
            writer.newPage();
        painter.fillRect(painter.viewport(), pages[i]);
    }
    // Ends the document, so that the file is complete before its path is returned.
    painter.end();
    return path;
}

QString rotatedPdf(const QString& path, int rotate) {
    // Paints only the left half red (306 of 612 points), so that the rendered page shows which way
    // it was turned.
    const QByteArray content = "1 0 0 rg 0 0 306 792 re f\n";
    QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate " + QByteArray::number(rotate) +
            " /Contents 4 0 R >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "endstream",
    };
    QByteArray out = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended: the cross-reference table needs the byte position
        // where each object starts.
        offsets.append(out.size());
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    out += "xref\n0 5\n0000000000 65535 f \n";
    // Each entry must be exactly 20 bytes: ten digits for the offset, then ten more characters
    // including the line end.
    for (qsizetype offset : offsets)
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(out);
    return path;
}

QColor colorAt(const QString& pdfPath, int page, QPointF points) {
    QPdfDocument document;
    if (document.load(pdfPath) != QPdfDocument::Error::None)
        return {};
    const QSizeF size = document.pagePointSize(page);
    const QImage image = document.render(page, size.toSize());
    // PDF y grows upwards and image rows grow downwards: on a page 842 points high, y = 100 falls
    // on row 742.
    const QPoint pixel(int(points.x()), int(size.height() - points.y()));
    // A point off the page gives an invalid colour, as does a PDF that does not load.
    if (!image.rect().contains(pixel))
        return {};
    return image.pixelColor(pixel);
}

} // namespace PrintFixtures
