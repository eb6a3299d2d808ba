// QR codes through libqrencode.

#include "platform/QrCode.h"

#include <qrencode.h>

#include <memory>

namespace {

// Lets a unique_ptr give the code back through libqrencode's own QRcode_free on every way out of
// matrix().
struct CodeDeleter {
    void operator()(QRcode* code) const { QRcode_free(code); }
};

} // namespace

namespace QrCode {

std::optional<Matrix> matrix(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    if (bytes.isEmpty())
        return std::nullopt;
    // Version 0 lets the library pick the smallest symbol that holds the bytes; text too long for
    // the largest one yields null, so no matrix.
    const std::unique_ptr<QRcode, CodeDeleter> code(QRcode_encodeData(
        int(bytes.size()), reinterpret_cast<const unsigned char*>(bytes.constData()), 0, QR_ECLEVEL_M));
    if (!code || code->width <= 0)
        return std::nullopt;
    Matrix result;
    result.size = code->width;
    result.dark.resize(qsizetype(code->width) * code->width);
    // The library's lowest bit of each byte says whether the module is dark.
    for (qsizetype i = 0; i < result.dark.size(); ++i)
        result.dark[i] = char(code->data[i] & 1);
    return result;
}

std::optional<QImage> image(const QString& text, int scale) {
    const auto code = matrix(text);
    if (!code || scale < 1)
        return std::nullopt;
    // Each module becomes a square of scale pixels: 21 modules at scale 4 make 84 pixels a side,
    // and pixel 7 falls in module 7 / 4 = 1. No quiet margin is added around them.
    const int side = code->size * scale;
    QImage result(side, side, QImage::Format_Grayscale8);
    for (int y = 0; y < side; ++y) {
        uchar* line = result.scanLine(y);
        for (int x = 0; x < side; ++x)
            line[x] = code->isDark(x / scale, y / scale) ? 0 : 255;
    }
    return result;
}

} // namespace QrCode
