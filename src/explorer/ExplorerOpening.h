#pragma once
// The opening of one backup for its explorer, in the background: the reader opened (with the
// password derivation of an encrypted backup), its file list read, then sorted into the camera
// roll's photos and the domains of the files tab. Each step looks at the opening's stop request,
// so a cancelled opening ends within milliseconds. One opening runs at a time: start() and
// cancel() stop the one under way, whose answer never comes. The readers of one backup share its
// scratch folder, so an opening starts its work once the readers of the backup's earlier
// openings are gone (in this model or another). Main thread only.

#include "backup/BackupEntry.h"
#include "backup/BackupReadError.h"
#include "core/PhoneBackup.h"
#include "platform/Background.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class IPhoneBackupReader;

// One photo or video of the camera roll; identified by its entry's file id. It points at its
// entry among the entries of the listing it came from (then of the model that took that
// listing), which never change while the photos live, so a photo costs a pointer and a flag
// whatever its entry holds; its record is decoded only when asked for.
struct BackupPhoto {
    const BackupEntry* entry = nullptr;
    bool isVideo = false;
    QString id() const { return entry->fileID.toString(); }
    // The record's modification date; invalid (before every date) without one.
    QDateTime date() const { return entry->meta().mtime.value_or(QDateTime()); }
};

// The files of one domain: a run of the listing's entries, which never change once read.
class DomainEntries {
public:
    DomainEntries(const BackupEntry* first, qsizetype count) : m_first(first), m_count(count) {}
    const BackupEntry* begin() const { return m_first; }
    const BackupEntry* end() const { return m_first + m_count; }
    qsizetype size() const { return m_count; }
    bool isEmpty() const { return m_count == 0; }
    const BackupEntry& operator[](qsizetype i) const { return m_first[i]; }
    // Entry `i`; outside the run it throws, as a list would refuse it.
    const BackupEntry& at(qsizetype i) const;

private:
    const BackupEntry* m_first;
    qsizetype m_count;
};

// One domain of the backup in the files tab.
struct DomainRow {
    QString domain;
    QString title; // ExplorerModel::friendly(domain)
    int count = 0;
};

class ExplorerOpening : public QObject {
public:
    // What an opening gives: the opened reader (its file list closed) and the backup's files.
    struct Listing {
        std::shared_ptr<IPhoneBackupReader> reader;
        // Every file, grouped by domain in the domains' order, each domain's in the file list's.
        std::shared_ptr<const std::vector<BackupEntry>> entries;
        QList<BackupPhoto> photos; // newest first, undated last; they point into entries
        qint64 photoBytes = 0;     // the recorded sizes of the photos and videos together
        qsizetype videoCount = 0;
        std::map<QString, DomainEntries> byDomain; // runs of entries
        QList<DomainRow> domains; // the camera roll, WhatsApp, home and media first, then by size
    };
    using Outcome = std::expected<Listing, BackupReadError>;

    ExplorerOpening() = default;

    // Opens `backup` with `password` (unused for an unencrypted backup), after stopping the
    // opening under way; `done` gets the listing or the failure on the main thread.
    void start(const PhoneBackup& backup, const QString& password, std::function<void(Outcome)> done);
    // Stops the opening under way; its `done` is never called.
    void cancel();
    bool running() const { return m_running; }

private:
    quint64 m_generation = 0;
    bool m_running = false;
    Background::Stop m_stop;
    // Last: an opening still going is stopped and waited for before the members it reports to go.
    Background::Jobs m_jobs;
};
