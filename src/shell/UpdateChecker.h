#pragma once
// The daily look at the maker's update page: at most once a day, at start, fetch a small JSON
// document naming the latest version and its download page, and announce a newer version once.
// Every failure is silent and stores nothing.

#include "shell/UpdateFetch.h"

#include <QString>
#include <QUrl>

#include <functional>

namespace UpdateChecker {

// Gives the code of the interface language in force ("fr", "en", "sr-Cyrl", ...); "fr" by default.
extern std::function<QString()> languageCode;

// Starts the check when a day has passed since the last valid answer; returns at once.
void startIfNeeded();

// True when version `a` is newer than `b` (dotted lists of integers, missing places as 0).
bool isNewer(const QString& a, const QString& b);

struct AlertTexts {
    QString title, body, download, later;
};
// The alert's own texts for the language code of `languageCode`.
AlertTexts texts();

// The filled alert body: "%1" the new version, "%2" the application name, "%3" the current version.
QString body(const QString& name, const QString& version, const QString& current);

// What the check needs of its surroundings; tests replace parts of it.
struct Environment {
    QString site;    // base address of the update site
    QString domain;  // domain the download page must belong to
    int announceDelayMs = 8000;
    // Shows the alert; true when the download button was chosen.
    std::function<bool(const AlertTexts& texts, const QString& body)> ask;
    std::function<void(const QUrl& page)> openPage;
    // Told when an answer has been handled, whatever came of it.
    std::function<void()> answered;
    // Fetches the document (UpdateFetch::get).
    std::function<void(const QUrl& address, qint64 maximumBody, UpdateFetch::Done done)> fetch;
};
Environment& environment();

} // namespace UpdateChecker
