#pragma once
// Stand-ins for what a test cannot do for real: starting other programs and posting keys; and a
// private set of XDG application folders to install desktop entries into.

#include "platform/KeyEvents.h"
#include "platform/Workspace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <functional>

// Records every start instead of starting anything.
class FakeLauncher : public Workspace::Launcher {
public:
    struct Start {
        QString program;
        QStringList arguments;
    };
    QList<Start> starts;
    QList<Workspace::Application> launched;
    QList<QUrl> opened;
    QList<QList<QUrl>> shown;
    bool succeeds = true;

    FakeLauncher() { Workspace::setLauncherForTesting(this); }
    ~FakeLauncher() override { Workspace::setLauncherForTesting(nullptr); }

    bool startDetached(const QString& program, const QStringList& arguments) override {
        starts << Start{program, arguments};
        return succeeds;
    }
    bool launchApplication(const Workspace::Application& app) override {
        launched << app;
        return succeeds;
    }
    bool openUrl(const QUrl& url) override {
        opened << url;
        return succeeds;
    }
    bool showItems(const QList<QUrl>& files) override {
        shown << files;
        return succeeds;
    }
};

// Records the shortcuts instead of posting them; trusted or not as the test says.
class FakeKeys : public KeyEvents::Backend {
public:
    bool isTrusted = false;
    std::optional<Unavailable> missing; // the key part of the program, as if its module were missing
    QList<KeyEvents::Key> posted;
    std::function<void(KeyEvents::Key)> onPost;

    FakeKeys() { KeyEvents::setBackendForTesting(this); }
    ~FakeKeys() override { KeyEvents::setBackendForTesting(nullptr); }

    bool trusted() override { return isTrusted; }
    std::expected<void, Unavailable> available() override {
        if (missing)
            return std::unexpected(*missing);
        return {};
    }
    void postShortcut(KeyEvents::Key key) override {
        posted << key;
        if (onPost)
            onPost(key);
    }
};

// XDG_DATA_HOME and two XDG_DATA_DIRS folders of its own, and a program to name in Exec lines.
class AppFolders {
public:
    AppFolders() : m_savedHome(qgetenv("XDG_DATA_HOME")), m_savedDirs(qgetenv("XDG_DATA_DIRS")) {
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome()));
        qputenv("XDG_DATA_DIRS", QFile::encodeName(systemData(0) + ":" + systemData(1)));
        QDir().mkpath(QDir(m_root.path()).filePath("bin"));
        program = QDir(m_root.path()).filePath("bin/chat-app");
        QFile script(program);
        if (script.open(QIODevice::WriteOnly))
            script.write("#!/bin/sh\nexit 0\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    ~AppFolders() {
        qputenv("XDG_DATA_HOME", m_savedHome);
        qputenv("XDG_DATA_DIRS", m_savedDirs);
    }

    QString dataHome() const { return QDir(m_root.path()).filePath("home-data"); }
    QString systemData(int index) const {
        return QDir(m_root.path()).filePath(QStringLiteral("system-data-%1").arg(index));
    }
    QString bin() const { return QDir(m_root.path()).filePath("bin"); }

    // Writes "<data>/applications/<relative>" with the given body and returns its path.
    QString write(const QString& data, const QString& relative, const QString& body) const {
        const QString path = QDir(data).filePath("applications/" + relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(body.toUtf8());
        return path;
    }
    // An entry for an application that can run, in the user's own folder unless told otherwise.
    QString install(const QString& id, const QString& name, const QString& execArguments = {},
                    const QString& data = {}) const {
        return write(data.isEmpty() ? dataHome() : data, id,
                     QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2 %3\n")
                         .arg(name, program, execArguments));
    }

    QString program;

private:
    QTemporaryDir m_root;
    QByteArray m_savedHome, m_savedDirs;
};
