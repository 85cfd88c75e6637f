// SPDX-License-Identifier: GPL-3.0-or-later
#include "tariffdb/PageSalvage.h"

#include <QSet>
#include <QString>

#include <bit>
#include <cstring>
#include <optional>

namespace {

// Page type byte of a table b-tree leaf page in the SQLite file format.
constexpr int kTableLeafPage = 0x0D;
constexpr int kHeaderSize = 100; // file header in front of page 1

// No bounds check: bytes 0x10 0x00 give 4096.
quint32 be16(const QByteArray& b, qsizetype at)
{
    return (quint32(quint8(b[at])) << 8) | quint8(b[at + 1]);
}

quint32 be32(const QByteArray& b, qsizetype at)
{
    return (be16(b, at) << 16) | be16(b, at + 2);
}

// SQLite's variable-length integer: 1 to 9 bytes, big-endian, 7 bits a byte, 8 in the ninth.
std::optional<quint64> varint(const QByteArray& b, qsizetype& at, qsizetype end)
{
    // at advances past every byte read. For example, 0x81 0x00 gives (1 << 7) | 0 = 128. Running
    // into end before the last byte gives nullopt.
    quint64 v = 0;
    for (int i = 0; i < 9; ++i) {
        if (at >= end)
            return std::nullopt;
        const quint8 c = quint8(b[at++]);
        if (i == 8)
            return (v << 8) | c;
        v = (v << 7) | (c & 0x7F);
        if (!(c & 0x80))
            return v;
    }
    return v;
}

// Geometry of one file, shared by scan and cellPayload; skipped holds the page numbers of the free
// list.
struct Layout
{
    qsizetype pageSize = 0;
    qsizetype usable = 0; // page size less the reserved bytes at each page's end
    int encoding = 1;     // 1 UTF-8, 2 UTF-16le, 3 UTF-16be
    QSet<quint32> skipped;
};

qsizetype serialSize(quint64 type)
{
    // Types 8 and 9 carry their value in the type and take no bytes. Types 5 and 6 take 6 and 8
    // bytes.
    static const qsizetype fixed[] = {0, 1, 2, 3, 4, 6, 8, 8, 0, 0};
    if (type < 10)
        return fixed[type];
    if (type < 12)
        return -1; // reserved: damage
    // From 12 on, size is (type - 12) / 2: type 19 is 3 bytes of text and type 18 is 3 bytes of
    // blob.
    return qsizetype((type - 12) / 2);
}

std::optional<SalvagedValue> decodeValue(quint64 type, const char* p, qsizetype n, int encoding)
{
    SalvagedValue v;
    if (type == 0)
        return v;
    if (type == 8 || type == 9) {
        v.kind = SalvagedValue::Integer;
        v.integer = type == 9 ? 1 : 0;
        return v;
    }
    // Types 1–6 are big-endian two's-complement integers of n bytes; type 7 is a big-endian IEEE
    // double.
    if (type <= 7) {
        quint64 raw = 0;
        for (qsizetype i = 0; i < n; ++i)
            raw = (raw << 8) | quint8(p[i]);
        if (type == 7) {
            v.kind = SalvagedValue::Real;
            v.real = std::bit_cast<double>(raw);
            return v;
        }
        // Sign-extend from n bytes.
        const int shift = int(64 - 8 * n);
        v.kind = SalvagedValue::Integer;
        // For n = 1 and byte 0xFF, shift is 56, so 0xFF << 56 read as signed and shifted back
        // gives -1. For n = 8, shift is 0.
        v.integer = qint64(raw << shift) >> shift;
        return v;
    }
    if (type % 2 == 0) {
        v.kind = SalvagedValue::Blob;
        v.bytes = QByteArray(p, n);
        return v;
    }
    v.kind = SalvagedValue::Text;
    if (encoding == 1) {
        v.bytes = QByteArray(p, n);
    } else {
        // UTF-16 text needs an even byte count; an odd one is treated as damage.
        if (n % 2)
            return std::nullopt;
        QString s(int(n / 2), Qt::Uninitialized);
        for (qsizetype i = 0; i < n / 2; ++i) {
            const quint8 a = quint8(p[2 * i]), b = quint8(p[2 * i + 1]);
            s[i] = QChar(encoding == 2 ? char16_t(a | (b << 8)) : char16_t((a << 8) | b));
        }
        v.bytes = s.toUtf8();
    }
    return v;
}

std::optional<SalvagedRow> decodeRecord(const QByteArray& payload, qint64 rowid, int columnCount,
                                        int encoding)
{
    qsizetype at = 0;
    const auto headerSize = varint(payload, at, payload.size());
    // The header size counts its own varint, so it lies between 1 and the payload size.
    if (!headerSize || *headerSize < 1 || *headerSize > quint64(payload.size()))
        return std::nullopt;
    const qsizetype headerEnd = qsizetype(*headerSize);
    std::vector<quint64> types;
    qsizetype body = 0;
    while (at < headerEnd) {
        const auto t = varint(payload, at, headerEnd);
        const qsizetype n = t ? serialSize(*t) : -1;
        // Sizes beyond what is left of the payload can only be damage, and adding them up could
        // overflow.
        if (n < 0 || n > payload.size() - headerEnd - body || int(types.size()) >= columnCount)
            return std::nullopt;
        types.push_back(*t);
        body += n;
    }
    // The header must account for the payload to the byte: anything else is a damaged record.
    if (at != headerEnd || headerEnd + body != payload.size())
        return std::nullopt;
    SalvagedRow row;
    row.rowid = rowid;
    qsizetype pos = headerEnd;
    // The sizes were all checked in the first pass, so the values are decoded one after another
    // from headerEnd.
    for (const quint64 t : types) {
        const qsizetype n = serialSize(t);
        auto v = decodeValue(t, payload.constData() + pos, n, encoding);
        if (!v)
            return std::nullopt;
        row.values.push_back(std::move(*v));
        pos += n;
    }
    return row;
}

// The whole payload of one cell, following its overflow chain; nullopt when the chain breaks.
std::optional<QByteArray> cellPayload(const QByteArray& file, const Layout& l, qsizetype pageStart,
                                      qsizetype at, quint64 payloadSize)
{
    const qsizetype pageEnd = pageStart + l.usable;
    const qsizetype u = l.usable;
    // Local part as SQLite splits table leaf cells. For usable 4096, maxLocal is 4061 and minLocal
    // is 4084*32/255 - 23 = 489. A payload of 5000 gives k = 489 + 4511 % 4092 = 908, so 908 bytes
    // stay on the page.
    const qsizetype maxLocal = u - 35;
    qsizetype local = qsizetype(payloadSize);
    if (payloadSize > quint64(maxLocal)) {
        const qsizetype minLocal = ((u - 12) * 32 / 255) - 23;
        const qsizetype k = minLocal + qsizetype((payloadSize - quint64(minLocal)) % quint64(u - 4));
        local = k <= maxLocal ? k : minLocal;
    }
    // A payload larger than the whole file, or a local part running past the page's usable end,
    // marks the cell as damaged.
    if (payloadSize > quint64(file.size()) || at + local > pageEnd)
        return std::nullopt;
    QByteArray out = file.mid(at, local);
    if (quint64(local) == payloadSize)
        return out;
    if (at + local + 4 > pageEnd)
        return std::nullopt;
    // The page number of the first overflow page follows the local bytes.
    quint32 next = be32(file, at + local);
    const qsizetype pageCount = file.size() / l.pageSize;
    QSet<quint32> seen;
    while (quint64(out.size()) < payloadSize) {
        // Page 1, page numbers beyond the file and pages already visited end the attempt; seen
        // stops loops in the chain.
        if (next < 2 || next > quint32(pageCount) || seen.contains(next))
            return std::nullopt;
        seen.insert(next);
        // An overflow page holds the next page number in its first 4 bytes, then up to u - 4
        // payload bytes; the last page gives only what is still missing.
        const qsizetype start = qsizetype(next - 1) * l.pageSize;
        const qsizetype take = std::min<qsizetype>(u - 4, qsizetype(payloadSize) - out.size());
        out += file.mid(start + 4, take);
        next = be32(file, start);
    }
    return out;
}

std::vector<SalvagedRow> scan(const QByteArray& file, const Layout& l, int columnCount)
{
    std::vector<SalvagedRow> rows;
    // Page numbers start at 1, so page p begins at (p - 1) * pageSize. Page 1 holds the schema and
    // is not scanned.
    const qsizetype pageCount = file.size() / l.pageSize; // a page cut short is lost
    for (qsizetype p = 2; p <= pageCount; ++p) {
        if (l.skipped.contains(quint32(p)))
            continue;
        const qsizetype start = (p - 1) * l.pageSize;
        if (quint8(file[start]) != kTableLeafPage)
            continue;
        // The leaf page header is 8 bytes with the cell count at offset 3; 2-byte cell pointers
        // follow it.
        const qsizetype cells = be16(file, start + 3);
        if (8 + 2 * cells > l.usable)
            continue; // the page header is damaged: its rows cannot be found
        for (qsizetype i = 0; i < cells; ++i) {
            const qsizetype ptr = be16(file, start + 8 + 2 * i);
            // A pointer into the header, into the pointer array or past the usable bytes cannot
            // lead to a cell.
            if (ptr < 8 + 2 * cells || ptr >= l.usable)
                continue;
            qsizetype at = start + ptr;
            // A table leaf cell holds the payload size varint, the rowid varint and then the
            // payload.
            const auto size = varint(file, at, start + l.usable);
            const auto rowid = size ? varint(file, at, start + l.usable) : std::nullopt;
            if (!rowid)
                continue;
            const auto payload = cellPayload(file, l, start, at, *size);
            if (!payload)
                continue;
            if (auto row = decodeRecord(*payload, qint64(*rowid), columnCount, l.encoding))
                rows.push_back(std::move(*row));
        }
    }
    return rows;
}

} // namespace

