#pragma once
// The table of functions the libqpdf module ("pdf") hands to the program.

#include "platform/ModuleLoader.h"
#include "platform/Pdf.h"

struct PdfModule : ModuleTable {
    std::expected<QList<Pdf::PageBox>, QString> (*pages)(const QString&);
    std::expected<void, QString> (*writeWithPages)(const QString&, const QList<Pdf::Placement>&, QSizeF,
                                                   const QString&, QIODevice&, const std::atomic_bool*);
    std::expected<void, QString> (*copyPages)(const QString&, const QList<int>&, QIODevice&,
                                              const std::atomic_bool*);
};
