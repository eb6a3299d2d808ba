#pragma once
// A symbol of the icon set in one colour, at a fixed size (points square).

#include "shell/look/Theme.h"

#include <QColor>
#include <QString>
#include <QWidget>

class SymbolView : public QWidget {
public:
    SymbolView(const QString& symbol, const QColor& color = Theme::mint, int size = 20, QWidget* parent = nullptr);

    QString name() const { return m_symbol; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    QColor m_color;
    int m_side;
};
