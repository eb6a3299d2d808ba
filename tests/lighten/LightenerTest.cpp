// The light-copy engine on real files: photos with EXIF (location, orientation), HEIC, short
// videos, PDFs written here, and other files.

#include "lighten/Lightener.h"

#include "../photolibrary/MediaFixtures.h"
#include "MovieFixture.h"
#include "platform/ImageIO.h"
#include "platform/VideoExport.h"
#include "i18n/Localizer.h"
#include "support/TestDir.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QProcess>
#include <QRandomGenerator>
#include <QtEndian>

#include <gtest/gtest.h>
#include <libexif/exif-data.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <array>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>

namespace {

// Deleter for the unique_ptr in gpsAndExifCounts. libexif counts references to its objects, so the
// block is given back with exif_data_unref and never with delete.
struct ExifFree {
    void operator()(ExifData* data) const { exif_data_unref(data); }
};

// The number of entries in the GPS and Exif directories of a file's EXIF block.
// Gives a file an old modification date, which a copy that keeps dates shows too.
QDateTime backdate(const QString& path) {
    // The trailing Z makes this a UTC instant, and it is a whole second, so it survives a round
    // trip through the file's timestamp. Tests compare it with lastModified(), which matches on
    // the instant whatever the local time zone.
    const QDateTime past = QDateTime::fromString("2021-03-04T05:06:07Z", Qt::ISODate);
    // ReadWrite opens the file without truncating it, and setFileTime works only on an open file.
    // WriteOnly would empty the very source the test is about to lighten.
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) || !file.setFileTime(past, QFileDevice::FileModificationTime))
        ADD_FAILURE() << "cannot date " << path.toStdString();
    return past;
}

// Takes the raw EXIF block through ImageIO and lets libexif count its entries, GPS first and Exif
// second. A file without a block gives {0, 0}, so a GPS count of zero says something about
// stripping only when the Exif count beside it is above zero.
std::pair<unsigned, unsigned> gpsAndExifCounts(const QString& path) {
    const auto block = ImageIO::exifBlock(path);
    if (!block)
        return {0, 0};
    const std::unique_ptr<ExifData, ExifFree> data(exif_data_new_from_data(
        reinterpret_cast<const unsigned char*>(block->constData()), static_cast<unsigned>(block->size())));
    // The counts are copied into the pair before the unique_ptr releases the parsed data. libexif
    // creates every directory up front, so one that the file lacks reads as a count of zero.
    return {data->ifd[EXIF_IFD_GPS]->count, data->ifd[EXIF_IFD_EXIF]->count};
}

// Every Orientation tag exiftool finds in each of the files, as "<group>: <value>".
std::map<QString, QStringList> orientationTags(const QStringList& paths) {
    // A file in which no Orientation tag was found gets no entry here at all, so callers must
    // check with contains() before at().
    std::map<QString, QStringList> tags;
    // -a keeps repeated tags, -G1 puts the precise group before each one, and -n prints the raw
    // number. An upright picture therefore ends in ": 1" rather than in words.
    for (const auto& [file, lines] :
         MediaFixtures::exiftool({"-a", "-G1", "-n", "-s", "-Orientation"}, paths))
        for (const QString& line : lines)
            if (line.contains(QStringLiteral("Orientation")))
                tags[file] << QString(line).remove(QStringLiteral(" Orientation"));
    return tags;
}

// A photo-like picture: smooth shading with fine noise, so the encoder has real work.
QImage photo(int width, int height, quint32 seed = 7) {
    // The seed fixes the noise, so equal arguments give equal pixels and file sizes compare the
    // same way from run to run. Red and green wrap at 256: at x = 319 of 320 the shade is 254, and
    // noise of 59 makes 313, stored as 57.
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < height; ++y) {
        // Format_RGB32 stores each pixel as one 32-bit QRgb, which is what makes this cast valid.
        // Another image format would need another way to write the line.
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int noise = static_cast<int>(random.bounded(60));
            line[x] =
                qRgb((x * 255 / width + noise) % 256, (y * 255 / height + noise) % 256, (noise * 3) % 256);
        }
    }
    return image;
}

// Creates the parent folders, replaces any earlier content and returns the path, so a call can be
// nested where a path is expected. The QFile closes as the function returns, which puts the bytes
// on disk before the caller uses them.
QString writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

// Sorted names of the plain files in a folder. Tests compare the whole list, so a half-written or
// intermediate file left beside the result makes them fail.
QStringList names(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
}

class LightenerTest : public ::testing::Test {
protected:
    TestDir m_dir;
    // Must stay declared after m_dir: members are initialised in declaration order, and this one
    // calls createFolder on it.
    QString m_out = m_dir.createFolder("out");
};

TEST(LightenTargetTest, RawValuesBudgetsAndCeilings) {
    EXPECT_EQ(LightenTargets::fromRawValue("free"), LightenTarget::free);
    // Raw values match exactly, so a capital letter is enough to be refused, as is an empty
    // string.
    EXPECT_FALSE(LightenTargets::fromRawValue("Telegram"));
    EXPECT_FALSE(LightenTargets::fromRawValue(""));
    // Goes through allCases(), so a target added later is checked for the round trip between its
    // value and its text too.
    for (const LightenTarget target : LightenTargets::allCases())
        EXPECT_EQ(LightenTargets::fromRawValue(LightenTargets::rawValue(target)), target);

    // The ceiling is inclusive: 15,000,000 bytes still fit and one byte more does not.
    EXPECT_TRUE(LightenTargets::fits(LightenTarget::whatsapp, 15'000'000));
    EXPECT_FALSE(LightenTargets::fits(LightenTarget::whatsapp, 15'000'001));
    // The cast to qint64 comes before the shift because 1 << 40 does not fit an int. A terabyte
    // that still fits stands for a target without a practical ceiling.
    EXPECT_TRUE(LightenTargets::fits(LightenTarget::telegram, qint64(1) << 40));
    EXPECT_TRUE(LightenTargets::fits(LightenTarget::free, qint64(1) << 40));
    // The order matters as much as the content: presets are tried from the largest box down, and
    // VideoPresetsAreTriedUntilOneFits relies on that sequence.
    EXPECT_EQ(LightenTargets::videoPresets(LightenTarget::whatsapp),
              (QStringList{"1280x720", "960x540", "640x480"}));
    EXPECT_EQ(LightenError::unreadable().errorDescription(), "Impossible de lire ce fichier.");
    EXPECT_EQ(LightenError::videoFailed().errorDescription(), "Impossible d'alléger cette vidéo.");
}

TEST_F(LightenerTest, UniqueNamesAreNumberedBeforeTheExtension) {
    const struct {
        QString name;
        QStringList expected;
    } cases[] = {
        {"photo-leger.jpg", {"photo-leger.jpg", "photo-leger-2.jpg", "photo-leger-3.jpg"}},
        {"archive.tar.gz", {"archive.tar.gz", "archive.tar-2.gz", "archive.tar-3.gz"}},
        {"Makefile", {"Makefile", "Makefile-2", "Makefile-3"}},
    };
    for (const auto& test : cases) {
        for (const QString& expected : test.expected) {
            // uniqueURL only proposes a name, and the file written just below is what makes it
            // taken. Each turn therefore gets the next number, and without that write the first
            // name would come back every time. Only the last extension counts: archive.tar.gz
            // becomes archive.tar-2.gz.
            const QString free = Lightener::uniqueURL(m_out, test.name);
            EXPECT_EQ(QFileInfo(free).fileName(), expected);
            writeFile(free, "x");
        }
    }
    // A folder takes a name too.
    QDir(m_out).mkdir("dossier");
    EXPECT_EQ(QFileInfo(Lightener::uniqueURL(m_out, "dossier")).fileName(), "dossier-2");
}

