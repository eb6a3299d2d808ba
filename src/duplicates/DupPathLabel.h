#pragma once
// The folder's path on the duplicates page: at most two lines, broken anywhere, and shortened
// in its middle when it is longer than that.

#include <QString>
#include <QWidget>

class DupPathLabel : public QWidget {
    Q_OBJECT
public:
    explicit DupPathLabel(QWidget* parent = nullptr);

    void setPath(const QString& path);
    QString path() const { return m_full; }
    // The text as drawn at `width`, and at the label's own width.
    QString shown(int width) const;
    QString shownText() const { return shown(width()); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString elided(int keep) const;
    int lines(const QString& text, int width) const;

    QString m_full;
};
