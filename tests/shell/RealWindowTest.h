#pragma once
// The set-up shared by the tests that open the real window: the program's look, no motion, the
// page registry, and the welcome page already seen; settle() lets queued work and deferred
// deletions run.

#include "app/AppPages.h"
#include "platform/Settings.h"
#include "shell/FerrolinApp.h"
#include "shell/RootView.h"
#include "i18n/LanguageStore.h"
#include "shell/look/Motion.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>

#include <string>

#include <gtest/gtest.h>

class RealWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        FerrolinApp::setUpLook();
        Motion::setReducedForTesting(true);
        RootView::setPageBuilder(AppPages::build);
        Settings::setBool("welcomeDone", true);
    }
    void TearDown() override {
        LanguageStore::shared().setLanguage(AppLanguage::automatic);
        Motion::setReducedForTesting(std::nullopt);
        Settings::remove("welcomeDone");
        settle();
    }
    // A widget as failure messages name it: its class, its object name and the start of its text.
    static std::string describe(QWidget* widget) {
        QString what = widget->metaObject()->className() + QStringLiteral(" ") + widget->objectName();
        if (auto* label = qobject_cast<QLabel*>(widget))
            what += " \"" + label->text().left(60) + "\"";
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            what += " \"" + button->text().left(60) + "\"";
        return what.toStdString();
    }
    static void settle() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
};
