// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Names inside archives are Windows-1252 bytes, typically full Windows paths ("C:\data\x.DAT").
// These functions turn them into paths below a destination without ever leaving it.

// True for a name that can stand alone in a directory: not empty, not made of dots and blanks
// only ("." and ".." above all), no control characters and no separator ("\", "/" or ":").
bool IsPlainFileName(std::string_view name);

// Where a member with the stored name lands, relative to the destination, or nothing when the
// name is unsafe. Without fullPath only the part after the last "\", "/" or ":" is used; with it
// the name from its fourth character on (past "C:\"), every component checked on its own.
std::optional<std::filesystem::path> MemberRelativePath(std::string_view storedName, bool fullPath);

// True when target, taken lexically, lies strictly inside dir (an empty dir is the current one).
bool IsInside(const std::filesystem::path& dir, const std::filesystem::path& target);

// Conversions between stored names and native paths. Every Windows-1252 byte maps to one
// character, so a stored name never gains a separator by conversion.
std::filesystem::path PathFromCp1252(std::string_view bytes);
// The path as Windows-1252 bytes; *ok turns false when a character has no byte there.
std::string Cp1252FromPath(const std::filesystem::path& path, bool* ok = nullptr);
