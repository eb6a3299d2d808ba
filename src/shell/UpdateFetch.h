#pragma once
// The one network request of the update check: an HTTPS GET of a small document, without cookie
// jar, cache or stored credentials, on Qt Network.

#include <QByteArray>
#include <QUrl>

#include <functional>
#include <optional>

namespace UpdateFetch {

// Told, on the main thread, the body of an answer with status 200 and at most `maximumBody`
// bytes, or nothing for any other outcome (no answer within ten seconds, another status, a
// longer body: such an answer is cut off unread).
using Done = std::function<void(std::optional<QByteArray> body)>;

// Starts the request and returns at once. The client it makes is a child of the application
// object and goes with the answer.
void get(const QUrl& address, qint64 maximumBody, Done done);

} // namespace UpdateFetch
