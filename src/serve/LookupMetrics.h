// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>
#include <QDateTime>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>

// What the lookup service counts for GET /metrics (the Prometheus text format): requests by
// status and how long their answers took; the data set's facts are added when the text is written.
class ServiceMetrics
{
public:
    // page: a request for the web page, counted by its status as well.
    void count(int status, std::chrono::nanoseconds took, bool page = false);

    struct DataFacts
    {
        QDateTime dataDate; // invalid while no set is in use
        std::uint64_t reloads = 0;
        std::uint64_t failedReloads = 0;
        bool degraded = false; // a set answers, but the files on disk are not it
    };
    QByteArray text(const DataFacts& data) const;

private:
    // Upper bounds of the latency buckets, in seconds; a last one without bound follows.
    static constexpr std::array<double, 10> kBounds = {0.0001, 0.00025, 0.0005, 0.001, 0.0025,
                                                       0.005,  0.01,    0.025,  0.1,   1.0};
    std::array<std::atomic<std::uint64_t>, 600> m_byStatus{};
    std::array<std::atomic<std::uint64_t>, 600> m_pageByStatus{};
    std::array<std::atomic<std::uint64_t>, kBounds.size() + 1> m_buckets{};
    std::atomic<std::uint64_t> m_sumNs{0};
};
