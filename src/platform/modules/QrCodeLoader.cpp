// The program's side of the QR codes: every call goes to the libqrencode module, loaded on first
// use. Without the module there is no code to show.
#include "platform/modules/QrCodeModule.h"

namespace QrCode {

namespace {

const ModuleLoader::Module<QrCodeModule> codes(QStringLiteral("qr"));

} // namespace

std::optional<Matrix> matrix(const QString& text) {
    return codes.call(&QrCodeModule::matrix, std::nullopt, text);
}

std::optional<QImage> image(const QString& text, int scale) {
    return codes.call(&QrCodeModule::image, std::nullopt, text, scale);
}

} // namespace QrCode
