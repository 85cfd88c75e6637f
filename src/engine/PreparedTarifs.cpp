// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/PreparedTarifs.h"

#include "core/Helpers.h"

#include "engine/FixedPoint.h"
#include "engine/RankTarifs.h"
#include "engine/TarifFilter.h"

#include "tariffdb/Schema.h"

#include <QSet>
#include <QtEndian>
#include <algorithm>
#include <cstring>

namespace {

// The day ranges the matching tells apart: working day, Sunday (weekend and holiday), none.
int dayClass(int dayRange)
{
    if (dayRange == 0)
        return 0;
    // Day range 0 maps to class 0, 1 and 2 share class 1, and every other value falls into class
    // 2; matches() caches per class, so ranges in the same class share cached answers.
    return dayRange == 1 || dayRange == 2 ? 1 : 2;
}

int presetIndex(int durationIndex)
{
    // Any duration index outside 0..5 uses preset 0's price slots, so m_priceOf is only ever
    // indexed 0..5.
    return durationIndex >= 0 && durationIndex <= 5 ? durationIndex : 0;
}

} // namespace

// Interns a text into m_texts and returns its position, so equal texts share one entry; indexOf
// remembers the texts already stored. Index 0 is reserved for the null text, which load() checks
// is m_texts[0].
quint32 PreparedTarifs::textIndex(QHash<QString, quint32>& indexOf, const QString& text)
{
    // The null text keeps its own index: a hash does not tell it from the empty one.
    if (text.isNull())
        return 0;
    const auto it = indexOf.constFind(text);
    if (it != indexOf.cend())
        return *it;
    // The new index is the size before the push, so it points at the text pushed next.
    const auto index = static_cast<quint32>(m_texts.size());
    m_texts.push_back(text);
    indexOf.insert(text, index);
    return index;
}

bool PreparedTarifs::matchesExactly(const Period& p, int hour, int dayRange) const
{
    // Unpacks the 7-bit day mask with bit 0 as Monday, the same layout ReadListingPeriod reads
    // from the listing statement.
    const WeekdayFlags days{(p.days & 1) != 0,  (p.days & 2) != 0,  (p.days & 4) != 0, (p.days & 8) != 0,
                            (p.days & 16) != 0, (p.days & 32) != 0, (p.days & 64) != 0};
    return PeriodApplies(p.vonH, p.bisH, days, m_texts[p.text[kVonBis]], hour, dayRange);
}

bool PreparedTarifs::matches(Period& p, int hour, int dayRange)
{
    // Only hours 0..23 fit the 32-bit caches, so any other hour is worked out afresh on every
    // call.
    if (hour < 0 || hour > 23)
        return matchesExactly(p, hour, dayRange);
    const int c = dayClass(dayRange);
    // Each day class keeps two bit sets per period: known marks the hours already worked out,
    // match the hours that apply. For hour 8 the bit is 0x100, and the first call for that hour
    // stores the answer.
    const quint32 bit = quint32(1) << hour;
    if (!(p.known[c] & bit)) {
        p.known[c] |= bit;
        if (matchesExactly(p, hour, dayRange))
            p.match[c] |= bit;
    }
    return (p.match[c] & bit) != 0;
}

// The price of period i for a preset duration is computed once and then reused: the slot holds an
// index into m_prices, or -1 while it is not yet made. The returned reference lasts only until the
// next price is appended, so search() copies it.
const PreparedTarifs::Price& PreparedTarifs::price(std::size_t i, int durationIndex)
{
    std::vector<qint32>& slots = m_priceOf[presetIndex(durationIndex)];
    // The slots of a preset are allocated on first use, one per period.
    if (slots.empty())
        slots.assign(m_periods.size(), -1);
    if (slots[i] < 0) {
        std::vector<QString> texts;
        Price made = priceFor(i, DurationSeconds(durationIndex), texts);
        // priceFor numbers its texts within the temporary vector; interning them turns euro and
        // sortKey into indices into m_texts.
        made.euro = textIndex(m_priceTextIndexOf, texts[made.euro]);
        made.sortKey = textIndex(m_priceTextIndexOf, texts[made.sortKey]);
        slots[i] = static_cast<qint32>(m_prices.size());
        m_prices.push_back(made);
    }
    return m_prices[static_cast<std::size_t>(slots[i])];
}

