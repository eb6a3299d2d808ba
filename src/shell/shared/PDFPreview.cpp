#include "shell/shared/PDFPreview.h"

#include "platform/PdfRender.h"

#include <QVBoxLayout>

PDFPreview::PDFPreview(const QString& path, QWidget* parent) : QWidget(parent), m_viewer(PdfRender::makeViewer(this)) {
    setObjectName(QStringLiteral("pdfPreview"));
    // Where PDFs cannot be drawn, the place stays empty.
    if (!m_viewer)
        m_viewer = new QWidget(this);
    m_viewer->setObjectName(QStringLiteral("pdfView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_viewer);
    if (!path.isEmpty())
        setPath(path);
}

void PDFPreview::setPath(const QString& path) {
    if (!m_loadedPath.isEmpty() && m_loadedPath == path)
        return;
    m_loadedPath = PdfRender::show(m_viewer, path) ? path : QString();
}

int PDFPreview::pageCount() const {
    return PdfRender::shownPageCount(m_viewer);
}
