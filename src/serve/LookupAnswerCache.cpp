// SPDX-License-Identifier: GPL-3.0-or-later
#include "serve/LookupAnswerCache.h"

bool AnswerCache::cached(const QByteArray& key, QByteArray& answer)
{
    std::lock_guard l(m_m);
    const auto it = m_answers.find(key);
    if (it == m_answers.end())
        return false;
    answer = it->second;
    return true;
}

void AnswerCache::keep(const QByteArray& key, const QByteArray& answer, std::size_t limit)
{
    const std::size_t size = static_cast<std::size_t>(key.size() + answer.size());
    if (size > limit)
        return;
    std::lock_guard l(m_m);
    // Full: start afresh. The questions of the hour come back within a few requests.
    if (m_bytes + size > limit) {
        m_answers.clear();
        m_bytes = 0;
    }
    if (m_answers.emplace(key, answer).second)
        m_bytes += size;
}

QByteArray AnswerCacheKey(const CheckedQuery& q)
{
    const TarifQuery& t = q.query;
    QByteArray key;
    for (const int v : {t.Target, t.DurationIndex, t.Hour, q.dayGiven ? t.DayRange : -2, t.Seconds,
                        t.StartSecond, t.RankByWholeCall ? 1 : 0})
        key += QByteArray::number(v) + '\x1f';
    key += t.CallerAreaCode.toUtf8() + '\x1f' + q.today.toString(Qt::ISODate).toLatin1() + '\x1f' +
           (t.Exclude0190 ? '1' : '0');
    // The answer to a number names its digits.
    if (q.number)
        key += '\x1f' + q.number->Digits.toLatin1();
    // And the answer abroad its destination's.
    if (t.Target == kTargetAbroad)
        key += "\x1f+" + t.Destination.toLatin1();
    return key;
}
