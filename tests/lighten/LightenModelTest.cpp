// The light-copy list: what is added and refused, the run one file after another, clearing the
// output folder, Photos items, and sending the copies with stand-ins for other programs.

#include "lighten/LightenModel.h"

#include "../photolibrary/MediaFixtures.h"
#include "../shellshared/Fakes.h"
#include "MovieFixture.h"
#include "lighten/Lightener.h"
#include "platform/FileNames.h"
#include "platform/ImageIO.h"
#include "platform/Pasteboard.h"
#include "platform/Paths.h"
#include "i18n/Localizer.h"
#include "platform/SystemSettings.h"
#include "shell/shared/AppAutomation.h"
#include "support/HostileNames.h"
#include "support/TestDir.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Builds an expected sentence from its French key through Localizer, so it comes out in the
// language in force at the moment of the call. `%@` marks the place of an argument.
QString text(const char* key, const QStringList& arguments = {}) {
    return Localizer::text(QString::fromUtf8(key), arguments);
}

// A text that depends on a count, the count its only argument.
QString text(const char* key, qint64 count) {
    // The count goes in twice: as a number it chooses between the "one:" and "other:" forms, as a
    // string it fills `%@`. With 2, "one:%@ ajouté|other:%@ ajoutés" gives "2 ajoutés" in French.
    return Localizer::plural(QString::fromUtf8(key), count, {QString::number(count)});
}

// The tests drive a real model: sources are written into a test folder, handed over with add(),
// and the run is awaited by turning the event loop. Results are then read from the items and from
// the output folder, which models share because its path comes from a static function.
class LightenModelTest : public ::testing::Test {
protected:
    // Cleaning only in TearDown would not be enough: a test program that was killed never gets
    // there, and the copies it left would upset the file counts. The pasteboard is emptied because
    // a test that expects no files on it could otherwise see those of an earlier send.
    void SetUp() override {
        QDir(LightenModel::outputFolder()).removeRecursively();
        Pasteboard::clear();
    }
    void TearDown() override { QDir(LightenModel::outputFolder()).removeRecursively(); }

    // The default size matters to callers: a photo 800 wide keeps its width in a WhatsApp copy,
    // while one 3000 wide comes out at 1600.
    QString photo(const QString& name, int width = 800, int height = 600) {
        return m_dir.createFile(name, MediaFixtures::jpeg(MediaFixtures::cornerImage(width, height)));
    }
    // add() takes URLs, but an item's `url` and `output` are used as plain paths, so the
    // conversion is needed on the way in and again when comparing with doneURLs().
    static QList<QUrl> urls(const QStringList& paths) {
        QList<QUrl> result;
        for (const QString& path : paths)
            result << QUrl::fromLocalFile(path);
        return result;
    }
    // Turns the event loop while waiting, so the model's signals and results can arrive. It gives
    // false after 30 seconds, and true at once when no run was ever started, so callers also check
    // the states of the items.
    static bool waitIdle(LightenModel& model) {
        return QTest::qWaitFor([&] { return !model.running(); }, 30000);
    }
    // States in list order, so that one comparison covers both the number of items and the outcome
    // of each.
    static QList<LightenItem::State> states(const LightenModel& model) {
        QList<LightenItem::State> result;
        for (const LightenItem& item : model.items())
            result << item.state;
        return result;
    }

    TestDir m_dir;
};

TEST_F(LightenModelTest, ChoosingATargetResetsTheBudget) {
    LightenModel model;
    EXPECT_EQ(model.target(), LightenTarget::whatsapp);
    EXPECT_EQ(model.limitMB(), 20);
    // The row for WhatsApp stands last so that the loop ends on the target the test began with;
    // the check after the loop relies on that when it expects 20 again.
    const std::pair<LightenTarget, qint64> cases[] = {{LightenTarget::telegram, 2000},
                                                      {LightenTarget::free, 100},
                                                      {LightenTarget::mail, 20},
                                                      {LightenTarget::whatsapp, 20}};
    for (const auto& [target, budget] : cases) {
        // 500 is the budget of no target in the table, so a setTarget() that left the limit alone
        // would fail in whichever round it happened.
        model.setLimitMB(500);
        model.setTarget(target);
        EXPECT_EQ(model.limitMB(), budget);
    }
    model.setLimitMB(500);
    model.setTarget(model.target()); // the same target again still resets
    EXPECT_EQ(model.limitMB(), 20);
}

