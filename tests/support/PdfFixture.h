#pragma once
// PDFs written with qpdf for the tests that read page boxes and rotation: every page dictionary
// sits in a compressed object stream, where a scan of the file's raw bytes never sees it.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QRandomGenerator>
#include <QRectF>
#include <QString>

// Only the library's current smart pointers, without its old compatibility type.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

namespace PdfFixture {

struct Page {
    QRectF mediaBox{0, 0, 612, 792};
    int rotate = 0;
    // Drawn in red over the left half of the media box, so a turn shows where the page's left went.
    bool redLeftHalf = true;
};

// Writes the pages to `path`. `padding` bytes of noise that no compression shrinks ride along in
// an unused stream, for a file larger than any rendering of it.
inline QString write(const QString& path, const QList<Page>& pages, qsizetype padding = 0) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QPDF pdf;
    pdf.emptyPDF();
    QPDFPageDocumentHelper document(pdf);
    for (const Page& page : pages) {
        const QRectF& m = page.mediaBox;
        const QByteArray content =
            page.redLeftHalf
                ? "1 0 0 rg " + QByteArray::number(m.x()) + ' ' + QByteArray::number(m.y()) + ' ' +
                      QByteArray::number(m.width() / 2) + ' ' + QByteArray::number(m.height()) + " re f\n"
                : QByteArray("\n");
        QPDFObjectHandle dictionary = QPDFObjectHandle::newDictionary();
        dictionary.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
        dictionary.replaceKey("/MediaBox", QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(
                                               m.x(), m.y(), m.x() + m.width(), m.y() + m.height())));
        if (page.rotate != 0)
            dictionary.replaceKey("/Rotate", QPDFObjectHandle::newInteger(page.rotate));
        dictionary.replaceKey("/Resources", QPDFObjectHandle::newDictionary());
        dictionary.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, content.toStdString()));
        if (padding > 0) {
            std::string noise(size_t(padding), '\0');
            QRandomGenerator random(11);
            for (char& c : noise)
                c = char(random.bounded(256));
            dictionary.replaceKey("/FerrolinPadding", QPDFObjectHandle::newStream(&pdf, noise));
        }
        document.addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(dictionary)), false);
    }
    // The writer keeps the name's pointer until it writes, so the bytes must outlive it.
    const QByteArray fileName = QFile::encodeName(path);
    QPDFWriter writer(pdf, fileName.constData());
    writer.setObjectStreamMode(qpdf_o_generate);
    writer.write();
    return path;
}

} // namespace PdfFixture
