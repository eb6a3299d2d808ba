// Every page's main job, run once with every module of the build and once without each module in
// turn (see ferrolin_test's WITHOUT_EACH_MODULE), on a private X server so that key presses are
// real: each job gives its own result, or, when it needs the module this run lacks, the page's
// sentence naming the missing part. Never an empty or a wrong result, never one recorded as done.

#include "../duplicates/DupFixtures.h"
#include "../photolibrary/MediaFixtures.h"
#include "../photolibrary/PictureFolder.h"
#include "../photos/CameraFixture.h"
#include "../shellshared/Fakes.h"
#include "chatspdf/ConversationPDF.h"
#include "conversations/ConvSource.h"
#include "conversations/ConversationsModel.h"
#include "duplicates/DuplicatesModel.h"
#include "lighten/LightenModel.h"
#include "photos/CopyHistory.h"
#include "photos/PhotoBackupModel.h"
#include "photos/PhotosLibraryBackup.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "print/PrintModel.h"
#include "i18n/Localizer.h"
#include "i18n/MissingPart.h"
#include "shell/shared/Alert.h"
#include "shell/shared/PDFActions.h"
#include "shell/shared/PDFPreview.h"
#include "support/TestDir.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QDateTime june2024(QDate(2024, 6, 1), QTime(9, 0), Qt::UTC);

// The module this run lacks; empty in the run with every module.
QString removedModule() {
    return qEnvironmentVariable("FERROLIN_TEST_WITHOUT_MODULE");
}

// The part of the program each module gives.
std::optional<Unavailable::Part> partOf(const QString& module) {
    static const QHash<QString, Unavailable::Part> parts = {
        {"camera", Unavailable::Part::camera},  {"duplicates-photos", Unavailable::Part::pictures},
        {"image", Unavailable::Part::pictures}, {"keys", Unavailable::Part::keyPresses},
        {"pdf", Unavailable::Part::pdfPages},   {"pdfview", Unavailable::Part::pdfView},
        {"video", Unavailable::Part::videos},
    };
    const auto found = parts.constFind(module);
    return found == parts.cend() ? std::nullopt : std::optional(*found);
}

// A text of the interface, as the pages show it.
QString say(const char* french, const QStringList& arguments = {}) {
    return Localizer::text(QString::fromUtf8(french), arguments);
}

// What a tool that reads PDFs says of one: its pages ("pages") or its pictures ("pictures").
qsizetype readBack(const QString& pdf, const QString& what) {
    QProcess tool;
    if (what == u"pages") {
        tool.start("pdfinfo", {pdf});
        tool.waitForFinished(30000);
        for (const QByteArray& line : tool.readAllStandardOutput().split('\n'))
            if (line.startsWith("Pages:"))
                return line.mid(6).trimmed().toLongLong();
        return -1;
    }
    tool.start("pdfimages", {"-list", pdf});
    tool.waitForFinished(30000);
    // Two header lines, then one line per picture.
    return tool.exitCode() == 0 ? qsizetype(tool.readAllStandardOutput().trimmed().count('\n')) - 1 : -1;
}

QString onePagePdf(const QString& path) {
    QPdfWriter writer(path);
    QPainter painter(&writer);
    painter.fillRect(QRect(0, 0, 2000, 2000), Qt::red);
    return path;
}

// The files below `folder` but its bookkeeping (names starting with a dot), sorted.
QStringList filesBelow(const QString& folder) {
    QStringList found;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!it.fileName().startsWith(u'.') && !it.fileName().startsWith(u"Ferrolin-echecs"))
            found << QDir(folder).relativeFilePath(path);
    }
    found.sort();
    return found;
}