// Builds a row with just Einwahl, Cent and Takt, so RowCost sees the same inputs as the ranking of
// listing rows. The two texts are appended to texts, and the returned indices point at them.
PreparedTarifs::Price PreparedTarifs::priceFor(std::size_t i, int seconds, std::vector<QString>& texts) const
{
    // The texts and the key exactly as the ranking makes them from the row's texts.
    const Period& p = m_periods[i];
    TarifRow row;
    row.Einwahl = m_texts[p.text[kEinwahl]];
    row.Cent = m_texts[p.text[kCent]];
    row.Takt = m_texts[p.text[kTakt]];
    QString euro = QStringLiteral("?.??");
    QString sortKey = QStringLiteral("99999");
    if (const auto cost = RowCost(row, seconds)) {
        euro = FixedText(*cost, 2);
        sortKey = FixedText(*cost, 9);
    }
    // The numeric key is read back from the 9-decimal text, not taken from the raw cost, so rows
    // whose texts are equal compare as equal.
    const Price made{ReadDouble(sortKey).value_or(0.0), static_cast<quint32>(texts.size()),
                     static_cast<quint32>(texts.size() + 1)};
    texts.push_back(std::move(euro));
    texts.push_back(std::move(sortKey));
    return made;
}

// Groups period indices by tariff with a counting sort: tariff t's periods are
// m_periodList[m_periodsFrom[t]] up to m_periodsFrom[t+1], in ascending period order. With periods
// of tariffs 0, 1, 0, the counts [0,2,1] become [0,2,3] and the list becomes [0,2,1].
void PreparedTarifs::indexTariffPeriods()
{
    m_periodsFrom.assign(m_tariffs.size() + 1, 0);
    for (const Period& p : m_periods)
        ++m_periodsFrom[p.tariff + 1];
    for (std::size_t t = 0; t < m_tariffs.size(); ++t)
        m_periodsFrom[t + 1] += m_periodsFrom[t];
    m_periodList.assign(m_periods.size(), 0);
    // at holds, for each tariff, the next free slot in m_periodList, starting at its group's first
    // slot.
    std::vector<quint32> at(m_periodsFrom.begin(), m_periodsFrom.end() - 1);
    for (std::size_t i = 0; i < m_periods.size(); ++i)
        m_periodList[at[m_periods[i].tariff]++] = static_cast<quint32>(i);
}

// Reads period i's unit price at most once: m_unitRead is 0 while unread, 1 when the texts gave a
// price and 2 when they did not. An unreadable price gives nullptr on every call.
const UnitPriceIn<Extended>* PreparedTarifs::unitPrice(std::size_t i)
{
    if (m_unitRead.empty()) {
        m_unitRead.assign(m_periods.size(), 0);
        m_units.resize(m_periods.size(), UnitPriceIn<Extended>{Extended(0), Extended(0), {}});
    }
    if (m_unitRead[i] == 0) {
        const Period& p = m_periods[i];
        const auto price = ReadUnitPriceIn<Extended>(m_texts[p.text[kEinwahl]], m_texts[p.text[kRate]],
                                                     m_texts[p.text[kTakt]]);
        m_unitRead[i] = price ? 1 : 2;
        if (price)
            m_units[i] = *price;
    }
    return m_unitRead[i] == 1 ? &m_units[i] : nullptr;
}

// Prices the whole call from query.StartSecond over CallSeconds(query). For each hour and day
// range of the call, the callback chooses the period that prices it; an empty result leaves the
// sum without a value. indexTariffPeriods() must have run first.
std::optional<Extended> PreparedTarifs::wholeCallCent(std::size_t period, const TarifQuery& query,
                                                      const QDate& today)
{
    const quint32 tariff = m_periods[period].tariff;
    return WholeCallCentIn<Extended>(
        today, query.StartSecond, CallSeconds(query),
        [&](int hour, int dayRange) -> std::optional<std::size_t> {
            // The row's own period while it applies, else the tariff's first that applies.
            if (matches(m_periods[period], hour, dayRange))
                return period;
            for (quint32 k = m_periodsFrom[tariff]; k < m_periodsFrom[tariff + 1]; ++k) {
                if (matches(m_periods[m_periodList[k]], hour, dayRange))
                    return m_periodList[k];
            }
            return std::nullopt;
        },
        [&](std::size_t i) { return unitPrice(i); });
}

