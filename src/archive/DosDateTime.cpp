// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/DosDateTime.h"

#include <chrono>

namespace {

// localtime_s reports success as 0 and localtime_r as a non-null pointer; both fill out without
// touching shared state.
bool localTime(std::time_t t, std::tm& out)
{
#ifdef _WIN32
    return localtime_s(&out, &t) == 0;
#else
    return localtime_r(&t, &out) != nullptr;
#endif
}

// 2000 is a leap year and 2100 is not.
bool isLeap(int y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

} // namespace

std::int32_t PackDosDateTime(std::time_t t)
{
    std::tm tm{};
    if (!localTime(t, tm))
        return (1 << 21) | (1 << 16); // 1980-01-01
    const int year = tm.tm_year + 1900;
    if (year < 1980)
        return (1 << 21) | (1 << 16);
    // 127 is the largest seven-bit year offset (1980 + 127 = 2107); seconds field 29 stands for 58
    // seconds.
    if (year > 2107)
        return static_cast<std::int32_t>((127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) |
                                         29u);
    const std::uint32_t date =
        (std::uint32_t(year - 1980) << 9) | (std::uint32_t(tm.tm_mon + 1) << 5) | std::uint32_t(tm.tm_mday);
    const std::uint32_t time =
        (std::uint32_t(tm.tm_hour) << 11) | (std::uint32_t(tm.tm_min) << 5) | std::uint32_t(tm.tm_sec / 2);
    return static_cast<std::int32_t>((date << 16) | time);
}

std::optional<std::time_t> UnpackDosDateTime(std::int32_t packed)
{
    const auto u = static_cast<std::uint32_t>(packed);
    // The shifts mirror the packing; since the year has seven bits it always lies in 1980 to 2107
    // and needs no check.
    const int year = 1980 + int(u >> 25);
    const int month = int((u >> 21) & 0x0F);
    const int day = int((u >> 16) & 0x1F);
    const int hour = int((u >> 11) & 0x1F);
    const int minute = int((u >> 5) & 0x3F);
    const int second = int(u & 0x1F) * 2;
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // A seconds field of 30 or 31 decodes as 60 or 62 and is refused here.
    if (month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    // February gets a 29th day only in a leap year; day 30 of February is refused in any year.
    if (day > kDays[month - 1] + (month == 2 && isLeap(year) ? 1 : 0))
        return std::nullopt;
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // A value of -1 lets mktime decide for itself whether daylight saving applies on that date.
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    if (t == std::time_t(-1))
        return std::nullopt;
    return t;
}

std::int32_t PackDosDateTime(std::filesystem::file_time_type t)
{
    using namespace std::chrono;
    const auto sys = file_clock::to_sys(t);
    // The file time is cut to system_clock precision and then to whole seconds, as the packed form
    // keeps no more.
    return PackDosDateTime(system_clock::to_time_t(time_point_cast<system_clock::duration>(sys)));
}

std::optional<std::filesystem::file_time_type> FileTimeFromDos(std::int32_t packed)
{
    using namespace std::chrono;
    const auto t = UnpackDosDateTime(packed);
    if (!t)
        return std::nullopt;
    return file_clock::from_sys(system_clock::from_time_t(*t));
}