TEST_F(LightenModelTest, DuplicatesEmptyFilesAndPackagesAreRefused) {
    LightenModel model;
    // With the automatic run off, add() only fills the list, and the sizes and notices below are
    // those of adding alone.
    model.setAutoLighten(false);
    const QString a = photo("a.jpg"), b = photo("b.jpg");
    const QString empty = m_dir.createFile("vide.txt");
    // Writing a file inside it creates the package as an ordinary folder; it is the folder itself
    // that is handed to add() below.
    m_dir.createFile("Photos Library.photoslibrary/database/Photos.sqlite", "db");

    model.add(urls({a, b, m_dir.filePath("Photos Library.photoslibrary")}));
    // Three paths go in and two items come out. The notice joins both results with a dot: how many
    // were added, then why the library was left out.
    EXPECT_EQ(model.items().size(), 2);
    EXPECT_EQ(model.notice(),
              text("one:%@ ajouté|other:%@ ajoutés", 2) + QString::fromUtf8(" · ") +
                  text("Photothèque ignorée\u00a0: utilise «\u00a0Choisir dans Images\u00a0»."));

    // Three different refusals share one notice: `a` is already listed, `empty` has no bytes and
    // the last path does not exist. They are added one at a time so that no refusal hides behind
    // another.
    for (const QString& path : {a, empty, m_dir.filePath("absent.jpg")}) {
        model.add(urls({path}));
        EXPECT_EQ(model.items().size(), 2);
        EXPECT_EQ(model.notice(), text("Rien d'ajouté (fichier vide ou déjà dans la liste)."));
    }
    // The count belongs to the latest add(), not to the life of the model: the first call skipped
    // a package, the later ones had none, so it is back at 0.
    EXPECT_EQ(model.skippedPackages(), 0);
    EXPECT_FALSE(model.running()) << "nothing runs while autoLighten is off";
}

TEST_F(LightenModelTest, FoldersGiveTheirVisibleFilesUpToTheCap) {
    LightenModel model;
    model.setAutoLighten(false);
    m_dir.createFile("dossier/a.txt", "a");
    m_dir.createFile("dossier/sous/b.txt", "b");
    // Two ways of being hidden: a file whose own name starts with a dot, and a file with a visible
    // name below a folder that starts with one. Neither may be listed.
    m_dir.createFile("dossier/.cache", "hidden");
    m_dir.createFile("dossier/.cachee/c.txt", "hidden");
    // An application bundle is a folder with a visible name, so a walk that looked for dots alone
    // would go into it and list Info.plist.
    m_dir.createFile("dossier/Outil.app/Contents/Info.plist", "bundle");
    // The link leads to a file the same walk already finds. It must not show up as a third entry,
    // neither under its own name nor as a second a.txt.
    QFile::link(m_dir.filePath("dossier/a.txt"), m_dir.filePath("dossier/lien.txt"));
    model.add(urls({m_dir.filePath("dossier")}));
    QStringList names;
    for (const LightenItem& item : model.items())
        names << QDir(m_dir.filePath("dossier")).relativeFilePath(item.url);
    // The comparison is exact, so it fixes the order too: the file of the folder itself comes
    // before that of its subfolder.
    EXPECT_EQ(names, (QStringList{"a.txt", "sous/b.txt"}));

    // Goes 20 files past the cap. The number is padded to five digits, as in f00007.txt, so that
    // the order of names is also the order of numbers.
    for (int i = 0; i < LightenModel::maxExpandedFiles + 20; ++i)
        m_dir.createFile(QStringLiteral("beaucoup/f%1.txt").arg(i, 5, 10, QChar('0')), "x");
    // Given after a folder that fills the cap by itself, this file must be left out: the cap
    // counts over the whole add() and does not start again for the next path.
    const QString after = m_dir.createFile("zz-apres.txt", "x");
    LightenModel big;
    big.setAutoLighten(false);
    big.add(urls({m_dir.filePath("beaucoup"), after}));
    EXPECT_EQ(big.items().size(), LightenModel::maxExpandedFiles);
    EXPECT_TRUE(std::none_of(big.items().cbegin(), big.items().cend(),
                             [&](const LightenItem& item) { return item.url == after; }));
}

