// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_set>

// The connections of the lookup service's HTTP front as the service itself watches them, beside
// the library's idle time (which every byte that trickles in resets):
// - a request head must be complete within headTime of the connection's start or of the
//   previous answer, however slowly its bytes arrive; otherwise the connection is shut;
// - on stopping, requests already received are answered before the service ends.
class ConnectionWatch
{
public:
    explicit ConnectionWatch(std::chrono::milliseconds headTime);
    ~ConnectionWatch();
    ConnectionWatch(const ConnectionWatch&) = delete;
    ConnectionWatch& operator=(const ConnectionWatch&) = delete;

    // The library's notifications, with the connection's own slot for the watch's record.
    void opened(int fd, void** slot);
    void closed(void* record);
    // The request line of a request has arrived: it is answered before the service ends.
    void requestBegun(void* record);
    // The head of a request is complete: no deadline while it is answered.
    void headComplete(void* record);
    // The answer is sent: the next head is due within headTime.
    void answered(void* record);

    // After the listener has closed: waits until no connection holds a request that has arrived
    // (read, in part or whole, or still in the socket) and is not answered, at most bound. True
    // when none is left.
    bool drain(std::chrono::milliseconds bound);

private:
    using Clock = std::chrono::steady_clock;
    struct Record
    {
        int fd;
        Clock::time_point deadline;
        bool begun = false; // a request has begun arriving
        bool busy = false;  // its head is complete
    };
    void watch();

    const std::chrono::milliseconds m_headTime;
    std::mutex m_m;
    std::condition_variable m_cv;
    std::unordered_set<Record*> m_records;
    bool m_stop = false;
    std::thread m_thread;
};
