#pragma once
// Small pieces the backup list and the explorer draw with: labels, symbols, a turning spinner,
// and the plain filled buttons of the tab bar and the backup list.

#include "shell/look/Spinner.h"
#include "shell/look/SymbolView.h"

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QLabel>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace ExplorerWidgets {

// A wrapping plain-text label.
QLabel* label(const QString& text, const QFont& font, const QColor& color, const QString& name = {});
// A label on one line, its text shortened in the middle when it does not fit.
class ElidedLabel : public QWidget {
public:
    ElidedLabel(const QString& text, const QFont& font, const QColor& color);
    QString text() const { return m_text; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_text;
    QColor m_color;
};

using Symbol = SymbolView;

// A button whose label carries its own rounded fill (radius 12): the title in the system font
// 14 semibold, padded 18 by 10; filled mint with dark text when `on`, else Theme::selected with
// the main text colour.
class FillButton : public QAbstractButton {
public:
    FillButton(const QString& title, bool on, std::function<void()> action);
    void setOn(bool on);
    bool isOn() const { return m_on; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool m_on;
};

} // namespace ExplorerWidgets
