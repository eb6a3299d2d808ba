#pragma once
// The pages' everyday text: a plain-text label in one of the look's fonts and colours.

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QString>

// A plain-text label (never rich text), wrapped over several lines unless `wrap` is false.
QLabel* textLabel(const QString& text, const QFont& font, const QColor& color, bool wrap = true,
                  const QString& objectName = {});

// Colours the text of a label or any widget drawn with the palette's window-text colour.
void setTextColor(QWidget* widget, const QColor& color);