// day is the ISO date as UTF-8 bytes. Text dates are compared byte by byte, which for ISO dates
// gives calendar order; the other kinds decide without looking at the date.
bool PreparedTarifs::validOn(const Tariff& t, const QByteArray& day) const
{
    const auto from = [&] {
        switch (t.fromKind) {
        case kOpenDate:
        case kNumberDate:
            return true;
        case kBlobDate:
            return false;
        case kTextDate:
            break;
        }
        return t.validFrom <= day;
    };
    const auto to = [&] {
        switch (t.toKind) {
        case kOpenDate:
        case kBlobDate:
            return true;
        case kNumberDate:
            return false;
        case kTextDate:
            break;
        }
        return t.validTo >= day;
    };
    return from() && to();
}

// Returns one flag per tariff, set when the tariff covers areaCode and is valid on today. The
// answer is cached per day and area code; the reference stays valid until a later call with a new
// key clears the cache.
const std::vector<quint8>& PreparedTarifs::covered(const QString& today, const QString& areaCode)
{
    const auto key = std::make_pair(today, areaCode);
    auto it = m_covered.find(key);
    if (it != m_covered.end())
        return it->second;
    // A day and an area code are asked for many times in a row; a few entries suffice, and
    // starting afresh keeps a service asked for many area codes bounded.
    if (m_covered.size() >= 16)
        m_covered.clear();
    std::vector<quint8> ok(m_tariffs.size(), 0);
    for (std::size_t i = 0; i < m_tariffs.size(); ++i)
        ok[i] = m_tariffs[i].nationwide ? 1 : 0;
    // Regional tariffs are found through m_regional, keyed by area code, instead of testing every
    // tariff's scheme.
    const auto regional = m_regional.constFind(areaCode);
    if (regional != m_regional.cend()) {
        for (const quint32 t : *regional)
            ok[t] = 1;
    }
    const QByteArray day = today.toUtf8();
    for (std::size_t i = 0; i < m_tariffs.size(); ++i) {
        if (ok[i] && !validOn(m_tariffs[i], day))
            ok[i] = 0;
    }
    return m_covered.emplace(key, std::move(ok)).first->second;
}

