#include "ProbeModule.h"

#include "platform/CameraDevices.h"
#include "platform/ImageIO.h"
#include "platform/KeyEvents.h"
#include "platform/Keychain.h"
#include "platform/OwnerAuthentication.h"
#include "platform/Pdf.h"
#include "platform/PdfRender.h"
#include "platform/SystemSettings.h"
#include "platform/VideoExport.h"
#include "platform/Zip.h"
#include "support/Drain.h"
#include "support/TestDir.h"

#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The shared libraries this process has mapped whose file name contains `part`.
QStringList mapped(const QString& part) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {QStringLiteral("(no /proc/self/maps)")};
    QStringList found;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const QString path = QString::fromUtf8(line.mid(line.indexOf('/')));
        if (line.contains('/') && path.section(u'/', -1).contains(part) && !found.contains(path))
            found << path;
    }
    return found;
}

// Points the loader at a folder of modules for the length of a test.
class ModuleFolder {
public:
    explicit ModuleFolder(const QString& folder) : m_saved(qgetenv("FERROLIN_MODULE_DIR")) {
        qputenv("FERROLIN_MODULE_DIR", folder.toUtf8());
    }
    ~ModuleFolder() { qputenv("FERROLIN_MODULE_DIR", m_saved); }

private:
    QByteArray m_saved;
};

// Before any call, the light library has mapped none of the backends' libraries: the camera
// library, XTEST, GIO's settings back-ends (GIO itself reads the desktop entries, linked),
// FFmpeg, libheif, libqpdf, libzip, PAM, the secret store, libcrypto, libplist. (First in this
// program: later tests load the modules.)
TEST(ModuleLoaderTest, StartingMapsNoneOfTheBackendsLibraries) {
    for (const char* library :
         {"libgphoto2", "libXtst", "libdconfsettings", "libavcodec", "libheif", "libqpdf", "libzip",
          "libpam.", "keychain", "libcrypto.", "libplist", "libferrolin-"})
        EXPECT_EQ(mapped(QString::fromLatin1(library)), QStringList()) << library;
}

TEST(ModuleLoaderTest, AModuleHandsOverItsTableOnceItsLayoutMatches) {
    ModuleFolder folder(QStringLiteral(FERROLIN_PROBE_MODULES));
    const auto* probe = ModuleLoader::load<ProbeModule>(QStringLiteral("probe"));
    ASSERT_NE(probe, nullptr) << ModuleLoader::failure(QStringLiteral("probe")).toStdString();
    EXPECT_EQ(probe->answer(), 42);
    // The same module asked for with another layout, as a program of another build would.
    const auto other = ModuleLoader::table(QStringLiteral("probe"), sizeof(ProbeModule) + 8);
    ASSERT_FALSE(other.has_value());
    EXPECT_TRUE(other.error().contains(QStringLiteral("another build"))) << other.error().toStdString();
}

TEST(ModuleLoaderTest, WhatIsNoModuleIsAnErrorWithItsCause) {
    TestDir dir;
    dir.createFile(QStringLiteral("libferrolin-garbage.so"), "not a library");
    ModuleFolder broken(dir.path());
    struct Case {
        QString name;
        QString cause; // a part of the reason given
    };
    const Case cases[] = {
        {QStringLiteral("absent"), QStringLiteral("libferrolin-absent.so is in none of ") + dir.path()},
        {QStringLiteral("garbage"), QStringLiteral("libferrolin-garbage.so")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ModuleLoader::load<ProbeModule>(c.name), nullptr) << c.name.toStdString();
        EXPECT_TRUE(ModuleLoader::failure(c.name).contains(c.cause)) << ModuleLoader::failure(c.name).toStdString();
    }

    ModuleFolder plain(QStringLiteral(FERROLIN_PROBE_MODULES));
    EXPECT_EQ(ModuleLoader::load<ProbeModule>(QStringLiteral("noentry")), nullptr);
    EXPECT_TRUE(ModuleLoader::failure(QStringLiteral("noentry")).contains(QLatin1StringView(ModuleLoader::tableSymbol)));
}

// The program's calls reach the backends in the modules the build made.
TEST(ModuleLoaderTest, TheProgramReachesEveryBackendThroughItsModule) {
    TestDir dir;
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(dir.filePath(QStringLiteral("red.png"))));
    const auto properties = ImageIO::properties(dir.filePath(QStringLiteral("red.png")));
    ASSERT_TRUE(properties.has_value());
    EXPECT_EQ(properties->pixelSize, QSize(40, 30));
    EXPECT_TRUE(ImageIO::isHeif(QStringLiteral("IMG_0001.HEIC")));
    EXPECT_EQ(ImageIO::fittedSize(QSize(400, 300), QSize(40, 40), ImageIO::Fit::inside), QSize(40, 30));
    EXPECT_TRUE(ImageIO::encode(picture, ImageIO::OutputFormat::jpeg, 80).has_value());

    {
        QPdfWriter writer(dir.filePath(QStringLiteral("two.pdf")));
        QPainter painter(&writer);
        writer.newPage();
    }
    const auto pages = Pdf::pages(dir.filePath(QStringLiteral("two.pdf")));
    ASSERT_TRUE(pages.has_value()) << pages.error().toStdString();
    EXPECT_EQ(pages->size(), 2);
    const auto drawn = PdfRender::open(dir.filePath(QStringLiteral("two.pdf")));
    ASSERT_TRUE(drawn.has_value()) << drawn.error().toStdString();
    EXPECT_EQ((*drawn)->pageCount(), 2);
    EXPECT_FALSE((*drawn)->render(1, QSize(20, 30)).isNull());

    ASSERT_TRUE(Zip::create(dir.filePath(QStringLiteral("red.png")), dir.filePath(QStringLiteral("red.zip"))));
    const auto unpacked = Zip::unpack(dir.filePath(QStringLiteral("red.zip")));
    ASSERT_TRUE(unpacked.has_value());
    EXPECT_TRUE(QFile::exists((*unpacked)->path() + QStringLiteral("/red.png")));

    const auto preset = VideoExport::preset(QStringLiteral("640x480"));
    ASSERT_TRUE(preset.has_value());
    EXPECT_EQ(preset->box, QSize(640, 480));
    EXPECT_TRUE(VideoExport::isLocationKey(QStringLiteral("location")));

    EXPECT_FALSE(OwnerAuthentication::serviceName().isEmpty());

    // The camera library answers through its module (it may find no camera here), and so do the
    // desktop's settings.
    (void)CameraDevices::detect();
    EXPECT_EQ(CameraDevices::disconnected().domain, QStringLiteral("gphoto2"));
    EXPECT_NE(mapped(QStringLiteral("libferrolin-camera")), QStringList());
    (void)SystemSettings::reducedMotion();
    EXPECT_NE(mapped(QStringLiteral("libferrolin-motion")), QStringList());
    // No X11 display offscreen: nothing is trusted, and the key module is not even loaded.
    EXPECT_FALSE(KeyEvents::trusted());
    EXPECT_EQ(mapped(QStringLiteral("libferrolin-keys")), QStringList());
}

