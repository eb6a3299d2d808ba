#pragma once
// The folder copy page's model: remembers the two folders, counts the source and runs the copy
// of the engine (FilesCopyEngine) in the background, keeping the page's status in one state.

#include "folder-copy/FilesCopyEngine.h"
#include "platform/Background.h"

#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>
#include <variant>

class QWidget;

class FilesCopyModel : public QObject {
    Q_OBJECT
public:
    using Item = FilesCopyEngine::Item;
    using Outcome = FilesCopyEngine::Outcome;

    struct Idle {
        bool operator==(const Idle&) const = default;
    };
    struct Counting {
        bool operator==(const Counting&) const = default;
    };
    struct Ready {
        qint64 count = 0;
        qint64 bytes = 0;
        bool operator==(const Ready&) const = default;
    };
    struct Copying {
        qint64 done = 0;
        qint64 total = 0;
        QString current;
        bool operator==(const Copying&) const = default;
    };
    using Finished = FilesCopyEngine::Totals;
    struct Failed {
        QString message;
        bool operator==(const Failed&) const = default;
    };
    // The source folder is not there (a fresh account has no Documents folder yet): not an empty
    // one, which would read as "nothing to copy".
    struct Missing {
        QString folder;
        bool operator==(const Missing&) const = default;
    };
    using State = std::variant<Idle, Counting, Ready, Copying, Finished, Failed, Missing>;

    static constexpr qsizetype walkLimit = FilesCopyEngine::walkLimit;

    explicit FilesCopyModel(QObject* parent = nullptr);
    ~FilesCopyModel() override;

    QString source() const { return m_sourceFolder; }
    std::optional<QString> destination() const { return m_destinationFolder; }
    const State& state() const { return m_current; }
    bool isCancelled() const { return m_cancelled; }
    bool isRunning() const { return m_running; }

    // What a confirmed choice does: takes the folder, remembers it, and shows the refusal of the
    // pair or `idle`.
    void setSource(const QString& folder);
    void setDestination(const QString& folder);

    // Counts the regular files below the source in the background; `Missing` when it is not there.
    void count();
    // Copies the source into the destination in the background; `Missing` when it is not there.
    void start();
    // The stop button: the run stops before its next file.
    void cancel();
    // "Réessayer" and "Recommencer".
    void reset();
    // The page goes away: a run in progress keeps the model until it ends, as a copy the user
    // started is not broken off by leaving the page; a count ends at once.
    void releaseWhenIdle();

    // Puts the model in a state without running anything. For tests.
    void setStateForTesting(State state) { setState(std::move(state)); }

    // The localized message that refuses the current pair of folders, or nothing.
    std::optional<QString> problem() const;
    static std::optional<QString> problem(const QString& source, const std::optional<QString>& destination) {
        return FilesCopyEngine::problem(source, destination);
    }

    // The engine's walk and copy of one file, as the model runs them.
    static QList<Item> walk(const QString& source, const std::atomic_bool* stop = nullptr) {
        return FilesCopyEngine::walk(source, stop);
    }
    static Outcome copyOne(const Item& item, const QString& srcRoot, const QString& destRoot) {
        return FilesCopyEngine::copyOne(item, srcRoot, destRoot);
    }

signals:
    void changed();

private:
    void setState(State state);
    // The run is over: with what it did, or nothing when the source held no file.
    void endRun(const std::optional<Finished>& totals);
    // Keeps a chosen folder for the next start, then shows the refusal of the pair or `idle`.
    void remember(const QString& key, const QString& folder);

    QString m_sourceFolder;
    std::optional<QString> m_destinationFolder;
    State m_current = Idle{};
    bool m_cancelled = false;
    bool m_running = false;
    bool m_released = false;
    // The stop request of the current run, set by cancel().
    Background::Stop m_runStop;
    // Last: the work still going is stopped when the model goes (none of it reads the model).
    Background::Jobs m_jobs;
};
