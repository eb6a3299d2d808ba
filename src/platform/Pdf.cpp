/*
 * Gives a page's displayed size from its crop box and rotation.
 */
#include "platform/Pdf.h"

namespace Pdf {

QSizeF PageBox::shownSize() const {
    // A 612 × 792 box turned by 90 gives 792 × 612.
    const QSizeF size = cropBox.size();
    return rotation == 90 || rotation == 270 ? size.transposed() : size;
}

} // namespace Pdf
