// The entry of the libqpdf module: its table of functions.
#include "platform/modules/PdfModule.h"

extern "C" Q_DECL_EXPORT const void* ferrolin_module_table() {
    static const PdfModule table{{sizeof(PdfModule)}, &Pdf::pages, &Pdf::writeWithPages, &Pdf::copyPages};
    return &table;
}
