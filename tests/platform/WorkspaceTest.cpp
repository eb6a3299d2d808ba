// Showing files in the file manager where none answers on the session bus: the call returns at
// once and the folder opens with xdg-open (a stand-in script here) once the call has failed.

#include "platform/Workspace.h"
#include "support/TestDir.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

TEST(WorkspaceFileManager, WithoutAFileManagerTheFolderOpensWithoutWaiting) {
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected() && bus.interface()->isServiceRegistered("org.freedesktop.FileManager1"))
        GTEST_SKIP() << "a file manager answers on this session bus";

    TestDir dir;
    const QString mark = dir.path() + "/opened";
    const QString script = dir.createFile("bin/xdg-open", "#!/bin/sh\nprintf '%s' \"$*\" > '" + mark.toUtf8() + ".part' && mv '" +
                                                               mark.toUtf8() + ".part' '" + mark.toUtf8() + "'\n");
    QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFileInfo(script).absolutePath().toUtf8() + ":" + path);

    const QString photo = dir.createFile("Images/Vacances/plage.jpg", "p");
    EXPECT_TRUE(Workspace::showInFileManager({QUrl::fromLocalFile(photo)}));
    // The answer of the bus comes through the event loop, after the call has returned.
    EXPECT_FALSE(QFile::exists(mark));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(mark); }, 10000));
    QFile opened(mark);
    ASSERT_TRUE(opened.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(opened.readAll()), QFileInfo(photo).absolutePath());

    EXPECT_FALSE(Workspace::showInFileManager({})); // nothing to show
    qputenv("PATH", path);
}
