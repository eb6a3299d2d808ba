#pragma once
// Stands in for a page that has no view of its own yet: its title and "coming soon".

#include "shell/Page.h"

#include <QWidget>

class SoonView : public QWidget {
    Q_OBJECT
public:
    explicit SoonView(Page section, QWidget* parent = nullptr);
};
