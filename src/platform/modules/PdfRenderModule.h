/*
 * Declares the abstract class through which the program reaches the PDF backend without linking to
 * it. The loader calls these methods by member pointer, and the plugin class overrides them with
 * calls to the backend. Both sides are compiled against this one declaration, so a change to a
 * signature or to the order of the methods needs both rebuilt.
 */
#pragma once
// What the Qt PDF module ("pdfview": Qt PDF, its widgets, Qt Print Support, and printing through
// libcups) gives the program.

#include "platform/PdfRender.h"
#include "platform/Printing.h"
#include "platform/modules/ModuleInterface.h"

class PdfRenderModule {
public:
    virtual ~PdfRenderModule() = default;
    virtual std::expected<std::unique_ptr<PdfRender::Document>, QString> open(const QString& path) = 0;
    virtual QWidget* makeViewer(QWidget* parent) = 0;
    virtual bool show(QWidget* viewer, const QString& path) = 0;
    virtual int shownPageCount(QWidget* viewer) = 0;
    virtual bool printTo(const QString& path, QPrinter& printer, PdfRender::Placement placement,
                         const std::atomic_bool* stop) = 0;
    virtual bool printPictures(const QString& path, const PdfRender::PrintChoice& choice,
                               PdfRender::Placement placement, const std::atomic_bool* stop) = 0;
    virtual std::optional<PdfRender::PrintChoice> choosePrint(QWidget* parent, int pageCount,
                                                              PdfRender::Placement placement,
                                                              const std::optional<QPageLayout>& paper) = 0;
    virtual std::expected<bool, Printing::Error> takesPdf(const QString& printer) = 0;
    virtual std::expected<int, Printing::Error>
    printPdf(const QString& path, const Printing::Options& options, const std::atomic_bool* stop,
             const std::function<void(qint64, qint64)>& progress) = 0;
};
// Ties the class to its interface id, which qobject_cast goes by. The plugin's metadata uses the
// same macro, so the two agree.
Q_DECLARE_INTERFACE(PdfRenderModule, FERROLIN_MODULE_IID(PdfRenderModule))
