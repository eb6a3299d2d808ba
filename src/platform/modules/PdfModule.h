/*
 * Declares the abstract interface through which the program reaches the PDF code in a separately
 * loaded plugin. The loader calls these methods through member pointers, and the plugin's class
 * overrides them. Failures come back as text in the QString of each std::expected.
 */
#pragma once
// What the libqpdf module ("pdf") gives the program.

#include "platform/Pdf.h"
#include "platform/modules/ModuleInterface.h"

class PdfModule {
public:
    virtual ~PdfModule() = default;
    virtual std::expected<QList<Pdf::PageBox>, QString> pages(const QString& path) = 0;
    virtual std::expected<void, QString> writeWithPages(const QString& basePath,
                                                        const QList<Pdf::Placement>& placements, QSizeF sheet,
                                                        const QString& creator, QIODevice& output,
                                                        const std::atomic_bool* stop) = 0;
    virtual std::expected<void, QString> writeSheets(int sheets, const QList<Pdf::Placement>& placements,
                                                     QSizeF sheet, const QString& creator, QIODevice& output,
                                                     const std::atomic_bool* stop) = 0;
    virtual std::expected<void, QString> copyPages(const QString& source, const QList<int>& pages,
                                                   QIODevice& output, const std::atomic_bool* stop) = 0;
};
// Ties the interface to its id string, which lets qobject_cast find it on a plugin object. It
// stands at global scope, after the class.
Q_DECLARE_INTERFACE(PdfModule, FERROLIN_MODULE_IID(PdfModule))
