/*
 * Makes the program's fonts from ordered family lists: the first family available is preferred,
 * and later ones stand in where it is absent or lacks a character.
 */
#include "shell/look/Fonts.h"

#include <QStringList>

namespace {

QFont make(const QStringList& families, qreal size, QFont::Weight weight) {
    QFont font;
    font.setFamilies(families);
    // Pixel sizes are whole and must be above zero: 10.5 becomes 11, and 0.2 becomes 1.
    font.setPixelSize(qMax(1, qRound(size)));
    font.setWeight(weight);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

} // namespace

namespace Fonts {

QFont system(qreal size, QFont::Weight weight) {
    return make(QStringList() << "Noto Sans" << "DejaVu Sans" << "Noto Color Emoji", size, weight);
}

QFont rounded(qreal size, QFont::Weight weight) {
    return make(QStringList() << "Comfortaa" << "Noto Sans" << "DejaVu Sans", size, weight);
}

} // namespace Fonts
