/*
 * Sends one GET and reports it through a single call of done, made from the reply's finished
 * signal. Two earlier signals watch the size and abort the reply; an abort also ends in finished,
 * with an error, so the cut-off needs no call of done of its own.
 */
#include "shell/UpdateFetch.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace UpdateFetch {

void get(const QUrl& address, qint64 maximumBody, Done done) {
    // A client of its own, without cookie jar or cache, gone with the answer.
    auto* client = new QNetworkAccessManager(qApp);
    QNetworkRequest request(address);
    request.setTransferTimeout(10000);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    QNetworkReply* reply = client->get(request);
    // An answer that announces or sends more than the limit is cut off unread.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, maximumBody] {
        // Without a Content-Length header the value reads as 0 and passes here; the count of
        // received bytes below then holds the limit.
        if (reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > maximumBody)
            reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [reply, maximumBody](qint64 received, qint64) {
                         if (received > maximumBody)
                             reply->abort();
                     });
    QObject::connect(reply, &QNetworkReply::finished, client,
                     [reply, client, maximumBody, done = std::move(done)] {
                         // Deletion is deferred because the reply is still emitting the signal
                         // that runs this code.
                         reply->deleteLater();
                         client->deleteLater();
                         std::optional<QByteArray> body;
                         if (reply->error() == QNetworkReply::NoError &&
                             reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200) {
                             // Reads one byte past the limit to tell a full body from a longer
                             // one: with a limit of 9999, getting 10000 bytes means too long. An
                             // empty body also counts as no answer.
                             body = reply->read(maximumBody + 1);
                             if (body->isEmpty() || body->size() > maximumBody)
                                 body.reset();
                         }
                         done(std::move(body));
                     });
}

} // namespace UpdateFetch
