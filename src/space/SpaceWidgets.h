#pragma once
// Pieces of the disk-space page: texts, the size bar of a disk row,
// and the coral trash button.

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QLabel>
#include <QWidget>

namespace SpaceWidgets {

// A 6-point bar: a faint track and, from the leading edge, `fraction` of it in mint.
class SizeBar : public QWidget {
public:
    explicit SizeBar(double fraction);
    double fraction() const { return m_share; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double m_share;
};

} // namespace SpaceWidgets
