/*
 * Runs the camera code against a fixture folder that libgphoto2's directory driver serves as a
 * camera: opening, listing, downloading, noticing devices and quitting mid-download. A test that
 * reads files creates them first, opens the session, waits until the device is ready and then asks
 * for its files. Answers come later through signals or callbacks, so tests turn the event loop
 * with qWaitFor. The detected cameras and the USB watch's test backend are shared by the whole
 * process, and a test that replaces them puts them back when it ends. The phone's name is tested
 * apart, on configuration trees built by hand.
 */
#include "CameraFixture.h"
#include "platform/linux/Gphoto2DeviceName.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include <sys/stat.h>

namespace {

// The spies exist before the request, so no signal is missed. The wait also ends on
// didOpenSession, which carries an error when opening fails: a failure is told at once instead of
// after ten seconds. Only didBecomeReady counts as success.
bool openDevice(CameraDevice& device) {
    QSignalSpy ready(&device, &CameraDevice::didBecomeReady);
    QSignalSpy opened(&device, &CameraDevice::didOpenSession);
    device.requestOpenSession();
    return QTest::qWaitFor([&] { return ready.count() > 0 || opened.count() > 0; }, 10000) &&
           ready.count() > 0;
}

} // namespace

TEST(CameraDevices, listsTheFilesOfADirectoryCamera) {
    CameraFixture camera;
    const QDateTime taken(QDate(2023, 3, 15), QTime(10, 20, 30), Qt::UTC);
    camera.folder.createFile("DCIM/100APPLE/IMG_0001.JPG", QByteArray(1234, 'a'), taken);
    camera.folder.createFile("DCIM/100APPLE/IMG_0002.MOV", QByteArray(99, 'b'), taken.addDays(1));
    camera.folder.createFile("DCIM/101APPLE/IMG_0003.PNG", QByteArray(7, 'c'), taken.addDays(2));

    CameraDevice device(camera.device());
    ASSERT_TRUE(openDevice(device));
    EXPECT_TRUE(device.hasOpenSession());
    EXPECT_FALSE(device.isAccessRestrictedAppleDevice());
    EXPECT_EQ(device.name(), camera.device().model); // the directory driver tells no name of its own

    QList<CameraMediaFile> files = device.mediaFiles();
    ASSERT_EQ(files.size(), 3);
    // The driver's order is not relied on: sorted by name, the indexes below follow the numbers
    // 0001 to 0003.
    std::sort(files.begin(), files.end(), [](auto& a, auto& b) { return a.name < b.name; });
    EXPECT_EQ(files[0].name, "IMG_0001.JPG");
    EXPECT_EQ(files[0].size, 1234);
    EXPECT_EQ(files[0].creationDate, taken);
    EXPECT_EQ(files[0].type, "image/jpeg");
    // Only the end is compared, so whatever root comes before it does not matter.
    EXPECT_TRUE(files[0].folder.endsWith("DCIM/100APPLE"));
    EXPECT_EQ(files[1].size, 99);
    EXPECT_TRUE(files[2].folder.endsWith("DCIM/101APPLE"));
}

TEST(CameraDevices, downloadsWithoutReplacingAnything) {
    CameraFixture camera;
    camera.folder.createFile("DCIM/100APPLE/IMG_0001.JPG", QByteArray(5000, 'x'));
    TestDir target;
    target.createFile("taken.JPG", "mine");

    CameraDevice device(camera.device());
    ASSERT_TRUE(openDevice(device));
    const CameraMediaFile file = device.mediaFiles().value(0);

    // A photo in the user's folder takes the mode the user's file-creation mask gives.
    const mode_t mask = ::umask(027);
    // The outer optional is empty until the callback runs; the inner one is the error, empty when
    // the download succeeded.
    std::optional<std::optional<CameraError>> first;
    device.requestDownload(file, target.path(), "IMG_0001.JPG", [&](auto error) { first = error; });
    std::optional<std::optional<CameraError>> second;
    device.requestDownload(file, target.path(), "taken.JPG", [&](auto error) { second = error; });
    // The result is kept rather than asserted here: a failed ASSERT returns from the test, and the
    // mask, which belongs to the whole process, would stay changed.
    const bool done = QTest::qWaitFor([&] { return first && second; }, 10000);
    ::umask(mask);
    ASSERT_TRUE(done);
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(target.filePath("IMG_0001.JPG")).constData(), &status), 0);
    // A mask of 027 takes write from the group and everything from others: 0666 becomes 0640.
    EXPECT_EQ(status.st_mode & 0777, 0640u);

    EXPECT_FALSE(first->has_value());
    EXPECT_EQ(target.read("IMG_0001.JPG"), QByteArray(5000, 'x'));
    // The name was taken, so the download must report an error and leave the file's content as it
    // was.
    ASSERT_TRUE(second->has_value());
    EXPECT_EQ(target.read("taken.JPG"), "mine");
    // No partial file is left behind.
    EXPECT_EQ(QDir(target.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

// Does not go through openDevice, which wants a ready device: here didOpenSession must come, with
// an error as its first argument.
TEST(CameraDevices, aFolderThatCannotBeReadFailsToOpen) {
    CameraFixture camera;
    CameraDevice device({QStringLiteral("Directory Browse"), "disk:" + camera.folder.filePath("missing")});
    QSignalSpy opened(&device, &CameraDevice::didOpenSession);
    device.requestOpenSession();
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.count() > 0; }, 10000));
    EXPECT_TRUE(opened.first().first().value<std::optional<CameraError>>().has_value());
    EXPECT_FALSE(device.hasOpenSession());
}

