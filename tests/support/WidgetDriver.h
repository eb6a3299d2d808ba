#pragma once
// Driving a page in a test: letting queued work and late deletions run, finding the visible
// widget of an object name, clicking it, reading its text, and a dark host padded like the
// window's page area for pictures of a page.

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace WidgetDriver {

// Runs what is queued, then the deletions it asked for, then what they queued.
inline void settle() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// The first widget of that object name that would show with `root`.
template <class T = QWidget>
T* find(QWidget& root, const QString& name) {
    for (T* widget : root.findChildren<T*>(name))
        if (widget->isVisibleTo(&root))
            return widget;
    return nullptr;
}

// How many widgets of that object name would show with `root`.
inline int visibleCount(QWidget& root, const QString& name) {
    int count = 0;
    for (QWidget* widget : root.findChildren<QWidget*>(name))
        count += widget->isVisibleTo(&root) ? 1 : 0;
    return count;
}

inline void click(QWidget& root, const QString& name) {
    auto* button = find<QAbstractButton>(root, name);
    ASSERT_NE(button, nullptr) << name.toStdString();
    button->click();
    settle();
}

// The label's text, or "<hidden>" when no such label shows.
inline QString text(QWidget& root, const QString& name) {
    auto* label = find<QLabel>(root, name);
    return label ? label->text() : QStringLiteral("<hidden>");
}

// A dark window padded like the window's page area, holding one page.
class PageHost : public QWidget {
public:
    explicit PageHost(QWidget* page, int width = 760) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(40, 46, 40, 32);
        layout->setAlignment(Qt::AlignTop);
        layout->addWidget(page);
        resize(width, 600);
    }
    // Gives the host the height its page asks for at its width.
    void fit() {
        settle();
        resize(width(), qMax(200, layout()->totalHeightForWidth(width())));
        settle();
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(11, 13, 20)); }
};

} // namespace WidgetDriver