// A folder's files of every visible name are lightened, photos and others alike; each copy has a
// name of its own that fits, in text.
TEST_F(LightenModelTest, FilesOfEveryNameAreLightened) {
    LightenModel model;
    // The automatic run stays on in this test, so add() below is also what starts the work.
    const QString folder = m_dir.createFolder("noms");
    const QByteArray jpeg = MediaFixtures::jpeg(MediaFixtures::cornerImage(800, 600));
    // Names are handled as bytes, since a Linux file name need not be valid text. A name that
    // could not be written stops the test here; otherwise the counts below would be wrong for a
    // reason that has nothing to do with the model.
    for (const QByteArray& name : HostileNames::names(".jpg"))
        ASSERT_TRUE(HostileNames::write(folder, name, jpeg)) << HostileNames::printable(name);
    // The same names again with another extension, so that they also pass through the handling of
    // files that are not pictures.
    for (const QByteArray& name : HostileNames::names(".txt"))
        ASSERT_TRUE(HostileNames::write(folder, name, QByteArray(5000, 'a')))
            << HostileNames::printable(name);
    model.add(urls({folder}));
    // Only names that a folder walk shows are expected in the list. Each was written with two
    // extensions, hence twice their number.
    const qsizetype visible = HostileNames::visibleNames().size();
    ASSERT_EQ(model.items().size(), 2 * visible);
    ASSERT_TRUE(waitIdle(model));
    for (const LightenItem& item : model.items()) {
        EXPECT_EQ(item.state, LightenItem::State::done)
            << HostileNames::printable(FileNames::encode(item.url)) << " " << item.failure.toStdString();
        const QByteArray output = FileNames::encode(item.output);
        // A source name may hold bytes that are not text, but the name of its copy may not: it has
        // to be readable by the programs that receive it.
        EXPECT_FALSE(FileNames::hasRawBytes(item.output)) << HostileNames::printable(output);
        // The 255 of Linux file systems is a limit in bytes, not characters, so the encoded name
        // is measured. For "/a/bc.jpg", 9 bytes with the last slash at 2, the sum gives 9 - 2 - 1
        // = 6, the length of "bc.jpg".
        EXPECT_LE(output.size() - output.lastIndexOf('/') - 1, 255);
        EXPECT_TRUE(QFileInfo::exists(item.output)) << HostileNames::printable(output);
    }
    // Checks that no two copies share a name: if one had overwritten another, each item would
    // still point at an existing file, but the folder would hold fewer than the list.
    EXPECT_EQ(QDir(LightenModel::outputFolder()).entryList(QDir::Files).size(), 2 * visible);
}

