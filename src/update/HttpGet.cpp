// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/HttpGet.h"

#include "BuildConfig.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <algorithm>

namespace {

constexpr int kMaxRedirects = 10;

} // namespace

HttpGet::HttpGet(QObject* parent) : QObject(parent), m_agent(QStringLiteral(KALVENTO_TITLE))
{
    m_stall.setSingleShot(true);
    connect(&m_stall, &QTimer::timeout, this, [this] { fail(true); });
    connect(&m_floor, &QTimer::timeout, this, &HttpGet::checkProgressFloor);
}

HttpGet::~HttpGet()
{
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
        ready = m_file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    }
    if (!ready) {
        // Reported later, like every other outcome, so the caller finishes its step first.
        QMetaObject::invokeMethod(
            this, [this] { fail(true); }, Qt::QueuedConnection);
        return;
    }

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, m_agent);
    request.setRawHeader("Accept", "*/*");
    // Without this the network layer may unpack a compressed body, and the announced length
    // would no longer describe the bytes received.
    request.setRawHeader("Accept-Encoding", "identity");
    request.setRawHeader("Cache-Control", "no-cache");
    request.setRawHeader("Pragma", "no-cache");
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);

    // Made on the first fetch: the network layer's set-up would otherwise cost every start of
    // the program, most of which fetch nothing in their first minutes.
    if (!m_nam) {
        m_nam = new QNetworkAccessManager(this);
        m_nam->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    }
    m_reply = m_nam->get(request);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &HttpGet::onMetaData);
    connect(m_reply, &QNetworkReply::readyRead, this, &HttpGet::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &HttpGet::onFinished);
    m_stall.start(m_stallTimeoutMs);
    m_receivedAtWindowStart = 0;
    m_floor.start(m_floorWindowMs);
}

void HttpGet::checkProgressFloor()
{
    if (!m_busy)
        return;
    qint64 required = m_floorBytes;
    if (m_announced >= 0)
        required = std::min(required, m_announced - m_receivedAtWindowStart);
    if (m_received - m_receivedAtWindowStart < required) {
        fail(true);
        return;
    }
    m_receivedAtWindowStart = m_received;
}

void HttpGet::Abort(bool notify)
{
    if (m_busy)
        fail(notify);
}

bool HttpGet::statusOk() const
{
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return false;
    const int code = status.toInt();
    return code >= 200 && code <= 299;
}

qint64 HttpGet::limit() const
{
    if (m_announced >= 0)
        return m_announced;
    return m_active.maxSize > 0 ? m_active.maxSize : -1;
}

void HttpGet::onMetaData()
{
    if (!m_busy || !m_reply || m_headersSeen)
        return;
    m_stall.start(m_stallTimeoutMs);
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return;
    const int code = status.toInt();
    // A redirect is followed by the network layer; its headers say nothing about the body.
    if (code >= 300 && code <= 399)
        return;
    m_headersSeen = true;
    if (code < 200 || code > 299) {
        fail(true);
        return;
    }
    // A length header that is missing reads as an invalid value, never as 0.
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid()) {
        bool ok = false;
        m_announced = length.toLongLong(&ok);
        if (!ok || m_announced < 0) {
            fail(true);
            return;
        }
    }
    if ((m_active.binary && m_announced < 0) || (m_active.maxSize > 0 && m_announced > m_active.maxSize))
        fail(true);
}

void HttpGet::onReadyRead()
{
    if (!m_busy || !m_reply)
        return;
    if (!m_headersSeen)
        onMetaData();
    if (!m_busy)
        return;
    m_stall.start(m_stallTimeoutMs);
    const QByteArray chunk = m_reply->readAll();
    if (chunk.isEmpty())
        return;
    const qint64 cap = limit();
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

void HttpGet::onFinished()
{
    if (!m_busy || !m_reply)
        return;
    onReadyRead();
    if (!m_busy)
        return;
    if (m_reply->error() != QNetworkReply::NoError || !statusOk() ||
        (m_announced >= 0 && m_received != m_announced)) {
        fail(true);
        return;
    }
    if (!m_active.fileName.isEmpty()) {
        const bool flushed = m_file.flush();
        m_file.close();
        if (!flushed || m_announced < 0 || m_received < 1) {
            fail(true);
            return;
        }
        const qint64 size = m_announced;
        release();
        m_busy = false;
        Q_EMIT DoneFile(m_active.fileName, size);
        return;
    }
    if (m_received < 1) {
        fail(true);
        return;
    }
    const QByteArray text = std::exchange(m_buffer, QByteArray());
    release();
    m_busy = false;
    Q_EMIT DoneString(text);
}

void HttpGet::release()
{
    m_stall.stop();
    m_floor.stop();
    if (m_reply) {
        QNetworkReply* reply = m_reply;
        m_reply = nullptr;
        reply->disconnect(this);
        // Deleting a running reply ends its transfer; an explicit abort here, inside the
        // reply's own signal, would make it report a second error.
        reply->deleteLater();
    }
    if (m_file.isOpen())
        m_file.close();
}

void HttpGet::fail(bool notify)
{
    if (!m_busy)
        return;
    release();
    if (!m_active.fileName.isEmpty())
        QFile::remove(m_active.fileName);
    m_buffer.clear();
    m_busy = false;
    if (notify)
        Q_EMIT Error();
}