TEST(CameraDevices, theBrowserReportsDevicesComingAndGoing) {
    CameraFixture camera;
    CameraDeviceBrowser browser;
    QSignalSpy added(&browser, &CameraDeviceBrowser::deviceAdded);
    QSignalSpy removed(&browser, &CameraDeviceBrowser::deviceRemoved);
    browser.start();
    // Lets the look begun by start finish, so that the count taken next holds only what came
    // before the camera.
    ASSERT_TRUE(CameraDevices::waitForIdle(10000));
    const int looks = CameraDevices::detections();
    // A phone comes with a burst of notices (the device, then its interfaces): one look.
    camera.plugIn();
    // With the notice plugIn sent, six come in a row before the event loop turns again; together
    // they may add only one to the count of looks.
    for (int i = 0; i < 5; ++i)
        UsbDeviceWatch::announceForTesting();
    ASSERT_TRUE(QTest::qWaitFor([&] { return added.count() == 1; }, 10000));
    EXPECT_EQ(added.first().first().value<CameraDeviceInfo>(), camera.device());
    EXPECT_EQ(CameraDevices::detections(), looks + 1);
    camera.unplug();
    ASSERT_TRUE(QTest::qWaitFor([&] { return removed.count() == 1; }, 10000));
    EXPECT_TRUE(browser.devices().isEmpty());
}

