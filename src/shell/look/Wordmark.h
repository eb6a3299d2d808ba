#pragma once
// The product name in the rounded heavy face, with a mint sheen crossing it.

#include <QFont>
#include <QWidget>

class Wordmark : public QWidget {
    Q_OBJECT
public:
    Wordmark(qreal size, QFont::Weight weight, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont font;
    QString name;
};
