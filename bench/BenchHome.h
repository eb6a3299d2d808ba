#pragma once
// A private home for a benchmark run: its settings, data and cache folders lie in a temporary
// folder of their own, never the user's, and go with it at the end.

#include <QDir>
#include <QTemporaryDir>

class BenchHome {
public:
    BenchHome() : m_root(QDir::temp().filePath("ferrolin-bench-XXXXXX")) {
        const QString home = this->home();
        QDir().mkpath(home);
        qputenv("HOME", home.toUtf8());
        qputenv("XDG_CONFIG_HOME", (home + "/.config").toUtf8());
        qputenv("XDG_DATA_HOME", (home + "/.local/share").toUtf8());
        qputenv("XDG_CACHE_HOME", (home + "/.cache").toUtf8());
    }

    // The temporary folder, for the run's own files beside the home.
    QTemporaryDir& root() { return m_root; }
    QString home() const { return m_root.filePath("home"); }

private:
    QTemporaryDir m_root;
};
