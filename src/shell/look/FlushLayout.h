#pragma once
// The layouts pages stack their pieces in: no margins, only the spacing between the pieces.
// `holder` may be null for a layout that goes inside another one.

#include <QList>

class QHBoxLayout;
class QVBoxLayout;
class QWidget;

QVBoxLayout* flushColumn(QWidget* holder, int spacing);
QHBoxLayout* flushRow(QWidget* holder, int spacing);

// A row of widgets, each centred vertically, `spacing` apart; with `stretch` they keep to the
// leading edge and the rest of the row stays empty.
QWidget* rowOf(const QList<QWidget*>& items, int spacing, bool stretch = false);

// A row of buttons at the leading edge, 10 points apart, going on to further lines when the width
// does not hold them; a button wider than the row breaks its title onto more lines.
QWidget* buttonRow(const QList<QWidget*>& buttons);
