#include "shell/shared/PDFPreview.h"

#include <QPdfDocument>
#include <QPdfView>
#include <QVBoxLayout>

PDFPreview::PDFPreview(const QString& path, QWidget* parent)
    : QWidget(parent), pdfView(new QPdfView(this)), pdf(new QPdfDocument(this)) {
    setObjectName(QStringLiteral("pdfPreview"));
    pdfView->setObjectName(QStringLiteral("pdfView"));
    pdfView->setPageMode(QPdfView::PageMode::MultiPage);
    pdfView->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    // Fitted to its width, a page about as high as the view would make the scroll bar come and
    // go without end; it stays.
    pdfView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pdfView);
    if (!path.isEmpty())
        setPath(path);
}

void PDFPreview::setPath(const QString& path) {
    if (!loadedPath.isEmpty() && loadedPath == path)
        return;
    pdfView->setDocument(nullptr);
    pdf->close();
    loadedPath.clear();
    if (pdf->load(path) == QPdfDocument::Error::None) {
        loadedPath = path;
        pdfView->setDocument(pdf);
    }
}
