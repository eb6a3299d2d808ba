// The entry of the Qt PDF module: its table of functions.
#include "platform/modules/PdfRenderModule.h"

extern "C" Q_DECL_EXPORT const void* ferrolin_module_table() {
    static const PdfRenderModule table{
        {sizeof(PdfRenderModule)},  &PdfRender::open,    &PdfRender::makeViewer,    &PdfRender::show,
        &PdfRender::shownPageCount, &PdfRender::printTo, &PdfRender::printPictures, &PdfRender::choosePrint};
    return &table;
}