TEST_F(LightenModelTest, RunTakesItemsOneAfterAnotherWithTheOptionsItStartedWith) {
    LightenModel model;
    model.setAutoLighten(false);
    MediaFixtures::Exif located;
    located.gps = true;
    // The two large photos show by their width which target was used, and the second also carries
    // a place to be removed. The text file between them makes the run pass from one kind of work
    // to another.
    const QStringList sources = {
        photo("un.jpg", 3000, 2000), m_dir.createFile("deux.txt", QByteArray(50'000, 'a')),
        m_dir.createFile("trois.jpg", MediaFixtures::jpeg(MediaFixtures::cornerImage(3000, 2000), located))};
    model.add(urls(sources));
    // Order of work, and never two at once.
    QStringList order;
    int mostWorking = 0;
    // Connected before run() so that the start of the first item is not missed. The list is read
    // afresh at each signal, because the signal carries no word of what changed.
    QObject::connect(&model, &LightenModel::changed, [&] {
        int working = 0;
        for (const LightenItem& item : model.items()) {
            if (item.state == LightenItem::State::working) {
                ++working;
                // The signal can come several times while one file is being worked on; the path is
                // noted only when it differs from the last one, so a file taken once appears once.
                if (order.isEmpty() || order.last() != item.url)
                    order << item.url;
            }
        }
        mostWorking = std::max(mostWorking, working);
    });
    model.run();
    // Running as soon as run() returns: the event loop has not turned since, so what follows is
    // certain to happen during the run.
    EXPECT_TRUE(model.running());
    // Too late for this run, which makes every copy with the options it started with.
    model.setTarget(LightenTarget::telegram);
    model.setStripLocation(false);
    // Removing and clearing are ignored during a run, whereas the add() below is accepted.
    model.remove(model.items().first().id);
    model.clear();
    EXPECT_EQ(model.items().size(), 3) << "the list cannot change under a run";
    const QString fourth = photo("quatre.jpg");
    // The fourth file joins the run in progress and is finished with it, although the automatic
    // run is off: that setting governs starting a run, not what a run picks up.
    model.add(urls({fourth}));
    ASSERT_TRUE(waitIdle(model));

    EXPECT_EQ(order, sources + QStringList{fourth});
    EXPECT_EQ(mostWorking, 1);
    ASSERT_EQ(states(model), QList<LightenItem::State>(4, LightenItem::State::done));
    const LightenItem& first = model.items()[0];
    EXPECT_EQ(QFileInfo(first.output).fileName(), "un-leger.jpg");
    // Index 1 is the text file and has no width. The photos of 3000 points come down to 1600, and
    // the last one, 800 wide, is not enlarged.
    for (const int index : {0, 2, 3})
        EXPECT_EQ(QImage(model.items()[index].output).width(), index == 3 ? 800 : 1600)
            << "made for WhatsApp, the target when the run started";
    // The source is checked first: if the fixture had written no place, finding none in the copy
    // would prove nothing.
    ASSERT_GT(MediaFixtures::gpsEntries(ImageIO::exifBlock(sources[2])), 0u);
    EXPECT_EQ(MediaFixtures::gpsEntries(ImageIO::exifBlock(model.items()[2].output)), 0u)
        << "the location goes, as when the run started";
    EXPECT_EQ(first.before, QFileInfo(sources[0]).size());
    EXPECT_EQ(first.after, QFileInfo(first.output).size());
    // A file that is not a picture keeps its full name and gains an extension, where a photo gets
    // a suffix before its own.
    EXPECT_EQ(QFileInfo(model.items()[1].output).fileName(), "deux.txt.zip");
    EXPECT_EQ(model.doneURLs().size(), 4);

    // Waiting items count with their own size, done ones with their copy's.
    const QString waiting = m_dir.createFile("cinq.bin", QByteArray(5'000, 'z'));
    // The run is over and the automatic run is off, so this file stays waiting. It counts with its
    // own 5,000 bytes, next to the sizes of the four finished copies.
    model.add(urls({waiting}));
    qint64 expected = 5'000;
    for (const LightenItem& item : model.items())
        if (item.state == LightenItem::State::done)
            expected += item.after;
    EXPECT_EQ(model.usedBytes(), expected);
}

// A light copy is never heavier than its source, and never encoded below the first quality that
// fits the target: a photo already crushed and a picture of text that PNG keeps small are their
// own copies, under their own names; a video at a low rate is its own streams in a new container
// without its metadata, whether or not a place is read in it, and a photo that an encode makes
// lighter is encoded.
TEST_F(LightenModelTest, ACopyIsNeverHeavierThanItsSource) {
    // A picture of fine, irregular detail compresses badly, so the JPEG quality it is saved with
    // weighs heavily on its size. The pixel at x 10, y 20 gets red 70 + 60 = 130, green 200 and
    // blue 10 ^ 20 = 30. At 1700 wide it also exceeds the 1600 of a WhatsApp copy.
    const QImage detailed = [] {
        QImage image(1700, 1200, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, qRgb((x * 7 + y * 3) % 256, (x * y) % 256, (x ^ y) % 256));
        return image;
    }();
    QImage page(1200, 900, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        // The inner block ends the painter before the page is converted and saved. The last of the
        // 30 lines sits at 40 + 29 × 28 = 852, inside the height of 900.
        QPainter painter(&page);
        painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 14));
        for (int line = 0; line < 30; ++line)
            painter.drawText(40, 40 + line * 28, QStringLiteral("Ligne %1 : le texte d'une page copiée").arg(line));
    }
    QByteArray png;
    {
        QBuffer buffer(&png);
        // Indexed colour takes one byte a pixel and suits a page with few shades, which keeps the
        // PNG small enough for an encoded photo to lose against it.
        ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) &&
                    page.convertToFormat(QImage::Format_Indexed8).save(&buffer, "PNG"));
    }
    MovieFixture::Options screencast;
    screencast.width = 640;
    screencast.height = 360;
    screencast.sound = false;
    screencast.videoBitRate = 60'000;
    // Copied from the first set of options so that the place is the one difference between the two
    // videos: both must be handled alike.
    MovieFixture::Options located = screencast;
    located.location = QStringLiteral("+48.8584+002.2945/");
    const QString crushed = m_dir.createFile("ecrase.jpg", MediaFixtures::jpeg(detailed, std::nullopt, 40));
    // This local variable hides the text() function of the same name for the rest of the test, so
    // Localizer sentences cannot be built that way here.
    const QString text = m_dir.createFile("texte.png", png);
    const QString video = m_dir.filePath("ecran.mov"), locatedVideo = m_dir.filePath("ecran-lieu.mov");
    ASSERT_TRUE(MovieFixture::write(video, screencast));
    ASSERT_TRUE(MovieFixture::write(locatedVideo, located));
    // The same picture as the crushed one, at a far higher quality. Same pixels, opposite
    // outcomes: it is the weight of the source that decides whether an encode is worth it.
    const QString fine = m_dir.createFile("fine.jpg", MediaFixtures::jpeg(detailed, std::nullopt, 98));

    const struct {
        QString source;
        QString copy; // the copy's name
    } cases[] = {
        {crushed, "ecrase.jpg"},
        {text, "texte.png"},
        {video, "ecran-leger.mov"},
        {locatedVideo, "ecran-lieu-leger.mov"},
        {fine, "fine-leger.jpg"},
    };
    LightenModel model;
    model.setAutoLighten(false);
    // Items come in the order of the table, and the checks below pair them by index; the sizes are
    // compared first so that the index stays within both.
    for (const auto& c : cases)
        model.add(urls({c.source}));
    model.run();
    ASSERT_TRUE(waitIdle(model));
    ASSERT_EQ(model.items().size(), std::size(cases));
    for (qsizetype i = 0; i < model.items().size(); ++i) {
        const LightenItem& item = model.items()[i];
        const auto& c = cases[i];
        SCOPED_TRACE(c.copy.toStdString() + " from " + std::to_string(item.before) + " to " +
                     std::to_string(item.after));
        ASSERT_EQ(item.state, LightenItem::State::done) << item.failure.toStdString();
        EXPECT_EQ(QFileInfo(item.output).fileName(), c.copy);
        EXPECT_EQ(item.before, QFileInfo(c.source).size());
        EXPECT_EQ(item.after, QFileInfo(item.output).size());
        EXPECT_LE(item.after, item.before);
        // An unchanged name in the table means that the copy is the source itself, so its bytes
        // must match exactly. A name with the suffix is a newly written file and is held only to
        // the size check.
        if (c.copy == QFileInfo(c.source).fileName()) {
            QFile copy(item.output), source(c.source);
            ASSERT_TRUE(copy.open(QIODevice::ReadOnly) && source.open(QIODevice::ReadOnly));
            EXPECT_EQ(copy.readAll(), source.readAll());
        }
    }
}