// The duplicates page's scan of two identical videos and two versions of one photo.
QString similarPhotos() {
    TestDir dir;
    dir.createFile("a/clip.mov", QByteArray(3000, 'a'));
    dir.createFile("b/clip.mov", QByteArray(3000, 'a'));
    const QImage picture = DupFixtures::scene(7);
    dir.createFile("photos/big.jpg", DupFixtures::jpeg(picture, 95));
    dir.createFile("photos/small.jpg", DupFixtures::jpeg(DupFixtures::resized(picture, {320, 240}), 50));
    DuplicatesModel model;
    model.setFolder(dir.path());
    model.scan();
    if (!QTest::qWaitFor([&] { return model.scanned(); }, 60000))
        return "no end";
    QString shown =
        QStringLiteral("exact %1, similar %2").arg(model.exact().size()).arg(model.similar().size());
    if (!model.missingPart().isEmpty())
        shown += " · " + model.missingPart();
    return shown;
}

// The photo page's copy of the photo library: where each copy went, what the index recorded, and
// the run's last problem.
QString libraryCopy(const QString& name, const std::function<void(const QString&)>& make) {
    PictureFolder pictures;
    PhotosLibraryBackup::setAvailableBytesForTesting(std::optional<qint64>());
    make(PictureFolder::path(name));
    PictureFolder::touch(name, june2024);
    PhotosLibraryBackup backup;
    backup.checkAndStart();
    const bool ended = QTest::qWaitFor(
        [&] { return !backup.working() && backup.state().kind != PhotosLibraryBackup::State::Kind::copying; },
        60000);
    PhotosLibraryBackup::setAvailableBytesForTesting(std::nullopt);
    if (!ended)
        return "no end";
    const QString folder = Paths::photoBackupDefault();
    QFile indexFile(QDir(folder).filePath(".Ferrolin-photos.json"));
    QStringList recorded;
    if (indexFile.open(QIODevice::ReadOnly))
        for (const QJsonValue& place : QJsonDocument::fromJson(indexFile.readAll()).object())
            recorded << place.toString();
    const auto& state = backup.state();
    QString shown = QStringLiteral("copied %1, failed %2: %3; recorded: %4")
                        .arg(state.copied)
                        .arg(state.failed)
                        .arg(filesBelow(folder).join(", "), recorded.join(", "));
    if (!state.text.isEmpty())
        shown += " · " + state.text;
    QDir(folder).removeRecursively();
    return shown;
}

// The light-copy page's copy of one file: done, or the row's failure.
QString lightCopy(const std::function<QString(TestDir&)>& make) {
    TestDir dir;
    const QString source = make(dir);
    LightenModel model;
    model.add({QUrl::fromLocalFile(source)});
    if (!QTest::qWaitFor([&] { return !model.running(); }, 60000) || model.items().size() != 1)
        return "no end";
    const LightenItem& item = model.items().first();
    QDir(LightenModel::outputFolder()).removeRecursively();
    if (item.state == LightenItem::State::done)
        return "done";
    return "failed · " + item.failure;
}

// The print page's layout of a list: its sheets, and its notice when it tells of a failure.
QString printLayout(const std::function<QStringList(TestDir&)>& make) {
    TestDir dir;
    PrintModel model;
    model.add(make(dir));
    if (!QTest::qWaitFor([&] { return !model.building(); }, 60000))
        return "no end";
    QString shown = QStringLiteral("%1 sheets").arg(model.pageCount());
    if (!model.previewPath().isEmpty())
        shown += QStringLiteral(", %1 read back").arg(readBack(model.previewPath(), "pages"));
    if (model.noticeIsFailure() && model.notice())
        shown += " · " + *model.notice();
    return shown;
}

// Printing a PDF into a file through the print dialog: the pages written, or the alert.
QString printToFile() {
    TestDir dir;
    const QString pdf = onePagePdf(dir.filePath("page.pdf"));
    PDFActions::PrintChoice choice;
    choice.file = dir.filePath("printed.pdf");
    PDFActions::setNextPrintChoicesForTesting({choice});
    Alert::setNextAnswersForTesting({0});
    Alert::askedForTesting();
    bool finished = false;
    PDFActions::printPDF(pdf, nullptr, [&finished] { finished = true; });
    if (!QTest::qWaitFor([&] { return finished; }, 60000))
        return "no end";
    PDFActions::setNextPrintChoicesForTesting({});
    if (const QStringList asked = Alert::askedForTesting(); !asked.isEmpty())
        return asked.join(" / ");
    return QStringLiteral("printed %1 page").arg(readBack(choice.file, "pages"));
}

