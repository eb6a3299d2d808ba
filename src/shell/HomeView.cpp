#include "shell/HomeView.h"

#include "shell/i18n/Localizer.h"
#include "shell/look/Fonts.h"

#include <QLabel>
#include <QVBoxLayout>

HomeView::HomeView(std::function<void(Page)> go, QWidget* parent) : QWidget(parent), go(std::move(go)) {
    setObjectName("homeView");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* greeting = new QLabel(Localizer::text("Bienvenue"));
    greeting->setFont(Fonts::rounded(30, QFont::Bold));
    layout->addWidget(greeting);
    layout->addStretch();
}