// Only a device that can be a phone or a camera sets the browser looking: not a mouse, a disk, a
// hub or a dock that plugs its own devices again and again.
TEST(CameraDevices, onlyAPhoneOrACameraIsNoticed) {
    // The three strings go to canBeCamera and announceForTesting in this order: product, type,
    // interface.
    struct Case {
        const char* what;
        QByteArrayView product, type, interface;
        bool camera;
    };
    // The first iPhone case has the same type as the mouse and no interface, so its product alone
    // must decide. The cameras are told by a 6 that begins the type or the interface. In the
    // garbled notice, "6x" must not pass for 6.
    const Case cases[] = {
        {"an iPhone", "5ac/12a8/1104", "0/0/0", "", true},
        {"an iPhone's picture interface", "5ac/12a8/1104", "0/0/0", "6/1/1", true},
        {"a camera's picture interface", "4a9/3218/2", "0/0/0", "6/1/1", true},
        {"a camera of the still-image class", "4b0/42a/100", "6/1/1", "", true},
        {"a mouse", "46d/c077/7200", "0/0/0", "3/1/2", false},
        {"a hub", "1d6b/2/515", "9/0/1", "9/0/0", false},
        {"a disk", "781/5581/100", "0/0/0", "8/6/80", false},
        {"a printer", "3f0/c511/100", "0/0/0", "7/1/2", false},
        {"a notice without the device", "", "", "", false},
        {"a garbled notice", "apple/x", "six", "6x/1", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UsbDeviceWatch::canBeCamera(c.product, c.type, c.interface), c.camera) << c.what;

    // No CameraFixture does this here. The backend is on before the watch is made, and the inner
    // block destroys the watch before it is switched off.
    UsbDeviceWatch::setTestBackendForTesting(true);
    {
        UsbDeviceWatch watch;
        QSignalSpy changed(&watch, &UsbDeviceWatch::changed);
        UsbDeviceWatch::announceForTesting("46d/c077/7200", "0/0/0", "3/1/2");
        // The count is checked without turning the event loop, so the watch must decide within the
        // announcement itself.
        EXPECT_EQ(changed.count(), 0);
        // Without arguments the notice stands for a phone's, so it does come through.
        UsbDeviceWatch::announceForTesting();
        EXPECT_EQ(changed.count(), 1);
    }
    UsbDeviceWatch::setTestBackendForTesting(false);
}

namespace {

// A configuration tree as the PTP driver builds it: a window holding sections of text settings.
struct ConfigTree {
    CameraWidget* window = nullptr;
    ConfigTree() { gp_widget_new(GP_WIDGET_WINDOW, "Camera and Driver Configuration", &window); }
    // Freeing the window frees the sections and settings appended to it, so none is freed singly.
    // A copy would free the same window twice, hence no copying.
    ~ConfigTree() { gp_widget_free(window); }
    ConfigTree(const ConfigTree&) = delete;
    ConfigTree& operator=(const ConfigTree&) = delete;

    // Gives the section of that name, adding it the first time, so that settings of one section
    // share one widget.
    CameraWidget* section(const char* name) {
        CameraWidget* found = nullptr;
        if (gp_widget_get_child_by_name(window, name, &found) >= GP_OK)
            return found;
        gp_widget_new(GP_WIDGET_SECTION, name, &found);
        // gp_widget_new sets only the label. The lookup above needs the name, or each call would
        // add another section.
        gp_widget_set_name(found, name);
        gp_widget_append(window, found);
        return found;
    }
    void add(const char* section, const char* name, const char* value, CameraWidgetType type = GP_WIDGET_TEXT) {
        CameraWidget* widget = nullptr;
        gp_widget_new(type, name, &widget);
        gp_widget_set_name(widget, name);
        // libgphoto2 reads a toggle's value as an int, not as a string, so only texts are given
        // theirs.
        if (type == GP_WIDGET_TEXT)
            gp_widget_set_value(widget, value);
        gp_widget_append(this->section(section), widget);
    }
};

TEST(CameraDevices, takesThePhonesOwnNameWhereItsConfigurationTellsIt) {
    struct Setting {
        const char* section;
        const char* name;
        const char* value;
        CameraWidgetType type = GP_WIDGET_TEXT;
    };
    struct Case {
        const char* what;
        std::vector<Setting> settings;
        const char* expected;
    };
    // A device name wins over the model listed before it, and loses its surrounding spaces. One
    // made of spaces alone counts as none, and the name passed to pick is used.
    const Case cases[] = {
        {"named in the status section",
         {{"status", "cameramodel", "iPhone15,2"}, {"status", "devicename", "iPhone de Marie"}},
         "iPhone de Marie"},
        {"among the properties without a name", {{"other", "d402", " Téléphone d’Élise "}}, "Téléphone d’Élise"},
        {"no such property", {{"status", "cameramodel", "iPhone15,2"}, {"status", "serialnumber", "F2LX"}},
         "Apple iPhone"},
        {"an empty name", {{"status", "devicename", "  "}}, "Apple iPhone"},
        {"not a text", {{"status", "devicename", "", GP_WIDGET_TOGGLE}}, "Apple iPhone"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ConfigTree tree;
        for (const auto& setting : c.settings)
            tree.add(setting.section, setting.name, setting.value, setting.type);
        EXPECT_EQ(Gphoto2DeviceName::pick(tree.window, "Apple iPhone"), QString::fromUtf8(c.expected));
    }
    EXPECT_EQ(Gphoto2DeviceName::pick(nullptr, "Apple iPhone"), "Apple iPhone");
}

} // namespace

// Quitting while a download runs: the program waits for the camera, and no half-downloaded file
// stays in the user's folder.
TEST(CameraDevices, drainingAtQuitLeavesNoPartialDownload) {
    CameraFixture camera;
    QFile large(camera.folder.filePath("DCIM/100APPLE/IMG_0001.JPG"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(large).path()));
    ASSERT_TRUE(large.open(QIODevice::WriteOnly));
    // 256 << 20 is 268,435,456 bytes. Resizing sets the length without writing the content.
    ASSERT_TRUE(large.resize(qint64(256) << 20)); // long enough to be seen under way
    large.close();
    CameraDevice device(camera.device());
    ASSERT_TRUE(openDevice(device));
    TestDir target;
    // The partial file's name begins with a dot, so it is listed only with the Hidden filter.
    const auto partial = [&] {
        return QDir(target.path()).entryList({".ferrolin-download-*"}, QDir::Files | QDir::Hidden);
    };
    device.requestDownload(device.mediaFiles().value(0), target.path(), "IMG_0001.JPG", [](auto) {});
    // Without this wait the last check could pass before any download had begun.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !partial().isEmpty(); }, 10000)); // under way
    CameraDevices::drain();
    // Checked straight after drain, with no turn of the event loop: the partial file must be gone
    // by the time drain returns.
    EXPECT_TRUE(partial().isEmpty());
}
