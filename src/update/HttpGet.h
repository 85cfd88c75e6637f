// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "core/NetModule.h"

#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>

// One HTTP GET at a time, into a file or into memory, with the success rules the update relies on:
//
// - a status outside 200-299 fails; so does any network or TLS error, a redirect from https to
//   http, and an address that is not http or https;
// - a fetch into a file succeeds only when the response announced its length and exactly that
//   many bytes arrived (a binary fetch fails as soon as the headers show no length);
// - a fetch into memory succeeds when at least one byte arrived (and, if a length was
//   announced, exactly that many);
// - a body longer than its announced length or than maxSize is cut off and fails;
// - a connection that delivers nothing for stallTimeout milliseconds fails;
// - a connection that delivers less than floorBytes in any floorWindow milliseconds (or less
//   than the rest of the announced body) fails, so a server sending a byte now and then cannot
//   hold a fetch open;
// - a fetch into a file that received no byte fails.
//
// A failed fetch into a file removes what it wrote, so no partial or empty download lies around.
// Every signal is emitted on the thread the object lives in (the GUI thread), and only after
// the fetch is over, so a handler may start the next fetch on the same object.
//
// The bytes travel through the network module's transport, loaded with the first fetch; where
// the module cannot be loaded, every fetch fails as if the network did.
class HttpGet : public QObject, private HttpTransport::Listener
{
    Q_OBJECT
public:
    static constexpr int kDefaultStallTimeoutMs = 60000;
    static constexpr qint64 kDefaultFloorBytes = 1024;
    static constexpr int kDefaultFloorWindowMs = 60000;

    explicit HttpGet(QObject* parent = nullptr);
    ~HttpGet() override;

    void setUrl(const QString& url) { m_url = url; }
    const QString& url() const { return m_url; }
    // Target file; empty fetches into memory (DoneString).
    void setFileName(const QString& fileName) { m_fileName = fileName; }
    const QString& fileName() const { return m_fileName; }
    void setBinary(bool binary) { m_binary = binary; }
    void setAgent(const QString& agent) { m_agent = agent; }
    // Largest body accepted, in bytes; 0 means no limit beyond the announced length.
    void setMaxSize(qint64 bytes) { m_maxSize = bytes; }
    void setStallTimeout(int ms) { m_stallTimeoutMs = ms; }
    void setProgressFloor(qint64 bytes, int windowMs)
    {
        m_floorBytes = bytes;
        m_floorWindowMs = windowMs;
    }

    // Starts the fetch; does nothing while one runs.
    void Get();
    // Ends a running fetch as failed (Error is emitted unless notify is false).
    void Abort(bool notify = true);
    bool busy() const { return m_busy; }

    // Why the latest fetch failed, for the user: what the network layer named, the server's HTTP
    // status, or the rules of a successful fetch. Kept until the next Get().
    struct Failure
    {
        enum class Kind {
            None,
            NameLookup,
            Refused,
            TimedOut,
            Tls,
            HttpStatus,
            NoModule,
            BadAddress,
            Incomplete
        };
        Kind kind = Kind::None;
        int httpStatus = 0;
    };
    const Failure& lastFailure() const { return m_failure; }

Q_SIGNALS:
    // Announced total (0 when none was announced) and bytes received so far, after every chunk.
    void Progress(qint64 total, qint64 received);
    void DoneFile(const QString& fileName, qint64 size);
    void DoneString(const QByteArray& text);
    void Error();

private:
    // The transport's news of the running transfer.
    void headersChanged() override;
    void readyRead() override;
    void finished() override;
    // End of one floor window: fails the fetch when too little arrived in it.
    void checkProgressFloor();
    // Ends the fetch as failed for the given reason (unless one was named before); emits Error
    // when notify.
    void fail(bool notify, Failure::Kind why = Failure::Kind::Incomplete);
    // Drops the transfer and releases the target file.
    void release();
    bool statusOk() const;
    // The reason the transport gives for the failed transfer.
    Failure::Kind failureOfTransport();
    qint64 limit() const;

    std::unique_ptr<HttpTransport> m_transport; // made with the first fetch
    QTimer m_stall;
    QTimer m_floor;
    QFile m_file;

    QString m_url;
    QString m_fileName;
    QString m_agent;
    bool m_binary = false;
    qint64 m_maxSize = 0;
    int m_stallTimeoutMs = kDefaultStallTimeoutMs;
    qint64 m_floorBytes = kDefaultFloorBytes;
    int m_floorWindowMs = kDefaultFloorWindowMs;
    qint64 m_receivedAtWindowStart = 0;

    struct Fetch
    {
        QString fileName;
        bool binary = false;
        qint64 maxSize = 0;
    };
    Fetch m_active;
    Failure m_failure;
    bool m_busy = false;
    bool m_headersSeen = false;
    qint64 m_announced = -1; // -1: no length announced
    qint64 m_received = 0;
    QByteArray m_buffer;
};

// The reason of a failed fetch as a German sentence for the user ("Der Name des Servers ...").
QString FailureCauseText(const HttpGet::Failure& failure);
