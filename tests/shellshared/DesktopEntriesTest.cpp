// Other applications' desktop entries, which GIO reads and launches: how an Exec line becomes
// arguments, which name counts, where a share service's options and files go, and a real launch.

#include "Fakes.h"
#include "Printing.h"

#include "platform/Sharing.h"
#include "platform/Workspace.h"
#include "support/TestDir.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QString entryWithExec(const QString& exec, const QString& more = {}) {
    return "[Desktop Entry]\nType=Application\nName=Chat\nExec=" + exec + "\n" + more;
}

// A copy of the stand-in program at `path`, executable.
QString copyProgram(const AppFolders& apps, const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile::copy(apps.program, path);
    return path;
}

} // namespace

TEST(DesktopEntries, ExecLinesAreSplitWithoutAShell) {
    AppFolders apps;
    const QString program = apps.program;
    const QString spaced = copyProgram(apps, QDir(apps.bin()).filePath("My App/app"));
    struct Case {
        QString exec; // as written in the file
        std::optional<QStringList> arguments;
    };
    const QList<Case> cases = {
        {program + " -- %u", QStringList{program, "--", "%u"}},
        // The string's escapes (\s, \\) come first, then the command line's quoting.
        {"\"" + spaced + R"("  --title "say \\"hi\\" \\$HOME \\\\ \\`x\\`" %F)",
         QStringList{spaced, "--title", R"(say "hi" $HOME \ `x`)", "%F"}},
        {program + R"(\sLANG=C; rm -rf x)", QStringList{program, "LANG=C;", "rm", "-rf", "x"}},
        {program + R"( "" end)", QStringList{program, "", "end"}},
        {"\"" + program + " unterminated", std::nullopt},
        {"   ", std::nullopt},
    };
    for (const Case& c : cases) {
        apps.write(apps.dataHome(), "chat.desktop", entryWithExec(c.exec));
        const auto app = Workspace::installedApplication("chat.desktop");
        if (!c.arguments) {
            EXPECT_FALSE(app) << c.exec.toStdString();
            continue;
        }
        ASSERT_TRUE(app) << c.exec.toStdString();
        EXPECT_EQ(app->exec, *c.arguments) << c.exec.toStdString();
        EXPECT_EQ(app->program, c.arguments->first());
    }
}

TEST(DesktopEntries, TheNameIsTheEntryGroupsOwnUntranslated) {
    AppFolders apps;
    const QByteArray language = qgetenv("LANGUAGE");
    qputenv("LANGUAGE", "fr");
    apps.write(apps.dataHome(), "chat.desktop",
               "# comment\n[Desktop Entry]\nType=Application\nName = Chat\\sApp\nName[fr]=Discussion\nExec=" +
                   apps.program + " %u\n[Desktop Action new]\nName=Other\nExec=other\n");
    const auto app = Workspace::installedApplication("chat.desktop");
    ASSERT_TRUE(app);
    EXPECT_EQ(app->name, "Chat App");
    // The entry's group comes first in the file, or the file is no desktop entry.
    apps.write(apps.dataHome(), "late.desktop", "[Other]\nName=Wrong\n" + entryWithExec(apps.program));
    EXPECT_FALSE(Workspace::installedApplication("late.desktop"));
    qputenv("LANGUAGE", language);
}

TEST(DesktopEntries, ShareOptionsAndFilesGoWhereTheFileFieldCodeWas) {
    AppFolders apps;
    TestDir dir;
    const QString a = dir.createFile("a b.pdf", "%PDF");
    const QString c = dir.createFile("c.pdf", "%PDF");
    struct Case {
        QString execArguments;
        QStringList arguments;
    };
    const QList<Case> cases = {
        // Telegram Desktop's own entry ends its options with "--": the inserted option must stay one.
        {"-- %u", {"-sendpath", a, c}},
        // Flatpak forwards the files between its markers.
        {"run --file-forwarding org.telegram.desktop -- @@u %u @@",
         {"run", "--file-forwarding", "org.telegram.desktop", "-sendpath", "@@", a, c, "@@"}},
        // Without a file field code the files go last; other field codes go, "%%" is a percent sign.
        {"%i --name=%c 100%%", {"--name=", "100%", "-sendpath", a, c}},
    };
    for (const Case& each : cases) {
        apps.install("org.telegram.desktop.desktop", "Telegram Desktop", each.execArguments);
        const auto services = Sharing::services({QUrl::fromLocalFile(a), QUrl::fromLocalFile(c)});
        ASSERT_EQ(services.size(), 1) << each.execArguments.toStdString();
        EXPECT_EQ(services[0].title, "Telegram Desktop");
        EXPECT_EQ(services[0].program, apps.program);
        EXPECT_EQ(services[0].arguments, each.arguments) << each.execArguments.toStdString();
    }
}

// No stand-in launcher: GIO starts a script that writes down its folder and arguments.
TEST(DesktopEntries, LaunchRunsTheEntryAsItSays) {
    AppFolders apps;
    TestDir dir;
    const QString record = dir.filePath("launched");
    const QString script = dir.createFile(
        "bin/chat", "#!/bin/sh\n{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '" +
                        record.toUtf8() + ".part' && mv '" + record.toUtf8() + ".part' '" + record.toUtf8() +
                        "'\n");
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString folder = dir.createFolder("work");
    apps.write(apps.dataHome(), "chat.desktop",
               entryWithExec(script + R"( -workdir "/tmp/a b" --name=%c %i -- %u)",
                             "Icon=chat-icon\nPath=" + folder + "\n"));
    const auto app = Workspace::installedApplication("chat.desktop");
    ASSERT_TRUE(app);

    QList<bool> results;
    Workspace::launch(*app, [&](bool started) { results << started; });
    EXPECT_TRUE(results.isEmpty()) << "reported like a launch that answers later";
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(record); }, 10000));
    QFile written(record);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    QStringList lines = QString::fromUtf8(written.readAll()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(QFileInfo(lines.takeFirst()).canonicalFilePath(), QFileInfo(folder).canonicalFilePath());
    // The field codes filled in: %c the name, %i the icon option, %u nothing for no file.
    EXPECT_EQ(lines, (QStringList{"-workdir", "/tmp/a b", "--name=Chat", "--icon", "chat-icon", "--"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !results.isEmpty(); }, 5000));
    EXPECT_EQ(results, QList<bool>{true});

    // The program went away after the entry was found: the launch fails, reported later too.
    QFile::remove(script);
    Workspace::launch(*app, [&](bool started) { results << started; });
    EXPECT_EQ(results.size(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return results.size() == 2; }, 5000));
    EXPECT_EQ(results, (QList<bool>{true, false}));
}
