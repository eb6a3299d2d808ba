/*
 * Runs one update check from request to alert without blocking the caller. startIfNeeded passes an
 * address and a callback to the environment's fetch; finished then validates the answer, records
 * the check and leaves a timer to call announce, which asks the user and opens the page on a yes.
 * Two settings carry state between runs: the start time of the last valid check and the last
 * version announced. The environment is one shared object read at each step, so a part must be
 * replaced before the step that uses it.
 */
#include "shell/UpdateChecker.h"

#include "platform/Clock.h"
#include "platform/Settings.h"
#include "platform/Workspace.h"
#include "shell/ShellLog.h"
#include "shell/UpdateFetch.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <iterator>

#ifndef FERROLIN_UPDATE_SITE
#define FERROLIN_UPDATE_SITE ""
#endif
#ifndef FERROLIN_UPDATE_DOMAIN
#define FERROLIN_UPDATE_DOMAIN ""
#endif

namespace {

constexpr double quietPeriod = 86400;
constexpr qint64 maximumBody = 9999;
const QString lastCheckKey = QStringLiteral("Tirsel.update.lastCheck");
const QString notifiedKey = QStringLiteral("Tirsel.update.notifiedVersion");

bool askWithMessageBox(const UpdateChecker::AlertTexts& texts, const QString& body) {
    QMessageBox box;
    box.setIcon(QMessageBox::Information);
    box.setText(texts.title);
    box.setInformativeText(body);
    QPushButton* download = box.addButton(texts.download, QMessageBox::AcceptRole);
    box.addButton(texts.later, QMessageBox::RejectRole);
    box.setDefaultButton(download);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.raise();
    box.activateWindow();
    // exec runs its own event loop until the box closes, so other events are handled meanwhile.
    // Closing it with Escape counts as the reject button and gives false.
    box.exec();
    return box.clickedButton() == download;
}

// The page must be an absolute https address on the domain or one of its subdomains.
bool acceptedPage(const QUrl& page, const QString& domain) {
    if (!page.isValid() || page.isRelative() || page.scheme() != QLatin1String("https"))
        return false;
    const QString host = page.host();
    if (host.isEmpty() || domain.isEmpty())
        return false;
    // The added dot keeps the match on a label boundary: for the domain "a.b", "x.a.b" passes and
    // "xa.b" does not. The comparison is case-sensitive and QUrl gives hosts in lower case, so the
    // domain must be in lower case.
    return host == domain || host.endsWith(u'.' + domain);
}

void announce(const QString& name, const QString& version, const QString& current, const QUrl& page) {
    // Stored before the alert opens, so a version counts as announced whether the user accepts,
    // declines or quits while the box is up.
    Settings::setString(notifiedKey, version);
    auto& env = UpdateChecker::environment();
    const auto texts = UpdateChecker::texts();
    if (env.ask && env.ask(texts, UpdateChecker::body(name, version, current)) && env.openPage)
        env.openPage(page);
}

// Takes the answer through its tests in turn and returns at the first that fails. Nothing is
// written until the page is accepted, so after a failed check the next call of startIfNeeded may
// try again.
void finished(const std::optional<QByteArray>& bodyBytes, double began, const QString& name,
              const QString& current) {
    if (!bodyBytes)
        return;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(*bodyBytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return;
    const QJsonObject object = document.object();
    if (!object.value("version").isString() || !object.value("page").isString())
        return;
    const QString version = object.value("version").toString();
    const QUrl page(object.value("page").toString(), QUrl::StrictMode);
    if (!acceptedPage(page, UpdateChecker::environment().domain))
        return;

    // This is the time the check began, not that of the answer, and it is kept even when the
    // version is not newer: the quiet period follows any valid answer.
    Settings::setDouble(lastCheckKey, began);
    if (!UpdateChecker::isNewer(version, current))
        return;
    if (Settings::stringValue(notifiedKey) == version)
        return;
    // With qApp as the context, the call is dropped if the application object goes first. The
    // lambda holds copies, since the references may end with this function.
    QTimer::singleShot(UpdateChecker::environment().announceDelayMs, qApp,
                       [name, version, current, page] { announce(name, version, current, page); });
}

std::optional<qint64> wholeNumber(const QString& piece) {
    bool ok = false;
    const qint64 value = piece.toLongLong(&ok, 10);
    // toLongLong accepts surrounding spaces; a piece must be an optional sign and digits only.
    if (!ok || piece.trimmed() != piece)
        return std::nullopt;
    return value;
}

} // namespace

namespace UpdateChecker {

std::function<QString()> languageCode = [] { return QStringLiteral("fr"); };

Environment& environment() {
    // Filled by position, so the order must follow the fields of Environment.
    static Environment env{
        QStringLiteral(FERROLIN_UPDATE_SITE),
        QStringLiteral(FERROLIN_UPDATE_DOMAIN),
        8000,
        askWithMessageBox,
        [](const QUrl& page) {
            if (!Workspace::openUrl(page))
                qCWarning(lcShell) << "The update page could not be opened in a browser";
        },
        nullptr,
        UpdateFetch::get,
    };
    return env;
}

// Compares place by place as numbers, the first difference deciding: "1.10" beats "1.9" since 10 >
// 9, while "2" and "2.0" are equal and give false. A piece that is no whole number counts as 0,
// and empty pieces are skipped, so "1..2" reads as 1.2.
bool isNewer(const QString& a, const QString& b) {
    const auto numbers = [](const QString& text) {
        QList<qint64> list;
        for (const QString& piece : text.split(u'.', Qt::SkipEmptyParts))
            list << wholeNumber(piece).value_or(0);
        return list;
    };
    const auto left = numbers(a);
    const auto right = numbers(b);
    for (qsizetype i = 0; i < qMax(left.size(), right.size()); ++i) {
        const qint64 x = left.value(i, 0);
        const qint64 y = right.value(i, 0);
        if (x != y)
            return x > y;
    }
    return false;
}

AlertTexts texts() {
    // The alert's own texts in each language, French last: it answers any other code.
    struct Row {
        const char* code;
        const char* title; // UTF-8, as are the others
        const char* body;
        const char* download;
        const char* later;
    };
    static constexpr Row rows[] = {
        {"en", "A new version is available",
         "Version %1 of %2 is available. It is free for you. You have version %3.", "Download", "Later"},
        {"sr", "Dostupna je nova verzija",
         "Verzija %1 programa %2 je dostupna. Besplatna je za tebe. Imaš verziju %3.", "Preuzmi", "Kasnije"},
        {"sr-Cyrl", "Доступна је нова верзија",
         "Верзија %1 програма %2 је доступна. Бесплатна је за тебе. Имаш верзију %3.", "Преузми", "Касније"},
        {"de", "Neue Version verfügbar",
         "Version %1 von %2 ist verfügbar. Sie ist kostenlos für dich. Du hast Version %3.", "Herunterladen",
         "Später"},
        {"es", "Hay una nueva versión",
         "La versión %1 de %2 está disponible. Es gratuita para ti. Tienes la versión %3.", "Descargar",
         "Más tarde"},
        {"it", "Nuova versione disponibile",
         "La versione %1 di %2 è disponibile. È gratuita per te. Hai la versione %3.", "Scarica",
         "Più tardi"},
        {"pt", "Nova versão disponível",
         "A versão %1 de %2 está disponível. É gratuita para ti. Tens a versão %3.", "Transferir",
         "Mais tarde"},
        {"ru", "Доступна новая версия",
         "Версия %1 программы %2 доступна. Она бесплатна для тебя. У тебя версия %3.", "Скачать", "Позже"},
        {"fr", "Une nouvelle version est disponible",
         "La version %1 de %2 est disponible. Elle est gratuite pour toi. Tu as la version %3.",
         "Télécharger", "Plus tard"},
    };
    const QString code = languageCode ? languageCode() : QStringLiteral("fr");
    // The whole code must match, so "en-US" does not find "en" and gets the last row.
    const Row* row =
        std::ranges::find_if(rows, [&](const Row& r) { return code == QLatin1StringView(r.code); });
    if (row == std::end(rows))
        row = &rows[std::size(rows) - 1];
    return {QString::fromUtf8(row->title), QString::fromUtf8(row->body), QString::fromUtf8(row->download),
            QString::fromUtf8(row->later)};
}

QString body(const QString& name, const QString& version, const QString& current) {
    QString text = texts().body;
    text.replace("%1", version);
    text.replace("%2", name);
    text.replace("%3", current);
    return text;
}

void startIfNeeded() {
    const double now = Clock::secondsSince1970();
    const double last = Settings::doubleValue(lastCheckKey).value_or(0);
    // With no stored time, last is 0 and the difference is far beyond a day, so a first run
    // checks.
    if (now - last < quietPeriod)
        return;
    const QString name = QCoreApplication::applicationName();
    if (name.isEmpty())
        return;
    // The site must carry its scheme, or the address is relative and no request is made. An
    // application named "Abc" asks for /maj/abc.json.
    const QUrl address(environment().site + "/maj/" + name.toLower() + ".json");
    if (!address.isValid() || address.isRelative())
        return;
    const QString version = QCoreApplication::applicationVersion();
    // An application without a version counts as 0, so an answer of "0.1" is already newer.
    const QString current = version.isEmpty() ? QStringLiteral("0") : version;

    // answered runs once finished has returned, after failures too, but before a delayed
    // announcement is shown.
    environment().fetch(address, maximumBody, [now, name, current](std::optional<QByteArray> body) {
        finished(body, now, name, current);
        if (const auto& answered = UpdateChecker::environment().answered)
            answered();
    });
}

} // namespace UpdateChecker
