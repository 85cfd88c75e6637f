// SPDX-License-Identifier: GPL-3.0-or-later
// The network module: the transport and the online state on Qt Network, reached only through
// the interface of core/NetModule.h and the one exported function at the end.
#include "core/NetModule.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkInformation>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

namespace {

class QtHttpTransport final : public HttpTransport
{
public:
    ~QtHttpTransport() override { drop(); }

    void get(const Request& r, Listener* listener) override
    {
        drop();
        QNetworkRequest request(r.url);
        request.setHeader(QNetworkRequest::UserAgentHeader, r.agent);
        for (const auto& [name, value] : r.headers)
            request.setRawHeader(name, value);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::NoLessSafeRedirectPolicy);
        request.setMaximumRedirectsAllowed(r.maxRedirects);
        // Made on the first fetch: most runs fetch nothing in their first minutes.
        if (!m_nam) {
            m_nam = std::make_unique<QNetworkAccessManager>();
            m_nam->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
        }
        m_reply = m_nam->get(request);
        QObject::connect(m_reply, &QNetworkReply::metaDataChanged, m_reply,
                         [listener] { listener->headersChanged(); });
        QObject::connect(m_reply, &QNetworkReply::readyRead, m_reply, [listener] { listener->readyRead(); });
        QObject::connect(m_reply, &QNetworkReply::finished, m_reply, [listener] { listener->finished(); });
    }

    std::optional<int> status() const override
    {
        const QVariant code =
            m_reply ? m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute) : QVariant();
        return code.isValid() ? std::optional<int>(code.toInt()) : std::nullopt;
    }

    std::optional<qint64> contentLength() const override
    {
        // A length header that is missing reads as an invalid value, never as 0.
        const QVariant length = m_reply ? m_reply->header(QNetworkRequest::ContentLengthHeader) : QVariant();
        if (!length.isValid())
            return std::nullopt;
        bool ok = false;
        const qint64 value = length.toLongLong(&ok);
        // An unreadable value is announced but impossible: the rules refuse a negative length.
        return ok ? value : -1;
    }

    QByteArray readAll() override { return m_reply ? m_reply->readAll() : QByteArray(); }

    bool failed() const override { return !m_reply || m_reply->error() != QNetworkReply::NoError; }

    Failure failure() const override
    {
        if (!m_reply)
            return Failure::Other;
        switch (m_reply->error()) {
        case QNetworkReply::NoError:
            return Failure::None;
        case QNetworkReply::HostNotFoundError:
        case QNetworkReply::ProxyNotFoundError:
            return Failure::NameLookup;
        case QNetworkReply::ConnectionRefusedError:
        case QNetworkReply::ProxyConnectionRefusedError:
            return Failure::Refused;
        case QNetworkReply::TimeoutError:
        case QNetworkReply::ProxyTimeoutError:
            return Failure::TimedOut;
        case QNetworkReply::SslHandshakeFailedError:
        case QNetworkReply::UnknownNetworkError:
            // Qt reports a failed certificate check as a failed handshake, a missing TLS backend
            // as an unknown network error.
            return m_reply->url().scheme() == QLatin1String("https") ? Failure::Tls : Failure::Other;
        default:
            return Failure::Other;
        }
    }

    void drop() override
    {
        if (!m_reply)
            return;
        QNetworkReply* reply = m_reply;
        m_reply = nullptr;
        reply->disconnect();
        // Deleting a running reply ends its transfer; an explicit abort here, possibly inside
        // the reply's own signal, would make it report a second error.
        reply->deleteLater();
    }

private:
    std::unique_ptr<QNetworkAccessManager> m_nam;
    QPointer<QNetworkReply> m_reply;
};

class QtNetModule final : public NetModule
{
public:
    std::unique_ptr<HttpTransport> createTransport() override { return std::make_unique<QtHttpTransport>(); }

    Reachability reachability() override
    {
        QNetworkInformation* info = networkInformation();
        if (!info)
            return Reachability::Unknown;
        switch (info->reachability()) {
        case QNetworkInformation::Reachability::Online:
            return Reachability::Online;
        case QNetworkInformation::Reachability::Unknown:
            return Reachability::Unknown;
        default:
            return Reachability::Offline;
        }
    }

private:
    // Loaded once per run; nullptr when no backend is available.
    static QNetworkInformation* networkInformation()
    {
        static QNetworkInformation* const info = []() -> QNetworkInformation* {
            if (!QCoreApplication::instance() ||
                !QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
                return nullptr;
            return QNetworkInformation::instance();
        }();
        return info;
    }
};

} // namespace

extern "C" Q_DECL_EXPORT NetModule* kalvento_net_module(int interface)
{
    static QtNetModule module;
    return interface == kNetModuleInterface ? &module : nullptr;
}
