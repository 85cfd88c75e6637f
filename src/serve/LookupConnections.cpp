// SPDX-License-Identifier: GPL-3.0-or-later
#include "serve/LookupConnections.h"

#include <sys/ioctl.h>
#include <sys/socket.h>

namespace {

// How often deadlines are looked at, and how late a connection may be shut at most beyond its own.
constexpr auto kWatchStep = std::chrono::milliseconds(200);

} // namespace

ConnectionWatch::ConnectionWatch(std::chrono::milliseconds headTime)
    : m_headTime(headTime), m_thread([this] { watch(); })
{
}

ConnectionWatch::~ConnectionWatch()
{
    {
        std::lock_guard l(m_m);
        m_stop = true;
    }
    m_cv.notify_all();
    m_thread.join();
}

void ConnectionWatch::opened(int fd, void** slot)
{
    auto* r = new Record{fd, Clock::now() + m_headTime};
    std::lock_guard l(m_m);
    m_records.insert(r);
    *slot = r;
}

void ConnectionWatch::closed(void* record)
{
    auto* r = static_cast<Record*>(record);
    if (!r)
        return;
    {
        std::lock_guard l(m_m);
        m_records.erase(r);
    }
    delete r;
}

void ConnectionWatch::requestBegun(void* record)
{
    if (!record)
        return;
    std::lock_guard l(m_m);
    static_cast<Record*>(record)->begun = true;
}

void ConnectionWatch::headComplete(void* record)
{
    if (!record)
        return;
    std::lock_guard l(m_m);
    static_cast<Record*>(record)->busy = true;
}

void ConnectionWatch::answered(void* record)
{
    if (!record)
        return;
    std::lock_guard l(m_m);
    auto* r = static_cast<Record*>(record);
    r->begun = false;
    r->busy = false;
    r->deadline = Clock::now() + m_headTime;
}

void ConnectionWatch::watch()
{
    std::unique_lock l(m_m);
    while (!m_cv.wait_for(l, kWatchStep, [&] { return m_stop; })) {
        const auto now = Clock::now();
        for (Record* r : m_records) {
            if (r->busy || r->deadline > now)
                continue;
            // The library sees the end of the stream and closes the connection itself; the
            // descriptor stays its own. Under the lock, so it is not closed meanwhile.
            ::shutdown(r->fd, SHUT_RDWR);
            r->deadline = Clock::time_point::max();
        }
    }
}

bool ConnectionWatch::drain(std::chrono::milliseconds bound)
{
    const auto end = Clock::now() + bound;
    // Between the library's read of a request and its parsing of the request line, a connection
    // shows neither unread bytes nor a request: only quiet seen twice, a step apart, is quiet.
    constexpr auto kStep = std::chrono::milliseconds(10);
    int quiet = 0;
    for (;;) {
        bool pending = false;
        {
            std::lock_guard l(m_m);
            for (const Record* r : m_records) {
                int unread = 0;
                if (r->begun || r->busy || (::ioctl(r->fd, FIONREAD, &unread) == 0 && unread > 0)) {
                    pending = true;
                    break;
                }
            }
        }
        quiet = pending ? 0 : quiet + 1;
        if (quiet == 2)
            return true;
        if (Clock::now() >= end)
            return false;
        std::this_thread::sleep_for(kStep);
    }
}
