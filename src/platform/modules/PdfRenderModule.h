#pragma once
// The table of functions the Qt PDF module ("pdfview": Qt PDF, its widgets, Qt Print Support)
// hands to the program.

#include "platform/ModuleLoader.h"
#include "platform/PdfRender.h"

struct PdfRenderModule : ModuleTable {
    std::expected<std::unique_ptr<PdfRender::Document>, QString> (*open)(const QString&);
    QWidget* (*makeViewer)(QWidget*);
    bool (*show)(QWidget*, const QString&);
    int (*shownPageCount)(QWidget*);
    bool (*printTo)(const QString&, QPrinter&, PdfRender::Placement, const std::atomic_bool*);
    bool (*printPictures)(const QString&, const PdfRender::PrintChoice&, PdfRender::Placement,
                          const std::atomic_bool*);
    std::optional<PdfRender::PrintChoice> (*choosePrint)(QWidget*, int, PdfRender::Placement,
                                                         const std::optional<QPageLayout>&);
};
