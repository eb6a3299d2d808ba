// The entry of the picture module: its table of functions.
#include "platform/modules/ImageIOModule.h"

extern "C" Q_DECL_EXPORT const void* ferrolin_module_table() {
    static const ImageIOModule table{{sizeof(ImageIOModule)},
                                     &ImageIO::isHeif,
                                     &ImageIO::decode,
                                     &ImageIO::thumbnail,
                                     &ImageIO::thumbnail,
                                     &ImageIO::properties,
                                     &ImageIO::exifBlock,
                                     &ImageIO::originalDate,
                                     &ImageIO::canWrite,
                                     &ImageIO::metadataWithoutLocation,
                                     &ImageIO::uprightMetadata,
                                     &ImageIO::encode,
                                     &ImageIO::write};
    return &table;
}