TEST_F(LightenModelTest, AddingStartsTheRunAndFailuresStayOnTheirRow) {
    LightenModel model;
    // The unreadable file goes first, so the success of the second also shows that a failure does
    // not end the run.
    const QString broken = m_dir.createFile("casse.jpg", "not a picture");
    const QString good = photo("bon.jpg");
    model.add(urls({broken, good}));
    EXPECT_TRUE(model.running());
    ASSERT_TRUE(waitIdle(model));
    ASSERT_EQ(states(model), (QList{LightenItem::State::failed, LightenItem::State::done}));
    EXPECT_EQ(model.items()[0].failure, text("Impossible de lire ce fichier."));
    EXPECT_EQ(model.doneURLs(), QList<QUrl>{QUrl::fromLocalFile(model.items()[1].output)});
}

TEST_F(LightenModelTest, ClearingTheOutputFolderTrashesItsFilesAndDoneItems) {
    LightenModel model;
    EXPECT_FALSE(QFileInfo::exists(LightenModel::outputFolder()));
    // Clearing when there is nothing to clear is not an error: it still gives the usual notice,
    // with a count of 0.
    model.clearOutputFolder(); // no folder yet
    EXPECT_EQ(
        model.notice(),
        text("one:%@ fichier allégé mis à la Corbeille.|other:%@ fichiers allégés mis à la Corbeille.", 0));

    // The first three succeed and d.jpg fails, being no picture. This gives the 3 in the notice
    // further down and the one item that remains.
    model.add(urls(
        {photo("a.jpg"), photo("b.jpg"), m_dir.createFile("c.txt", "ccc"), m_dir.createFile("d.jpg", "bad")}));
    ASSERT_TRUE(waitIdle(model));
    // A hidden file placed there by hand is not among the 3 counted. The listing below leaves
    // hidden files out as well, so it says nothing about what became of this one.
    QFile hidden(QDir(LightenModel::outputFolder()).filePath(".cache"));
    ASSERT_TRUE(hidden.open(QIODevice::WriteOnly));
    hidden.close();
    model.clearOutputFolder();
    EXPECT_EQ(
        model.notice(),
        text("one:%@ fichier allégé mis à la Corbeille.|other:%@ fichiers allégés mis à la Corbeille.", 3));
    // Finished items leave the list together with their copies; the failed one had no copy and
    // stays, with its reason.
    ASSERT_EQ(model.items().size(), 1);
    EXPECT_EQ(model.items()[0].state, LightenItem::State::failed);
    EXPECT_EQ(QDir(LightenModel::outputFolder()).entryList(QDir::Files | QDir::NoDotAndDotDot),
              QStringList{});
    // Into the user's Trash, never beside the working directory (a photo that fits is its own
    // copy, under its own name).
    EXPECT_TRUE(QFileInfo::exists(QDir(Paths::applicationSupport()).filePath("Trash/files/a.jpg")));
    EXPECT_FALSE(QFileInfo::exists("files/a.jpg"));
}

TEST_F(LightenModelTest, ChosenFilesAreAddedAndTheirFolderRemembered) {
    LightenModel model;
    model.setAutoLighten(false);
    const QString a = photo("choix/a.jpg");
    model.addChosen({a});
    EXPECT_EQ(model.items().size(), 1);
    // What is remembered is the folder that holds the chosen file, not the file, and it goes to
    // the settings so that it outlives this model.
    EXPECT_EQ(QSettings().value("lastPickedFolder").toString(), m_dir.filePath("choix"));
    // An empty choice must leave the remembered folder as it was: there is no file to take a
    // folder from.
    model.addChosen({}); // a cancelled panel
    EXPECT_EQ(model.items().size(), 1);
    EXPECT_EQ(QSettings().value("lastPickedFolder").toString(), m_dir.filePath("choix"));
}