TEST_F(LightenerTest, KindComesFromTheExtensionInAnyCase) {
    const std::map<QString, Lightener::Kind> cases = {
        {"notes.txt", Lightener::Kind::other},  {"clip.MOV", Lightener::Kind::movie},
        {"clip.mp4", Lightener::Kind::movie},   {"README", Lightener::Kind::other},
        {"scan.png", Lightener::Kind::image},   {"IMG_1.HEIC", Lightener::Kind::image},
        {"rapport.PDF", Lightener::Kind::pdf},  {"song.mp3", Lightener::Kind::other},
        {"photo.jpeg", Lightener::Kind::image}, {"archive.zip", Lightener::Kind::other},
    };
    // The same without the shared MIME database: a photo is never zipped as another file.
    for (const bool missing : {false, true}) {
        // This switch is global to the process, so it has to be put back after the loop or later
        // tests would run without the MIME database. The checks inside are EXPECT, not ASSERT, so
        // a mismatch does not skip the reset.
        FileTypes::setMimeDatabaseMissingForTesting(missing);
        for (const auto& [name, kind] : cases)
            EXPECT_EQ(Lightener::kind("/x/" + name), kind) << name.toStdString() << " missing " << missing;
    }
    FileTypes::setMimeDatabaseMissingForTesting(false);
}

TEST_F(LightenerTest, LargePhotoForTelegramIsOneEncodeAtItsLongestSide) {
    // A panorama: longer than Telegram's longest side, with a twelfth of a 4032x3024 photo's pixels.
    const QString source = writeFile(m_dir.filePath("IMG_0042.JPG"), MediaFixtures::jpeg(photo(2880, 360)));
    std::vector<Lightener::ImageAttempt> attempts;
    const auto copy = Lightener::lightenImage(source, LightenTarget::telegram, true, true, m_out, &attempts);
    ASSERT_TRUE(copy);
    EXPECT_EQ(QFileInfo(*copy).fileName(), "IMG_0042-leger.jpg");
    // Telegram accepts any size tried in the target test, so the first encode is kept and no lower
    // quality is attempted.
    ASSERT_EQ(attempts.size(), 1u);
    EXPECT_EQ(attempts[0].side, 2560);
    EXPECT_DOUBLE_EQ(attempts[0].quality, 0.85);
    // The longest side goes from 2880 to 2560 and the other follows in proportion: 360 * 2560 /
    // 2880 = 320.
    EXPECT_EQ(ImageIO::properties(*copy)->pixelSize, QSize(2560, 320));

    // For WhatsApp the first encode fits the ceiling.
    attempts.clear();
    const auto small = Lightener::lightenImage(source, LightenTarget::whatsapp, true, true, m_out, &attempts);
    ASSERT_TRUE(small);
    EXPECT_EQ(attempts.size(), 1u);
    // The Telegram copy already holds IMG_0042-leger.jpg in the same folder, so this one is
    // numbered.
    EXPECT_EQ(QFileInfo(*small).fileName(), "IMG_0042-leger-2.jpg");
    EXPECT_LE(QFileInfo(*small).size(), 15'000'000);
    // The same proportion at a side of 1600: 360 * 1600 / 2880 = 200.
    EXPECT_EQ(ImageIO::properties(*small)->pixelSize, QSize(1600, 200));
}

TEST_F(LightenerTest, AnImageThatNeverFitsWalksQualitiesThenSides) {
    const QString source = writeFile(m_dir.filePath("big.jpg"), MediaFixtures::jpeg(photo(1800, 1200)));
    std::vector<Lightener::ImageAttempt> attempts;
    // No encode fits in one byte, so the loop runs to its own limit. A copy still comes back:
    // missing the ceiling is not an error.
    ASSERT_TRUE(
        Lightener::lightenImageWithCeiling(source, LightenTarget::whatsapp, true, true, m_out, 1, &attempts));
    // The first side starts at quality 0.85 and drops by 0.1 to 0.45. Each later side is 0.8 times
    // the one before, 1600, 1280, 1024, then 819 from 819.2, and starts at 0.8. The walk stops
    // after 5 + 5 + 5 + 1 = 16 encodes, so 819 gets a single quality although it is still above
    // 600.
    const std::vector<std::pair<qint64, double>> expected = {
        {1600, 0.85}, {1600, 0.75}, {1600, 0.65}, {1600, 0.55}, {1600, 0.45}, {1280, 0.8},
        {1280, 0.7},  {1280, 0.6},  {1280, 0.5},  {1280, 0.4},  {1024, 0.8},  {1024, 0.7},
        {1024, 0.6},  {1024, 0.5},  {1024, 0.4},  {819, 0.8}};
    ASSERT_EQ(attempts.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(attempts[i].side, expected[i].first) << i;
        // Compared with a tolerance because tenths have no exact binary form, so a quality reached
        // by steps may differ from the literal in its last bits.
        EXPECT_NEAR(attempts[i].quality, expected[i].second, 1e-9) << i;
    }

    // A small picture is never enlarged, and stops once the next side would be below 600.
    const QString tiny = writeFile(m_dir.filePath("tiny.png"), {});
    ASSERT_TRUE(photo(500, 400).save(tiny, "PNG"));
    attempts.clear();
    const auto copy =
        Lightener::lightenImageWithCeiling(tiny, LightenTarget::mail, true, true, m_out, 1, &attempts);
    ASSERT_TRUE(copy);
    EXPECT_EQ(QFileInfo(*copy).fileName(), "tiny-leger.jpg");
    // The side stays at the picture's own 500, and the next one would be 500 * 0.8 = 400, below
    // 600. Only the five qualities from 0.85 to 0.45 are tried.
    ASSERT_EQ(attempts.size(), 5u);
    EXPECT_EQ(attempts.front().side, 500);
    EXPECT_NEAR(attempts.back().quality, 0.45, 1e-9);
}

