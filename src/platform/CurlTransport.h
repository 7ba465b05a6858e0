#pragma once
// Carries HTTP exchanges on libcurl, on one thread of its own shared by all of them. The
// thread that reads a connection is the one that counts what it read: each piece of an
// answer is measured against the exchange's cap before the next is read, and an answer
// that passes it is cut right there and its connection closed, however far behind the
// main thread is. (Qt's transport reads on a thread of its own too, but only learns a
// reply's bound after the request has gone out, and only through the event queue of a
// thread that, while an answer outpaces it, does not come back to that queue.)
//
// Every exchange has a connection of its own, closed when the exchange ends: an exchange
// ends, and its result is handed over, only after its connection is closed.
//
// Every exchange takes the proxy ProxyRule names, as the toolkit's requests do.
#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>
#include <stop_token>

#include "platform/Http.h"

namespace velmo {

class CurlTransport {
public:
    struct Exchange {
        QUrl url;
        QByteArray verb;  // GET, HEAD, DELETE, POST, ...
        QList<QNetworkReply::RawHeaderPair> headers;
        QByteArray body;              // sent as it is, with the verb (a POST's or PUT's)
        bool sendsEmptyBody = false;  // "Content-Length: 0" (a bodiless POST or PUT)
        qint64 maxBodyBytes = 0;      // the cap, at least 0
        qint64 deadlineMs = 0;        // the whole exchange; 0: none
        qint64 idleMs = 0;            // nothing sent or received for this long ends it; 0: never
        bool followRedirects = false; // each as Http::mayFollow says
        int maxRedirects = 50;
    };
    struct Result {
        HttpResponse response;  // status 0 when no head came
        bool tooLarge = false;  // the answer passed the cap (what came of it is dropped)
        bool overdue = false;   // the deadline passed
        bool cancelled = false; // stopped by its token
    };

    // Runs `exchange` on the transport's thread. When the token stops, the exchange is
    // ended (its connection closed) and the result says `cancelled`; should the awaiting
    // coroutine go away first, the exchange is ended all the same.
    static QCoro::Task<Result> send(Exchange exchange, std::stop_token token);

    // Ends every exchange (each result says `cancelled`) and stops the transport's thread,
    // without waiting for anything an exchange waits on: a name lookup that does not
    // answer is left to itself. A later send starts the thread again. Main thread.
    static void shutdown();

    // How often the transport's thread has woken with nothing to do: it sleeps until there
    // is work, so this stays where it is while nothing is sent.
    static int idleWakeups();
};

}  // namespace velmo
