#pragma once
// Driving other applications for the pages: finding and launching a chat application by its
// identifier, handing it files through a share service or the clipboard and a synthetic paste,
// posting the copy, paste and select-all shortcuts, and opening the settings the user must visit
// to allow this. Everything is called on the main thread.

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>
#include <utility>

namespace AppAutomation {

// The key codes `command` takes (those of the Mac keyboard, which the callers speak).
inline constexpr quint16 keyA = 0;
inline constexpr quint16 keyC = 8;
inline constexpr quint16 keyV = 9;

// How long after the launch the paste of sendFile comes, in milliseconds.
inline constexpr int pasteDelayMs = 1300;

// The first installed application of the identifiers, in order: the location of its desktop
// entry and the identifier that found it. None installed, or an empty list: no value.
std::optional<std::pair<QUrl, QString>> appURL(const QStringList& identifiers);

// Launches the first installed application of the identifiers and brings it to the front.
// `completion` runs once on the main thread: false at once when none is installed, else the
// outcome of the launch once it is known.
void open(const QStringList& identifiers, std::function<void(bool)> completion);

// Performs the first share service for the files whose title holds the keyword (letter case
// ignored); true when one was performed.
bool shareDirect(const QList<QUrl>& files, const QString& keyword);

// Hands a file to a chat application: its share service, or else the clipboard, the
// application's launch and, where synthetic keys are allowed, a paste 1.3 s later. `completion`
// runs exactly once, on the main thread, with the text to show the user.
void sendFile(const QUrl& file, const QStringList& identifiers, const QString& name,
              std::function<void(QString)> completion);

// When synthetic keys cannot be posted here because the part of the program that sends them is
// missing (rather than because the desktop refuses them), that part's sentence, in the interface
// language; no value when keys can be posted or the desktop is the reason.
std::optional<QString> missingKeyPart();

// Posts Control plus A, C or V (keyA, keyC, keyV) to the application in front; other codes and
// sessions that do not allow synthetic keys post nothing.
void command(quint16 keyCode);

// The desktop's accessibility settings, where one is known; else nothing.
void openAccessibilitySettings();
// The desktop's list of share-menu extensions, where one is known; else nothing.
void openSharingExtensions();

} // namespace AppAutomation
