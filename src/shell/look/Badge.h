#pragma once
// The small coral label that marks an exclusive feature: its text as written, in the system
// font (11, bold, Theme::onAccent), padded 9 by 3 points on a coral capsule. Where the room is
// narrower than its text, the text wraps between words and the capsule keeps its rounded ends.

#include <QWidget>

class Badge : public QWidget {
    Q_OBJECT
public:
    explicit Badge(const QString& text, QWidget* parent = nullptr);

    QString text() const { return m_label; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_label;
};
