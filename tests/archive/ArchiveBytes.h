// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "archive/ArchiveFormat.h"

#include <cstdint>
#include <string>
#include <zlib.h>

// Builds archive bytes field by field, so tests can also write what the writer never would.
class ArchiveBytes
{
public:
    // PutInt32 from ArchiveFormat encodes the value, so the byte order matches what the format
    // code expects. Every int32 field takes exactly 4 bytes.
    ArchiveBytes& int32(std::int32_t v)
    {
        char b[4];
        ArchiveFormat::PutInt32(b, v);
        m_bytes.append(b, 4);
        return *this;
    }
    ArchiveBytes& raw(const std::string& bytes)
    {
        m_bytes += bytes;
        return *this;
    }
    // The header is written as title length, title, total size and a zero field. The progress test
    // passes totalSize 8 as the amount the percentages are measured against.
    ArchiveBytes& header(const std::string& title = "Test", std::int32_t totalSize = 0)
    {
        return int32(static_cast<std::int32_t>(title.size())).raw(title).int32(totalSize).int32(0);
    }
    ArchiveBytes& marker() { return raw(std::string(ArchiveFormat::kMarker, 4)); }
    // Name, date and marker; blocks follow.
    ArchiveBytes& member(const std::string& name, std::int32_t date = kDate)
    {
        // The name carries a length prefix and no terminator. The default date is kDate.
        return int32(static_cast<std::int32_t>(name.size())).raw(name).int32(date).marker();
    }
    ArchiveBytes& stored(const std::string& data)
    {
        // A negative length marks a stored block: "ab" is written as -2 followed by the two bytes.
        return int32(-static_cast<std::int32_t>(data.size())).raw(data);
    }
    ArchiveBytes& compressed(const std::string& data) { return block(Deflate(data)); }
    // A compressed block with exactly these bytes.
    ArchiveBytes& block(const std::string& zstream)
    {
        // A positive length marks a compressed block. The bytes are written unchecked, so tests
        // can place damaged or truncated zlib streams.
        return int32(static_cast<std::int32_t>(zstream.size())).raw(zstream);
    }
    // The zero ends a member when it stands where the next block length would be.
    ArchiveBytes& endMember() { return int32(0); }
    // The name field "NEXT:DISK" plus digits, for example "NEXT:DISK002", stands where the next
    // block length of an unfinished member would be. The member then continues on the named
    // volume.
    ArchiveBytes& nextDisk(const std::string& digits)
    {
        const std::string name = "NEXT:DISK" + digits;
        return int32(static_cast<std::int32_t>(name.size())).raw(name);
    }
    // The zero ends the archive when it stands where a member name length would be.
    ArchiveBytes& end() { return int32(0); }

    const std::string& str() const { return m_bytes; }
    // The implicit conversion lets a builder chain be used wherever a std::string is expected, as
    // in the test case tables.
    operator std::string() const { return m_bytes; }

    // compress2 writes zlib format with a header and an Adler-32 trailer. compressBound gives the
    // worst-case size, compress2 updates size to the bytes actually written, and resize trims the
    // rest.
    static std::string Deflate(const std::string& data, int level = 6)
    {
        uLongf size = compressBound(static_cast<uLong>(data.size()));
        std::string out(size, '\0');
        compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                  static_cast<uLong>(data.size()), level);
        out.resize(size);
        return out;
    }

    // 2021-06-15 12:30:00, a valid packed date used as the default member date.
    static constexpr std::int32_t kDate = ((41 << 9 | 6 << 5 | 15) << 16) | (12 << 11 | 30 << 5);

private:
    std::string m_bytes;
};
