/*
 * Posts one Control shortcut to a private X server and reads back, in order, the key events that a
 * focused window receives. The server object owns both the process and the connection; the key
 * poster and the window use that connection, so it is declared first and destroyed last.
 */
#include "platform/linux/X11KeyEvents.h"
#include "Printing.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

// A private X server (Xvfb) with XTEST, for the X11 backend alone; the rest of the tests stay
// offscreen.
class PrivateXServer {
public:
    // Leaves display null when no server could be reached, which the test takes as its reason to
    // skip.
    PrivateXServer() {
        const QString program = QStandardPaths::findExecutable("Xvfb");
        if (program.isEmpty())
            return;
        for (int number = 73; number < 140 && !display; ++number) {
            // A lock file or socket means that the display number is taken, so the next one is
            // tried.
            if (QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)) ||
                QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)))
                continue;
            const QByteArray name = ":" + QByteArray::number(number);
            m_server.start(program,
                         {QString::fromLatin1(name), "-nolisten", "tcp", "-screen", "0", "640x480x24"});
            if (!m_server.waitForStarted(3000))
                return;
            // A started process does not accept connections at once: up to 50 tries, 100 ms apart,
            // give it about 5 seconds, and the wait ends early if it exits.
            for (int attempt = 0; attempt < 50 && !display && m_server.state() == QProcess::Running;
                 ++attempt) {
                QTest::qWait(100);
                display = XOpenDisplay(name.constData());
            }
            if (!display) {
                // The same QProcess is started again for the next number, which needs the previous
                // run to have ended.
                m_server.kill();
                m_server.waitForFinished(2000);
            }
        }
    }
    ~PrivateXServer() {
        // The connection is closed while the server still runs, since Xlib by default exits the
        // program when a connection breaks.
        if (display)
            XCloseDisplay(display);
        m_server.terminate();
        if (!m_server.waitForFinished(3000))
            m_server.kill();
    }

    Display* display = nullptr;

private:
    QProcess m_server;
};

} // namespace

TEST(X11KeyEvents, PostsControlShortcutsThroughXTest) {
    PrivateXServer x;
    if (!x.display)
        GTEST_SKIP() << "no Xvfb to run an X server";

    X11KeyEvents keys(x.display);
    ASSERT_TRUE(keys.trusted());
    EXPECT_FALSE(X11KeyEvents(nullptr).trusted());

    // A window of our own with the keyboard focus receives what XTEST posts.
    const int screen = DefaultScreen(x.display);
    const Window window =
        XCreateSimpleWindow(x.display, RootWindow(x.display, screen), 0, 0, 100, 100, 0, 0, 0);
    XSelectInput(x.display, window, KeyPressMask | KeyReleaseMask | ExposureMask);
    XMapRaised(x.display, window);
    // The window must be viewable before it can take the focus, so the mapping is completed first.
    XSync(x.display, False);
    XSetInputFocus(x.display, window, RevertToParent, CurrentTime);
    XSync(x.display, False);

    keys.postShortcut(KeyEvents::Key::V);
    // The round trip brings the posted events into the queue; the loop below reads what is there
    // and does not wait.
    XSync(x.display, False);

    const KeyCode control = XKeysymToKeycode(x.display, XK_Control_L);
    const KeyCode v = XKeysymToKeycode(x.display, XK_v);
    QStringList seen;
    while (XPending(x.display) > 0) {
        XEvent event;
        XNextEvent(x.display, &event);
        // Expose events were selected too and may sit among the key events.
        if (event.type != KeyPress && event.type != KeyRelease)
            continue;
        const char* key = event.xkey.keycode == control ? "Control" : event.xkey.keycode == v ? "v" : "other";
        // The state holds the modifiers from just before the event: pressing Control does not show
        // it yet, releasing it still does.
        const bool withControl = (event.xkey.state & ControlMask) != 0;
        seen << QStringLiteral("%1 %2%3").arg(event.type == KeyPress ? "press" : "release", key,
                                              withControl ? "+ctrl" : "");
    }
    EXPECT_EQ(seen, (QStringList{"press Control", "press v+ctrl", "release v+ctrl", "release Control+ctrl"}));
    XDestroyWindow(x.display, window);
}
