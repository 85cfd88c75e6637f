// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/HttpGet.h"

#include "BuildConfig.h"

#include <QUrl>
#include <algorithm>

namespace {

// Handed to the transport with each request as its redirect limit.
constexpr int kMaxRedirects = 10;

} // namespace

HttpGet::HttpGet(QObject* parent) : QObject(parent), m_agent(QStringLiteral(KALVENTO_TITLE))
{
    m_stall.setSingleShot(true);
    // Each header or data callback restarts this single-shot timer, so it fires only after
    // stallTimeout ms with no news at all.
    connect(&m_stall, &QTimer::timeout, this, [this] { fail(true, Failure::Kind::TimedOut); });
    // The floor timer repeats; each timeout closes one window and opens the next.
    connect(&m_floor, &QTimer::timeout, this, &HttpGet::checkProgressFloor);
}

HttpGet::~HttpGet()
{
    // A fetch still running at destruction is dropped and its partial file removed, without
    // emitting Error.
    if (m_busy) {
        release();
        if (!m_active.fileName.isEmpty())
            QFile::remove(m_active.fileName);
    }
}

void HttpGet::Get()
{
    if (m_busy)
        return;
    m_busy = true;
    // The failure of the previous fetch is kept until here, so lastFailure stays readable after
    // Error.
    m_failure = Failure{};
    m_headersSeen = false;
    m_announced = -1;
    m_received = 0;
    m_buffer.clear();
    // The settings may change while this fetch runs; the fetch keeps the ones it started with.
    m_active = {m_fileName, m_binary, m_maxSize};

    const QUrl url(m_url, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    bool ready = url.isValid() && !url.host().isEmpty() &&
                 (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
    if (ready && !m_active.fileName.isEmpty()) {
        m_file.setFileName(m_active.fileName);
        // Truncating empties whatever an earlier fetch left; a file that will not open also counts
        // as BadAddress.
        ready = m_file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    }
    if (!ready) {
        // Reported later, like every other outcome, so the caller finishes its step first.
        QMetaObject::invokeMethod(
            this, [this] { fail(true, Failure::Kind::BadAddress); }, Qt::QueuedConnection);
        return;
    }

    // The transport is made once and reused; when the module fails to load, the next Get tries
    // again.
    if (!m_transport) {
        if (NetModule* module = LoadNetModule())
            m_transport = module->createTransport();
    }
    if (!m_transport) {
        QMetaObject::invokeMethod(
            this, [this] { fail(true, Failure::Kind::NoModule); }, Qt::QueuedConnection);
        return;
    }
    HttpTransport::Request request;
    request.url = url;
    request.agent = m_agent;
    // Without identity the network layer may unpack a compressed body, and the announced length
    // would no longer describe the bytes received.
    request.headers = {{"Accept", "*/*"},
                       {"Accept-Encoding", "identity"},
                       {"Cache-Control", "no-cache"},
                       {"Pragma", "no-cache"}};
    request.maxRedirects = kMaxRedirects;
    // This object is the listener, so headersChanged, readyRead and finished report on this
    // transfer.
    m_transport->get(request, this);
    m_stall.start(m_stallTimeoutMs);
    // The first floor window starts with the request.
    m_receivedAtWindowStart = 0;
    m_floor.start(m_floorWindowMs);
}

void HttpGet::checkProgressFloor()
{
    if (!m_busy)
        return;
    // Example: floor 1024, announced 1500, 1000 received at window start gives required =
    // min(1024, 500) = 500. Reaching only 1400 by the window's end fails with TimedOut. Once
    // everything is in, required is 0.
    qint64 required = m_floorBytes;
    if (m_announced >= 0)
        required = std::min(required, m_announced - m_receivedAtWindowStart);
    if (m_received - m_receivedAtWindowStart < required) {
        fail(true, Failure::Kind::TimedOut);
        return;
    }
    // The next window is measured from the current count.
    m_receivedAtWindowStart = m_received;
}

void HttpGet::Abort(bool notify)
{
    // With notify false the fetch ends silently, with kind Incomplete unless a reason was already
    // set.
    if (m_busy)
        fail(notify);
}

bool HttpGet::statusOk() const
{
    const std::optional<int> status = m_transport->status();
    // A missing status counts as failure.
    return status && *status >= 200 && *status <= 299;
}

qint64 HttpGet::limit() const
{
    // An announced length takes precedence, because headersChanged already rejected one above
    // maxSize. With neither an announced length nor maxSize, -1 means no cap.
    if (m_announced >= 0)
        return m_announced;
    return m_active.maxSize > 0 ? m_active.maxSize : -1;
}

void HttpGet::headersChanged()
{
    // The headers are judged once per fetch.
    if (!m_busy || m_headersSeen)
        return;
    // Header news counts as activity for the stall timer.
    m_stall.start(m_stallTimeoutMs);
    const std::optional<int> status = m_transport->status();
    if (!status)
        return;
    const int code = *status;
    // A redirect is followed by the network layer; its headers say nothing about the body.
    if (code >= 300 && code <= 399)
        return;
    m_headersSeen = true;
    if (code < 200 || code > 299) {
        // Setting the kind here makes it survive fail's default of Incomplete.
        m_failure = {Failure::Kind::HttpStatus, code};
        fail(true);
        return;
    }
    if (const std::optional<qint64> length = m_transport->contentLength()) {
        m_announced = *length;
        // A negative announced length fails as Incomplete.
        if (m_announced < 0) {
            fail(true);
            return;
        }
    }
    // Example: maxSize 1000 with 2000 announced fails before any body arrives.
    if ((m_active.binary && m_announced < 0) || (m_active.maxSize > 0 && m_announced > m_active.maxSize))
        fail(true);
}

void HttpGet::readyRead()
{
    if (!m_busy)
        return;
    // Data can arrive before any headers callback, so the status and length rules are applied
    // before the first byte is stored.
    if (!m_headersSeen)
        headersChanged();
    // headersChanged may just have ended the fetch.
    if (!m_busy)
        return;
    m_stall.start(m_stallTimeoutMs);
    const QByteArray chunk = m_transport->readAll();
    if (chunk.isEmpty())
        return;
    const qint64 cap = limit();
    // Example: cap 1000, 900 received, a 200-byte chunk gives 1100 > 1000. The chunk is not
    // stored, and fail removes the partial file.
    if (cap >= 0 && m_received + chunk.size() > cap) {
        fail(true);
        return;
    }
    m_received += chunk.size();
    if (m_file.isOpen()) {
        if (m_file.write(chunk) != chunk.size()) {
            fail(true);
            return;
        }
    } else {
        m_buffer += chunk;
    }
    Q_EMIT Progress(m_announced < 0 ? 0 : m_announced, m_received);
}

void HttpGet::finished()
{
    if (!m_busy)
        return;
    // Drains bytes still held by the transport, so the count checks see the whole body.
    readyRead();
    if (!m_busy)
        return;
    // A short body under status 200 ends as Incomplete through failureOfTransport.
    if (m_transport->failed() || !statusOk() || (m_announced >= 0 && m_received != m_announced)) {
        fail(true, failureOfTransport());
        return;
    }
    if (!m_active.fileName.isEmpty()) {
        const bool flushed = m_file.flush();
        m_file.close();
        // Every file fetch, binary or not, needs an announced length and at least one byte.
        if (!flushed || m_announced < 0 || m_received < 1) {
            fail(true);
            return;
        }
        const qint64 size = m_announced;
        // Released and marked idle before the emit, so a handler may start the next fetch.
        release();
        m_busy = false;
        Q_EMIT DoneFile(m_active.fileName, size);
        return;
    }
    if (m_received < 1) {
        fail(true);
        return;
    }
    // The buffer is moved out and left empty.
    const QByteArray text = std::exchange(m_buffer, QByteArray());
    release();
    m_busy = false;
    Q_EMIT DoneString(text);
}

void HttpGet::release()
{
    m_stall.stop();
    m_floor.stop();
    if (m_transport)
        m_transport->drop();
    if (m_file.isOpen())
        m_file.close();
}

HttpGet::Failure::Kind HttpGet::failureOfTransport()
{
    switch (m_transport->failure()) {
    // Network causes the transport names map directly; None and Other fall through to the status
    // check.
    case HttpTransport::Failure::NameLookup:
        return Failure::Kind::NameLookup;
    case HttpTransport::Failure::Refused:
        return Failure::Kind::Refused;
    case HttpTransport::Failure::TimedOut:
        return Failure::Kind::TimedOut;
    case HttpTransport::Failure::Tls:
        return Failure::Kind::Tls;
    case HttpTransport::Failure::None:
    case HttpTransport::Failure::Other:
        break;
    }
    // A non-2xx status is reported with its code; otherwise the cause is Incomplete.
    if (const std::optional<int> status = m_transport->status(); status && (*status < 200 || *status > 299)) {
        m_failure.httpStatus = *status;
        return Failure::Kind::HttpStatus;
    }
    return Failure::Kind::Incomplete;
}

void HttpGet::fail(bool notify, Failure::Kind why)
{
    if (!m_busy)
        return;
    // The first named reason wins, such as HttpStatus set in headersChanged.
    if (m_failure.kind == Failure::Kind::None)
        m_failure.kind = why;
    release();
    // release closed the file first, so the partial download can be removed.
    if (!m_active.fileName.isEmpty())
        QFile::remove(m_active.fileName);
    m_buffer.clear();
    // Idle before Error is emitted, so the handler may call Get again.
    m_busy = false;
    if (notify)
        Q_EMIT Error();
}

QString FailureCauseText(const HttpGet::Failure& failure)
{
    using Kind = HttpGet::Failure::Kind;
    switch (failure.kind) {
    case Kind::NameLookup:
        return QStringLiteral("Der Name des Update-Servers ließ sich nicht auflösen (Namensauflösung/DNS).");
    case Kind::Refused:
        return QStringLiteral("Der Update-Server hat die Verbindung abgelehnt.");
    case Kind::TimedOut:
        return QStringLiteral("Der Update-Server hat nicht rechtzeitig geantwortet (Zeitüberschreitung).");
    case Kind::Tls:
        return QStringLiteral("Die verschlüsselte Verbindung (TLS) zum Update-Server kam nicht zustande.");
    case Kind::HttpStatus:
        return QStringLiteral("Der Update-Server antwortete mit dem HTTP-Status %1.").arg(failure.httpStatus);
    case Kind::NoModule:
        return QStringLiteral("Das Netzwerk-Modul des Programms ließ sich nicht laden.");
    case Kind::BadAddress:
        return QStringLiteral("Die Update-Adresse ist ungültig oder die Datei nicht beschreibbar.");
    case Kind::Incomplete:
        return QStringLiteral("Die Antwort des Update-Servers war unvollständig oder zu groß.");
    case Kind::None:
        break;
    }
    // Only Kind::None reaches this text.
    return QStringLiteral("Die Update-Informationen nannten kein prüfbares Paket.");
}
