#include "RealWindowTest.h"

#include "platform/Clock.h"

#include <QDeadlineTimer>
#include <QEvent>
#include <QPointer>

#include <vector>

namespace {

// Counts the paint events of the widget it watches.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

using FirstFrameTest = RealWindowTest;

// The work of a start that waits for the first frame runs after that frame is painted, in the
// order given, once; work given later runs at once.
TEST_F(FirstFrameTest, WorkWaitsForTheFirstWindowsFirstFrame) {
    // The update check the first window plans, which may fire during a later test, stays quiet:
    // it ran a moment ago.
    Settings::setDouble(QStringLiteral("Tirsel.update.lastCheck"), Clock::secondsSince1970());
    std::vector<int> ran;
    PaintCounter counter;
    int paintsBeforeWork = -1;
    FerrolinApp::afterFirstFrame([&] {
        paintsBeforeWork = counter.paints;
        ran.push_back(1);
    });
    FerrolinApp::afterFirstFrame([&] { ran.push_back(2); });
    QPointer<QWidget> window = FerrolinApp::openWindow();
    window->installEventFilter(&counter);
    EXPECT_TRUE(ran.empty());

    const QDeadlineTimer deadline(10'000);
    while (ran.size() < 2 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    EXPECT_GE(paintsBeforeWork, 1);

    FerrolinApp::afterFirstFrame([&] { ran.push_back(3); });
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
    window->removeEventFilter(&counter);
    delete window;
}

} // namespace
