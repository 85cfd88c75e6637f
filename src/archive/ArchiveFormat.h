// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

// Fixed values of the archive layout shared by reader and writer.
namespace ArchiveFormat {

// Every member data (and every continuation at the start of a volume) begins with these 4 bytes.
inline constexpr char kMarker[4] = {'E', 'C', '2', '\0'};
// Upper bound of |BlockSize| and of the bytes one compressed block inflates to.
inline constexpr std::size_t kMaxBlock = 16384;
// A member of this exact name is the archive's own table of contents; it is never unpacked.
inline constexpr std::string_view kFileList = "FILE:LIST";
// An entry name starting with this, followed by three digits, ends a volume.
inline constexpr std::string_view kNextDisk = "NEXT:DISK";

inline void PutInt32(char* out, std::int32_t v)
{
    const auto u = static_cast<std::uint32_t>(v);
    out[0] = static_cast<char>(u & 0xFF);
    out[1] = static_cast<char>((u >> 8) & 0xFF);
    out[2] = static_cast<char>((u >> 16) & 0xFF);
    out[3] = static_cast<char>((u >> 24) & 0xFF);
}

inline std::int32_t GetInt32(const char* in)
{
    const auto* b = reinterpret_cast<const unsigned char*>(in);
    return static_cast<std::int32_t>(std::uint32_t(b[0]) | (std::uint32_t(b[1]) << 8) |
                                     (std::uint32_t(b[2]) << 16) | (std::uint32_t(b[3]) << 24));
}

} // namespace ArchiveFormat
