/*
 * Checks the local HTTP listener that catches the browser's redirect when Google Drive is being
 * connected, first as plain parsing of a request and then over real sockets on the loopback
 * address. Each test builds its own LoopbackListener for the state in kState, starts it and talks
 * to the port that start() returned, often through ask(). The listener shares the test's event
 * loop, so it accepts and answers while test::waitUntil or test::drainEvents runs that loop. Tests
 * of the wait start await(), which notes in a Waiting how the wait ended. Tests of the connection
 * cap and the deadline pass in a VirtualClock, so time moves there only by advance().
 */
#include <QTcpSocket>
#include <QTest>
#include <algorithm>
#include <memory>
#include <vector>

#include "connectors/gdrive/LoopbackListener.h"
#include "platform/Cancellation.h"
#include "platform/Clock.h"
#include "support/TaskTestUtil.h"
#include "support/TestMain.h"

using namespace velmo;

namespace {

// The state each listener here is built with; a request must carry it first in its query for its
// code or error to count.
const QString kState = QStringLiteral("s-1");

// Sends `request` to the listener like a browser and returns everything it answered
// (empty when the connection was refused).
QByteArray ask(quint16 port, const QByteArray& request, bool* refused = nullptr) {
    // Driven by signals rather than blocking calls, because the listener needs the same event loop
    // to accept and answer.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    QByteArray got;
    bool failed = false;
    // Only a refusal sets the flag. Other errors end in UnconnectedState, which stops the wait
    // below as well.
    QObject::connect(&socket, &QTcpSocket::errorOccurred, [&](QAbstractSocket::SocketError e) {
        if (e == QAbstractSocket::ConnectionRefusedError)
            failed = true;
    });
    QObject::connect(&socket, &QTcpSocket::connected, [&] { socket.write(request); });
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { got += socket.readAll(); });
    // The listener closes a connection after answering it, so the unconnected state marks the end
    // of the answer; no length is parsed here.
    test::waitUntil([&] { return failed || socket.state() == QAbstractSocket::UnconnectedState; });
    // Takes bytes that arrived together with the close and were not yet read by the handler.
    got += socket.readAll();
    if (refused)
        *refused = failed;
    return got;
}

// Tries a real connection, so it proves that the port is closed and not just that isListening()
// says so. The request line carries no state, so a listener that is still open would not take it
// for a reply.
bool refuses(quint16 port) {
    bool refused = false;
    ask(port, "GET / HTTP/1.1\r\n\r\n", &refused);
    return refused;
}

// An empty answer gives an empty line, so a comparison with a status fails instead of passing
// unnoticed.
QByteArray statusLine(const QByteArray& answer) { return answer.left(answer.indexOf("\r\n")); }

// How a wait started by await() ended. At most one of `reply` and `cancelled` is set, and `done`
// comes last, so a test that sees `done` can read the others.
struct Waiting {
    bool done = false;
    std::optional<LoopbackReply> reply;
    bool cancelled = false;
};

// Starts at once and runs up to its first suspension inside the call, so the listener has its
// waiter before the test sends anything. The listener and `w` are held by reference and must
// outlive the wait; the token is copied into the coroutine.
QCoro::Task<void> await(LoopbackListener& listener, std::stop_token token, Waiting& w) {
    try {
        // The task is kept in a local of the coroutine, so it lives for as long as the wait on it.
        auto waiting = listener.reply(token);
        w.reply = co_await std::move(waiting);
    } catch (const Cancelled&) {
        w.cancelled = true;
    }
    w.done = true;
}

// Ends a wait still open when a test leaves, and lets it finish, so that its coroutine
// never writes to a `Waiting` that is gone.
struct StopOnExit {
    // Must be declared after both objects it refers to, so that it is destroyed before them. It
    // also runs when a failed QVERIFY returns early from the test.
    std::stop_source& stop;
    Waiting& w;
    ~StopOnExit() {
        // The stop has to come before the wait, or an open wait would have nothing to end it.
        // After a finished wait the request changes nothing and `done` is already true.
        stop.request_stop();
        test::waitUntil([this] { return w.done; });
    }
};

}  // namespace

