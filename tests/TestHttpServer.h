// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for tests: every response is written byte by byte as the
// test describes it, including wrong or missing lengths, error statuses and stalls.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <functional>
#include <memory>

// The server records each request in arrival order and answers it from a route table keyed by
// path. Each connection gets one response, after which the server closes it unless the response
// trickles or stalls. Sockets still open when the server is destroyed are aborted.
class TestHttpServer : public QObject
{
public:
    struct Response
    {
        // Exact announces body.size(). None sends no Content-Length header. Value announces
        // lengthValue whatever the body holds: body "abc" with Value 10 announces 10 bytes but
        // sends 3.
        enum class Length { Exact, None, Value };
        Response(int status_ = 200, QByteArray body_ = {}, Length length_ = Length::Exact,
                 qint64 lengthValue_ = 0)
            : status(status_), body(std::move(body_)), length(length_), lengthValue(lengthValue_)
        {
        }
        int status;
        QByteArray body;
        Length length;
        qint64 lengthValue; // announced when length is Value
        // Bytes of the body sent before the server stops sending and keeps the connection open;
        // -1 sends the whole body and closes.
        qint64 stallAfter = -1;
        // When above 0, the body is sent one byte every trickleMs milliseconds.
        int trickleMs = 0;
        // These extra header lines are written after Content-Length and before "Connection:
        // close", in list order.
        QList<QPair<QByteArray, QByteArray>> headers;
    };

    struct Request
    {
        QByteArray path;                       // with query
        QHash<QByteArray, QByteArray> headers; // names in lower case
    };

    TestHttpServer()
    {
        // Port 0 lets the system pick a free port, which url() reads back through serverPort().
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] { accept(); });
    }
    ~TestHttpServer() override
    {
        // A QPointer turns null once its socket has been deleted after disconnecting, so only
        // sockets still alive are aborted. These are mainly stalled connections that would
        // otherwise stay open.
        for (const auto& s : m_open) {
            if (s)
                s->abort();
        }
    }

    QString url(const QString& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }

    // A later route for the same path replaces the earlier one.
    void route(const QByteArray& path, const Response& response) { m_routes.insert(path, response); }
    void route(const QByteArray& path, const QByteArray& body) { m_routes.insert(path, Response{200, body}); }
    const QList<Request>& requests() const { return m_requests; }
    // The prefix is matched against the full path including the query, so "/f" counts both
    // "/f?a=1" and "/files".
    int count(const QByteArray& pathPrefix) const
    {
        int n = 0;
        for (const auto& r : m_requests)
            n += r.path.startsWith(pathPrefix) ? 1 : 0;
        return n;
    }
    // Called with every request as it arrives (before the answer).
    std::function<void(const Request&)> onRequest;

private:
    void accept()
    {
        // nextPendingConnection returns null once the queue is empty. The loop therefore handles
        // several connections that arrive before the signal is processed.
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            m_open.append(socket);
            // The lambda keeps one buffer per socket, because the request head can arrive spread
            // over several readyRead signals.
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
                *buffer += socket->readAll();
                // Only the head up to the first blank line is parsed. Any request body is ignored.
                const qsizetype end = buffer->indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                const QByteArray head = buffer->left(end);
                // Clearing also drops any bytes that followed the blank line in the same read.
                buffer->clear();
                answer(socket, head);
            });
            // deleteLater runs in the socket's own context, and the QPointer in m_open notices the
            // deletion.
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    void answer(QTcpSocket* socket, const QByteArray& head)
    {
        // Splitting on '\n' leaves a '\r' at the end of each line. The trimmed() calls below
        // remove it.
        const QList<QByteArray> lines = head.split('\n');
        Request request;
        // The request line "GET /x?y=1 HTTP/1.1" yields the path "/x?y=1". value(1) gives an empty
        // path when the line has no second field.
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.path = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            // Lines without a colon, or starting with one, are skipped. A repeated header name
            // keeps its last value.
            if (colon > 0)
                request.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
        }
        m_requests.append(request);
        // The callback runs before the route lookup, so it can add or change the route that
        // answers this very request.
        if (onRequest)
            onRequest(request);

        // The exact path with its query is tried first, then the part before '?'. For example,
        // "/a?x=1" uses route "/a" unless "/a?x=1" itself is routed. Without '?', indexOf gives -1
        // and left(-1) returns the whole path.
        QByteArray routeKey = request.path;
        if (!m_routes.contains(routeKey))
            routeKey = routeKey.left(routeKey.indexOf('?'));
        // Unrouted paths get status 404 with the body "not found" and an exact length.
        const Response r = m_routes.value(routeKey, Response{404, "not found"});
        QByteArray out = "HTTP/1.1 " + QByteArray::number(r.status) + " X\r\n";
        if (r.length == Response::Length::Exact)
            out += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\n";
        else if (r.length == Response::Length::Value)
            out += "Content-Length: " + QByteArray::number(r.lengthValue) + "\r\n";
        for (const auto& [name, value] : r.headers)
            out += name + ": " + value + "\r\n";
        out += "Connection: close\r\n\r\n";
        // Trickling takes precedence over stallAfter. The head goes out at once and the body
        // follows one byte per timer tick.
        if (r.trickleMs > 0) {
            socket->write(out);
            // The timer is parented to the socket, so it is deleted with the socket.
            auto* timer = new QTimer(socket);
            auto sent = std::make_shared<qsizetype>(0);
            QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, sent, body = r.body] {
                // The tick after the last byte stops the timer and closes the connection. A 3-byte
                // body at 10 ms therefore closes on the fourth tick, about 40 ms after the head.
                if (*sent >= body.size()) {
                    timer->stop();
                    socket->disconnectFromHost();
                    return;
                }
                // mid(n, 1) sends byte n, and the post-increment moves on to the next one.
                socket->write(body.mid((*sent)++, 1));
            });
            timer->start(r.trickleMs);
            return;
        }
        // No disconnectFromHost here. The connection stays open with fewer body bytes than
        // announced until the client gives up or the destructor aborts it.
        if (r.stallAfter >= 0) {
            out += r.body.left(r.stallAfter);
            socket->write(out);
            return;
        }
        out += r.body;
        socket->write(out);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QByteArray, Response> m_routes;
    QList<Request> m_requests;
    // Sockets that have been deleted remain in the list as null pointers.
    QList<QPointer<QTcpSocket>> m_open;
};