// Selects the periods that fit the query, prices them, optionally adds the whole-call price, and
// sorts them. It then fills the rows from the interned texts and lets PickComparison mark the
// result.
TarifResult PreparedTarifs::search(const TarifQuery& query, const QDate& today)
{
    TarifResult result;
    const std::vector<quint8>& ok = covered(today.toString(Qt::ISODate), query.CallerAreaCode);
    // A target outside 0..2, abroad included, adds no target bit, so only the premium exclusion
    // can restrict the flags.
    const quint8 target = query.Target == 0   ? kOrtsnetz
                          : query.Target == 1 ? kFern
                          : query.Target == 2 ? kMobil
                                              : 0;
    // A period qualifies only when every bit in need is set in its flags.
    const quint8 need = target | (query.Exclude0190 ? kNotPremium : 0);
    const bool abroad = query.Target == kTargetAbroad;
    // Only abroad searches limit tariffs by destination; for all other targets serves stays empty
    // and is never indexed.
    const std::vector<quint8> serves = abroad ? served(query.Destination, ok) : std::vector<quint8>();

    struct Key
    {
        double sortKey;
        long long tarifId;
        std::size_t period; // listing order, which the ranking's stable sort keeps for ties
        Price price;
        QString wholeCall; // the whole-call price's text; null when the tariff drops out
    };
    std::vector<Key> keys;
    for (std::size_t i = 0; i < m_periods.size(); ++i) {
        Period& p = m_periods[i];
        if ((p.flags & need) != need || !ok[p.tariff] || (abroad && !serves[p.tariff]) ||
            !matches(p, query.Hour, query.DayRange))
            continue;
        // The sort key is filled in by the pricing loop below.
        keys.push_back({0.0, m_tariffs[p.tariff].tarifId, i, {}, QString()});
    }
    // The price texts: of the presets kept in m_texts, of another length made for this search.
    std::vector<QString> ownTexts;
    // Price indices point into ownTexts for a custom length and into m_texts for a preset, so rows
    // must resolve them through this same vector.
    const std::vector<QString>& priceTexts = query.Seconds > 0 ? ownTexts : m_texts;
    for (Key& k : keys) {
        k.price = query.Seconds > 0 ? priceFor(k.period, query.Seconds, ownTexts)
                                    : price(k.period, query.DurationIndex);
        k.sortKey = k.price.key;
    }
    const bool wholeCall = query.StartSecond >= 0;
    if (wholeCall) {
        // The per-tariff period index is built on the first whole-call search only; it starts
        // empty, so the size test fails until then.
        if (m_periodsFrom.size() != m_tariffs.size() + 1)
            indexTariffPeriods();
        for (Key& k : keys) {
            if (const auto cent = wholeCallCent(k.period, query, today))
                k.wholeCall = WholeCallCentText(*cent);
        }
    }
    // When ranking by the whole call, rows without a whole-call price are dropped and the others
    // are keyed by the number their text shows.
    if (wholeCall && query.RankByWholeCall) {
        // Ranked as the numbers the texts show; a tariff with a gap in the call drops out.
        keys.erase(
            std::remove_if(keys.begin(), keys.end(), [](const Key& k) { return k.wholeCall.isNull(); }),
            keys.end());
        for (Key& k : keys)
            k.sortKey = ReadDouble(k.wholeCall).value_or(0.0);
    }
    // Equal keys fall back to the tariff ID and then to the period's listing index. For example,
    // two periods at 1.5 cent of tariffs 7 and 3 order tariff 3 first.
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        if (a.sortKey != b.sortKey)
            return a.sortKey < b.sortKey;
        if (a.tarifId != b.tarifId)
            return a.tarifId < b.tarifId;
        return a.period < b.period;
    });
    result.Rows.resize(keys.size());
    for (std::size_t r = 0; r < keys.size(); ++r) {
        const Period& p = m_periods[keys[r].period];
        const Tariff& t = m_tariffs[p.tariff];
        TarifRow& row = result.Rows[r];
        row.Vorwahl = m_texts[t.vorwahl];
        row.Anbieter = m_texts[t.anbieter];
        row.VonBis = m_texts[p.text[kVonBis]];
        row.Einwahl = m_texts[p.text[kEinwahl]];
        row.Cent = m_texts[p.text[kCent]];
        row.Takt = m_texts[p.text[kTakt]];
        row.Euro = priceTexts[keys[r].price.euro];
        row.Marks = m_texts[t.marks];
        row.SortKey = priceTexts[keys[r].price.sortKey];
        row.TarifID = m_texts[t.tarifIdText];
        // A remark index of 0 is the null text, so the row's Remark stays unset.
        if (t.remark != 0)
            row.Remark = m_texts[t.remark];
        if (!keys[r].wholeCall.isNull())
            row.WholeCallCent = std::move(keys[r].wholeCall);
    }
    PickComparison(result);
    return result;
}

// Flags the covered tariffs that serve the dialled digits. Prefixes of the digits are tried from
// the longest down to 1 digit, at most kZielMaxDigits long. A dial prefix is served only by its
// tariffs listed under the longest matching Ziel. With Ziele "49" and "4930" and digits "4930…", a
// prefix listed under both is served only by its tariffs under "4930".
std::vector<quint8> PreparedTarifs::served(const QString& digits, const std::vector<quint8>& ok) const
{
    std::vector<quint8> serves(m_tariffs.size(), 0);
    // Longest Ziel first: the first length at which a dial prefix is met is its longest.
    QHash<QString, qsizetype> longestOf;
    for (qsizetype length = std::min<qsizetype>(digits.size(), kZielMaxDigits); length > 0; --length) {
        const auto tariffs = m_zielTariffs.constFind(digits.left(length));
        if (tariffs == m_zielTariffs.cend())
            continue;
        for (const quint32 t : *tariffs) {
            if (!ok[t])
                continue;
            const auto longest = longestOf.constFind(m_texts[m_tariffs[t].vorwahl]);
            // The first length stored for a dial prefix is its longest, since lengths count down;
            // tariffs of that prefix found at a shorter length are skipped.
            if (longest == longestOf.cend())
                longestOf.insert(m_texts[m_tariffs[t].vorwahl], length);
            else if (*longest != length)
                continue;
            serves[t] = 1;
        }
    }
    return serves;
}

