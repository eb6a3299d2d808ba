/*
 * Keeps at most one translator for Qt's own texts installed and swaps it when the language
 * changes. follow() sets this going once; load() then runs immediately and again on each
 * LanguageStore::changed.
 */
#include "shell/QtTranslations.h"

#include "shell/ShellLog.h"
#include "i18n/LanguageStore.h"
#include "i18n/Localizer.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

namespace {

// The application owns the translator; the QPointer turns null when it is deleted, so load() never
// meets a stale pointer.
QPointer<QTranslator>& installed() {
    static QPointer<QTranslator> translator;
    return translator;
}

void load() {
    if (installed()) {
        QCoreApplication::removeTranslator(installed());
        // This also empties installed(), so both early returns below leave Qt's texts in English.
        delete installed();
    }
    const QString file = QtTranslations::fileFor(Localizer::resolved());
    if (file.isEmpty())
        return;
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(file)) {
        qCWarning(lcShell) << "Qt's own texts stay in English: cannot load" << file;
        delete translator;
        return;
    }
    QCoreApplication::installTranslator(translator);
    installed() = translator;
}

} // namespace

namespace QtTranslations {

QString fileFor(AppLanguage language) {
    QString name;
    switch (language) {
    case AppLanguage::fr:
    case AppLanguage::de:
    case AppLanguage::es:
    case AppLanguage::it:
    case AppLanguage::ru:
        name = AppLanguages::rawValue(language);
        break;
    case AppLanguage::pt:
        name = QStringLiteral("pt_BR"); // the one Portuguese translation Qt has
        break;
    case AppLanguage::automatic:
    case AppLanguage::en:
    case AppLanguage::srLatn:
    case AppLanguage::srCyrl:
        return {};
    }
    // For Portuguese the name ends in qtbase_pt_BR.qm.
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_" + name + ".qm";
}

void follow() {
    static bool following = false;
    // Without an application object the flag stays unset, so a later call can still start.
    if (following || !QCoreApplication::instance())
        return;
    following = true;
    load();
    QObject::connect(&LanguageStore::shared(), &LanguageStore::changed, QCoreApplication::instance(), load);
}

} // namespace QtTranslations
