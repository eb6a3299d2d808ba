#pragma once
// The print page's model: the list of files to print and the print settings. After every change
// it builds a fresh layout PDF in the background into the working folder "Impression" of the
// program's folder; that file is the preview, what is printed and what is saved elsewhere.
// Builds are numbered: only the newest request's result is shown, older ones are deleted when
// they end. Nothing is kept between visits of the page but the files of the working folder.

#include "i18n/UnreadFiles.h"
#include "platform/Background.h"
#include "platform/PhotoLibrary.h"
#include "print/PrintItem.h"
#include "print/PrintSettings.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>


class PrintModel : public QObject {
    Q_OBJECT
public:
    explicit PrintModel(QObject* parent = nullptr);

    const QList<PrintItem>& items() const { return m_list; }
    const PrintSettings& settings() const { return m_current; }
    // The current layout PDF; empty when there is nothing to show.
    const QString& previewPath() const { return m_preview; }
    qint64 pageCount() const { return m_sheets; }
    bool building() const { return m_isBuilding; }
    const std::optional<QString>& notice() const { return m_message; }
    // The notice tells of a failure (shown in coral) rather than of what was done.
    bool noticeIsFailure() const { return m_noticeFailed; }
    bool importing() const { return m_isImporting; }
    // The files of the list that the current layout could not draw (their cells say so), by name.
    const QList<UnreadFiles::File>& unread() const { return m_unread; }

    // The working folder, and its folder of copies of library photos.
    static QString workingFolder();
    static QString photosFolder();

    // Adds files and the pictures and PDFs of folders (walked whole, at most 2,000 entries in all),
    // each file once; says how many were added and ignored; rebuilds.
    void add(const QStringList& paths);
    // Starts a new layout of the current list and settings.
    void refresh();
    // Swaps the entry with its neighbour `offset` places away and rebuilds; nothing happens when
    // there is none.
    void move(const PrintItem& item, qint64 offset);
    // Takes every entry with this id out of the list and rebuilds.
    void remove(const QUuid& id);
    // Empties the list and the notice; a build still running is thrown away when it ends.
    void clear();
    // Replaces the settings; the page then calls refresh().
    void setSettings(const PrintSettings& settings);

    // The files and folders the user chose in the page's open panel: their folder is remembered
    // for the next panel, then they are added. Nothing happens for an empty choice.
    void addChosen(const QStringList& paths);
    // Copies the photos among the library assets, one after another, into the photos folder
    // and adds the copies; videos are skipped.
    void importAssets(const QList<PhotoAsset>& assets);
    // The name filters of the page's open panel: the pictures and PDFs a layout takes (folders are
    // always shown, and their pictures and PDFs are taken whole).
    static QStringList openPanelFilters();
    // The location the save panel proposes for a copy of the layout.
    static QString suggestedPdfPath();
    // Puts a copy of the current layout at `target`, the location the user chose in the save
    // panel (a file there is replaced), then shows the location in the file manager. Nothing
    // happens without a layout or for an empty target (a cancelled panel); false when the copy
    // failed (logged; the location is shown all the same).
    bool saveCopy(const QString& target);

    // The current layout, for the print dialog: its file stays until releasePrinted(), even when a
    // newer layout replaces it meanwhile. Empty without a layout.
    QString holdForPrinting();
    // The print dialog is done with `path`: a layout replaced meanwhile goes now.
    void releasePrinted(const QString& path);

    // Layout requests so far (every refresh counts, also of an empty list).
    qint64 requests() const { return m_generation; }
    // Builds started and not yet ended (the newest and the outdated ones); for tests.
    int runningBuilds() const { return m_running; }

signals:
    void changed();

private:
    void importNext(QList<PhotoAsset> assets, int index, QStringList copies);
    void forgetUnread();

    QList<PrintItem> m_list;
    PrintSettings m_current;
    QString m_preview;
    qint64 m_sheets = 0;
    QList<UnreadFiles::File> m_unread;
    bool m_isBuilding = false;
    std::optional<QString> m_message;
    bool m_noticeFailed = false;
    bool m_isImporting = false;
    qint64 m_generation = 0;
    int m_running = 0;
    // The stop request of the newest build.
    Background::Stop m_newestBuild;
    // Layouts a print dialog is printing.
    QStringList m_printing;
    // Last: the work still going is stopped when the model goes (none of it reads the model).
    Background::Jobs m_jobs;
};