TEST_F(LightenerTest, LocationGoesOnlyWhenAskedAndTheCopyIsUpright) {
    MediaFixtures::Exif exif;
    exif.dateTimeOriginal = "2024:07:14 10:30:00";
    exif.orientation = 6; // stored turned: shown upright after a quarter turn clockwise
    exif.gps = true;
    const QString source = writeFile(m_dir.filePath("portrait.jpg"),
                                     MediaFixtures::jpeg(MediaFixtures::cornerImage(200, 150), exif));
    // Proves that the source really carries a position. Otherwise the zero expected of the
    // stripped copy would hold for a photo that never had one.
    ASSERT_GT(gpsAndExifCounts(source).first, 0u);

    // A copy that must be made lighter than the photo (a ceiling of one byte), so it is encoded.
    const auto encoded = [&](const QString& photo, bool strip, bool convert) {
        return Lightener::lightenImageWithCeiling(photo, LightenTarget::whatsapp, strip, convert, m_out, 1,
                                                  nullptr);
    };
    const auto stripped = encoded(source, true, true);
    ASSERT_TRUE(stripped);
    const auto [gps, exifEntries] = gpsAndExifCounts(*stripped);
    EXPECT_EQ(gps, 0u);
    // Also shows that the copy still has an EXIF block, since gpsAndExifCounts returns zero for
    // both when there is none.
    EXPECT_GT(exifEntries, 0u); // the date and the rest of the Exif directory stay
    const auto properties = ImageIO::properties(*stripped);
    // The stored picture is 200 by 150, and the quarter turn applied to the pixels swaps its
    // sides. The orientation must then read 1, or a viewer would turn the picture a second time.
    EXPECT_EQ(properties->pixelSize, QSize(150, 200));
    EXPECT_EQ(properties->orientation, 1);
    // Upright: the red corner, top-left in the stored pixels, is now top-right.
    const QImage pixels(*stripped);
    // A quarter turn clockwise sends stored (x, y) to (149 - y, x). This pixel at (140, 10) comes
    // from stored (10, 9), in the top-left corner, while (10, 10) comes from stored (10, 139),
    // near the bottom-left. The limits of 200 and 60 leave room for JPEG loss.
    EXPECT_GT(qRed(pixels.pixel(140, 10)), 200);
    EXPECT_LT(qRed(pixels.pixel(10, 10)), 60);

    const auto kept = encoded(source, false, true);
    ASSERT_TRUE(kept);
    EXPECT_GT(gpsAndExifCounts(*kept).first, 0u);
    EXPECT_EQ(ImageIO::properties(*kept)->orientation, 1);

    // What a viewer reads: every Orientation tag of the copy says upright, in a JPEG and a HEIC.
    QStringList copies{*stripped, *kept};
    // The HEIC half needs both the fixture's encoder and the application's own. Without them the
    // list holds the two JPEG copies, and the checks below still run on those.
    if (MediaFixtures::canWriteHeic() && ImageIO::canWrite(ImageIO::OutputFormat::heic)) {
        const QString heic = m_dir.filePath("portrait.heic");
        ASSERT_TRUE(MediaFixtures::writeHeic(heic, MediaFixtures::cornerImage(200, 150), exif));
        // With convert off the copy stays HEIC, with it on the copy is a JPEG. Both start from a
        // turned HEIC, so both ways of writing the orientation are covered.
        for (const bool convert : {false, true}) {
            const auto heicCopy = encoded(heic, true, convert);
            ASSERT_TRUE(heicCopy);
            copies << *heicCopy;
        }
    }
    // One exiftool run reads all the copies together, so the list must be complete before this
    // call.
    const std::map<QString, QStringList> tagsOfCopies = orientationTags(copies);
    for (const QString& copy : copies) {
        const QStringList tags = tagsOfCopies.contains(copy) ? tagsOfCopies.at(copy) : QStringList();
        // Needed beside the loop below, which would pass without checking anything if a copy had
        // no Orientation tag.
        EXPECT_FALSE(tags.isEmpty()) << copy.toStdString();
        // A file may state its orientation in several groups, and viewers differ in which one they
        // read, so each tag has to agree.
        for (const QString& tag : tags)
            EXPECT_TRUE(tag.endsWith(": 1")) << copy.toStdString() << " " << tag.toStdString();
    }
}

