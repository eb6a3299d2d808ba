// ExplorerModel: the files tab, its domains, folders and the files opened from it.

#include "explorer/ExplorerModel.h"

#include "explorer/ExplorerLog.h"
#include "explorer/ExplorerModelShared.h"
#include "platform/Background.h"
#include "platform/FileNames.h"
#include "platform/Workspace.h"

#include <QUrl>

#include <algorithm>

using ExplorerModelShared::lastComponent;
using ExplorerModelShared::say;

namespace {

// The Finder's ordering of names: case-insensitive, runs of digits by their numeric value
// ("IMG_2" before "IMG_10"), the rest as the locale sorts text.
int finderCompare(const QString& a, const QString& b) {
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype endA = i;
            qsizetype endB = j;
            while (endA < a.size() && a[endA].isDigit())
                ++endA;
            while (endB < b.size() && b[endB].isDigit())
                ++endB;
            // Compare the numbers without their leading zeros, by length then digit by digit.
            QStringView numberA = QStringView(a).mid(i, endA - i);
            QStringView numberB = QStringView(b).mid(j, endB - j);
            while (numberA.size() > 1 && numberA.front() == QLatin1Char('0'))
                numberA = numberA.mid(1);
            while (numberB.size() > 1 && numberB.front() == QLatin1Char('0'))
                numberB = numberB.mid(1);
            if (numberA.size() != numberB.size())
                return numberA.size() < numberB.size() ? -1 : 1;
            if (const int order = numberA.compare(numberB); order != 0)
                return order;
            i = endA;
            j = endB;
            continue;
        }
        qsizetype endA = i;
        qsizetype endB = j;
        while (endA < a.size() && !a[endA].isDigit())
            ++endA;
        while (endB < b.size() && !b[endB].isDigit())
            ++endB;
        const QString textA = a.mid(i, endA - i).toCaseFolded();
        const QString textB = b.mid(j, endB - j).toCaseFolded();
        if (const int order = QString::localeAwareCompare(textA, textB); order != 0)
            return order;
        i = endA;
        j = endB;
    }
    return (a.size() - i > 0) - (b.size() - j > 0);
}

} // namespace

void ExplorerModel::openDomain(const QString& domain) {
    m_domain = domain;
    m_folder.clear();
    refreshListing();
}

void ExplorerModel::showDomains() {
    m_domain.reset();
    m_folder.clear();
    refreshListing();
}

void ExplorerModel::openSubfolder(const QString& name) {
    m_folder.append(name);
    refreshListing();
}

QString ExplorerModel::entriesPrefix(const QStringList& components) const {
    return components.isEmpty() ? QString() : components.join(QLatin1Char('/')) + QLatin1Char('/');
}

void ExplorerModel::refreshListing() {
    m_items.clear();
    const auto list = m_domain ? m_byDomain.find(*m_domain) : m_byDomain.end();
    if (list != m_byDomain.end()) {
        const QString prefix = entriesPrefix(m_folder);
        QHash<QString, int> folders;
        QList<BackupEntry> files;
        for (const BackupEntry& entry : list->second) {
            if (!entry.path.startsWith(prefix))
                continue;
            const QString rest = entry.path.mid(prefix.size());
            const qsizetype slash = rest.indexOf(QLatin1Char('/'));
            if (slash >= 0)
                ++folders[rest.left(slash)];
            else
                files.append(entry);
        }
        QStringList names = folders.keys();
        std::sort(names.begin(), names.end(),
                  [](const QString& a, const QString& b) { return finderCompare(a, b) < 0; });
        std::stable_sort(files.begin(), files.end(), [](const BackupEntry& a, const BackupEntry& b) {
            return finderCompare(lastComponent(a.path), lastComponent(b.path)) < 0;
        });
        for (const QString& name : names)
            m_items.append(FolderItem{"d:" + name, name, true, folders.value(name), 0, std::nullopt});
        for (const BackupEntry& entry : files)
            m_items.append(
                FolderItem{entry.fileID.toString(), lastComponent(entry.path), false, 0, entry.recordedSize(), entry});
    }
    emit changed();
}

void ExplorerModel::sayChanged() {
    m_notice.reset();
    m_errorNotice = BackupReadError::changed().message();
}

void ExplorerModel::goUp(int count) {
    if (count < m_folder.size())
        m_folder = m_folder.mid(0, std::max(count, 0));
    refreshListing();
}

void ExplorerModel::openFile(const BackupEntry& entry) {
    const QString name = lastComponent(entry.path);
    if (name == QLatin1String("sms.db") && m_smsEntry && m_smsEntry->fileID == entry.fileID) {
        showConversations(0);
        return;
    }
    if (name == QLatin1String("ChatStorage.sqlite") && m_waEntry && m_waEntry->fileID == entry.fileID) {
        showConversations(1);
        return;
    }
    if (!m_reader)
        return;
    m_busy = say("Ouverture de %@…", {name});
    emit changed();
    const auto reader = m_reader;
    m_jobs.run(
        this,
        [reader, entry](const Background::Stop& stop) { return reader->openableURL(entry, &stop.flag()); },
        [this](std::expected<QString, BackupReadError> copy) {
            m_busy.reset();
            if (!copy && copy.error().kind() == BackupReadError::Kind::changed)
                sayChanged();
            else if (!copy)
                m_notice = say("Impossible d'ouvrir ce fichier.");
            else if (!Workspace::openUrl(FileNames::urlOf(*copy)))
                qCWarning(lcExplorer) << "No application opened a file of the backup";
            emit changed();
        },
        Background::Leaving::letFinish);
}
