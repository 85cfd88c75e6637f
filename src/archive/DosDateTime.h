// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>

// MS-DOS packed date-times: date in the high 16 bits (year-1980, month, day), time in the low
// 16 bits (hours, minutes, seconds/2), always in local time. Archives store file dates this way
// and compare them as signed 32-bit integers.

// Packs a moment; years before 1980 clamp to 1980-01-01 00:00:00, after 2107 to the last second.
std::int32_t PackDosDateTime(std::time_t t);
// The moment a packed value names, or nothing when a field is out of range (month 0, hour 25, ...).
std::optional<std::time_t> UnpackDosDateTime(std::int32_t packed);

// The same for file system times, as last_write_time reads and writes them.
std::int32_t PackDosDateTime(std::filesystem::file_time_type t);
std::optional<std::filesystem::file_time_type> FileTimeFromDos(std::int32_t packed);