// Gives the longest Ziel that starts the digits, with its name and a count of 0.
std::optional<Destination> PreparedTarifs::findDestination(const QString& digits) const
{
    for (qsizetype length = std::min<qsizetype>(digits.size(), kZielMaxDigits); length > 0; --length) {
        const QString ziel = digits.left(length);
        const auto name = m_zielNames.constFind(ziel);
        if (name != m_zielNames.cend())
            return Destination{ziel, *name, 0};
    }
    return std::nullopt;
}

// Lists every Ziel in ascending order, each with the number of distinct dial prefixes that serve
// it for this day and area code. When Exclude0190 is set, premium dial-ins are left out of the
// count. served() runs once per Ziel and looks at every tariff.
std::vector<Destination> PreparedTarifs::destinations(const TarifQuery& query, const QDate& today)
{
    const std::vector<quint8>& ok = covered(today.toString(Qt::ISODate), query.CallerAreaCode);
    QStringList ziele = m_zielNames.keys();
    ziele.sort();
    std::vector<Destination> out;
    out.reserve(static_cast<std::size_t>(ziele.size()));
    for (const QString& ziel : ziele) {
        const std::vector<quint8> serves = served(ziel, ok);
        QSet<QString> prefixes;
        for (std::size_t t = 0; t < serves.size(); ++t) {
            const QString& vorwahl = m_texts[m_tariffs[t].vorwahl];
            if (serves[t] && !(query.Exclude0190 && IsPremiumDialIn(vorwahl)))
                prefixes.insert(vorwahl);
        }
        out.push_back({ziel, m_zielNames.value(ziel), static_cast<int>(prefixes.size())});
    }
    return out;
}

// Estimates the heap in use from the capacities of the containers, adding fixed per-entry amounts
// for hash and map nodes and for each non-empty text.
std::size_t PreparedTarifs::memoryBytes() const
{
    std::size_t bytes = m_tariffs.capacity() * sizeof(Tariff) + m_periods.capacity() * sizeof(Period) +
                        m_texts.capacity() * sizeof(QString) + m_prices.capacity() * sizeof(Price);
    // A hash node holds the key, the value and a little bookkeeping.
    for (const Tariff& t : m_tariffs)
        bytes += static_cast<std::size_t>(t.validFrom.capacity() + t.validTo.capacity());
    for (auto it = m_regional.cbegin(); it != m_regional.cend(); ++it)
        bytes += 16 + static_cast<std::size_t>(it.key().capacity()) * 2 + it->capacity() * sizeof(quint32);
    for (auto it = m_zielTariffs.cbegin(); it != m_zielTariffs.cend(); ++it)
        bytes += 16 + static_cast<std::size_t>(it.key().capacity()) * 2 + it->capacity() * sizeof(quint32);
    for (auto it = m_zielNames.cbegin(); it != m_zielNames.cend(); ++it)
        bytes += 16 + static_cast<std::size_t>(it.key().capacity() + it->capacity()) * 2;
    bytes +=
        static_cast<std::size_t>(m_priceTextIndexOf.capacity()) * (sizeof(QString) + sizeof(quint32) + 8);
    for (const auto& slots : m_priceOf)
        bytes += slots.capacity() * sizeof(qint32);
    bytes += (m_periodsFrom.capacity() + m_periodList.capacity()) * sizeof(quint32) + m_unitRead.capacity() +
             m_units.capacity() * sizeof(UnitPriceIn<Extended>);
    for (const auto& [key, ok] : m_covered)
        bytes += ok.capacity() + 64 + static_cast<std::size_t>(key.first.size() + key.second.size()) * 2;
    for (const QString& s : m_texts)
        bytes += s.isEmpty() ? 0 : 16 + static_cast<std::size_t>(s.capacity() + 1) * sizeof(QChar);
    return bytes;
}