std::vector<SalvagedRow> SalvageRowsFromPages(const QByteArray& file, int columnCount)
{
    const bool headerOk =
        file.size() >= kHeaderSize && std::memcmp(file.constData(), "SQLite format 3", 16) == 0;
    if (headerOk) {
        Layout l;
        const quint32 raw = be16(file, 16);
        // The value 1 stands for 65536, which does not fit in the 16-bit field.
        l.pageSize = raw == 1 ? 65536 : raw;
        const bool sizeOk =
            l.pageSize >= 512 && l.pageSize <= 65536 && std::has_single_bit(quint64(l.pageSize));
        const int reserved = quint8(file[20]);
        const quint32 enc = be32(file, 56);
        // The reserved byte count must leave more than 480 usable bytes, which keeps minLocal and
        // maxLocal in cellPayload positive.
        if (sizeOk && reserved < l.pageSize - 480) {
            l.usable = l.pageSize - reserved;
            // The text encoding is read at offset 56; any value outside 1–3 is read as UTF-8.
            l.encoding = enc >= 1 && enc <= 3 ? int(enc) : 1;
            // Free pages may hold rows deleted long ago: they must not come back.
            const qsizetype pageCount = file.size() / l.pageSize;
            // The first free-list trunk page number is at offset 32. Each trunk holds the next
            // trunk at 0, a leaf count at 4 and leaf page numbers from 8. The count is clamped to
            // what fits in the usable bytes.
            quint32 trunk = be32(file, 32);
            // A trunk already skipped ends the walk, so a looping list cannot hang it.
            while (trunk >= 2 && trunk <= quint32(pageCount) && !l.skipped.contains(trunk)) {
                l.skipped.insert(trunk);
                const qsizetype start = qsizetype(trunk - 1) * l.pageSize;
                const quint32 n = std::min<quint32>(be32(file, start + 4), quint32((l.usable - 8) / 4));
                for (quint32 i = 0; i < n; ++i)
                    l.skipped.insert(be32(file, start + 8 + 4 * i));
                trunk = be32(file, start);
            }
            return scan(file, l, columnCount);
        }
    }
    // The file header is lost: try the usual page sizes and keep the one that finds most rows.
    std::vector<SalvagedRow> best;
    // Each guess assumes no reserved bytes, UTF-8 and no free list. Because only a strictly larger
    // count replaces best, 4096, tried first, wins ties.
    for (const qsizetype size : {4096, 1024, 2048, 8192, 16384, 32768, 65536, 512}) {
        Layout l;
        l.pageSize = size;
        l.usable = size;
        auto rows = scan(file, l, columnCount);
        if (rows.size() > best.size())
            best = std::move(rows);
    }
    return best;
}
