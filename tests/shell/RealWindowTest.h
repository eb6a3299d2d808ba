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
#include <QApplication>
#include <QCoreApplication>
#include <QHash>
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
    // Lets queued work, deferred deletions and the layouts they ask for run until a whole pass
    // moves or resizes no widget: a slow build (sanitizers, a loaded machine) runs a page's timers
    // and the chain of its layout requests later than a fast one, and a page measured halfway
    // through would show heights of the width it had before.
    static void settle() {
        QHash<QWidget*, std::pair<QRect, bool>> before;
        for (int pass = 0, still = 0; still < 2 && pass < 500; ++pass) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QHash<QWidget*, std::pair<QRect, bool>> now;
            for (QWidget* widget : QApplication::allWidgets())
                now.insert(widget, {widget->geometry(), widget->isVisible()});
            still = now == before ? still + 1 : 0;
            before = std::move(now);
        }
    }
};
