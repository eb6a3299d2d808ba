#include "shell/look/Motion.h"

#include "platform/Background.h"
#include "platform/SystemSettings.h"

#include <QCoreApplication>
#include <QList>
#include <QPointer>
#include <QTimer>

#include <utility>

namespace {

// How long a caller of whenKnown waits before reading the setting itself, when the application
// has not asked for it (a widget shown outside the main window).
constexpr int unaskedReadDelayMs = 1000;

std::optional<bool>& testAnswer() {
    static std::optional<bool> answer;
    return answer;
}

// What the main thread knows of the setting; only the main thread touches it.
struct Reading {
    bool known = false; // read at least once: later reads are cheap
    bool started = false;
    bool fallbackPlanned = false;
    QList<std::pair<QPointer<QObject>, std::function<void(bool)>>> waiting;
};

Reading& reading() {
    static Reading state;
    return state;
}

void answer(bool reduced) {
    Reading& state = reading();
    state.known = true;
    const auto waiting = std::exchange(state.waiting, {});
    for (const auto& [context, then] : waiting)
        if (context)
            then(testAnswer().value_or(reduced));
}

} // namespace

namespace Motion {

bool reduced() {
    if (testAnswer())
        return *testAnswer();
    const bool answer = SystemSettings::reducedMotion();
    reading().known = true;
    return answer;
}

void whenKnown(QObject* context, std::function<void(bool reduced)> then) {
    Reading& state = reading();
    if (testAnswer() || state.known) {
        then(reduced());
        return;
    }
    state.waiting.append({QPointer<QObject>(context), std::move(then)});
    if (!std::exchange(state.fallbackPlanned, true))
        QTimer::singleShot(unaskedReadDelayMs, qApp, &readInBackground);
}

void readInBackground() {
    Reading& state = reading();
    if (state.known || std::exchange(state.started, true))
        return;
    Background::pool().start([] {
        const bool reduced = SystemSettings::reducedMotion();
        Background::post(qApp, [reduced] { answer(reduced); });
    });
}

void setReducedForTesting(std::optional<bool> reduced) {
    testAnswer() = reduced;
}

} // namespace Motion
