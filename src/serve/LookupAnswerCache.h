// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "engine/QueryAnswer.h"

#include <QByteArray>
#include <cstddef>
#include <mutex>
#include <unordered_map>

// Answers of one data set, keyed by the question's values: a telephone system asks the same few
// questions all day. It belongs to the set, so a replaced set never answers from here.
class AnswerCache
{
public:
    bool cached(const QByteArray& key, QByteArray& answer);
    // Keeps the answer unless it alone exceeds limit (bytes of key and answer together).
    void keep(const QByteArray& key, const QByteArray& answer, std::size_t limit);

private:
    std::mutex m_m;
    std::unordered_map<QByteArray, QByteArray> m_answers;
    std::size_t m_bytes = 0;
};

// Everything an answer depends on besides the data set: the checked values, with the clock's
// today and hour where none was given (a day range not given follows today).
QByteArray AnswerCacheKey(const CheckedQuery& q);
