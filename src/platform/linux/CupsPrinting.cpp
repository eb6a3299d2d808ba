// Printing through libcups: one connection to the scheduler per job, the PDF streamed into a job
// created with the dialog's options (IPP Create-Job, then Send-Document). Built into the Qt PDF
// module, beside the print dialog: libcups and the libraries it loads (TLS, Kerberos, service
// discovery) would take a good part of every start's time before the first frame, for a call few
// runs make.

#include "platform/Printing.h"

#include "platform/PlatformLog.h"

#include <QFile>
#include <QStringList>

#include <cups/cups.h>

#include <algorithm>
#include <memory>

namespace {

using Printing::Error;
using Printing::Failure;

// unique_ptr calls its deleter only for a non-null pointer, so a failed connection is never passed
// to httpClose.
struct HttpClose {
    void operator()(http_t* http) const { httpClose(http); }
};
using Http = std::unique_ptr<http_t, HttpClose>;

// cupsGetNamedDest hands over an array of one destination, which is why the count given back to
// CUPS is 1.
struct DestFree {
    void operator()(cups_dest_t* dest) const { cupsFreeDests(1, dest); }
};
using Dest = std::unique_ptr<cups_dest_t, DestFree>;

// The options of a job, freed with it.
class JobOptions {
public:
    // Pass a JobOptions by reference: a copy would hold the same array and free it a second time
    // here.
    ~JobOptions() { cupsFreeOptions(m_count, m_options); }
    void add(const char* name, const QString& value) {
        // CUPS copies the name and value, so the temporary UTF-8 bytes may go after the call. An
        // option already in the array has its value replaced, so the last add() of a name wins;
        // addOptions() relies on this.
        m_count = cupsAddOption(name, value.toUtf8().constData(), m_count, &m_options);
    }
    int count() const { return m_count; }
    cups_option_t* options() const { return m_options; }

private:
    int m_count = 0;
    cups_option_t* m_options = nullptr;
};

// The text belongs to the latest CUPS call of this thread and the next call may replace it, so it
// is read before any clean-up that talks to the scheduler.
QString lastError() {
    return QString::fromUtf8(cupsLastErrorString());
}

// The default argument is evaluated at each call, so it picks up the CUPS error as it stands
// there. Failures that do not come from CUPS, such as an unreadable file, pass their own text.
Error error(Failure failure, const QString& detail = lastError()) {
    qCWarning(lcPlatform) << "Printing failed:" << int(failure) << detail;
    return {failure, detail};
}

// The scheduler the user's settings name (CUPS_SERVER, client.conf, the local socket).
std::expected<Http, Error> connect() {
    // Read again for every job: the scheduler may have been started or moved since the last one.
    cupsSetServer(nullptr);
    // The connection is blocking, takes any address family and gives up after 30000 milliseconds,
    // so a silent server holds the caller for a limited time.
    http_t* http =
        httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 30000, nullptr);
    if (!http)
        return std::unexpected(
            error(Failure::serviceDown, QStringLiteral("no answer from %1").arg(cupsServer())));
    return Http(http);
}

// The destination named `printer` ("queue" or "queue/instance"), or the default one.
std::expected<Dest, Error> destination(http_t* http, const QString& printer) {
    // "office/draft" gives the queue "office" and the instance "draft"; "office" alone leaves the
    // instance empty, as value(1) past the end yields an empty string. An empty `printer` leaves
    // both empty, and the null name then asks CUPS for the default destination.
    const QStringList parts = printer.split(u'/');
    const QByteArray name = parts.value(0).toUtf8();
    const QByteArray instance = parts.value(1).toUtf8();
    cups_dest_t* dest = cupsGetNamedDest(http, name.isEmpty() ? nullptr : name.constData(),
                                         instance.isEmpty() ? nullptr : instance.constData());
    if (dest)
        return Dest(dest);
    // Read before cupsGetDests2 below, which sets the last error anew. It separates a scheduler
    // that does not answer from a queue that does not exist.
    const ipp_status_t status = cupsLastError();
    if (status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE || status == IPP_STATUS_ERROR_INTERNAL)
        return std::unexpected(error(Failure::serviceDown));
    if (printer.isEmpty())
        return std::unexpected(error(Failure::noPrinter, QStringLiteral("no default printer")));
    // A printer that was there when it was chosen, and is no more: the others are named instead.
    cups_dest_t* all = nullptr;
    const int count = cupsGetDests2(http, &all);
    QStringList others;
    for (int i = 0; i < count; ++i) {
        const QString other = QString::fromUtf8(all[i].name);
        // Built in the same "queue/instance" form that is split above, so a name picked from this
        // list can be passed back as `printer`.
        const QString named = all[i].instance ? other + u'/' + QString::fromUtf8(all[i].instance) : other;
        if (!others.contains(named))
            others.append(named);
    }
    cupsFreeDests(count, all);
    // With no destination left there is nothing to offer instead, so the failure is noPrinter
    // rather than printerGone.
    if (others.isEmpty())
        return std::unexpected(error(Failure::noPrinter, printer));
    Error gone = error(Failure::printerGone, printer);
    gone.printers = others;
    return std::unexpected(gone);
}

