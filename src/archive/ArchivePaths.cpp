// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/ArchivePaths.h"

#include "core/Cp1252.h"

#include <QString>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Treats ':' as a separator along with both slashes, so a drive prefix such as "C:" splits off
// like a directory and can never sit inside one component.
bool isSeparator(char c)
{
    return c == '\\' || c == '/' || c == ':';
}

} // namespace

bool IsPlainFileName(std::string_view name)
{
    bool onlyDotsAndBlanks = true;
    for (const char ch : name) {
        // The byte is widened unsigned so Windows-1252 letters (0x80 to 0xFF) compare above 0x20
        // and are kept, not taken for control characters.
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F || isSeparator(ch))
            return false;
        if (c != '.' && c != ' ')
            onlyDotsAndBlanks = false;
    }
    // Also rejects "...": Windows trims trailing dots, which would turn it into a parent reference.
    return !name.empty() && !onlyDotsAndBlanks;
}

std::optional<fs::path> MemberRelativePath(std::string_view storedName, bool fullPath)
{
    if (!fullPath) {
        // Walks back from the end to just after the last separator; with none, start reaches 0 and
        // the whole name is the base, so "C:\data\x.DAT" gives "x.DAT".
        std::size_t start = storedName.size();
        while (start > 0 && !isSeparator(storedName[start - 1]))
            --start;
        const std::string_view base = storedName.substr(start);
        if (!IsPlainFileName(base))
            return std::nullopt;
        return PathFromCp1252(base);
    }
    // Full-path mode drops the first three bytes whatever they are; a name of three bytes or fewer
    // leaves nothing and is refused.
    if (storedName.size() <= 3)
        return std::nullopt;
    const std::string_view rest = storedName.substr(3);
    fs::path rel;
    std::size_t begin = 0;
    // Runs one past the end so the last component is checked too. Two separators in a row, or one
    // at the end, give an empty part that IsPlainFileName refuses, so one bad component refuses
    // the whole name.
    for (std::size_t i = 0; i <= rest.size(); ++i) {
        if (i < rest.size() && !isSeparator(rest[i]))
            continue;
        const std::string_view part = rest.substr(begin, i - begin);
        if (!IsPlainFileName(part))
            return std::nullopt;
        rel /= PathFromCp1252(part);
        begin = i + 1;
    }
    return rel;
}

bool IsInside(const fs::path& dir, const fs::path& target)
{
    // Both sides are normalized only lexically (no symlinks resolved), so "a/./b/../c" compares as
    // "a/c".
    const fs::path base = (dir.empty() ? fs::path(".") : dir).lexically_normal();
    const fs::path full = (dir.empty() ? fs::path(".") / target : target).lexically_normal();
    if (base.is_absolute() != full.is_absolute())
        return false;
    const fs::path rel = full.lexically_relative(base);
    // lexically_relative gives an empty path when the two cannot be related, such as different
    // root names.
    if (rel.empty() || rel.is_absolute() || rel.has_root_name())
        return false;
    const fs::path first = *rel.begin();
    // A leading ".." means target climbs out of dir, and "." means target is dir itself; dir "out"
    // with target "out/x.DAT" gives "x.DAT" and true.
    return first != ".." && first != ".";
}

fs::path PathFromCp1252(std::string_view bytes)
{
    // Decoding through QString and building the path from UTF-16 keeps bytes above 0x7F as the
    // same characters on every platform.
    const QString text = FromCp1252(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
    return fs::path(text.toStdU16String());
}

std::string Cp1252FromPath(const fs::path& path, bool* ok)
{
    const QByteArray bytes = ToCp1252(QString::fromStdU16String(path.u16string()), ok);
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}
