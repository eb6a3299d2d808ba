/*
 * Defines the logging category under which photo code writes messages.
 */
#include "photos/PhotosLog.h"

Q_LOGGING_CATEGORY(lcPhotos, "ferrolin.photos")
