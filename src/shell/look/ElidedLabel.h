#pragma once
// The one label for names and paths that may not fit: the text on at most `maxLines` lines (one
// unless told), broken anywhere and shortened in the middle (or where told) when it still does
// not fit. The whole text stays in text() and in the tooltip.

#include <QColor>
#include <QStringList>
#include <QWidget>

class ElidedLabel : public QWidget {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString& text = {}, QWidget* parent = nullptr);
    ElidedLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return m_full; }
    void setColor(const QColor& color);
    void setMaxLines(int lines);
    // Where a single line is shortened: in the middle unless told.
    void setElideMode(Qt::TextElideMode mode);
    // The text as drawn at a width: the lines it takes.
    QStringList shownLines(int width) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return m_maxLines > 1; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString m_full;
    QColor m_color;
    int m_maxLines = 1;
    Qt::TextElideMode m_elideMode = Qt::ElideMiddle;
};
