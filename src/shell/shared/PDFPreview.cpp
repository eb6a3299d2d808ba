#include "shell/shared/PDFPreview.h"

#include "platform/PdfRender.h"

#include <QVBoxLayout>

PDFPreview::PDFPreview(const QString& path, QWidget* parent) : QWidget(parent), viewer(PdfRender::makeViewer(this)) {
    setObjectName(QStringLiteral("pdfPreview"));
    // Where PDFs cannot be drawn, the place stays empty.
    if (!viewer)
        viewer = new QWidget(this);
    viewer->setObjectName(QStringLiteral("pdfView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(viewer);
    if (!path.isEmpty())
        setPath(path);
}

void PDFPreview::setPath(const QString& path) {
    if (!loadedPath.isEmpty() && loadedPath == path)
        return;
    loadedPath = PdfRender::show(viewer, path) ? path : QString();
}

int PDFPreview::pageCount() const {
    return PdfRender::shownPageCount(viewer);
}