// A 48 megapixel HEIC from a recent phone is lightened like any photo.
TEST_F(LightenerTest, ACameraSizedHeicIsLightened) {
    if (!MediaFixtures::canWriteHeic())
        GTEST_SKIP() << "no HEVC encoder here";
    const QString source = m_dir.filePath("IMG_0048.HEIC");
    ASSERT_TRUE(MediaFixtures::writeTiledHeic(
        source, {8064, 6048}, Qt::white, Qt::darkBlue,
        [](int column, int row) { return (column + row) % 3 == 0; }, 200'000));
    const auto copy = Lightener::lightenImage(source, LightenTarget::mail, true, true, m_out);
    ASSERT_TRUE(copy) << copy.error().errorDescription().toStdString();
    const auto properties = ImageIO::properties(*copy);
    ASSERT_TRUE(properties);
    EXPECT_EQ(properties->pixelSize.width(), LightenTargets::longestSide(LightenTarget::mail));
    // 8064 by 6048 is exactly 4 to 3. Cross-multiplying keeps the check in whole numbers, with no
    // rounding of a ratio.
    EXPECT_EQ(properties->pixelSize.height() * 4, properties->pixelSize.width() * 3);
}

TEST_F(LightenerTest, HeicStaysHeicUnlessConverted) {
    if (!MediaFixtures::canWriteHeic() || !ImageIO::canWrite(ImageIO::OutputFormat::heic))
        GTEST_SKIP() << "no HEVC encoder here";
    const QString source = m_dir.filePath("photo.HEIF");
    ASSERT_TRUE(MediaFixtures::writeHeic(source, photo(320, 240)));
    // A ceiling below the photo's size, so that the copy is encoded.
    const qint64 ceiling = QFileInfo(source).size() - 1;
    // This call and the next differ only in the convert flag: false keeps the format, true gives a
    // JPEG. The source's .HEIF ending becomes .heic in the copy's name.
    const auto heic =
        Lightener::lightenImageWithCeiling(source, LightenTarget::mail, true, false, m_out, ceiling, nullptr);
    ASSERT_TRUE(heic);
    EXPECT_EQ(QFileInfo(*heic).fileName(), "photo-leger.heic");
    EXPECT_TRUE(ImageIO::isHeif(*heic));
    const auto jpeg =
        Lightener::lightenImageWithCeiling(source, LightenTarget::mail, true, true, m_out, ceiling, nullptr);
    ASSERT_TRUE(jpeg);
    // No number is added, although the HEIC copy is in the same folder, because the two names
    // differ in their extension.
    EXPECT_EQ(QFileInfo(*jpeg).fileName(), "photo-leger.jpg");
    EXPECT_EQ(ImageIO::properties(*jpeg)->pixelSize, QSize(320, 240));
}

TEST_F(LightenerTest, HeicCopyIsNoHeavierThanTheJpegCopyNorItsSource) {
    if (!MediaFixtures::canWriteHeic() || !ImageIO::canWrite(ImageIO::OutputFormat::heic))
        GTEST_SKIP() << "no HEVC encoder here";
    const QString source = m_dir.filePath("IMG_0001.HEIC");
    ASSERT_TRUE(MediaFixtures::writeHeic(source, photo(320, 240)));
    // Every quality step the encode loop takes, at the photo's own size.
    for (const int quality : {85, 65, 40}) {
        const QImage picture = *ImageIO::decode(source);
        // Both formats encode the same decoded picture at the same nominal quality, so any
        // difference in size comes from the format and from how ImageIO maps the number onto it.
        const auto heic = ImageIO::encode(picture, ImageIO::OutputFormat::heic, quality);
        const auto jpeg = ImageIO::encode(picture, ImageIO::OutputFormat::jpeg, quality);
        ASSERT_TRUE(heic && jpeg);
        EXPECT_LE(heic->size(), jpeg->size()) << "quality " << quality;
    }
    const auto copy = Lightener::lightenImage(source, LightenTarget::telegram, true, false, m_out);
    ASSERT_TRUE(copy);
    // Equality is allowed because a photo that already fits may come back as its own bytes.
    EXPECT_LE(QFileInfo(*copy).size(), QFileInfo(source).size());
}

// A light copy is never heavier or worse than it needs to be. A photo that already fits the
// target's side and ceiling, in the format of its copy, is its own copy; when its location must go,
// that leaves its own bytes, the picture untouched. A photo that does not fit is encoded to fit,
// never heavier than itself: when no encode is lighter (a photo saved at a low quality), the photo
// itself is the copy again, without its location when asked.
TEST_F(LightenerTest, ACopyIsNeverHeavierOrWorseThanItNeedsToBe) {
    MediaFixtures::Exif dated;
    dated.dateTimeOriginal = "2024:07:14 10:30:00";
    // Copied from dated, so every source in this test has a capture date. That is what lets the
    // last loop demand DateTimeOriginal of each copy, stripped or not.
    MediaFixtures::Exif located = dated;
    located.gps = true;
    located.gpsPosition = true;
    const QImage small = photo(1200, 900), large = photo(3000, 2000);
    const std::map<QString, QByteArray> sources = {
        {"fits.jpg", MediaFixtures::jpeg(small, dated, 90)},
        {"fits-located.jpg", MediaFixtures::jpeg(small, located, 90)},
        {"large.jpg", MediaFixtures::jpeg(large, dated, 90)},
        {"large-located.jpg", MediaFixtures::jpeg(large, located, 90)},
        {"crushed-located.jpg", MediaFixtures::jpeg(large, located, 10)},
    };
    // The three possible outcomes: itself is the same bytes under the same name, stripped is the
    // same picture without its position, and encoded is a new JPEG cut to the target's side. The
    // last two take the -leger name.
    enum class Copy { itself, stripped, encoded };
    struct Case {
        QString source;
        LightenTarget target;
        bool strip;
        Copy copy;
    };
    std::vector<Case> cases;
    for (const LightenTarget target : LightenTargets::allCases()) {
        // Strip is on here, yet the photo has no position to lose, so its own bytes are expected.
        // The next two lines use the located photo, where the flag does decide the outcome.
        cases.push_back({"fits.jpg", target, true, Copy::itself});
        cases.push_back({"fits-located.jpg", target, true, Copy::stripped});
        cases.push_back({"fits-located.jpg", target, false, Copy::itself});
        cases.push_back({"large.jpg", target, false, Copy::encoded});
        cases.push_back({"large-located.jpg", target, true, Copy::encoded});
    }
    // Saved at quality 10, this photo is larger than the target's side but lighter than any encode
    // tried for it. The outcome then depends on the location alone: stripped when it must go,
    // untouched when it may stay.
    cases.push_back({"crushed-located.jpg", LightenTarget::telegram, true, Copy::stripped});
    cases.push_back({"crushed-located.jpg", LightenTarget::free, false, Copy::itself});

    QStringList copies;
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(QString("%1 for %2, strip %3")
                         .arg(c.source, LightenTargets::rawValue(c.target))
                         .arg(c.strip)
                         .toStdString());
        const QByteArray& bytes = sources.at(c.source);
        const QString source = writeFile(m_dir.filePath(c.source), bytes);
        const QDateTime past = backdate(source);
        // Each case gets its own folder. In a shared one a repeated source would come out
        // numbered, and the names expected below would not match.
        const QString out = m_dir.createFolder(QString("out%1").arg(i));
        std::vector<Lightener::ImageAttempt> attempts;
        const auto copy = Lightener::lightenImage(source, c.target, c.strip, true, out, &attempts);
        ASSERT_TRUE(copy);
        copies << *copy;
        const QString base = QFileInfo(c.source).completeBaseName();
        EXPECT_EQ(QFileInfo(*copy).lastModified(), past);
        switch (c.copy) {
        case Copy::itself:
            EXPECT_EQ(QFileInfo(*copy).fileName(), c.source);
            // m_dir.read takes a path relative to the test folder, so the folder's path and the
            // slash after it are cut off: <folder>/out0/fits.jpg becomes out0/fits.jpg.
            EXPECT_EQ(m_dir.read(QFileInfo(*copy).absoluteFilePath().mid(m_dir.path().size() + 1)), bytes);
            break;
        case Copy::stripped:
            EXPECT_EQ(QFileInfo(*copy).fileName(), base + "-leger.jpg");
            // The size must equal the source's to the byte, so the position goes without
            // shortening the file. The decoded pictures are then compared pixel for pixel, which
            // any new JPEG encode would be likely to fail.
            EXPECT_EQ(QFileInfo(*copy).size(), bytes.size());
            EXPECT_EQ(*ImageIO::decode(*copy), *ImageIO::decode(source));
            break;
        case Copy::encoded: {
            EXPECT_EQ(QFileInfo(*copy).fileName(), base + "-leger.jpg");
            EXPECT_LE(QFileInfo(*copy).size(), bytes.size());
            // min() keeps the expectation from enlarging the 3000 by 2000 source. The height is a
            // whole-number division: a side of 2560 gives 5120 / 3 = 1706, and 1600 gives 1066.
            const int side = std::min(3000, LightenTargets::longestSide(c.target));
            EXPECT_EQ(ImageIO::properties(*copy)->pixelSize, QSize(side, side * 2 / 3));
            break;
        }
        }
        // A photo that already fits must not be encoded even once, including when its location is
        // removed. The recorded attempts show this where the result alone might not.
        if (c.source.startsWith("fits")) {
            EXPECT_TRUE(attempts.empty());
        }
    }

    // What exiftool reads back: no position where it was to go, the date everywhere.
    const auto tags = MediaFixtures::exiftool({"-a", "-G1", "-s", "-n"}, copies);
    // copies and cases run in step: each case adds one path, and a failed copy ends the test
    // before this point. The same index therefore names a copy and what was asked of it.
    for (size_t i = 0; i < cases.size(); ++i) {
        const QStringList lines =
            tags.contains(copies[qsizetype(i)]) ? tags.at(copies[qsizetype(i)]) : QStringList();
        const bool locatedSource = cases[i].source.contains("located");
        // A position is expected exactly when the source had one and strip was off. The left side
        // is true when exiftool printed at least one GPSLatitude line.
        EXPECT_EQ(!lines.filter(QStringLiteral("GPSLatitude")).isEmpty(), locatedSource && !cases[i].strip)
            << copies[qsizetype(i)].toStdString();
        // Also guards the check above: a copy that exiftool did not report gives an empty list,
        // which would pass for a removed position but fails here.
        EXPECT_FALSE(lines.filter(QStringLiteral("DateTimeOriginal")).isEmpty())
            << copies[qsizetype(i)].toStdString();
    }
}

TEST_F(LightenerTest, AFileThatIsNoImageIsUnreadableAndLeavesNothing) {
    const QString source = writeFile(m_dir.filePath("broken.jpg"), "this is not a picture");
    const auto copy = Lightener::lightenImage(source, LightenTarget::whatsapp, true, true, m_out);
    ASSERT_FALSE(copy);
    EXPECT_EQ(copy.error().kind(), LightenError::Case::unreadable);
    EXPECT_TRUE(names(m_out).isEmpty());
}

TEST_F(LightenerTest, VideoBecomesH264Mp4WithTheIndexFirstAndItsTurnKept) {
    const QString source = m_dir.filePath("clip.MOV");
    ASSERT_TRUE(
        MediaFixtures::writeVideo(source, 640, 480, 30, 90, QStringLiteral("2024-05-01T10:00:00.000000Z")));
    const auto copy = Lightener::lightenVideo(source, LightenTarget::telegram, true, m_out);
    ASSERT_TRUE(copy) << copy.error().errorDescription().toStdString();
    EXPECT_EQ(QFileInfo(*copy).fileName(), "clip-leger.mp4");
    QFile file(*copy);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // avc1 is the sample entry that marks H.264 in an MP4.
    EXPECT_TRUE(bytes.contains("avc1"));
    // moov holds the index and mdat the media. With the index in front, a player can start before
    // it has received the whole file.
    EXPECT_LT(bytes.indexOf("moov"), bytes.indexOf("mdat"));
    const auto properties = VideoExport::properties(*copy);
    ASSERT_TRUE(properties);
    EXPECT_EQ(properties->rotation, 90);
    // The frames stay stored as 640 by 480 and the turn is kept as metadata, so the size shown has
    // its sides swapped.
    EXPECT_EQ(properties->displaySize, QSize(480, 640));
    EXPECT_EQ(properties->creationDate, QDateTime::fromString("2024-05-01T10:00:00Z", Qt::ISODate));
    EXPECT_NEAR(properties->duration, 1.2, 0.15);
    EXPECT_TRUE(VideoExport::firstFrame(*copy, 100));
    // The source's dates go to the copy.
    EXPECT_EQ(QFileInfo(*copy).lastModified(), QFileInfo(source).lastModified());
}

// The container's location entry and the codecs of its streams.
struct Probe {
    bool opened = false;
    QString location;
    QStringList codecs;
};
// Reads a file with libavformat directly instead of through VideoExport, so the results are
// checked by other code than the one under test. A file that does not open leaves opened false and
// the rest empty, so callers check opened before trusting an empty location.
Probe probe(const QString& path) {
    Probe result;
    AVFormatContext* context = nullptr;
    // On failure avformat_open_input frees the context itself, so the early return has nothing to
    // close.
    if (avformat_open_input(&context, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return result;
    // Reads some packets to fill in codec parameters that the header may not give.
    avformat_find_stream_info(context, nullptr);
    result.opened = true;
    // Without flags the whole key must match, ignoring case, so a variant with a suffix such as
    // location-eng is not returned here. The entry belongs to the context, hence the copy into a
    // QString before the close.
    if (const AVDictionaryEntry* entry = av_dict_get(context->metadata, "location", nullptr, 0))
        result.location = QString::fromUtf8(entry->value);
    for (unsigned i = 0; i < context->nb_streams; ++i)
        result.codecs << QString::fromUtf8(avcodec_get_name(context->streams[i]->codecpar->codec_id));
    avformat_close_input(&context);
    return result;
}

// The colour tags of a file's video stream: primaries, transfer, matrix.
std::array<int, 3> colourTags(const QString& path) {
    AVFormatContext* context = nullptr;
    if (avformat_open_input(&context, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return {-1, -1, -1};
    avformat_find_stream_info(context, nullptr);
    // Real tags are never negative, so -1 marks a file that has no video stream or did not open.
    // It cannot be mistaken for the "unspecified" tag.
    std::array<int, 3> tags{-1, -1, -1};
    const int index = av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index >= 0) {
        const AVCodecParameters* video = context->streams[index]->codecpar;
        tags = {video->color_primaries, video->color_trc, video->color_space};
    }
    avformat_close_input(&context);
    return tags;
}

TEST_F(LightenerTest, HdrVideoIsToneMappedToBt709AndSdrKeepsItsTags) {
    const QString hlg = m_dir.filePath("hdr.mkv");
    const QColor green(14, 222, 4), grey(128, 128, 128);
    ASSERT_TRUE(MovieFixture::writeHlg(hlg, 320, 240, green, grey));
    // Makes sure that the fixture is tagged as HLG in BT.2020. If the source were already BT.709,
    // the check on the copy would prove nothing about tone mapping.
    ASSERT_EQ(colourTags(hlg), (std::array<int, 3>{AVCOL_PRI_BT2020, AVCOL_TRC_ARIB_STD_B67, AVCOL_SPC_BT2020_NCL}));
    const auto copy = Lightener::lightenVideo(hlg, LightenTarget::telegram, true, m_out);
    ASSERT_TRUE(copy);
    EXPECT_EQ(colourTags(*copy), (std::array<int, 3>{AVCOL_PRI_BT709, AVCOL_TRC_BT709, AVCOL_SPC_BT709}));
    const auto frame = VideoExport::firstFrame(*copy, 0);
    ASSERT_TRUE(frame);
    // The frame is 320 wide, green on the left and grey on the right. x = 80 and x = 240 are the
    // middles of the two halves, far from the edge where chroma subsampling mixes the colours. The
    // tolerance of 24 allows for tone mapping and encoding loss.
    for (const auto& [x, colour] : {std::pair{80, green}, std::pair{240, grey}}) {
        const QColor shown = frame->pixelColor(x, 120);
        EXPECT_NEAR(shown.red(), colour.red(), 24) << x;
        EXPECT_NEAR(shown.green(), colour.green(), 24) << x;
        EXPECT_NEAR(shown.blue(), colour.blue(), 24) << x;
    }

    // An SDR video keeps the tags it came with.
    const QString sdr = m_dir.filePath("sdr.mov");
    MovieFixture::Options small;
    small.width = 320;
    small.height = 240;
    small.seconds = 0.2;
    small.sound = false;
    ASSERT_TRUE(MovieFixture::write(sdr, small));
    const auto sdrCopy = Lightener::lightenVideo(sdr, LightenTarget::telegram, true, m_out);
    ASSERT_TRUE(sdrCopy);
    // Compared with the source's own tags rather than with constants: the rule is that SDR tags
    // pass through, whatever they are.
    EXPECT_EQ(colourTags(*sdrCopy), colourTags(sdr));
}

TEST_F(LightenerTest, VideoKeepsItsSoundAndLosesItsLocationForSharing) {
    const QString source = m_dir.filePath("IMG_0007.MOV");
    MovieFixture::Options options;
    options.width = 640;
    options.height = 360;
    options.location = "+48.8584+002.2945/";
    ASSERT_TRUE(MovieFixture::write(source, options));
    ASSERT_EQ(probe(source).location, "+48.8584+002.2945/");

    const auto shared = Lightener::lightenVideo(source, LightenTarget::whatsapp, true, m_out);
    ASSERT_TRUE(shared);
    const Probe copy = probe(*shared);
    // A file that could not be opened would also show an empty location, so this has to hold
    // before the next line means anything.
    ASSERT_TRUE(copy.opened);
    EXPECT_TRUE(copy.location.isEmpty());
    EXPECT_EQ(copy.codecs, (QStringList{"h264", "aac"}));
    EXPECT_NEAR(VideoExport::properties(*shared)->duration, 1.0, 0.1);

    const auto kept = Lightener::lightenVideo(source, LightenTarget::whatsapp, false, m_out);
    ASSERT_TRUE(kept);
    EXPECT_EQ(QFileInfo(*kept).fileName(), "IMG_0007-leger-2.mp4");
    // The same source and target with strip off: the location comes through unchanged, so its
    // absence above is due to the flag and not to the encode.
    EXPECT_EQ(probe(*kept).location, "+48.8584+002.2945/");
}

// A GoPro's timed metadata: one GPS5 record of the position, scaled as the camera scales it, in
// its stream and device containers (big-endian key, type, size, count, then the values).
QByteArray gpmfPosition() {
    const auto be32 = [](qint32 value) {
        QByteArray bytes(4, '\0');
        qToBigEndian(value, bytes.data());
        return bytes;
    };
    // Builds one record: a four-character key, a type, the size of one element, the number of
    // elements in two bytes with the high one first, then the data. Lengths here are multiples of
    // four, so no padding is added.
    const auto record = [](const char* key, char type, int size, int count, const QByteArray& data) {
        QByteArray bytes(key, 4);
        bytes.append(type).append(char(size)).append(char(count >> 8)).append(char(count));
        return bytes + data;
    };
    // Each value is stored multiplied by the scale in the same place: 488,584,000 / 10,000,000 =
    // 48.8584 and 22,945,000 / 10,000,000 = 2.2945. A change to one list needs the matching change
    // in the other.
    QByteArray scale, position;
    for (const qint32 value : {10'000'000, 10'000'000, 1000, 1000, 100})
        scale += be32(value);
    for (const qint32 value : {488'584'000, 22'945'000, 35'000, 0, 0})
        position += be32(value);
    // SCAL holds five elements of 4 bytes, GPS5 one element of 20 bytes. Each record is an 8-byte
    // header plus 20 bytes, so the stream is 56 bytes, STRM 64 and DEVC 72. SCAL comes first
    // because it applies to the record after it.
    const QByteArray stream = record("SCAL", 'l', 4, 5, scale) + record("GPS5", 'l', 20, 1, position);
    const QByteArray strm = record("STRM", '\0', 1, int(stream.size()), stream);
    return record("DEVC", '\0', 1, int(strm.size()), strm);
}

// The lines of exiftool's reading that say where.
QStringList placeLines(const QStringList& lines) {
    // Matches anywhere in the line and in any case, so a place is caught by its group, its tag
    // name or its text. The timed text case is found through the word GPS in its value.
    QStringList places;
    for (const QString& line : lines)
        if (line.contains(QStringLiteral("GPS"), Qt::CaseInsensitive) ||
            line.contains(QStringLiteral("Location"), Qt::CaseInsensitive))
            places << line;
    return places;
}

// With its location to go, a video whose encode comes out heavier is never its own bytes, whether
// or not the libraries read a place in it: its own streams are the copy, in a new container with
// none of its metadata but its date, turned, timed and dated as the video, whatever form its place
// takes: XMP as photo editors and exiftool write it (the user data of a QuickTime movie, a box of
// its own in an MPEG-4), QuickTime keys, user data, the item list, FFmpeg's own entry, words of
// a comment, a still picture's Exif, a dashcam's timed text, a camera's timed metadata.
TEST_F(LightenerTest, AVideoWhoseEncodeIsHeavierIsItsOwnStreamsWithNoPlaceInAnyForm) {
    using Track = MovieFixture::Track;
    MediaFixtures::Exif located;
    located.gps = located.gpsPosition = true;
    const QByteArray still = MediaFixtures::jpeg(MediaFixtures::cornerImage(64, 48), located);
    const QStringList xmp = {"-XMP-exif:GPSLatitude=48.8584", "-XMP-exif:GPSLongitude=2.2945"};
    // One row per form a place can take. The first row has none and shows that the rule does not
    // depend on finding one. An empty mark skips the byte comparison, and exiftoolReads is false
    // where exiftool is not expected to report a place, so that the bytes alone tell.
    const struct {
        const char* form;
        QString name;
        QStringList exiftool;            // what exiftool writes into the movie
        std::optional<QString> location; // FFmpeg's own entry
        QList<Track> tracks;
        QByteArray mark;           // what the place leaves in the movie's bytes
        bool exiftoolReads = true; // whether exiftool finds the place in the movie
    } cases[] = {
        {"nothing", "IMG_0100.MOV", {}, {}, {}, {}, false},
        {"XMP in the user data", "IMG_0101.MOV", xmp, {}, {}, "xmpmeta"},
        {"XMP in a box of its own", "IMG_0102.mp4", xmp, {}, {}, "xmpmeta"},
        {"QuickTime keys", "IMG_0103.MOV", {"-Keys:GPSCoordinates=48.8584 N, 2.2945 E"}, {}, {}, "48.8584"},
        {"user data", "IMG_0104.MOV", {"-UserData:GPSCoordinates=48.8584 N, 2.2945 E"}, {}, {}, "48.8584"},
        {"item list", "IMG_0105.MOV", {"-ItemList:GPSCoordinates=48.8584 N, 2.2945 E"}, {}, {}, "48.8584"},
        {"FFmpeg's entry", "IMG_0106.MOV", {}, "+48.8584+002.2945/", {}, "48.8584"},
        {"a comment",
         "IMG_0107.MOV",
         {"-UserData:Comment=Tour Eiffel, 48.8584 N 2.2945 E"},
         {},
         {},
         "48.8584",
         false},
        {"a still picture's Exif",
         "IMG_0108.MOV",
         {},
         {},
         {Track{Track::Kind::still, still}},
         QByteArray("Exif\0\0", 6),
         false},
        {"timed text",
         "IMG_0109.MOV",
         {},
         {},
         {Track{Track::Kind::text, "GPS 48.8584 N 2.2945 E"}},
         "48.8584"},
        {"timed metadata", "IMG_0110.MOV", {}, {}, {Track{Track::Kind::data, gpmfPosition()}}, "GPS5"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.form);
        // Emptied for each case so that the folder listing below can be compared with a single
        // name.
        QDir(m_out).removeRecursively();
        QDir().mkpath(m_out);
        const QString source = m_dir.filePath(test.name);
        MovieFixture::Options options;
        options.width = 320;
        options.height = 240;
        // A low bit rate keeps the source so small that an encode comes out heavier, which is the
        // condition for taking its own streams instead.
        options.videoBitRate = 100'000;
        options.clockwise = 90;
        options.location = test.location;
        options.tracks = test.tracks;
        options.container = test.name.endsWith(".mp4") ? "mp4" : "mov";
        ASSERT_TRUE(MovieFixture::write(source, options));
        if (!test.exiftool.isEmpty()) {
            QProcess exiftool;
            // exiftool edits the movie after FFmpeg has written it, since these forms are not ones
            // the fixture writes. -overwrite_original stops it from leaving a backup beside the
            // source.
            exiftool.start("exiftool",
                           QStringList{"-q", "-overwrite_original"} + test.exiftool + QStringList{source});
            ASSERT_TRUE(exiftool.waitForFinished(30000) && exiftool.exitCode() == 0)
                << exiftool.readAllStandardError().toStdString();
        }
        // Has to come after exiftool, which rewrites the file and would give it a new modification
        // date.
        const QDateTime past = backdate(source);

        const auto copy = Lightener::lightenVideo(source, LightenTarget::whatsapp, true, m_out);
        ASSERT_TRUE(copy);
        const QFileInfo sourceInfo(source);
        // The name tells which path was taken: an encode is always expected as .mp4, while a copy
        // of the streams keeps the video's own extension in lower case, so IMG_0101.MOV gives
        // IMG_0101-leger.mov.
        EXPECT_EQ(names(m_out),
                  QStringList{sourceInfo.completeBaseName() + "-leger." + sourceInfo.suffix().toLower()});
        EXPECT_LE(QFileInfo(*copy).size(), sourceInfo.size());
        QFile sourceFile(source), copyFile(*copy);
        ASSERT_TRUE(sourceFile.open(QIODevice::ReadOnly) && copyFile.open(QIODevice::ReadOnly));
        const QByteArray sourceBytes = sourceFile.readAll(), copyBytes = copyFile.readAll();
        // Written with EXPECT_TRUE so that a failure prints this sentence and not the content of
        // two whole movies.
        EXPECT_TRUE(copyBytes != sourceBytes) << "the copy is the video's own bytes";
        if (!test.mark.isEmpty()) {
            // The mark must be found in the source first; a wrong mark would otherwise be missing
            // from the copy for no good reason.
            EXPECT_TRUE(sourceBytes.contains(test.mark));
            EXPECT_FALSE(copyBytes.contains(test.mark));
        }

        // As exiftool reads them, into every track: the place is in the video, not in its copy.
        const auto seen = MediaFixtures::exiftool({"-a", "-G1", "-n", "-ee", "-s"}, {source, *copy});
        ASSERT_EQ(seen.size(), 2u) << "exiftool did not run";
        EXPECT_EQ(placeLines(seen.at(source)).isEmpty(), !test.exiftoolReads)
            << placeLines(seen.at(source)).join('\n').toStdString();
        EXPECT_EQ(placeLines(seen.at(*copy)), QStringList())
            << placeLines(seen.at(*copy)).join('\n').toStdString();

        // As libavformat reads them: the pictures and the sound alone, turned, timed and dated.
        const Probe read = probe(*copy);
        ASSERT_TRUE(read.opened);
        // Exactly two streams: the still picture, text and data tracks added by some cases must be
        // gone as whole tracks, not just emptied.
        EXPECT_EQ(read.codecs, (QStringList{"h264", "aac"}));
        const auto properties = VideoExport::properties(*copy);
        const auto original = VideoExport::properties(source);
        ASSERT_TRUE(properties && original);
        EXPECT_FALSE(properties->location);
        // Without a turn in the source, the equality on the next line would also hold for a copy
        // that had lost it.
        EXPECT_NE(original->rotation, 0);
        EXPECT_EQ(properties->rotation, original->rotation);
        EXPECT_EQ(properties->displaySize, QSize(240, 320));
        EXPECT_NEAR(properties->duration, 1.0, 0.1);
        EXPECT_EQ(properties->creationDate, original->creationDate);
        // Two missing dates would compare as equal just above, so the copy's date must also be a
        // real one.
        EXPECT_TRUE(properties->creationDate.isValid());
        EXPECT_TRUE(VideoExport::firstFrame(*copy, 100));
        EXPECT_EQ(QFileInfo(*copy).lastModified(), past);
    }
}

TEST_F(LightenerTest, LargeVideoIsReducedToThePresetBox) {
    const QString source = m_dir.filePath("wide.mp4");
    ASSERT_TRUE(MediaFixtures::writeVideo(source, 1920, 1080, 10, 0, std::nullopt));
    const auto copy = Lightener::lightenVideo(source, LightenTarget::mail, true, m_out);
    ASSERT_TRUE(copy);
    // Mail starts at the 960x540 preset, and the source has the same 16 to 9 shape, so it fills
    // the box exactly.
    EXPECT_EQ(VideoExport::properties(*copy)->displaySize, QSize(960, 540));
}

TEST_F(LightenerTest, DamagedVideoFailsAndLeavesNothing) {
    const QString source = writeFile(m_dir.filePath("broken.mov"), QByteArray(5000, 'v'));
    const auto copy = Lightener::lightenVideo(source, LightenTarget::whatsapp, true, m_out);
    ASSERT_FALSE(copy);
    EXPECT_EQ(copy.error().kind(), LightenError::Case::videoFailed);
    // A failed export must also remove whatever it had begun to write.
    EXPECT_TRUE(names(m_out).isEmpty());
}

TEST(VideoExportTest, SharingFilterDropsOnlyLocationKeys) {
    // Covers the plain key, one with a language suffix, a dotted QuickTime key and one spelled
    // with GPS.
    for (const QString key :
         {"location", "location-eng", "com.apple.quicktime.location.ISO6709", "GPSCoordinates"})
        EXPECT_TRUE(VideoExport::isLocationKey(key)) << key.toStdString();
    // These must survive sharing: dropping creation_time or rotate would cost the copy its date or
    // its turn.
    for (const QString key : {"creation_time", "title", "make", "model", "rotate"})
        EXPECT_FALSE(VideoExport::isLocationKey(key)) << key.toStdString();
}

// Exports stood in for by files of chosen sizes (sparse, so nothing large is written).
class FakeExports {
public:
    // Size per preset; a missing preset fails.
    explicit FakeExports(std::map<QString, qint64> sizes) : m_sizes(std::move(sizes)) {
        // Replaces the exporter for the whole process with a lambda that captures this, so the
        // object must live as long as the replacement. The destructor puts the real exporter back,
        // and two of these should not overlap.
        Lightener::setVideoExporterForTesting(
            [this](const QString&, const QString& destination, const QString& preset, bool) -> QString {
                // Noted before the lookup, so a preset that fails is listed as tried too.
                tried << preset;
                const auto found = this->m_sizes.find(preset);
                if (found == this->m_sizes.end())
                    return QStringLiteral("failed");
                QFile file(destination);
                // resize() sets the length without writing data, so a file of 900,000,000 bytes
                // takes almost no time or disk.
                if (!file.open(QIODevice::WriteOnly) || !file.resize(found->second))
                    return QStringLiteral("no file");
                // An empty string means success; any other text is the reason for the failure.
                return {};
            });
    }
    ~FakeExports() { Lightener::setVideoExporterForTesting({}); }
    QStringList tried;

private:
    std::map<QString, qint64> m_sizes;
};

TEST_F(LightenerTest, VideoPresetsAreTriedUntilOneFits) {
    const QString source = writeFile(m_dir.filePath("film.mov"), "source");
    // Telegram keeps the first export at any size. WhatsApp passes over 40,000,000 and stops at
    // 12,000,000, within its 15,000,000. When nothing fits, the last and smallest is kept, here
    // 16,000,000. For mail the second preset fails, so the 25,000,000 bytes already made are kept
    // rather than lost.
    const struct {
        LightenTarget target;
        std::map<QString, qint64> sizes;
        QStringList tried;
        qint64 kept;
    } cases[] = {
        {LightenTarget::telegram, {{"1920x1080", 900'000'000}}, {"1920x1080"}, 900'000'000},
        {LightenTarget::whatsapp,
         {{"1280x720", 40'000'000}, {"960x540", 12'000'000}},
         {"1280x720", "960x540"},
         12'000'000},
        {LightenTarget::whatsapp,
         {{"1280x720", 40'000'000}, {"960x540", 30'000'000}, {"640x480", 16'000'000}},
         {"1280x720", "960x540", "640x480"},
         16'000'000},
        {LightenTarget::mail, {{"960x540", 25'000'000}}, {"960x540", "640x480"}, 25'000'000},
    };
    for (const auto& test : cases) {
        QDir(m_out).removeRecursively();
        QDir().mkpath(m_out);
        // Created inside the loop so that tried starts empty for each case and the real exporter
        // is back before the next one is installed.
        FakeExports exports(test.sizes);
        const auto copy = Lightener::lightenVideo(source, test.target, true, m_out);
        ASSERT_TRUE(copy);
        EXPECT_EQ(exports.tried, test.tried);
        // The exports that were passed over must be deleted, and the one kept must carry the plain
        // name with no number.
        EXPECT_EQ(names(m_out), QStringList{"film-leger.mp4"});
        EXPECT_EQ(QFileInfo(*copy).size(), test.kept);
    }

    // With no size for any preset every export fails. There is then no earlier result to fall back
    // on, and the call reports an error.
    FakeExports none({});
    const auto failed = Lightener::lightenVideo(source, LightenTarget::whatsapp, true, m_out);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().errorDescription(), "Impossible d'alléger cette vidéo.");
}

// A PDF of pictures like a scanner makes, one page per picture.
QString scannedPdf(const QString& path, const QList<QSizeF>& pageSizesMm) {
    QPdfWriter writer(path);
    writer.setResolution(150);
    bool first = true;
    int seed = 1;
    QPainter painter;
    for (const QSizeF& size : pageSizesMm) {
        // The size applies to the next page started, so it is set before begin() for the first
        // page and before newPage() for the others.
        writer.setPageSize(QPageSize(size, QPageSize::Millimeter));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        if (first) {
            painter.begin(&writer);
            first = false;
        } else {
            writer.newPage();
        }
        const QRect page(0, 0, writer.width(), writer.height());
        // The picture is made at the page's own pixel size, one pixel per dot at 150 dpi. The seed
        // changes with each page, so no two pages hold the same noise.
        painter.drawImage(page, photo(page.width(), page.height(), seed++));
    }
    // end() completes the document. Without it the file would be finished only as the painter and
    // writer are destroyed.
    painter.end();
    return path;
}

TEST_F(LightenerTest, ScannedPdfBecomesSmallerWithItsPageSizesKept) {
    // An upright page and a wide one of another size, so a copy that gave all pages the first
    // one's size would fail.
    const QString source = scannedPdf(m_dir.filePath("scan.pdf"), {QSizeF(210, 297), QSizeF(148, 105)});
    const auto copy = Lightener::lightenPDF(source, LightenTarget::telegram, m_out);
    ASSERT_TRUE(copy);
    EXPECT_EQ(QFileInfo(*copy).fileName(), "scan-leger.pdf");
    EXPECT_LT(QFileInfo(*copy).size(), QFileInfo(source).size());
    QPdfDocument original, light;
    ASSERT_EQ(original.load(source), QPdfDocument::Error::None);
    ASSERT_EQ(light.load(*copy), QPdfDocument::Error::None);
    ASSERT_EQ(light.pageCount(), 2);
    for (int page = 0; page < 2; ++page) {
        // Sizes are in points, and half a point allows for rounding between the page size and the
        // pixels of its rendering.
        EXPECT_NEAR(light.pagePointSize(page).width(), original.pagePointSize(page).width(), 0.5);
        EXPECT_NEAR(light.pagePointSize(page).height(), original.pagePointSize(page).height(), 0.5);
    }
    EXPECT_FALSE(light.render(0, QSize(100, 141)).isNull());
    EXPECT_EQ(names(m_out), QStringList{"scan-leger.pdf"}); // no render left behind
}

TEST_F(LightenerTest, TextPdfThatWouldGrowIsCopiedUnderItsOwnName) {
    const QString source = m_dir.filePath("rapport.pdf");
    {
        // The inner block closes the painter and then the writer, in reverse order of declaration,
        // so the PDF is complete before it is dated and read.
        QPdfWriter writer(source);
        QPainter painter(&writer);
        painter.setFont(QFont("Noto Sans", 12));
        painter.drawText(QRect(0, 0, writer.width(), writer.height()), Qt::TextWordWrap,
                         QString("Rapport annuel. ").repeated(200));
    }
    const QDateTime past = backdate(source);
    const auto first = Lightener::lightenPDF(source, LightenTarget::whatsapp, m_out);
    ASSERT_TRUE(first);
    // Pictures of text pages would weigh more than the text itself, so the file is copied. It
    // keeps its plain name, because -leger is for copies that were really changed.
    EXPECT_EQ(QFileInfo(*first).fileName(), "rapport.pdf");
    const auto second = Lightener::lightenPDF(source, LightenTarget::whatsapp, m_out);
    ASSERT_TRUE(second);
    // A copy under its own name still goes through the numbering, so the first one is not
    // overwritten.
    EXPECT_EQ(QFileInfo(*second).fileName(), "rapport-2.pdf");
    EXPECT_EQ(m_dir.read("out/rapport-2.pdf"), m_dir.read("rapport.pdf"));
    EXPECT_EQ(QFileInfo(*second).lastModified(), past);
}

TEST_F(LightenerTest, TurnedPageIsCopiedUnchangedAndNonPdfIsUnreadable) {
    // A small PDF written by hand, whose only page carries /Rotate 90. It has no cross-reference
    // table, so a reader has to find the objects by scanning for them.
    const QByteArray turned =
        "%PDF-1.4\n"
        "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Rotate 90 >> endobj\n"
        "trailer << /Root 1 0 R >>\n%%EOF\n";
    const QString source = writeFile(m_dir.filePath("tourne.pdf"), turned);
    const auto copy = Lightener::lightenPDF(source, LightenTarget::whatsapp, m_out);
    ASSERT_TRUE(copy);
    EXPECT_EQ(QFileInfo(*copy).fileName(), "tourne.pdf");
    EXPECT_EQ(m_dir.read("out/tourne.pdf"), turned);

    // The name ends in .pdf but the content is plain text: the error has to come from reading the
    // file, not from its extension.
    const QString fake = writeFile(m_dir.filePath("faux.pdf"), "pas un PDF");
    const auto failed = Lightener::lightenPDF(fake, LightenTarget::whatsapp, m_out);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind(), LightenError::Case::unreadable);
}

TEST_F(LightenerTest, OtherFilesAreZippedOnlyWhenThatHelps) {
    // 19 bytes repeated 500,000 times make 9,500,000, and such repetition compresses very well.
    // The check below asks for less than a tenth, 950,000 bytes.
    const QString text =
        writeFile(m_dir.filePath("report.txt"), QByteArray("une ligne de texte\n").repeated(500'000));
    const auto zipped = Lightener::zipOrCopy(text, m_out);
    ASSERT_TRUE(zipped);
    // .zip is added after the full name, so the original extension stays visible and is there
    // again once unpacked.
    EXPECT_EQ(QFileInfo(*zipped).fileName(), "report.txt.zip");
    EXPECT_LT(QFileInfo(*zipped).size(), QFileInfo(text).size() / 10);

    // Random bytes do not compress, so a zip of them would be slightly larger than the file. The
    // fixed seed makes the same noise on each run.
    QByteArray noise(200'000, '\0');
    QRandomGenerator random(3);
    for (char& byte : noise)
        byte = static_cast<char>(random.bounded(256));
    const QString song = writeFile(m_dir.filePath("song.mp3"), noise);
    const QDateTime past = backdate(song);
    const auto copied = Lightener::zipOrCopy(song, m_out);
    ASSERT_TRUE(copied);
    EXPECT_EQ(QFileInfo(*copied).fileName(), "song.mp3");
    // The copy won, so no archive may be left beside it, even if one was made to compare the
    // sizes.
    EXPECT_FALSE(QFileInfo::exists(QDir(m_out).filePath("song.mp3.zip")));
    EXPECT_EQ(m_dir.read("out/song.mp3"), noise);
    EXPECT_EQ(QFileInfo(*copied).lastModified(), past);

    // A file that cannot be read: the system's reason comes back inside a sentence of the
    // interface language.
    const auto missing = Lightener::zipOrCopy(m_dir.filePath("absent.doc"), m_out);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind(), LightenError::Case::fileSystem);
    // The expected reason comes from strerror at run time, so the test follows the system's
    // language. The character before the colon is a no-break space, as French typography asks, and
    // an ordinary space would not match.
    EXPECT_EQ(missing.error().errorDescription(),
              "Impossible de faire la copie allégée\u00a0: " + QString::fromLocal8Bit(std::strerror(ENOENT)));
}

} // namespace
