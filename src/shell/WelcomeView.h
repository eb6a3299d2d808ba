#pragma once
// The first-run page: the product, two feature cards, the start button and the language menu.

#include <QWidget>

#include <functional>

class WelcomeView : public QWidget {
    Q_OBJECT
public:
    explicit WelcomeView(std::function<void()> start, QWidget* parent = nullptr);
};