void addOptions(JobOptions& job, const cups_dest_t& dest, const Printing::Options& options) {
    // The instance's own defaults first (lpoptions), then what the dialog chose.
    for (int i = 0; i < dest.num_options; ++i)
        job.add(dest.options[i].name, QString::fromUtf8(dest.options[i].value));
    // Sent even for one copy, so that it replaces a count among the instance's defaults. A count
    // of 0 or less becomes 1.
    job.add("copies", QString::number(std::max(1, options.copies)));
    if (options.copies > 1)
        job.add("multiple-document-handling", options.collate
                                                  ? QStringLiteral("separate-documents-collated-copies")
                                                  : QStringLiteral("separate-documents-uncollated-copies"));
    // An empty text adds no option, so a page range among the instance's defaults would stay in
    // force.
    if (const QString ranges = Printing::pageRangesText(options.pageRanges); !ranges.isEmpty())
        job.add("page-ranges", ranges);
    // For printerDefault no "sides" is added, which leaves the instance's value or, without one,
    // the queue's own default.
    switch (options.duplex) {
    case Printing::Duplex::printerDefault:
        break;
    case Printing::Duplex::none:
        job.add("sides", QStringLiteral("one-sided"));
        break;
    case Printing::Duplex::longEdge:
        job.add("sides", QStringLiteral("two-sided-long-edge"));
        break;
    case Printing::Duplex::shortEdge:
        job.add("sides", QStringLiteral("two-sided-short-edge"));
        break;
    }
    if (!options.media.isEmpty())
        job.add("media", options.media);
    // The values are IPP enum numbers sent as text: 4 for landscape, 3 for portrait. asIs sends
    // nothing.
    if (options.orientation != Printing::Orientation::asIs)
        job.add("orientation-requested", options.orientation == Printing::Orientation::landscape
                                             ? QStringLiteral("4")
                                             : QStringLiteral("3"));
    job.add("print-scaling",
            options.scaling == Printing::Scaling::none ? QStringLiteral("none") : QStringLiteral("auto-fit"));
}

} // namespace

namespace Printing {

// Asks the scheduler for the formats the queue accepts. The error side means that the question
// could not be answered; false means that it was, and that PDF is not taken.
std::expected<bool, Error> takesPdf(const QString& printer) {
    auto http = connect();
    if (!http)
        return std::unexpected(http.error());
    auto dest = destination(http->get(), printer);
    if (!dest)
        return std::unexpected(dest.error());
    char uri[HTTP_MAX_URI];
    // The URI only names the queue inside the request, which itself travels over the open
    // connection. The coding flag escapes characters of the queue name that a URI cannot hold.
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                     "/printers/%s", (*dest)->name);
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    static const char* const wanted[] = {"document-format-supported", "printer-make-and-model"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr, wanted);
    // cupsDoRequest frees the request whether it succeeds or not, so only the response is left to
    // delete.
    ipp_t* response = cupsDoRequest(http->get(), request, "/");
    // The success statuses of IPP end at IPP_STATUS_OK_CONFLICTING; anything above is a refusal.
    // ippDelete accepts the null of a missing response.
    if (!response || cupsLastError() > IPP_STATUS_OK_CONFLICTING) {
        ippDelete(response);
        return std::unexpected(error(Failure::refused));
    }
    // The attributes and strings found below point into the response, so it has to live until the
    // last comparison.
    const std::unique_ptr<ipp_t, decltype(&ippDelete)> held(response, &ippDelete);
    ipp_attribute_t* formats = ippFindAttribute(response, "document-format-supported", IPP_TAG_MIMETYPE);
    if (formats && ippContainsString(formats, "application/pdf"))
        return true;
    // A raw queue hands the bytes to its device as they are: a PDF gets there whole.
    ipp_attribute_t* model = ippFindAttribute(response, "printer-make-and-model", IPP_TAG_TEXT);
    const char* makeAndModel = model ? ippGetString(model, 0, nullptr) : nullptr;
    return makeAndModel && QByteArray(makeAndModel) == "Local Raw Printer";
}

