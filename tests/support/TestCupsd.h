#pragma once
// A private print scheduler for the printing tests: cupsd in the foreground, as the user running
// the test, with its configuration, spool and logs in a temporary folder and a socket of its own
// there. Its queues take the jobs' bytes as they are (raw) and hand them to a backend of its own
// that writes each job to a file. Clients find it through CUPS_SERVER, set while it lives.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <cups/cups.h>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

class TestCupsd {
public:
    static constexpr const char* program = "/usr/sbin/cupsd";
    static bool installed() { return QFileInfo(QString::fromLatin1(program)).isExecutable(); }

    struct Queue {
        QString name;
        bool accepting = true;
    };

    explicit TestCupsd(const QList<Queue>& queues) {
        const QDir root(m_dir.path());
        // The scheduler, running as root, hands jobs to the "lp" user, which must reach the files.
        QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                                QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                QFileDevice::ExeOther);
        for (const char* folder :
             {"spool", "cache", "state", "log", "tmp", "out", "bin/backend", "bin/filter"})
            root.mkpath(QString::fromLatin1(folder));
        QFile::setPermissions(root.filePath("out"), QFileDevice::Permissions(0x7777));
        // The scheduler's own helpers, and the backend of the file queues: the bytes of a raw
        // job go to the file its device names ("tofile:/path").
        QFile::link(QStringLiteral("/usr/lib/cups/daemon"), root.filePath("bin/daemon"));
        write("bin/backend/tofile",
              QStringLiteral("#!/bin/sh\n"
                             "[ $# -eq 0 ] && { echo 'direct tofile \"Unknown\" \"Test\"'; exit 0; }\n"
                             "out=\"${DEVICE_URI#tofile:}\"\n"
                             "if [ -n \"$6\" ]; then cat \"$6\" > \"$out\"; else cat > \"$out\"; fi\n"));
        QFile::setPermissions(root.filePath("bin/backend/tofile"),
                              QFileDevice::Permissions(0x7555) | QFileDevice::WriteOwner);
        write("cupsd.conf", QStringLiteral("Listen %1\nLogLevel warn\nWebInterface No\nBrowsing No\n"
                                           "DefaultAuthType None\n<Location />\nOrder allow,deny\nAllow all\n"
                                           "</Location>\n<Policy default>\n<Limit All>\nOrder deny,allow\n"
                                           "</Limit>\n</Policy>\n")
                                .arg(socket()));
        QString files =
            QStringLiteral("ServerRoot %1\nRequestRoot %1/spool\nCacheDir %1/cache\nStateDir %1/state\n"
                           "TempDir %1/tmp\nErrorLog %1/log/error_log\nAccessLog %1/log/access_log\n"
                           "PageLog %1/log/page_log\nPrintcap %1/printcap\nServerBin %1/bin\n"
                           "Sandboxing Relaxed\n")
                .arg(m_dir.path());
        if (::getuid() != 0) {
            // A user's own scheduler runs its jobs as that user; root's runs them as "lp".
            const passwd* user = ::getpwuid(::getuid());
            const group* group = ::getgrgid(::getgid());
            if (user && group)
                files +=
                    QStringLiteral("User %1\nGroup %2\nSystemGroup %2\n")
                        .arg(QString::fromLocal8Bit(user->pw_name), QString::fromLocal8Bit(group->gr_name));
        }
        write("cups-files.conf", files);
        QString printers;
        for (const Queue& queue : queues)
            printers +=
                QStringLiteral("<Printer %1>\nInfo %1\nDeviceURI tofile:%2\nState Idle\nAccepting %3\n"
                               "Shared No\n</Printer>\n")
                    .arg(queue.name, output(queue.name), queue.accepting ? "Yes" : "No");
        write("printers.conf", printers);

        m_previous = qgetenv("CUPS_SERVER");
        qputenv("CUPS_SERVER", socket().toLocal8Bit());
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QString::fromLatin1(program),
                        {"-f", "-c", root.filePath("cupsd.conf"), "-s", root.filePath("cups-files.conf")});
    }

    ~TestCupsd() {
        m_process.terminate();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        if (m_previous.isNull())
            qunsetenv("CUPS_SERVER");
        else
            qputenv("CUPS_SERVER", m_previous);
    }

    // Waits until the scheduler answers on its socket; false, with its words in `log`, when it
    // ended or did not answer in time.
    bool ready(QString& log) {
        const QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired()) {
            if (m_process.state() == QProcess::NotRunning)
                break;
            if (http_t* http = httpConnect2(socket().toLocal8Bit().constData(), ippPort(), nullptr, AF_UNSPEC,
                                            HTTP_ENCRYPTION_NEVER, 1, 1000, nullptr)) {
                httpClose(http);
                return true;
            }
            m_process.waitForFinished(50);
        }
        log = QString::fromLocal8Bit(m_process.readAll()) + errorLog();
        return false;
    }

    // Waits until no job of the scheduler is pending or printing.
    bool idle() {
        const QDeadlineTimer deadline(60000);
        const QByteArray server = socket().toLocal8Bit();
        while (!deadline.hasExpired()) {
            http_t* http = httpConnect2(server.constData(), ippPort(), nullptr, AF_UNSPEC,
                                        HTTP_ENCRYPTION_NEVER, 1, 1000, nullptr);
            int active = -1;
            if (http) {
                cups_job_t* jobs = nullptr;
                active = cupsGetJobs2(http, &jobs, nullptr, 0, CUPS_WHICHJOBS_ACTIVE);
                cupsFreeJobs(std::max(active, 0), jobs);
                httpClose(http);
            }
            if (active == 0)
                return true;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(20);
        }
        return false;
    }

    QString socket() const { return QDir(m_dir.path()).filePath("cups.sock"); }
    // The file queue `name` writes its jobs to.
    QString output(const QString& name) const { return QDir(m_dir.path()).filePath("out/" + name + ".pdf"); }
    QString errorLog() const {
        QFile log(QDir(m_dir.path()).filePath("log/error_log"));
        return log.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(log.readAll()) : QString();
    }

private:
    void write(const char* name, const QString& text) {
        QFile file(QDir(m_dir.path()).filePath(QString::fromLatin1(name)));
        if (file.open(QIODevice::WriteOnly))
            file.write(text.toUtf8());
    }

    QTemporaryDir m_dir;
    QProcess m_process;
    QByteArray m_previous;
};