// The conversations page's PDF of a conversation with a photo: its pictures, or its error.
QString conversationWithAPhoto() {
    TestDir dir;
    QImage photo(120, 80, QImage::Format_RGB32);
    photo.fill(Qt::darkGreen);
    const QString path = dir.filePath("photo.jpg");
    photo.save(path);
    const ChatTranscript transcript{
        "Vacances", {{QDateTime(QDate(2025, 3, 3), QTime(9, 0), Qt::UTC), "Léa", "la plage", {path}}}};
    const auto built = ConversationPDF::build(transcript, "WhatsApp");
    if (!built)
        return built.error().errorDescription();
    const qsizetype pictures = readBack(built->pdf, "pictures");
    QFile::remove(built->pdf);
    QFile::remove(QFileInfo(built->pdf)
                      .dir()
                      .filePath(ConversationPDF::sideFileName(QFileInfo(built->pdf).fileName())));
    return QStringLiteral("%1 picture").arg(pictures);
}

// The PDF shown in a page (the conversation viewer, the print preview): shown, or the place's note.
QString showPdf() {
    TestDir dir;
    PDFPreview preview(onePagePdf(dir.filePath("page.pdf")));
    const auto* note = preview.findChild<QLabel*>("pdfView");
    return note && !note->text().isEmpty() ? note->text() : QStringLiteral("shown");
}

// The photo page's import from the iPhone: the copies by month, or the page's message.
QString import() {
    CopyHistory::reset();
    CameraFixture camera;
    TestDir destination;
    Settings::setString("photoBackupFolder", destination.filePath("Photos"));
    camera.folder.createFile("DCIM/100APPLE/IMG_0001.JPG", QByteArray(2000, 'p'),
                             QDateTime(QDate(2023, 3, 15), QTime(10, 20), Qt::UTC));
    camera.plugIn();
    QString shown;
    {
        PhotoBackupModel model;
        using Kind = PhotoBackupModel::State::Kind;
        const auto settled = [&] {
            return model.state().kind == Kind::ready || model.state().kind == Kind::failed;
        };
        model.start();
        if (!QTest::qWaitFor(settled, 30000))
            shown = "no device";
        else if (model.state().kind == Kind::failed)
            shown = model.state().name;
        else {
            model.begin();
            if (!QTest::qWaitFor([&] { return model.state().kind != Kind::copying; }, 30000))
                shown = "no end";
            else
                shown = QStringLiteral("copied %1: %2")
                            .arg(model.state().done)
                            .arg(filesBelow(destination.filePath("Photos")).join(", "));
        }
        model.stop();
    }
    Settings::remove("photoBackupFolder");
    CopyHistory::reset();
    return shown;
}

// The conversations page's copy of the chat open in its application: the keys go there, or the
// page says why not.
QString captureOpenChat() {
    FakeLauncher launcher;
    ConversationsModel model;
    model.setSource(ConvSource::telegram);
    model.captureOpenChat();
    return model.error().value_or("no error");
}

// The light-copy page's sending to WhatsApp: the files pasted there, or the page says why not.
QString pasteIntoWhatsApp() {
    FakeLauncher launcher;
    TestDir dir;
    const QString notes = dir.createFile("notes.txt", "notes");
    LightenModel model;
    model.add({QUrl::fromLocalFile(notes)});
    if (!QTest::qWaitFor([&] { return !model.running(); }, 60000))
        return "no end";
    model.send();
    QDir(LightenModel::outputFolder()).removeRecursively();
    return model.notice().value_or("no notice");
}

struct Job {
    const char* name;
    QStringList needs; // the modules the job cannot do without
    QString done;      // what the page shows with them
    QString without;   // what it shows when one is missing: %1 is the part's sentence
    std::function<QString()> run;
};

} // namespace

