#include "ProbeModule.h"

#include "platform/CameraDevices.h"
#include "platform/ImageIO.h"
#include "platform/KeyEvents.h"
#include "platform/Pdf.h"
#include "platform/PdfRender.h"
#include "platform/VideoExport.h"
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

// Points the loader at other folders for the length of a test.
class ModuleFolders {
public:
    explicit ModuleFolders(const QStringList& folders) : m_saved(ModuleLoader::folders()) {
        ModuleLoader::setFolders(folders);
    }
    ~ModuleFolders() { ModuleLoader::setFolders(m_saved); }

private:
    QStringList m_saved;
};

QString probeFolder(const char* name) {
    return QStringLiteral(FERROLIN_PROBE_MODULES "/") + QLatin1StringView(name);
}

// Before any call, the program has mapped none of the heavy backends' libraries: the camera
// library, XTEST, FFmpeg, libheif, libexif, libqpdf, Qt PDF, CUPS. (First in this program: later tests
// load the modules.)
TEST(ModuleLoaderTest, StartingMapsNoneOfTheBackendsLibraries) {
    for (const char* library : {"libgphoto2", "libXtst", "libavcodec", "libheif", "libexif", "libqpdf",
                                "libQt6Pdf", "libcups", "libferrolin-"})
        EXPECT_EQ(mapped(QString::fromLatin1(library)), QStringList()) << library;
}

TEST(ModuleLoaderTest, AModuleOfThisBuildHandsOverItsInterface) {
    ModuleFolders folders({probeFolder("probe")});
    const ModuleLoader::Module<ProbeModule> probe(QStringLiteral("probe"), Unavailable::Part::videos);
    const auto found = probe.get();
    ASSERT_TRUE(found.has_value()) << found.error().cause.toStdString();
    EXPECT_EQ((*found)->answer(), 42);
    EXPECT_EQ(probe.call(&ProbeModule::answer, -1), 42);
}

// A module of another build is refused from its plugin data, before it is loaded: none of its
// code runs. Found first, it does not hide the right one in a later folder.
TEST(ModuleLoaderTest, AModuleOfAnotherBuildIsRefusedUnloaded) {
    ModuleFolders folders({probeFolder("probe")});
    const ModuleLoader::Module<ProbeModule> stale(QStringLiteral("stale"), Unavailable::Part::pictures);
    const auto found = stale.get();
    ASSERT_FALSE(found.has_value());
    EXPECT_EQ(found.error().part, Unavailable::Part::pictures);
    EXPECT_TRUE(found.error().cause.contains(QStringLiteral("libferrolin-stale.so comes from another build")))
        << found.error().cause.toStdString();
    EXPECT_EQ(stale.call(&ProbeModule::answer, -1), -1);
    EXPECT_EQ(mapped(QStringLiteral("libferrolin-stale")), QStringList());

    ModuleFolders both({probeFolder("first"), probeFolder("second")});
    const ModuleLoader::Module<ProbeModule> shadowed(QStringLiteral("shadowed"), Unavailable::Part::videos);
    ASSERT_TRUE(shadowed.get().has_value()) << shadowed.get().error().cause.toStdString();
    EXPECT_EQ((*shadowed.get())->answer(), 43);
    EXPECT_EQ(mapped(QStringLiteral("libferrolin-shadowed")),
              QStringList{probeFolder("second") + "/libferrolin-shadowed.so"});
}

TEST(ModuleLoaderTest, WhatIsNoModuleIsRefusedWithItsCause) {
    TestDir dir;
    dir.createFile(QStringLiteral("libferrolin-garbage.so"), "not a library");
    ModuleFolders folders({dir.path(), probeFolder("probe")});
    struct Case {
        QString name;
        QString cause; // a part of the reason given
    };
    const Case cases[] = {
        {QStringLiteral("absent"), QStringLiteral("libferrolin-absent.so is in none of ") + dir.path()},
        {QStringLiteral("garbage"), QStringLiteral("libferrolin-garbage.so")},
        {QStringLiteral("plain"), QStringLiteral("libferrolin-plain.so")},
    };
    for (const Case& c : cases) {
        const ModuleLoader::Module<ProbeModule> module(c.name, Unavailable::Part::camera);
        const auto found = module.get();
        ASSERT_FALSE(found.has_value()) << c.name.toStdString();
        EXPECT_EQ(found.error().part, Unavailable::Part::camera);
        EXPECT_TRUE(found.error().cause.contains(c.cause)) << found.error().cause.toStdString();
    }
}

// The program's calls reach the backends in the modules the build made.
TEST(ModuleLoaderTest, TheProgramReachesEveryBackendThroughItsModule) {
    TestDir dir;
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(dir.filePath(QStringLiteral("red.png"))));
    ASSERT_TRUE(ImageIO::available().has_value());
    const auto properties = ImageIO::properties(dir.filePath(QStringLiteral("red.png")));
    ASSERT_TRUE(properties.has_value());
    EXPECT_EQ(properties->pixelSize, QSize(40, 30));
    EXPECT_TRUE(ImageIO::isHeif(QStringLiteral("IMG_0001.HEIC")));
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

    const auto preset = VideoExport::preset(QStringLiteral("640x480"));
    ASSERT_TRUE(preset.has_value());
    EXPECT_EQ(preset->box, QSize(640, 480));

    // The camera library answers through its module (it may find no camera here).
    EXPECT_TRUE(CameraDevices::detect().has_value());
    EXPECT_EQ(CameraDevices::disconnected().domain, QStringLiteral("gphoto2"));
    // No X11 display offscreen: nothing is trusted, nothing is missing, and the key module is not
    // even loaded.
    EXPECT_FALSE(KeyEvents::trusted());
    EXPECT_TRUE(KeyEvents::available().has_value());
    EXPECT_EQ(mapped(QStringLiteral("libferrolin-keys")), QStringList());
}

// Run without modules (see ferrolin_test): each part says it is missing, with the module it looked
// for; the calls that fail with a cause give that one.
TEST(WithoutModules, EachPartSaysItIsMissing) {
    const struct {
        std::expected<void, Unavailable> available;
        Unavailable::Part part;
        const char* file;
    } cases[] = {
        {ImageIO::available(), Unavailable::Part::pictures, "libferrolin-image.so"},
        {VideoExport::available(), Unavailable::Part::videos, "libferrolin-video.so"},
        {Pdf::available(), Unavailable::Part::pdfPages, "libferrolin-pdf.so"},
        {PdfRender::available(), Unavailable::Part::pdfView, "libferrolin-pdfview.so"},
    };
    for (const auto& c : cases) {
        ASSERT_FALSE(c.available.has_value()) << c.file;
        EXPECT_EQ(c.available.error().part, c.part) << c.file;
        EXPECT_TRUE(c.available.error().cause.contains(QLatin1StringView(c.file))) << c.file;
    }
    const auto cameras = CameraDevices::detect();
    ASSERT_FALSE(cameras.has_value());
    EXPECT_EQ(cameras.error().part, Unavailable::Part::camera);

    const auto pages = Pdf::pages(QStringLiteral("/nonexistent.pdf"));
    ASSERT_FALSE(pages.has_value());
    EXPECT_TRUE(pages.error().contains(QStringLiteral("libferrolin-pdf.so")));
}

} // namespace