class LoopbackListenerTest : public QObject {
    Q_OBJECT

private slots:
    // The lengths count UTF-8 bytes, not characters. The markup spelled out in theAnswerPages
    // takes 102 bytes before the text and 4 for the closing tag, 106 together. The text for a code
    // adds 76, giving 182, and the text for an error adds 55, giving 161. A page for no reply has
    // 106, the size of the markup with no text in it.
    void requestLines_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QString>("reply");  // "code:<v>", "error:<v>" or "" for none
        QTest::addColumn<int>("length");
        const QByteArray end = " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        QTest::newRow("code") << "GET /?state=s-1&code=abc" + end << "code:abc" << 182;
        QTest::newRow("error") << "GET /?state=s-1&error=access_denied" + end << "error:access_denied" << 161;
        // An error beats a code wherever it stands in the query, as this row and the next show.
        QTest::newRow("error wins, after the code") << "GET /?state=s-1&code=abc&error=x" + end << "error:x" << 161;
        QTest::newRow("error wins, before the code") << "GET /?error=x&code=abc&state=s-1" + end << "error:x" << 161;
        // A key followed by "=" counts even with an empty value, so this is an error. Without the
        // "=", as in the next row, it is passed over and the code is taken.
        QTest::newRow("empty error") << "GET /?state=s-1&error=&code=abc" + end << "error:" << 161;
        QTest::newRow("error without =") << "GET /?state=s-1&error&code=abc" + end << "code:abc" << 182;
        // Unlike an empty error, an empty code is no reply at all.
        QTest::newRow("empty code") << "GET /?state=s-1&code=" + end << "" << 106;
        QTest::newRow("wrong state") << "GET /?state=s-2&code=abc" + end << "" << 106;
        QTest::newRow("no state") << "GET /?code=abc" + end << "" << 106;
        // The first state in the query decides: x comes before s-1 here, so the request is turned
        // down, while the opposite order in the next row is accepted.
        QTest::newRow("expected state second") << "GET /?state=x&state=s-1&code=abc" + end << "" << 106;
        QTest::newRow("expected state first") << "GET /?state=s-1&state=x&code=abc" + end << "code:abc" << 182;
        // The method has to be GET exactly, in capitals.
        QTest::newRow("POST") << "POST /?state=s-1&code=abc" + end << "" << 106;
        QTest::newRow("lower-case get") << "get /?state=s-1&code=abc" + end << "" << 106;
        QTest::newRow("no query") << "GET /favicon.ico" + end << "" << 106;
        // The version word may be missing; method and target are enough.
        QTest::newRow("two words") << QByteArray("GET /?state=s-1&code=abc\r\n\r\n") << "code:abc" << 182;
        QTest::newRow("one word") << QByteArray("GET\r\n\r\n") << "" << 106;
        // Runs of blanks count as one separator, so the target is still the second word.
        QTest::newRow("double blank") << "GET  /?state=s-1&code=abc" + end << "code:abc" << 182;
        QTest::newRow("leading blank lines") << "\r\n\r\nGET /?state=s-1&code=abc" + end << "code:abc" << 182;
        QTest::newRow("bare LF") << QByteArray("GET /?state=s-1&code=abc HTTP/1.1\nHost: x\n\n") << "code:abc" << 182;
        // Values are percent-decoded, but a plus sign is not turned into a blank, as the next row
        // shows.
        QTest::newRow("escaped slash decoded") << "GET /?state=s-1&code=4%2F0Ab" + end << "code:4/0Ab" << 182;
        QTest::newRow("plus kept") << "GET /?state=s-1&code=a+b" + end << "code:a+b" << 182;
        // The query is split before the values are decoded. Decoding first would turn %26error%3Dx
        // into a separate error parameter, which would then win over the code.
        QTest::newRow("escaped ampersand stays in the value") << "GET /?state=s-1&code=a%26error%3Dx" + end << "code:a&error=x" << 182;
        // Everything after "#" belongs to the fragment, so this target has no query although it
        // contains a question mark.
        QTest::newRow("fragment is not the query") << "GET /#?state=s-1&code=abc" + end << "" << 106;
        // A broken escape makes the whole target unreadable; the state that came before it does
        // not count either.
        QTest::newRow("unparseable target") << "GET /?state=s-1&code=%ZZ" + end << "" << 106;
        QTest::newRow("nothing") << QByteArray() << "" << 106;
    }
    void requestLines() {
        QFETCH(QByteArray, request);
        QFETCH(QString, reply);
        QFETCH(int, length);
        // The two parsing steps run here without a socket: requestLine() picks the line out of the
        // raw bytes, then read() yields a reply or nothing.
        const auto got = LoopbackReply::read(LoopbackReply::requestLine(request), kState);
        QString text;
        if (got)
            text = (got->isError() ? "error:" : "code:") + got->value;
        QCOMPARE(text, reply);
        // The same call builds the page for no reply: an empty optional gives the 404.
        const QByteArray answer = LoopbackReply::answer(got);
        const QByteArray head = QByteArray(got ? "HTTP/1.1 200 OK" : "HTTP/1.1 404 Not Found") +
                                "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " + QByteArray::number(length) +
                                "\r\nConnection: close\r\n\r\n";
        QVERIFY(answer.startsWith(head));
        // Compares the announced Content-Length with the real size of the body, so text of several
        // bytes per character cannot be counted wrongly.
        QCOMPARE(answer.size() - head.size(), length);
        QVERIFY(answer.endsWith("</p>"));

        // The same request over a real connection gets the same bytes.
        LoopbackListener listener(kState);
        const quint16 port = listener.start();
        // An empty request would send no bytes and so give the listener nothing to answer; that
        // row checks the parsing alone.
        if (!request.isEmpty())
            QCOMPARE(ask(port, request), answer);
        // A code and an error both close the listener, while a request that holds no reply leaves
        // it open for the real one.
        QCOMPARE(listener.isListening(), !got);
    }
    void theAnswerPages() {
        // Compared as the end of the answer, since the headers come before the page.
        const QByteArray page = LoopbackReply::answer(LoopbackReply::code("c"));
        QVERIFY(page.endsWith(QStringLiteral("<!doctype html><meta charset=utf-8><title>Velmo</title><p style=\"font:16px "
                                             "-apple-system;margin:40px\">Google Drive를 연결했어요. 이 창을 닫고 Velmo로 "
                                             "돌아가세요.</p>")
                                  .toUtf8()));
        QVERIFY(LoopbackReply::answer(LoopbackReply::error("e")).endsWith(QStringLiteral("연결하지 않았어요. 이 창을 닫아도 돼요.</p>").toUtf8()));
    }
    void aReplyReachesTheWaiterAndClosesTheListener() {
        LoopbackListener listener(kState);
        const quint16 port = listener.start();
        Waiting w;
        // With a default token there is nothing that could cancel this wait, so it ends by a
        // reply.
        auto waiting = await(listener, {}, w);
        // Browsers ask for an icon by themselves; such a request gets its 404 and must not end the
        // wait.
        QCOMPARE(statusLine(ask(port, "GET /favicon.ico HTTP/1.1\r\n\r\n")), QByteArray("HTTP/1.1 404 Not Found"));
        QVERIFY(!w.done);
        QCOMPARE(statusLine(ask(port, "GET /?state=s-1&code=abc HTTP/1.1\r\n\r\n")), QByteArray("HTTP/1.1 200 OK"));
        QVERIFY(test::waitUntil([&] { return w.done; }));
        QCOMPARE(w.reply, std::optional(LoopbackReply::code("abc")));
        // Once the reply is in, the port itself has to be closed.
        QVERIFY(refuses(port));
    }
    // No one waits while the two replies come in, so the listener has to keep one for a later
    // reply(). The second replaces the first.
    void twoEarlyRepliesKeepTheLater() {
        LoopbackListener listener(kState);
        const quint16 port = listener.start();
        // Both connections are accepted before either is served.
        QTcpSocket a, b;
        a.connectToHost(QHostAddress::LocalHost, port);
        b.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(test::waitUntil([&] { return a.state() == QAbstractSocket::ConnectedState && b.state() == QAbstractSocket::ConnectedState; }));
        // A connected client only means that the system finished the handshake; the listener still
        // needs the event loop to accept both. A connection left in the queue would be lost when
        // the first reply closes the listener.
        test::drainEvents(20);
        a.write("GET /?state=s-1&code=first HTTP/1.1\r\n\r\n");
        // Closing the listener stops new connections but keeps `b`, which was accepted earlier and
        // still gets its full answer.
        QVERIFY(test::waitUntil([&] { return !listener.isListening(); }));
        b.write("GET /?state=s-1&code=second HTTP/1.1\r\n\r\n");
        QVERIFY(test::waitUntil([&] { return b.state() == QAbstractSocket::UnconnectedState || b.bytesAvailable() > 0; }));
        QVERIFY(test::waitUntil([&] { return b.state() == QAbstractSocket::UnconnectedState; }));
        QVERIFY(b.readAll().startsWith("HTTP/1.1 200 OK"));
        // The wait begins after the reply came, so it must return the kept value instead of
        // waiting for another request.
        QCOMPARE(test::runTask(listener.reply()), LoopbackReply::code("second"));
    }
    void cancellingEndsTheWaitAndTheListener() {
        LoopbackListener listener(kState);
        const quint16 port = listener.start();
        std::stop_source stop;
        Waiting w;
        auto waiting = await(listener, stop.get_token(), w);
        // Gives a wait that ends too early the chance to show itself before the stop is requested.
        test::drainEvents();
        QVERIFY(!w.done);
        stop.request_stop();
        QVERIFY(test::waitUntil([&] { return w.done; }));
        QVERIFY(w.cancelled);
        QVERIFY(refuses(port));
    }
    void aCancelBeforeTheWaitIsNotLeftWaiting() {
        LoopbackListener listener(kState);
        const quint16 port = listener.start();
        std::stop_source stop;
        // The token is stopped before reply() sees it, so the wait must notice a stop that already
        // happened as well as one that comes later.
        stop.request_stop();
        Waiting w;
        auto waiting = await(listener, stop.get_token(), w);
        QVERIFY(test::waitUntil([&] { return w.done; }));
        QVERIFY(w.cancelled);
        QVERIFY(refuses(port));
    }
    void onlyTheFirstReceiveCounts() {
        LoopbackListener listener(kState);
        const quint16 port = listener.start();
        // The state lies beyond the first 16 KiB: never seen.
        QByteArray request = "GET /?code=abc&pad=" + QByteArray(LoopbackListener::maxRequestBytes, 'x') + "&state=s-1 HTTP/1.1\r\n\r\n";
        QCOMPARE(statusLine(ask(port, request)), QByteArray("HTTP/1.1 404 Not Found"));
        QVERIFY(listener.isListening());
    }
    void aSilentPeerLeavesTheListenerOpen() {
        LoopbackListener listener(kState);
        const quint16 port = listener.start();
        {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, port);
            // Works although the event loop stands still, because the system completes the
            // handshake before the listener accepts.
            QVERIFY(socket.waitForConnected(2000));
            socket.disconnectFromHost();
        }
        // Lets the listener accept the connection and see it close without a byte; neither may be
        // taken for an answer.
        test::drainEvents(20);
        QVERIFY(listener.isListening());
        QCOMPARE(statusLine(ask(port, "GET /?state=s-1&code=abc HTTP/1.1\r\n\r\n")), QByteArray("HTTP/1.1 200 OK"));
    }

    // Any local program can connect and hold its connections open: over the cap the oldest
    // one is closed, so the browser's redirect still gets through a flood and is answered.
    void aFloodCannotHoldTheRedirectOut() {
        // The clock is never advanced in this test, so no connection can end by its deadline and
        // the closings seen are those made for the cap.
        VirtualClock clock;
        LoopbackListener listener(kState, nullptr, &clock);
        const quint16 port = listener.start();
        Waiting w;
        auto waiting = await(listener, {}, w);
        std::vector<std::unique_ptr<QTcpSocket>> flood;
        // Three times the cap, so two thirds of the connections have to be closed to make room for
        // newer ones.
        for (int i = 0; i < 3 * LoopbackListener::maxConnections; ++i) {
            flood.push_back(std::make_unique<QTcpSocket>());
            flood.back()->connectToHost(QHostAddress::LocalHost, port);
            QVERIFY(flood.back()->waitForConnected(test::kPatienceMs));
        }
        // The listener holds no more than its cap; the rest were closed unanswered.
        const auto held = [&] {
            return std::count_if(flood.begin(), flood.end(),
                                 [](const auto& s) { return s->state() == QAbstractSocket::ConnectedState; });
        };
        // Counted at the clients, since each learns of its closing through its own socket; the
        // next line checks the listener's count against it.
        QVERIFY(test::waitUntil([&] { return held() == LoopbackListener::maxConnections; }));
        QCOMPARE(listener.openConnections(), LoopbackListener::maxConnections);
        for (const auto& s : flood)
            QCOMPARE(s->readAll(), QByteArray());

        // One more connection while the cap is full: another has to go for it, and this one must
        // be answered.
        QCOMPARE(statusLine(ask(port, "GET /?state=s-1&code=abc HTTP/1.1\r\n\r\n")), QByteArray("HTTP/1.1 200 OK"));
        QVERIFY(test::waitUntil([&] { return w.done; }));
        QCOMPARE(w.reply, std::optional(LoopbackReply::code("abc")));
    }

    // The browser's redirect that arrived while a flood waits to be accepted behind it is
    // served before its connection could be evicted to make room, and its page reaches the
    // browser whole, whether it carries this attempt's answer or not.
    void aRedirectAheadOfAFloodIsServedNotEvicted_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<QString>("reply");  // what the waiter gets; empty: it waits on
        QTest::newRow("this attempt's code") << QByteArray("GET /?state=s-1&code=abc HTTP/1.1\r\n\r\n")
                                             << QByteArray("HTTP/1.1 200 OK") << "code:abc";
        QTest::newRow("this attempt's refusal") << QByteArray("GET /?state=s-1&error=access_denied HTTP/1.1\r\n\r\n")
                                                << QByteArray("HTTP/1.1 200 OK") << "error:access_denied";
        QTest::newRow("the wrong state") << QByteArray("GET /?state=other&code=abc HTTP/1.1\r\n\r\n")
                                         << QByteArray("HTTP/1.1 404 Not Found") << "";
        QTest::newRow("no answer in it") << QByteArray("GET /favicon.ico HTTP/1.1\r\n\r\n")
                                         << QByteArray("HTTP/1.1 404 Not Found") << "";
    }
    void aRedirectAheadOfAFloodIsServedNotEvicted() {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, status);
        QFETCH(QString, reply);
        VirtualClock clock;
        LoopbackListener listener(kState, nullptr, &clock);
        const quint16 port = listener.start();
        Waiting w;
        std::stop_source stop;
        // A token that can be stopped is needed here, because in the last two rows no reply ever
        // ends the wait.
        auto waiting = await(listener, stop.get_token(), w);
        // A wait still open at the end is ended here, while `w` lives.
        const StopOnExit ending{stop, w};
        // Nothing is accepted until the event loop runs: the redirect and the flood all wait.
        QTcpSocket browser;
        QByteArray answer;
        browser.connectToHost(QHostAddress::LocalHost, port);
        // The blocking calls do not run the listener's part of the event loop, so the request
        // already lies in the socket when the connection is accepted.
        QVERIFY(browser.waitForConnected(test::kPatienceMs));
        browser.write(request);
        QVERIFY(browser.waitForBytesWritten(test::kPatienceMs));
        std::vector<std::unique_ptr<QTcpSocket>> flood;
        // Eight more than the cap, so the browser's connection, the oldest, would be the first to
        // go if it were not served before.
        for (int i = 0; i < LoopbackListener::maxConnections + 8; ++i) {
            flood.push_back(std::make_unique<QTcpSocket>());
            flood.back()->connectToHost(QHostAddress::LocalHost, port);
            QVERIFY(flood.back()->waitForConnected(test::kPatienceMs));
        }
        QObject::connect(&browser, &QTcpSocket::readyRead, [&] { answer += browser.readAll(); });
        // An empty expectation means that the wait must go on and the listener must stay open
        // after the 404.
        if (reply.isEmpty()) {
            // The page is whole once the listener has ended the connection after it.
            QVERIFY(test::waitUntil([&] { return browser.state() == QAbstractSocket::UnconnectedState; }));
            answer += browser.readAll();
            QVERIFY(!w.done);
            QVERIFY(listener.isListening());
        } else {
            QVERIFY(test::waitUntil([&] { return w.done; }));
            QVERIFY(w.reply);
            QCOMPARE((w.reply->isError() ? "error:" : "code:") + w.reply->value, reply);
            // The waiter can get its reply before the browser has the whole page, so the end of
            // the page is awaited separately.
            QVERIFY(test::waitUntil([&] { return answer.contains("</p>"); }));
        }
        QCOMPARE(statusLine(answer), status);
        // Compares headers and body byte for byte, so a page cut short by the flood would fail
        // here.
        QVERIFY2(answer == LoopbackReply::answer(LoopbackReply::read(LoopbackReply::requestLine(request), kState)),
                 answer.constData());
    }

    // An idle peer is closed at the deadline, never before.
    void idleConnectionsEndAtTheDeadline() {
        VirtualClock clock;
        LoopbackListener listener(kState, nullptr, &clock);
        const quint16 port = listener.start();
        std::vector<std::unique_ptr<QTcpSocket>> idle;
        for (int i = 0; i < LoopbackListener::maxConnections; ++i) {
            idle.push_back(std::make_unique<QTcpSocket>());
            idle.back()->connectToHost(QHostAddress::LocalHost, port);
        }
        // All connections have to be accepted before the clock moves. They are then taken at the
        // same virtual time and share one deadline.
        QVERIFY(test::waitUntil([&] { return listener.openConnections() == LoopbackListener::maxConnections; }));
        // One millisecond short of the deadline, when every connection must still be open.
        clock.advance(LoopbackListener::connectionDeadlineMs - 1);
        test::drainEvents(20);
        for (const auto& s : idle)
            QCOMPARE(s->state(), QAbstractSocket::ConnectedState);

        clock.advance(1);
        // The deadline frees the listener's side first; the clients see the close a little later
        // and so are awaited on their own.
        QVERIFY(test::waitUntil([&] { return listener.openConnections() == 0; }));
        QVERIFY(test::waitUntil([&] {
            return std::all_of(idle.begin(), idle.end(), [](const auto& s) { return s->state() == QAbstractSocket::UnconnectedState; });
        }));
        // The deadline belongs to the connections, not to the listener, which goes on to serve the
        // redirect.
        QVERIFY(listener.isListening());
        QCOMPARE(statusLine(ask(port, "GET /?state=s-1&code=abc HTTP/1.1\r\n\r\n")), QByteArray("HTTP/1.1 200 OK"));
    }

    // A peer that never stops sending is answered from its first receive, holds no more than
    // one request's worth, and is cut off at the deadline.
    void anEndlessRequestIsCutOffAtTheDeadline() {
        VirtualClock clock;
        LoopbackListener listener(kState, nullptr, &clock);
        const quint16 port = listener.start();
        QTcpSocket peer;
        QByteArray answer;
        qint64 sent = 0;
        const QByteArray chunk(64 * 1024, 'x');
        QObject::connect(&peer, &QTcpSocket::readyRead, [&] { answer += peer.readAll(); });
        // Each write that went out starts the next, so the peer always has more to send. The 8 MiB
        // limit keeps the test itself from growing without end.
        QObject::connect(&peer, &QTcpSocket::bytesWritten, [&](qint64 n) {
            sent += n;
            if (sent < 8 * 1024 * 1024)
                peer.write(chunk);
        });
        // The request line never ends, so an answer shows that the listener did not wait for a
        // line break.
        QObject::connect(&peer, &QTcpSocket::connected, [&] { peer.write("GET /?x=" + chunk); });
        peer.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(test::waitUntil([&] { return answer.contains("\r\n\r\n"); }));
        QCOMPARE(statusLine(answer), QByteArray("HTTP/1.1 404 Not Found"));
        // The answer alone does not finish this connection; the clock has to reach the deadline
        // while the peer is still sending.
        clock.advance(LoopbackListener::connectionDeadlineMs);
        QVERIFY(test::waitUntil([&] { return peer.state() == QAbstractSocket::UnconnectedState && listener.openConnections() == 0; }));
        QVERIFY(listener.isListening());
    }
};

// The moc output is included after the class because Q_OBJECT stands in a .cpp here; without it
// the test slots would have no meta-object code.
VELMO_TEST_CLASS(LoopbackListenerTest)
#include "LoopbackListenerTest.moc"
