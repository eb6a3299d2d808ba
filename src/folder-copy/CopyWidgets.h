#pragma once
// Small widgets of the folder-copy page: texts, a path shortened in the middle, a symbol, and
// the progress bar.

#include <QColor>

#include "shell/look/SymbolView.h"
#include <QFont>
#include <QLabel>
#include <QString>
#include <QWidget>

namespace CopyWidgets {

// A wrapping plain-text label in `font` and `color`.
QLabel* label(const QString& text, const QFont& font, const QColor& color, bool wrap = true);

// One line of text shortened in the middle when it does not fit.
class ElidedLabel : public QLabel {
public:
    ElidedLabel(const QString& text, const QFont& font, const QColor& color);
    void setFullText(const QString& text);
    QString fullText() const { return full; }
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();
    QString full;
};

using Symbol = SymbolView;

// A thin mint bar on a faint track, `value` of `maximum` filled.
class ProgressLine : public QWidget {
public:
    ProgressLine();
    void setProgress(qint64 value, qint64 maximum);
    double fraction() const;
    QSize sizeHint() const override { return {100, 6}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    qint64 value = 0;
    qint64 maximum = 1;
};

} // namespace CopyWidgets
