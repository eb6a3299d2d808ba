#pragma once
// A symbol of the icon set in one colour, at a fixed size (points square).

#include "shell/look/Theme.h"

#include <QColor>
#include <QString>
#include <QWidget>

class SymbolView : public QWidget {
public:
    SymbolView(const QString& symbol, const QColor& color = Theme::mint, int size = 20, QWidget* parent = nullptr);

    QString name() const { return symbol; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol;
    QColor color;
    int side;
};