TEST_F(LightenModelTest, PhotosItemsAreFetchedIntoTheImportFolderOneByOne) {
    QDir(Paths::pictures()).mkpath("Vacances");
    const QString path = QDir(Paths::pictures()).filePath("Vacances/IMG_0042.JPG");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(MediaFixtures::jpeg(MediaFixtures::cornerImage(300, 200)));
    file.close();
    // An asset is named by its path below the pictures folder, so the same name leads to the file
    // written above. The second asset has no file behind it and its fetch fails.
    const PhotoAsset good{"Vacances/IMG_0042.JPG", PhotoMediaType::image, {}, 0};
    const PhotoAsset gone{"Vacances/absent.JPG", PhotoMediaType::image, {}, 0};

    LightenModel model;
    model.setAutoLighten(false);
    QStringList notices;
    QObject::connect(&model, &LightenModel::changed, [&] {
        // The notice is optional and has to be tested before it is read. Repeats are dropped,
        // since the signal also announces changes that leave the notice alone.
        if (model.notice() && (notices.isEmpty() || notices.last() != *model.notice()))
            notices << *model.notice();
    });
    // The missing item sits between two good ones to show that the import goes on after a failure,
    // and the same asset comes twice to show that each fetch is a file of its own.
    model.importAssets({good, gone, good});
    EXPECT_TRUE(model.importing());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.importing(); }, 10000));
    // The second "1 ajouté" belongs to the third asset, because fetched files are added one by
    // one; the last notice then gives the total of 2. The missing item leaves no notice of its
    // own, and none counting 3 of 3 is expected.
    EXPECT_EQ(
        notices,
        (QStringList{text("Préparation %@ sur %@…", {"1", "3"}), text("one:%@ ajouté|other:%@ ajoutés", 1),
                     text("Préparation %@ sur %@…", {"2", "3"}), text("one:%@ ajouté|other:%@ ajoutés", 1),
                     text("one:%@ ajouté|other:%@ ajoutés", 2)}));
    // Both items come from one asset, yet they are not refused as duplicates: duplicates are told
    // by path, and these paths differ.
    ASSERT_EQ(model.items().size(), 2) << "each fetch writes a new file";
    for (const LightenItem& item : model.items()) {
        EXPECT_EQ(QFileInfo(item.url).absolutePath(), Paths::temporarySubfolder("Ferrolin-import").value());
        EXPECT_TRUE(QFileInfo(item.url).fileName().endsWith("-IMG_0042.JPG"));
        // Four characters and a dash before the 12 of the name make 17. The prefix keeps two
        // fetches of the same picture apart, while the ending still shows its name.
        EXPECT_EQ(QFileInfo(item.url).fileName().size(), QString("xxxx-IMG_0042.JPG").size());
    }

    // A new model, so that no earlier success plays a part: when nothing at all could be fetched,
    // the notice says so instead of giving a count.
    LightenModel none;
    none.importAssets({gone});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !none.importing(); }, 10000));
    EXPECT_EQ(none.notice(), text("Impossible de récupérer ces photos."));
}

class LightCopySendTest : public LightenModelTest {
protected:
    // Three items: two copies made, one failed.
    void makeCopies(LightenModel& model) {
        // A failed assertion in here leaves this function only, not the test that called it. The
        // target is set last, so a test that wants another must choose it after calling this.
        model.add(urls({photo("a.jpg"), m_dir.createFile("b.jpg", "bad"), photo("c.jpg")}));
        ASSERT_TRUE(waitIdle(model));
        ASSERT_EQ(model.doneURLs().size(), 2);
        model.setTarget(LightenTarget::whatsapp);
    }
    // Compares by program, so it is true for the application that `m_apps` installed and not for
    // something else that was launched.
    bool appStarted() const {
        return std::any_of(m_launcher.launched.cbegin(), m_launcher.launched.cend(),
                           [&](const Workspace::Application& app) { return app.program == m_apps.program; });
    }

    // Sends, the model's question answered as the page does: from `answers` in turn, recorded
    // in `asked`.
    void send(LightenModel& model) {
        // The flag is written as a digit, so an entry reads "WhatsApp 1" or "WhatsApp 0".
        const auto answer = [&](const QString& app, bool canAllow) {
            m_asked << QStringLiteral("%1 %2").arg(app).arg(canAllow);
            using Choice = LightenModel::PasteChoice;
            // The answer is given from inside the signal, before send() has returned, and the
            // model has to accept that. Running out of prepared answers means cancel, so an
            // unexpected question opens nothing.
            model.answerPaste(m_answers.isEmpty() ? Choice::cancel : m_answers.takeFirst());
        };
        // The connection lasts for a single send: the lambda refers to local variables, and a
        // question that came later would find them gone.
        const auto asking = QObject::connect(&model, &LightenModel::pasteQuestion, answer);
        model.send();
        QObject::disconnect(asking);
    }

    AppFolders m_apps;
    FakeLauncher m_launcher;
    // Not trusted until a test says so; the tests in which the question is asked rely on this.
    FakeKeys m_keys;
    QList<LightenModel::PasteChoice> m_answers;
    // Grows over the sends of one test, so a test that sends three times finds three entries.
    QStringList m_asked;
};