// Run with FERROLIN_MODULE_DIR on an empty folder (see CMakeLists.txt): every call fails the way
// its interface fails, and nothing crashes.
TEST(WithoutModules, EveryCallFailsAsItsInterfaceSays) {
    TestDir dir;
    const QString file = dir.createFile(QStringLiteral("a.txt"), "a");

    const auto zipped = Zip::create(file, dir.filePath(QStringLiteral("a.zip")));
    ASSERT_FALSE(zipped.has_value());
    EXPECT_EQ(zipped.error().kind(), ZipError::Kind::fileSystem);
    EXPECT_TRUE(zipped.error().detail().contains(QStringLiteral("libferrolin-zip.so")));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("a.zip"))));

    const auto pages = Pdf::pages(file);
    ASSERT_FALSE(pages.has_value());
    EXPECT_TRUE(pages.error().contains(QStringLiteral("libferrolin-pdf.so")));
    const auto drawn = PdfRender::open(file);
    ASSERT_FALSE(drawn.has_value());
    EXPECT_TRUE(drawn.error().contains(QStringLiteral("libferrolin-pdfview.so")));
    EXPECT_EQ(PdfRender::makeViewer(nullptr), nullptr);

    EXPECT_FALSE(ImageIO::decode(file).has_value());
    const auto encoded = ImageIO::encode(QImage(4, 4, QImage::Format_RGB32), ImageIO::OutputFormat::heic, 80);
    ASSERT_FALSE(encoded.has_value());
    EXPECT_EQ(encoded.error().kind, ImageIOError::Case::encoderUnavailable);
    EXPECT_EQ(ImageIO::fittedSize(QSize(400, 300), QSize(40, 40), ImageIO::Fit::inside), QSize(40, 30));

    const auto exported = VideoExport::exportVideo(file, dir.filePath(QStringLiteral("b.mp4")), {});
    ASSERT_FALSE(exported.has_value());
    EXPECT_TRUE(exported.error().contains(QStringLiteral("libferrolin-video.so")));

    std::optional<std::expected<QByteArray, Keychain::Error>> secret;
    std::optional<std::expected<void, Keychain::Error>> removed;
    QObject context;
    Keychain::readLater(QStringLiteral("Ferrolin"), QStringLiteral("test"), &context,
                        [&](std::expected<QByteArray, Keychain::Error> read) { secret = read; });
    Keychain::removeLater(QStringLiteral("Ferrolin"), QStringLiteral("test"), &context,
                          [&](std::expected<void, Keychain::Error> outcome) { removed = outcome; });

    EXPECT_FALSE(OwnerAuthentication::canEvaluate());
    std::optional<OwnerAuthentication::Outcome> outcome;
    (void)OwnerAuthentication::evaluate(
        &context, QStringLiteral("test"), [](const OwnerAuthentication::Prompt&, OwnerAuthentication::Reply reply) { reply(QString("x")); },
        [&](OwnerAuthentication::Outcome result) { outcome = result; });
    ASSERT_TRUE(TestSupport::drain());
    EXPECT_EQ(outcome, OwnerAuthentication::Outcome::unavailable);
    ASSERT_TRUE(removed.has_value());
    EXPECT_FALSE(removed->has_value());
    ASSERT_TRUE(secret.has_value());
    ASSERT_FALSE(secret->has_value());
    EXPECT_EQ(secret->error().kind, Keychain::Error::Case::noBackend);

    EXPECT_FALSE(SystemSettings::reducedMotion());
    EXPECT_TRUE(CameraDevices::detect().isEmpty());
    CameraDevice camera(CameraDeviceInfo{QStringLiteral("Directory Browse"), QStringLiteral("disk:") + dir.path()});
    std::optional<std::optional<CameraError>> opened;
    QObject::connect(&camera, &CameraDevice::didOpenSession, [&](std::optional<CameraError> error) { opened = error; });
    camera.requestOpenSession();
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.has_value(); }, 10000));
    ASSERT_TRUE(opened->has_value());
    EXPECT_TRUE((*opened)->description.contains(QStringLiteral("libferrolin-camera.so")));
    EXPECT_FALSE(camera.hasOpenSession());
}

} // namespace
