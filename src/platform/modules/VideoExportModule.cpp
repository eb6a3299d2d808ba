// The entry of the FFmpeg module: its table of functions.
#include "platform/modules/VideoExportModule.h"

extern "C" Q_DECL_EXPORT const void* ferrolin_module_table() {
    static const VideoExportModule table{
        {sizeof(VideoExportModule)}, &VideoExport::properties, &VideoExport::firstFrame, &VideoExport::firstFrame,
        &VideoExport::preset,        &VideoExport::isLocationKey, &VideoExport::exportVideo};
    return &table;
}