TEST_F(LightCopySendTest, NothingDoneSendsNothing) {
    LightenModel model;
    model.add(urls({m_dir.createFile("bad.jpg", "bad")}));
    ASSERT_TRUE(waitIdle(model));
    // Adding leaves a notice of its own, so the check is that sending changes nothing, not that
    // there is no notice.
    const auto before = model.notice();
    // The list includes Messages, which the model refuses as a target on this desktop; that round
    // sends with the target chosen before it.
    for (const LightenTarget target : LightenTargets::allCases()) {
        model.setTarget(target);
        send(model);
    }
    EXPECT_EQ(model.notice(), before);
    EXPECT_TRUE(Pasteboard::files().isEmpty());
    // The launcher keeps three separate records: programs started with arguments, applications
    // launched, and files shown in the file manager. All must be empty.
    EXPECT_TRUE(m_launcher.starts.isEmpty() && m_launcher.launched.isEmpty() && m_launcher.shown.isEmpty());
}

TEST_F(LightCopySendTest, WhatsAppIsOpenedAndPastedIntoWhenKeysAreAllowed) {
    m_apps.install("io.github.mimbrero.WhatsAppDesktop.desktop", "WhatsApp Desktop"); // the second identifier
    m_keys.isTrusted = true;
    LightenModel model;
    makeCopies(model);
    send(model);
    EXPECT_EQ(model.notice(), text("Ouverture de %@…", {"WhatsApp"}));
    EXPECT_TRUE(appStarted());
    EXPECT_EQ(Pasteboard::files(), model.doneURLs());
    // Half of the delay passes with the event loop turning, so a paste posted too early would have
    // its chance to show up here.
    QTest::qWait(AppAutomation::pasteDelayMs / 2);
    EXPECT_TRUE(m_keys.posted.isEmpty()) << "the paste waits for the app";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_keys.posted.isEmpty(); }, 5000));
    EXPECT_EQ(m_keys.posted, QList<KeyEvents::Key>{KeyEvents::Key::V});
    // Two arguments go in, the count and the application, so the helper that takes a count alone
    // does not serve.
    EXPECT_EQ(model.notice(),
              Localizer::plural(
                  "one:%@ fichier déposé dans %@. Vérifie la conversation et appuie sur Envoyer.|other:%@ "
                  "fichiers déposés dans %@. Vérifie la conversation et appuie sur Envoyer.",
                  2, {"2", "WhatsApp"}));
    EXPECT_TRUE(m_asked.isEmpty());
}

TEST_F(LightCopySendTest, WithoutKeysTheViewsQuestionDecides) {
    m_apps.install("com.github.eneshecan.WhatsAppForLinux.desktop", "WhatsApp for Linux");
    LightenModel model;
    makeCopies(model);
    const auto before = model.notice();
    // Whether the question offers to allow pasting depends on the desktop having those settings,
    // so the expected flag is asked of SystemSettings, not fixed.
    const QString question =
        QStringLiteral("WhatsApp %1").arg(SystemSettings::available(SystemSettings::Pane::accessibility));

    // Cancelling still leaves the files on the pasteboard: they are put there before the question
    // is asked.
    m_answers = {LightenModel::PasteChoice::cancel};
    send(model);
    EXPECT_EQ(Pasteboard::files(), model.doneURLs());
    EXPECT_FALSE(appStarted());
    EXPECT_EQ(model.notice(), before);
    EXPECT_EQ(m_asked, QStringList{question});

    // Choosing to allow pasting opens no application either and leaves the notice alone; the user
    // has to send again afterwards.
    m_answers = {LightenModel::PasteChoice::allowPasting};
    send(model);
    EXPECT_FALSE(appStarted());
    EXPECT_EQ(model.notice(), before);

    m_answers = {LightenModel::PasteChoice::openApp};
    send(model);
    EXPECT_EQ(m_asked.size(), 3);
    EXPECT_TRUE(appStarted());
    // The notice arrives some time after the launch, hence the wait. Since keys are still not
    // allowed, it tells the user to press Ctrl+V, and no key may have been posted.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return model.notice() ==
                   text("Fichiers copiés\u00a0: fais Ctrl+V dans %@ pour les coller.", {"WhatsApp"});
        },
        5000));
    EXPECT_TRUE(m_keys.posted.isEmpty());
}

