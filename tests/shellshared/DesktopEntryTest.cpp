/*
 * Tests the parsing of desktop entries in stages: a file is read into unescaped keys, an Exec
 * value is split into arguments, and the field codes in those arguments are removed or replaced by
 * options and files. Splitting and reading report failure as an empty optional, which stays
 * distinct from an empty result.
 */
#include "platform/linux/DesktopEntry.h"
#include "Printing.h"

#include "support/TestDir.h"

#include <gtest/gtest.h>

TEST(DesktopEntry, SplitsExecLinesWithoutAShell) {
    struct Case {
        QString exec;
        std::optional<QStringList> arguments;
    };
    // Quotes group words and disappear, and a backslash inside them keeps the next character
    // literal. The semicolon stays part of "app;" since no shell reads the line, and "" gives an
    // empty argument. An open quote or a blank line yields no list.
    const QList<Case> cases = {
        {"telegram-desktop -- %u", QStringList{"telegram-desktop", "--", "%u"}},
        {R"("/opt/My App/app"  --title "say \"hi\" \$HOME \\ \`x\`" %F)",
         QStringList{"/opt/My App/app", "--title", R"(say "hi" $HOME \ `x`)", "%F"}},
        {"env LANG=C app; rm -rf x", QStringList{"env", "LANG=C", "app;", "rm", "-rf", "x"}},
        {R"(app "" end)", QStringList{"app", "", "end"}},
        {R"(app "unterminated)", std::nullopt},
        {"   ", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DesktopEntry::splitExec(c.exec), c.arguments) << c.exec.toStdString();
}

// A code standing alone takes its whole argument with it, while one inside an argument leaves the
// rest: "--file=%f" becomes "--file=". "%%" is an escaped percent sign, so "100%%" becomes "100%".
TEST(DesktopEntry, RemovesFieldCodes) {
    EXPECT_EQ(DesktopEntry::withoutFieldCodes({"app", "--", "%u"}), (QStringList{"app", "--"}));
    EXPECT_EQ(DesktopEntry::withoutFieldCodes({"app", "%i", "%c", "%k", "%F", "--file=%f", "100%%"}),
              (QStringList{"app", "--file=", "100%"}));
}

TEST(DesktopEntry, PutsOptionsAndFilesWhereTheFileFieldCodeWas) {
    const QStringList files{"/tmp/a b.pdf", "/tmp/c.pdf"};
    // Telegram Desktop's own entry ends its options with "--": the inserted option must stay one.
    EXPECT_EQ(DesktopEntry::withArguments({"telegram-desktop", "--", "%u"}, {"-sendpath"}, files),
              (QStringList{"telegram-desktop", "-sendpath", "/tmp/a b.pdf", "/tmp/c.pdf"}));
    // Flatpak forwards the files between its markers.
    EXPECT_EQ(DesktopEntry::withArguments({"/usr/bin/flatpak", "run", "--file-forwarding",
                                           "org.telegram.desktop", "--", "@@u", "%u", "@@"},
                                          {"-sendpath"}, files),
              (QStringList{"/usr/bin/flatpak", "run", "--file-forwarding", "org.telegram.desktop",
                           "-sendpath", "@@", "/tmp/a b.pdf", "/tmp/c.pdf", "@@"}));
    // With no file code to mark the place, "%i" is dropped and the options, then the files, go at
    // the end.
    EXPECT_EQ(DesktopEntry::withArguments({"telegram", "%i"}, {"-sendpath"}, files),
              (QStringList{"telegram", "-sendpath", "/tmp/a b.pdf", "/tmp/c.pdf"}));
}

TEST(DesktopEntry, ReadsTheDesktopEntryGroupOnly) {
    TestDir dir;
    const QString path =
        dir.createFile("app.desktop", "# comment\n[Other]\nName=Wrong\n"
                                      "[Desktop Entry]\nName = Chat\\sApp\nName[fr]=Discussion\n"
                                      "Name=Second\nExec=app\\s\\\\x %u\n"
                                      "[Desktop Action new]\nExec=other\n");
    const auto keys = DesktopEntry::read(path);
    ASSERT_TRUE(keys);
    EXPECT_EQ(keys->value("Name"), "Chat App");
    EXPECT_EQ(keys->value("Name[fr]"), "Discussion");
    EXPECT_EQ(keys->value("Exec"), "app \\x %u");
    EXPECT_FALSE(DesktopEntry::read(dir.createFile("none.desktop", "[Other]\nName=x\n")));
    EXPECT_FALSE(DesktopEntry::read(dir.filePath("missing.desktop")));
}