namespace {

// The bytes of save(): a fixed-width little-endian layout, a format number first and a 64-bit
// FNV-1a sum of everything before it last, so that bytes cut short, changed or written by
// another format are refused as a whole.
constexpr quint32 kFormatMagic = 0x4b505431; // "KPT1"
// load() refuses bytes with any other format number.
constexpr quint32 kFormatVersion = 2;

class Writer
{
public:
    // Each value is written in its full fixed width in little-endian order, whatever the host's
    // byte order.
    template <typename T> void put(T value)
    {
        const T le = qToLittleEndian(value);
        m_bytes.append(reinterpret_cast<const char*>(&le), sizeof le);
    }
    void putBytes(const QByteArray& b)
    {
        put<quint32>(static_cast<quint32>(b.size()));
        m_bytes.append(b);
    }
    void putText(const QString& s)
    {
        // A length of -1 marks the null text, kept apart from an empty one of length 0; the
        // characters follow as UTF-16 units.
        put<qint32>(s.isNull() ? -1 : static_cast<qint32>(s.size()));
        for (const QChar c : s)
            put<quint16>(c.unicode());
    }
    QByteArray finish()
    {
        // The sum covers every byte written before it and is the last thing appended.
        put<quint64>(Fnv1a64(m_bytes));
        return m_bytes;
    }

private:
    QByteArray m_bytes;
};

// Reads what Writer wrote; once anything is out of bounds every further read fails.
class Reader
{
public:
    // Keeps only a pointer into bytes, so the array must outlive the reader.
    explicit Reader(const QByteArray& bytes) : m_data(bytes.constData()), m_size(bytes.size()) {}

    template <typename T> T get()
    {
        T le{};
        // A failed read returns a zero value and leaves the reader failed, so callers can check
        // ok() once after a group of reads.
        if (!take(sizeof le))
            return T{};
        std::memcpy(&le, m_data + m_at - sizeof le, sizeof le);
        return qFromLittleEndian(le);
    }
    QByteArray getBytes()
    {
        const auto n = get<quint32>();
        if (!take(n))
            return {};
        return QByteArray(m_data + m_at - n, n);
    }
    QString getText()
    {
        const auto n = get<qint32>();
        if (n == -1)
            return QString();
        // Any negative length other than -1 fails the reader.
        if (n < 0)
            m_ok = false;
        // The byte count is computed in qsizetype, so doubling a large 32-bit length cannot
        // overflow.
        if (!m_ok || !take(static_cast<qsizetype>(n) * 2))
            return {};
        QString s(n, Qt::Uninitialized);
        const char* p = m_data + m_at - static_cast<qsizetype>(n) * 2;
        if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
            std::memcpy(s.data(), p, static_cast<std::size_t>(n) * 2);
        } else {
            for (qint32 i = 0; i < n; ++i, p += 2)
                s[i] = QChar(qFromLittleEndian<quint16>(p));
        }
        return n == 0 ? QStringLiteral("") : s; // empty, not null
    }
    // A count of items of at least minBytes each, refused when the rest cannot hold them.
    quint32 getCount(qsizetype minBytes)
    {
        const auto n = get<quint32>();
        // The count is refused when the bytes left could not hold that many items of minBytes
        // each. With 40 bytes left and minBytes 8, at most 5 are accepted, which bounds the
        // reserve() calls made with the count.
        if (static_cast<qsizetype>(n) > (m_size - m_at) / minBytes)
            m_ok = false;
        return m_ok ? n : 0;
    }
    bool ok() const { return m_ok; }
    bool atEnd() const { return m_at == m_size; }

private:
    bool take(qsizetype n)
    {
        // Once a read has failed, every later take() fails too, even a take of 0 bytes.
        if (!m_ok || n < 0 || n > m_size - m_at) {
            m_ok = false;
            return false;
        }
        m_at += n;
        return true;
    }

    const char* m_data;
    qsizetype m_size;
    qsizetype m_at = 0;
    bool m_ok = true;
};

using KeyedLists = QHash<QString, std::vector<quint32>>;