TEST(EachModuleRemoved, EveryPageJobGivesItsResultOrNamesTheMissingPart) {
    const QString removed = removedModule();
    ASSERT_TRUE(removed.isEmpty() || partOf(removed)) << "unknown module " << removed.toStdString();
    // Key presses are real on X11 alone.
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");

    const QString notInstalled = say("Cette application n'est pas installée sur cet ordinateur.");
    const Job jobs[] = {
        {"duplicates: similar photos",
         {"duplicates-photos", "image"},
         "exact 1, similar 1",
         "exact 1, similar 0 · %1",
         similarPhotos},
        {"photo library copy: a photo's month",
         {"image"},
         "copied 1, failed 0: 2019-05/IMG_0001.JPG; recorded: 2019-05/IMG_0001.JPG",
         "copied 0, failed 1: ; recorded:  · %1",
         [] {
             return libraryCopy("IMG_0001.JPG", [](const QString& path) {
                 MediaFixtures::Exif exif;
                 exif.dateTimeOriginal = "2019:05:14 09:31:02";
                 QFile file(path);
                 if (file.open(QIODevice::WriteOnly))
                     file.write(MediaFixtures::jpeg(MediaFixtures::cornerImage(64, 48), exif));
             });
         }},
        {"photo library copy: a video's month",
         {"video"},
         "copied 1, failed 0: 2018-03/clip.mp4; recorded: 2018-03/clip.mp4",
         "copied 0, failed 1: ; recorded:  · %1",
         [] {
             return libraryCopy("clip.mp4", [](const QString& path) {
                 MediaFixtures::writeVideo(path, 64, 48, 5, 0, QStringLiteral("2018-03-02T10:00:00.000000Z"));
             });
         }},
        {"light copy of a photo",
         {"image"},
         "done",
         "failed · %1",
         [] {
             return lightCopy([](TestDir& dir) {
                 return dir.createFile("IMG_0002.JPG",
                                       MediaFixtures::jpeg(MediaFixtures::cornerImage(800, 600)));
             });
         }},
        {"light copy of a video",
         {"video"},
         "done",
         "failed · %1",
         [] {
             return lightCopy([](TestDir& dir) {
                 MediaFixtures::writeVideo(dir.filePath("IMG_0003.MOV"), 320, 240, 10, 0, std::nullopt);
                 return dir.filePath("IMG_0003.MOV");
             });
         }},
        {"light copy of a PDF",
         {"pdf", "pdfview", "image"},
         "done",
         "failed · %1",
         [] { return lightCopy([](TestDir& dir) { return onePagePdf(dir.filePath("Contrat.pdf")); }); }},
        {"light copies sent to WhatsApp",
         {"keys"},
         say("%@ n'est pas installé sur cet ordinateur. Les fichiers sont copiés\u00a0: colle-les (Ctrl+V) "
             "où tu veux.",
             {"WhatsApp"}),
         "%1",
         pasteIntoWhatsApp},
        {"print layout of a photo",
         {"pdf", "image"},
         "1 sheets, 1 read back",
         "0 sheets · %1",
         [] {
             return printLayout([](TestDir& dir) {
                 return QStringList{dir.createFile(
                     "IMG_0004.JPG", MediaFixtures::jpeg(MediaFixtures::cornerImage(800, 600)))};
             });
         }},
        {"print layout of a PDF",
         {"pdf"},
         "1 sheets, 1 read back",
         "0 sheets · %1",
         [] {
             return printLayout(
                 [](TestDir& dir) { return QStringList{onePagePdf(dir.filePath("page.pdf"))}; });
         }},
        {"printing a PDF",
         {"pdf", "pdfview"},
         "printed 1 page",
         say("Impression impossible") + "\n%1",
         printToFile},
        {"showing a PDF", {"pdfview"}, "shown", "%1", showPdf},
        {"conversation PDF with a photo", {"image"}, "1 picture", "%1", conversationWithAPhoto},
        {"copying the open chat", {"keys"}, notInstalled, "%1", captureOpenChat},
        {"import from the iPhone", {"camera"}, "copied 1: 2023-03/IMG_0001.JPG", "%1", import},
    };
    for (const Job& job : jobs) {
        SCOPED_TRACE(job.name);
        const QString expected =
            job.needs.contains(removed) ? job.without.arg(MissingPart::sentence(*partOf(removed))) : job.done;
        EXPECT_EQ(job.run().toStdString(), expected.toStdString());
    }
}
