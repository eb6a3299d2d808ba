#pragma once
// The home page: a greeting and seven tiles that lead to the feature pages.

#include "shell/Page.h"

#include <QWidget>

#include <functional>

class HomeView : public QWidget {
    Q_OBJECT
public:
    explicit HomeView(std::function<void(Page)> go, QWidget* parent = nullptr);

private:
    std::function<void(Page)> go;
};