// Lists of tariff indices by a key (an area code, a Ziel), in ascending order of the key, not the
// hash's (which differs from process to process), so the same data set always gives the same
// bytes and the reading can refuse anything else.
void putKeyedLists(Writer& w, const KeyedLists& lists)
{
    QStringList keys = lists.keys();
    keys.sort();
    w.put<quint32>(static_cast<quint32>(keys.size()));
    for (const QString& key : keys) {
        const std::vector<quint32>& list = *lists.constFind(key);
        w.putText(key);
        w.put<quint32>(static_cast<quint32>(list.size()));
        for (const quint32 t : list)
            w.put<quint32>(t);
    }
}

// Reads what putKeyedLists wrote: keys strictly ascending (so none twice, which would silently
// lose a list), each index below tariffs, and no empty key unless allowed.
bool getKeyedLists(Reader& r, std::size_t tariffs, bool emptyKeyAllowed, KeyedLists& lists)
{
    // Each key costs at least 8 bytes: its text length and its list count.
    const quint32 keys = r.getCount(8);
    QString previous;
    for (quint32 i = 0; i < keys && r.ok(); ++i) {
        const QString key = r.getText();
        // Keys must rise strictly, so a repeated key, which the hash insert would silently
        // overwrite, is refused.
        if ((i > 0 && !(previous < key)) || (!emptyKeyAllowed && key.isEmpty()))
            return false;
        previous = key;
        const quint32 n = r.getCount(4);
        std::vector<quint32> list;
        list.reserve(n);
        for (quint32 k = 0; k < n && r.ok(); ++k) {
            list.push_back(r.get<quint32>());
            // Each index must name a loaded tariff, so lookups through these lists cannot go past
            // m_tariffs.
            if (list.back() >= tariffs)
                return false;
        }
        lists.insert(key, std::move(list));
    }
    return r.ok();
}

} // namespace

// Writes the sections in the order load() reads them: texts, tariffs, periods, regional lists,
// Ziel names and Ziel lists.
QByteArray PreparedTarifs::save() const
{
    Writer w;
    w.put<quint32>(kFormatMagic);
    w.put<quint32>(kFormatVersion);
    w.put<quint32>(static_cast<quint32>(m_texts.size()));
    for (const QString& s : m_texts)
        w.putText(s);
    w.put<quint32>(static_cast<quint32>(m_tariffs.size()));
    for (const Tariff& t : m_tariffs) {
        w.put<qint64>(t.tarifId);
        for (const quint32 i : {t.vorwahl, t.anbieter, t.marks, t.tarifIdText, t.remark})
            w.put<quint32>(i);
        w.put<quint8>(t.nationwide ? 1 : 0);
        w.put<quint8>(t.fromKind);
        w.put<quint8>(t.toKind);
        w.putBytes(t.validFrom);
        w.putBytes(t.validTo);
    }
    w.put<quint32>(static_cast<quint32>(m_periods.size()));
    for (const Period& p : m_periods) {
        w.put<quint32>(p.tariff);
        for (const quint32 i : p.text)
            w.put<quint32>(i);
        w.put<qint32>(p.vonH);
        w.put<qint32>(p.bisH);
        w.put<quint8>(p.days);
        w.put<quint8>(p.flags);
    }
    putKeyedLists(w, m_regional);
    // The names are sorted for the same reason as the keyed lists: equal data gives equal bytes,
    // and load() can require ascending order.
    QStringList ziele = m_zielNames.keys();
    ziele.sort();
    w.put<quint32>(static_cast<quint32>(ziele.size()));
    for (const QString& ziel : ziele) {
        w.putText(ziel);
        w.putText(*m_zielNames.constFind(ziel));
    }
    putKeyedLists(w, m_zielTariffs);
    return w.finish();
}