// The answer comes after send() has returned, as the page's alert gives it: it acts on the paste
// that was asked about, once; an answer without a question does nothing.
TEST_F(LightCopySendTest, TheAnswerComesAfterTheQuestionAndCountsOnce) {
    m_apps.install("com.github.eneshecan.WhatsAppForLinux.desktop", "WhatsApp for Linux");
    LightenModel model;
    makeCopies(model);
    model.answerPaste(LightenModel::PasteChoice::openApp);
    EXPECT_FALSE(appStarted());
    QStringList asked;
    // This listener records and does not answer, so send() returns with the question still open.
    QObject::connect(&model, &LightenModel::pasteQuestion, [&](const QString& app, bool) { asked << app; });
    model.send();
    EXPECT_EQ(asked, QStringList{"WhatsApp"});
    EXPECT_FALSE(appStarted());
    model.answerPaste(LightenModel::PasteChoice::openApp);
    EXPECT_TRUE(appStarted());
    // Emptied so that a second launch could be seen: without this the check after the repeated
    // answer would find the first one.
    m_launcher.launched.clear();
    model.answerPaste(LightenModel::PasteChoice::openApp);
    EXPECT_FALSE(appStarted());
}

TEST_F(LightCopySendTest, KeysAllowedWhileTheAppStartsStillPaste) {
    m_apps.install("com.github.eneshecan.WhatsAppForLinux.desktop", "WhatsApp for Linux");
    LightenModel model;
    makeCopies(model);
    m_answers = {LightenModel::PasteChoice::openApp};
    send(model);
    // Granted after send() has returned but before the delay is over. The right to post keys is
    // therefore looked at again when the time to paste comes, not just when the question is asked.
    m_keys.isTrusted = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_keys.posted.isEmpty(); }, 5000));
}

TEST_F(LightCopySendTest, MissingAppLeavesTheCopiesOnThePasteboard) {
    // Keys are allowed, so no question stands in the way, and no application was installed, so the
    // search for one is what fails.
    m_keys.isTrusted = true;
    LightenModel model;
    makeCopies(model);
    send(model);
    EXPECT_EQ(
        model.notice(),
        text("%@ n'est pas installé sur cet ordinateur. Les fichiers sont copiés\u00a0: colle-les (Ctrl+V) "
             "où tu veux.",
             {"WhatsApp"}));
    EXPECT_EQ(Pasteboard::files(), model.doneURLs());
}

TEST_F(LightCopySendTest, TelegramsShareServiceTakesTheCopiesFirst) {
    m_apps.install("org.telegram.desktop.desktop", "Telegram Desktop", "-- %u");
    LightenModel model;
    makeCopies(model);
    // Text is put there as a marker: sharing goes straight to the program, and what the user had
    // copied must survive it.
    Pasteboard::setText("avant");
    model.setTarget(LightenTarget::telegram);
    send(model);
    EXPECT_EQ(
        model.notice(),
        text("Choisis la personne dans la fenêtre %@ qui vient de s'ouvrir, puis envoie.", {"Telegram"}));
    EXPECT_EQ(Pasteboard::text(), "avant");
    // The program is started with the files as arguments, so it appears in `starts` and not in
    // `launched`, which is where an opened application would be.
    ASSERT_EQ(m_launcher.starts.size(), 1);
    EXPECT_TRUE(m_launcher.starts[0].arguments.contains("-sendpath"));
    EXPECT_TRUE(m_asked.isEmpty());
}

TEST_F(LightCopySendTest, MailMessagesAndAnyApp) {
    LightenModel model;
    makeCopies(model);

    // Messages cannot take files on this desktop: the model refuses it before any copy is made.
    model.setTarget(LightenTarget::messages);
    EXPECT_NE(model.target(), LightenTarget::messages);

    // This target does both things: the copies go on the pasteboard and are shown in the file
    // manager, in a single call that carries them together.
    model.setTarget(LightenTarget::free);
    send(model);
    EXPECT_EQ(Pasteboard::files(), model.doneURLs());
    ASSERT_EQ(m_launcher.shown.size(), 1);
    EXPECT_EQ(m_launcher.shown[0], model.doneURLs());
    EXPECT_EQ(
        model.notice(),
        text("one:%@ fichier copié (Ctrl+V pour coller) et affiché dans le gestionnaire de fichiers pour le "
             "glisser où tu veux.|other:%@ fichiers copiés (Ctrl+V pour coller) et affichés dans le "
             "gestionnaire de fichiers pour les glisser où tu veux.",
             2));

    model.setTarget(LightenTarget::mail);
    const auto before = model.notice();
    m_launcher.starts.clear();
    // The result depends on the machine: without xdg-email only the notice that mail is
    // unavailable can be checked, and the test ends there.
    if (QStandardPaths::findExecutable("xdg-email").isEmpty()) {
        send(model);
        EXPECT_EQ(model.notice(), text("Mail n'est pas disponible sur cet ordinateur."));
        return;
    }
    send(model);
    ASSERT_EQ(m_launcher.starts.size(), 1);
    EXPECT_EQ(QFileInfo(m_launcher.starts[0].program).fileName(), "xdg-email");
    EXPECT_EQ(model.notice(), before);
    // A program that exists but fails to start gives the same notice as one that is missing.
    m_launcher.succeeds = false;
    send(model);
    EXPECT_EQ(model.notice(), text("Mail n'est pas disponible sur cet ordinateur."));
}

} // namespace
