#pragma once
// The model of the light-copy page: the list of files to lighten, the options chosen on the page,
// the run that turns every waiting file into a light copy in "Ferrolin-Alleges" under the
// Pictures folder, strictly one file after another in the background, and sending the finished
// copies to the chosen app. Every field changes on the main thread and is announced by changed().

#include "lighten/LightenTarget.h"
#include "platform/Background.h"
#include "platform/PhotoLibrary.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <atomic>
#include <memory>
#include <optional>

// One file of the list.
struct LightenItem {
    enum class State { waiting, working, done, failed };

    QUuid id;
    QString url;     // the source file
    qint64 size = 0; // its size when it was added (never 0)
    State state = State::waiting;
    QString output;               // done: the light copy
    qint64 before = 0, after = 0; // done: the source's and the copy's sizes measured by the run
    QString failure;              // failed: the text shown on the row
};

class LightenModel : public QObject {
    Q_OBJECT
public:
    explicit LightenModel(QObject* parent = nullptr);
    ~LightenModel() override;

    // Where the copies go: "<Pictures>/Ferrolin-Alleges".
    static QString outputFolder();
    // Folders holding at least this many files are cut there.
    static constexpr qsizetype maxExpandedFiles = 5000;

    const QList<LightenItem>& items() const { return m_items; }
    LightenTarget target() const { return m_target; }
    bool stripLocation() const { return m_stripLocation; }
    bool convertHEIC() const { return m_convertHEIC; }
    bool running() const { return m_running; }
    qint64 limitMB() const { return m_limitMB; }
    const std::optional<QString>& notice() const { return m_notice; }
    // Whether the notice tells of a failure (nothing fetched, nothing moved to the Trash, no mail
    // program), to be shown in the failure colour.
    bool noticeIsFailure() const { return m_noticeFailed; }
    bool importing() const { return m_importing; }
    bool autoLighten() const { return m_autoLighten; }
    qint64 skippedPackages() const { return m_skippedPackages; }
    bool showClearFolder() const { return m_showClearFolder; }

    // Every assignment, also of the same target, resets the budget to the target's.
    void setTarget(LightenTarget target);
    void setStripLocation(bool on);
    void setConvertHEIC(bool on);
    void setAutoLighten(bool on);
    void setLimitMB(qint64 megabytes);
    void setShowClearFolder(bool shown);

    // The copy's size for a done item, the source's for the others, summed.
    qint64 usedBytes() const;
    // The copies of the done items, in list order.
    QList<QUrl> doneURLs() const;

    // Adds files and the files of folders; files already listed and empty files are left out.
    void add(const QList<QUrl>& urls);
    // Processes every waiting item, one after another; returns at once.
    void run();
    void remove(const QUuid& id);
    void clear();
    // The files the user chose in the page's open panel: their folder is remembered for the next
    // panel, then they are added. Nothing happens for an empty choice (a cancelled panel).
    void addChosen(const QStringList& paths);
    // Moves the content of the output folder to the Trash.
    void clearOutputFolder();
    // Writes the photos into the temporary "Ferrolin-import" folder one after another and adds
    // each file once written.
    void importAssets(const QList<PhotoAsset>& assets);
    // The answer to the question put before the files are pasted by hand into an app: open the
    // app, let the program paste by itself (the desktop's settings), or neither.
    enum class PasteChoice { openApp, allowPasting, cancel };
    // Hands the finished copies to the target app. When the program cannot paste by itself, the
    // files are put on the pasteboard and pasteQuestion() goes out; the rest waits for the answer.
    void send();
    // The answer to pasteQuestion(); ignored when no question waits.
    void answerPaste(PasteChoice choice);

    // The page goes away: a run in progress keeps the model until no waiting item is left.
    void releaseWhenIdle();

signals:
    void changed();
    void runFinished();
    void importFinished();
    // The files are on the pasteboard, to be pasted by hand into the app named `app`: the page
    // asks the user what to do and hands the answer to answerPaste(). `canAllow` offers to let
    // the program paste by itself (the desktop's settings).
    void pasteQuestion(const QString& app, bool canAllow);

private:
    QList<QUrl> expand(const QList<QUrl>& urls);
    void step();
    void importNext(QList<PhotoAsset> assets, qsizetype index, qsizetype successes);
    void copyAndOpen(const QStringList& bundleIDs, const QString& name);
    // Opens the app and, once it is up, pastes the `count` files when the program may.
    void openForPaste(const QStringList& bundleIDs, const QString& name, qsizetype count);
    void setNotice(std::optional<QString> notice, bool failure = false);

    QList<LightenItem> m_items;
    LightenTarget m_target = LightenTarget::whatsapp;
    bool m_stripLocation = true;
    bool m_convertHEIC = true;
    bool m_running = false;
    qint64 m_limitMB = 20;
    std::optional<QString> m_notice;
    bool m_noticeFailed = false;
    bool m_importing = false;
    bool m_autoLighten = true;
    qint64 m_skippedPackages = 0;
    bool m_showClearFolder = false;

    // The options the current run started with: changes on the page wait for the next run.
    struct RunOptions {
        LightenTarget target = LightenTarget::whatsapp;
        bool stripLocation = true;
        bool convertHEIC = true;
    };
    RunOptions m_runOptions;

    // The paste that waits for the answer to pasteQuestion().
    struct PendingPaste {
        QStringList bundleIDs;
        QString name;
        qsizetype count = 0;
        bool canAllow = false;
    };
    std::optional<PendingPaste> m_pendingPaste;

    // Last: the work still going is stopped when the owner goes (none of it reads the owner).
    Background::Jobs m_jobs;
};
