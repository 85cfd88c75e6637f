// SPDX-License-Identifier: GPL-3.0-or-later
#include "serve/LookupMetrics.h"

// Statuses 0 to 599 are counted, and page requests a second time in their own table. Every
// request, whatever its status, goes into the latency histogram and the sum. All updates are
// relaxed atomic adds, so several threads can call this without a lock, but the counters are not
// updated together.
void ServiceMetrics::count(int status, std::chrono::nanoseconds took, bool page)
{
    // A status outside 0 to 599 is left out of both status tables, so the status counts can add up
    // to less than the histogram's count.
    if (status >= 0 && status < static_cast<int>(m_byStatus.size())) {
        m_byStatus[static_cast<std::size_t>(status)].fetch_add(1, std::memory_order_relaxed);
        if (page)
            m_pageByStatus[static_cast<std::size_t>(status)].fetch_add(1, std::memory_order_relaxed);
    }
    const double seconds = std::chrono::duration<double>(took).count();
    // The bucket is the first bound not below the duration, so a value equal to a bound counts in
    // that bucket. Example: 3 ms is 0.003 s; it passes the five bounds up to 0.0025 and stops at
    // 0.005, which is bucket 5. Anything over 1 s runs past every bound into bucket 10, the one
    // without a bound.
    std::size_t bucket = 0;
    while (bucket < kBounds.size() && seconds > kBounds[bucket])
        ++bucket;
    m_buckets[bucket].fetch_add(1, std::memory_order_relaxed);
    // The sum is kept in whole nanoseconds so that it can be an atomic integer; text() turns it
    // into seconds.
    m_sumNs.fetch_add(static_cast<std::uint64_t>(took.count()), std::memory_order_relaxed);
}

// Each value is loaded on its own, so text written while requests are being counted need not be
// one consistent snapshot.
QByteArray ServiceMetrics::text(const DataFacts& data) const
{
    QByteArray out;
    out += "# HELP kalvento_requests_total Answered requests by HTTP status.\n"
           "# TYPE kalvento_requests_total counter\n";
    for (std::size_t status = 0; status < m_byStatus.size(); ++status) {
        const std::uint64_t n = m_byStatus[status].load(std::memory_order_relaxed);
        // Statuses that were never seen get no line.
        if (n)
            out += "kalvento_requests_total{status=\"" + QByteArray::number(qulonglong(status)) + "\"} " +
                   QByteArray::number(qulonglong(n)) + '\n';
    }
    out += "# HELP kalvento_page_requests_total Answered requests for the web page by HTTP status.\n"
           "# TYPE kalvento_page_requests_total counter\n";
    for (std::size_t status = 0; status < m_pageByStatus.size(); ++status) {
        const std::uint64_t n = m_pageByStatus[status].load(std::memory_order_relaxed);
        if (n)
            out += "kalvento_page_requests_total{status=\"" + QByteArray::number(qulonglong(status)) +
                   "\"} " + QByteArray::number(qulonglong(n)) + '\n';
    }
    out += "# HELP kalvento_request_duration_seconds Time from a request's head to its answer.\n"
           "# TYPE kalvento_request_duration_seconds histogram\n";
    std::uint64_t cumulative = 0;
    // Buckets are stored separately and written as running totals, as a Prometheus histogram
    // needs: stored counts 2, 0, 3 become le lines of 2, 2, 5. The last line, +Inf, carries the
    // total of all requests, which is reused as the count.
    for (std::size_t i = 0; i < m_buckets.size(); ++i) {
        cumulative += m_buckets[i].load(std::memory_order_relaxed);
        const QByteArray le =
            i < kBounds.size() ? QByteArray::number(kBounds[i], 'g', 6) : QByteArray("+Inf");
        out += "kalvento_request_duration_seconds_bucket{le=\"" + le + "\"} " +
               QByteArray::number(qulonglong(cumulative)) + '\n';
    }
    out += "kalvento_request_duration_seconds_sum " +
           QByteArray::number(double(m_sumNs.load(std::memory_order_relaxed)) / 1e9, 'f', 9) + '\n' +
           "kalvento_request_duration_seconds_count " + QByteArray::number(qulonglong(cumulative)) + '\n';
    out += "# HELP kalvento_data_date_seconds Data date of the set in use (Unix time); absent without one.\n"
           "# TYPE kalvento_data_date_seconds gauge\n";
    // Without a valid date only the HELP and TYPE lines are written, and the sample is left out.
    if (data.dataDate.isValid())
        out += "kalvento_data_date_seconds " + QByteArray::number(data.dataDate.toSecsSinceEpoch()) + '\n';
    out += "# HELP kalvento_data_reloads_total Replaced data sets taken up.\n"
           "# TYPE kalvento_data_reloads_total counter\n"
           "kalvento_data_reloads_total " +
           QByteArray::number(qulonglong(data.reloads)) + '\n' +
           "# HELP kalvento_data_reloads_failed_total Replaced data sets that could not be taken up.\n"
           "# TYPE kalvento_data_reloads_failed_total counter\n"
           "kalvento_data_reloads_failed_total " +
           QByteArray::number(qulonglong(data.failedReloads)) + '\n';
    out += "# HELP kalvento_data_degraded 1 while the files on disk cannot be answered from and the last "
           "good set answers.\n"
           "# TYPE kalvento_data_degraded gauge\n"
           "kalvento_data_degraded ";
    out += data.degraded ? "1\n" : "0\n";
    return out;
}