// Checks the trailing sum over the body before parsing anything, then the format number and
// version, then every section with its bounds. Any failure returns nullptr and no partly filled
// object.
std::unique_ptr<PreparedTarifs> PreparedTarifs::load(const QByteArray& bytes)
{
    constexpr qsizetype kSum = sizeof(quint64);
    if (bytes.size() < kSum)
        return nullptr;
    const qsizetype body = bytes.size() - kSum;
    if (qFromLittleEndian<quint64>(bytes.constData() + body) !=
        Fnv1a64(QByteArrayView(bytes.constData(), body)))
        return nullptr;
    // fromRawData shares the caller's buffer instead of copying it; bytes stays alive for the
    // whole call.
    const QByteArray payload = QByteArray::fromRawData(bytes.constData(), body);
    Reader r(payload);
    if (r.get<quint32>() != kFormatMagic || r.get<quint32>() != kFormatVersion)
        return nullptr;

    std::unique_ptr<PreparedTarifs> p(new PreparedTarifs);
    const quint32 texts = r.getCount(4);
    p->m_texts.reserve(texts);
    for (quint32 i = 0; i < texts && r.ok(); ++i)
        p->m_texts.push_back(r.getText());
    // Index 0 is the null text, and every index below points into what was read.
    if (!r.ok() || p->m_texts.empty() || !p->m_texts[0].isNull())
        return nullptr;
    // A text index is valid when it points into the texts read above.
    const auto text = [&p](quint32 i) { return i < p->m_texts.size(); };

    // The smallest tariff is 39 bytes: an 8-byte ID, five 4-byte text indices, three flag bytes
    // and the two 4-byte lengths of the dates.
    const quint32 tariffs = r.getCount(8 + 5 * 4 + 3 + 2 * 4);
    p->m_tariffs.reserve(tariffs);
    for (quint32 i = 0; i < tariffs && r.ok(); ++i) {
        Tariff t{};
        t.tarifId = r.get<qint64>();
        t.vorwahl = r.get<quint32>();
        t.anbieter = r.get<quint32>();
        t.marks = r.get<quint32>();
        t.tarifIdText = r.get<quint32>();
        t.remark = r.get<quint32>();
        const auto nationwide = r.get<quint8>();
        const auto fromKind = r.get<quint8>();
        const auto toKind = r.get<quint8>();
        t.validFrom = r.getBytes();
        t.validTo = r.getBytes();
        // Flag bytes beyond their range and text indices past m_texts are refused here, so the
        // casts and text lookups below stay in range.
        if (nationwide > 1 || fromKind > kBlobDate || toKind > kBlobDate || !text(t.vorwahl) ||
            !text(t.anbieter) || !text(t.marks) || !text(t.tarifIdText) || !text(t.remark))
            return nullptr;
        t.nationwide = nationwide != 0;
        t.fromKind = static_cast<DateKind>(fromKind);
        t.toKind = static_cast<DateKind>(toKind);
        p->m_tariffs.push_back(std::move(t));
    }

    // The smallest period is 34 bytes: the tariff index, five text indices, two hours and two flag
    // bytes.
    const quint32 periods = r.getCount(4 + 5 * 4 + 2 * 4 + 2);
    p->m_periods.reserve(periods);
    for (quint32 i = 0; i < periods && r.ok(); ++i) {
        Period period{};
        period.tariff = r.get<quint32>();
        for (quint32& t : period.text)
            t = r.get<quint32>();
        period.vonH = r.get<qint32>();
        period.bisH = r.get<qint32>();
        period.days = r.get<quint8>();
        period.flags = r.get<quint8>();
        // days may use only the 7 weekday bits, and flags only the 4 lowest bits.
        if (period.tariff >= p->m_tariffs.size() || period.days > 127 || period.flags > 15 ||
            !std::all_of(period.text.begin(), period.text.end(), text))
            return nullptr;
        p->m_periods.push_back(period);
    }

    if (!getKeyedLists(r, p->m_tariffs.size(), true, p->m_regional))
        return nullptr;
    // The names strictly ascending, as save() writes them (so no Ziel twice): what loads is
    // exactly what a save gives back.
    const quint32 names = r.getCount(8);
    QString previous;
    for (quint32 i = 0; i < names && r.ok(); ++i) {
        const QString ziel = r.getText();
        const QString name = r.getText();
        if (!r.ok() || ziel.isEmpty() || (i > 0 && !(previous < ziel)))
            return nullptr;
        previous = ziel;
        p->m_zielNames.insert(ziel, name);
    }
    if (!getKeyedLists(r, p->m_tariffs.size(), false, p->m_zielTariffs))
        return nullptr;
    // Bytes left over after the last section also refuse the data.
    if (!r.ok() || !r.atEnd())
        return nullptr;
    return p;
}
