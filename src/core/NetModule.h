// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>
#include <optional>

// The network module (kalvento-net, a library loaded at run time). Qt Network and what it pulls
// in (Kerberos, proxy discovery, ...) cost every start about a megabyte and some milliseconds,
// yet the program needs them only to fetch a file and to ask whether it is online. So they live
// in the module, which is loaded the first time either is asked for; these classes are the only
// way into it. Both sides are built together: the interface number below guards against a
// module of another build. Everything runs on the thread of the application object.

// Moves the bytes of one HTTP GET at a time. It decides nothing: HttpGet holds the rules of a
// successful fetch and reads what it needs through this.
class HttpTransport
{
public:
    // Told about the running transfer, always from the event loop, never from inside get() or
    // drop().
    class Listener
    {
    public:
        // A response's status and headers arrived (also those of a redirect being followed).
        virtual void headersChanged() = 0;
        virtual void readyRead() = 0;
        // The transfer is over; readAll() gives what is left of the body.
        virtual void finished() = 0;

    protected:
        ~Listener() = default;
    };

    struct Request
    {
        QUrl url;
        QString agent;
        QList<QPair<QByteArray, QByteArray>> headers;
        int maxRedirects = 0;
    };

    virtual ~HttpTransport() = default;

    // Starts a transfer; one still running is dropped first. Redirects are followed up to
    // maxRedirects times, never from https to http (such a redirect ends the transfer as
    // failed); nothing is read from or written to a cache.
    virtual void get(const Request& request, Listener* listener) = 0;
    // The HTTP status of the latest response; nullopt while none arrived.
    virtual std::optional<int> status() const = 0;
    // The latest response's announced body length; nullopt when it announced none.
    virtual std::optional<qint64> contentLength() const = 0;
    virtual QByteArray readAll() = 0;
    // After finished(): whether a network, TLS, protocol or redirect error ended the transfer.
    virtual bool failed() const = 0;
    // What ended a failed transfer, as far as the network layer tells.
    enum class Failure { None, NameLookup, Refused, TimedOut, Tls, Other };
    virtual Failure failure() const = 0;
    // Ends the running transfer; its listener hears nothing more.
    virtual void drop() = 0;
};

class NetModule
{
public:
    // The system's own answer to "online?".
    enum class Reachability { Online, Offline, Unknown };

    virtual std::unique_ptr<HttpTransport> createTransport() = 0;
    // From the system's network information backend; Unknown where none loads or it cannot tell.
    virtual Reachability reachability() = 0;

protected:
    ~NetModule() = default;
};

// Raised whenever the two sides of the interface change.
inline constexpr int kNetModuleInterface = 2;
// The module's one exported function (core/RuntimeModule.h).
inline constexpr char kNetModuleEntryName[] = "kalvento_net_module";

// The module, loaded on the first call; nullptr when it is missing or does not fit (said once in
// a warning). Loaded only from NetModuleFiles() of the running executable.
NetModule* LoadNetModule();

// The files the module is looked for in (RuntimeModuleFiles).
QStringList NetModuleFiles(const QString& appDir);
