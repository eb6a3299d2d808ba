#include "shell/WelcomeView.h"

#include "shell/LanguageMenu.h"
#include "shell/i18n/LanguageStore.h"
#include "shell/i18n/Localizer.h"

#include <QPushButton>
#include <QVBoxLayout>

WelcomeView::WelcomeView(std::function<void()> start, QWidget* parent) : QWidget(parent) {
    setObjectName("welcomeView");
    auto* layout = new QVBoxLayout(this);
    layout->addStretch();
    auto* button = new QPushButton(Localizer::text("Commencer"));
    button->setObjectName("startButton");
    connect(button, &QPushButton::clicked, this, [start = std::move(start)] { start(); });
    layout->addWidget(button, 0, Qt::AlignCenter);
    layout->addWidget(new LanguageMenu(LanguageStore::shared()), 0, Qt::AlignCenter);
    layout->addStretch();
}
