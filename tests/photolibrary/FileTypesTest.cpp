// File kinds from extensions, which must hold on a desktop without the shared MIME database,
// and the package folders shown as one file.

#include "MediaFixtures.h"
#include "PictureFolder.h"

#include "platform/FileTypes.h"
#include "platform/PhotoLibrary.h"
#include "support/TestDir.h"

#include <gtest/gtest.h>

namespace {

// The MIME database is out of reach for the length of a test.
class WithoutMimeDatabase : public ::testing::Test {
protected:
    // The switch is static, so it outlasts the fixture object. TearDown puts it back, which
    // googletest runs even after a failed assertion, so that later tests in the same process don't
    // inherit it.
    void SetUp() override { FileTypes::setMimeDatabaseMissingForTesting(true); }
    void TearDown() override { FileTypes::setMimeDatabaseMissingForTesting(false); }
};

TEST_F(WithoutMimeDatabase, PhotosMoviesAndPdfsAreStillKnown) {
    // Mixed case (".JPG", ".Pdf") must not matter. The last two paths pin where an extension may
    // begin: "/a/.jpg" is a hidden file's whole name, and in "/a.jpg/README" the dot belongs to
    // the folder, so both are `other`.
    const std::pair<const char*, FileTypes::Kind> cases[] = {
        {"/a/IMG_0001.JPG", FileTypes::Kind::image}, {"/a/IMG_0002.HEIC", FileTypes::Kind::image},
        {"/a/scan.png", FileTypes::Kind::image},     {"/a/raw.dng", FileTypes::Kind::image},
        {"/a/clip.MOV", FileTypes::Kind::movie},     {"/a/clip.mp4", FileTypes::Kind::movie},
        {"/a/rapport.Pdf", FileTypes::Kind::pdf},    {"/a/notes.txt", FileTypes::Kind::other},
        {"/a/README", FileTypes::Kind::other},       {"/a/.jpg", FileTypes::Kind::other},
        {"/a.jpg/README", FileTypes::Kind::other},
    };
    for (const auto& [path, kind] : cases)
        EXPECT_EQ(FileTypes::kind(QString::fromLatin1(path)), kind) << path;
}

TEST_F(WithoutMimeDatabase, TheLibraryStillListsPhotosAndVideos) {
    PictureFolder pictures;
    PictureFolder::put("IMG_0001.JPG", MediaFixtures::jpeg(MediaFixtures::cornerImage(16, 16)));
    // These bytes are no movie, so the clip can be listed only on the strength of its name.
    PictureFolder::put("clip.mov", "not read for the listing");
    PictureFolder::put("notes.txt", "text");
    QStringList listed;
    for (const PhotoAsset& asset : PhotoLibrary::fetchAssets())
        listed << asset.localIdentifier;
    // Sorting makes the comparison independent of the order of the fetch. It is case-sensitive, so
    // "I" (0x49) comes before "c" (0x63).
    listed.sort();
    EXPECT_EQ(listed, (QStringList{"IMG_0001.JPG", "clip.mov"}));
}

TEST(FileTypes, PackagesAreFoldersWithAPackageExtension) {
    TestDir dir;
    const QString library = dir.createFolder("Photos Library.photoslibrary");
    const QString app = dir.createFolder("Pages.APP");
    const QString plain = dir.createFolder("Vacances");
    // A regular file with a package's extension: the name alone must not make it a package.
    const QString file = dir.createFile("faux.app", "x");
    EXPECT_TRUE(FileTypes::isPackage(QFileInfo(library)));
    EXPECT_TRUE(FileTypes::isPackage(QFileInfo(app)));
    EXPECT_FALSE(FileTypes::isPackage(QFileInfo(plain)));
    EXPECT_FALSE(FileTypes::isPackage(QFileInfo(file)));
}

} // namespace
