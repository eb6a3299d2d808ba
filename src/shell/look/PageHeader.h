#pragma once
// The titles of the pages and of their cards, the same on every page.

#include <QString>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

// A page's title: rounded face, 30 points, bold.
QLabel* pageTitle(const QString& text, const QString& objectName = {});

// A page's header: its title over its subtitle (system face, 15 points, muted), 6 points apart.
QVBoxLayout* pageHeader(const QString& title, const QString& subtitle, const QString& titleName = {},
                        const QString& subtitleName = {});

// A card's title: rounded face, semibold, 18 points unless the card is a small one.
QLabel* cardTitle(const QString& text, qreal size = 18, const QString& objectName = {});

// A card's title after its mint symbol, 10 points apart, the title taking the rest of the row
// (where a caller may still add buttons at the end).
QHBoxLayout* symbolTitleRow(const QString& symbol, int symbolSize, const QString& title,
                            const QString& objectName = {});
