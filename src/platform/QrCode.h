#pragma once
// QR codes of short texts (an address to scan with a phone's camera), on libqrencode.

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

namespace QrCode {

// The modules of a code: `size` × `size` of them, row by row, true for a dark module.
struct Matrix {
    int size = 0;
    QByteArray dark; // one byte per module, 1 dark, 0 light

    bool isDark(int x, int y) const { return dark.at(y * size + x) != 0; }
};

// The code of the text's UTF-8 bytes in byte mode, medium error correction, the smallest
// version that holds them; nothing when the text is empty or too long for a code.
std::optional<Matrix> matrix(const QString& text);

// The code drawn black on white, each module a square block of `scale` × `scale` pixels,
// without a quiet zone (whoever shows it leaves a light margin around it); nothing when there
// is no code for the text.
std::optional<QImage> image(const QString& text, int scale = 8);

} // namespace QrCode
