/*
 * Hosts the PDF viewer widget supplied by PdfRender, or a centred note in its place when none can
 * be made. The constructor settles which of the two fills the layout, then loads the first path
 * through setPath.
 */
#include "shell/shared/PDFPreview.h"

#include "i18n/MissingPart.h"
#include "platform/PdfRender.h"

#include <QLabel>
#include <QVBoxLayout>

PDFPreview::PDFPreview(const QString& path, QWidget* parent) : QWidget(parent), m_viewer(PdfRender::makeViewer(this)) {
    setObjectName(QStringLiteral("pdfPreview"));
    // Where PDFs cannot be drawn, the place says which part of the program is missing.
    if (!m_viewer) {
        const auto missing = PdfRender::available();
        auto* note = new QLabel(missing ? QString() : MissingPart::sentence(missing.error().part), this);
        note->setWordWrap(true);
        note->setAlignment(Qt::AlignCenter);
        m_viewer = note;
    }
    m_viewer->setObjectName(QStringLiteral("pdfView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_viewer);
    if (!path.isEmpty())
        setPath(path);
}

void PDFPreview::setPath(const QString& path) {
    // Only a path that loaded is remembered, so asking again for one that failed tries it anew,
    // and an empty path is passed on each time.
    if (!m_loadedPath.isEmpty() && m_loadedPath == path)
        return;
    m_loadedPath = PdfRender::show(m_viewer, path) ? path : QString();
}

int PDFPreview::pageCount() const {
    return PdfRender::shownPageCount(m_viewer);
}