std::expected<int, Error> printPdf(const QString& path, const Options& options, const std::atomic_bool* stop,
                                   const std::function<void(qint64, qint64)>& progress) {
    // Checked before anything is opened, so a job stopped this early never reaches the scheduler.
    // Relaxed order is enough, as the flag guards no other data.
    if (stop && stop->load(std::memory_order_relaxed))
        return std::unexpected(Error{Failure::stopped, {}});
    // Opened before the connection, so an unreadable file fails without leaving a job behind.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::unexpected(error(Failure::unreadable, file.errorString()));
    auto http = connect();
    if (!http)
        return std::unexpected(http.error());
    auto dest = destination(http->get(), options.printer);
    if (!dest)
        return std::unexpected(dest.error());
    // Points into `dest`, which therefore has to outlive each use of the name, those in `cancel`
    // included.
    const char* name = (*dest)->name;

    JobOptions job;
    addOptions(job, **dest, options);
    const QByteArray title = options.title.toUtf8();
    // The options go with the creation of the job; the document follows separately under this id.
    // CUPS returns 0 when no job was made.
    const int id = cupsCreateJob(http->get(), name, title.constData(), job.count(), job.options());
    if (id <= 0)
        return std::unexpected(error(Failure::refused));
    // From here on the job exists at the scheduler, so giving up during the transfer has to
    // withdraw it, or it would stay there without a whole document.
    const auto cancel = [&] {
        if (!cupsCancelJob2(http->get(), name, id, 0))
            qCWarning(lcPlatform) << "Job" << id << "not cancelled:" << lastError();
    };

    // The final 1 marks this as the last document of the job, so the scheduler waits for no other.
    // HTTP_STATUS_CONTINUE means that it is ready for the data.
    if (cupsStartDocument(http->get(), name, id, title.constData(), CUPS_FORMAT_PDF, 1) !=
        HTTP_STATUS_CONTINUE) {
        // Taken before cancel(), whose own request would replace the CUPS error that explains the
        // refusal.
        const Error failed = error(Failure::refused);
        cancel();
        return std::unexpected(failed);
    }
    const qint64 total = file.size();
    qint64 sent = 0;
    // Left uninitialised because only the bytes read into it are sent. A file of 600 KiB goes out
    // as 256, 256 and 88 KiB, with one progress call after each.
    QByteArray chunk(256 * 1024, Qt::Uninitialized);
    while (!file.atEnd()) {
        if (stop && stop->load(std::memory_order_relaxed)) {
            // The document is ended before the job is cancelled: the connection is then free.
            cupsFinishDocument(http->get(), name);
            cancel();
            return std::unexpected(Error{Failure::stopped, {}});
        }
        const qint64 got = file.read(chunk.data(), chunk.size());
        if (got < 0) {
            const Error failed = error(Failure::unreadable, file.errorString());
            cupsFinishDocument(http->get(), name);
            cancel();
            return std::unexpected(failed);
        }
        // Any status but CONTINUE means that the scheduler stopped taking data, so the rest of the
        // file is not sent.
        if (cupsWriteRequestData(http->get(), chunk.constData(), size_t(got)) != HTTP_STATUS_CONTINUE) {
            const Error failed = error(Failure::refused);
            cupsFinishDocument(http->get(), name);
            cancel();
            return std::unexpected(failed);
        }
        sent += got;
        if (progress)
            progress(sent, total);
    }
    // The scheduler's answer to the document arrives only here, so the job counts as printed only
    // after this check, even when each chunk was taken.
    if (cupsFinishDocument(http->get(), name) > IPP_STATUS_OK_CONFLICTING)
        return std::unexpected(error(Failure::refused));
    return id;
}

} // namespace Printing
