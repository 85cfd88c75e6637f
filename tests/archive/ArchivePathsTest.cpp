// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/ArchivePaths.h"

#include <gtest/gtest.h>

namespace {

struct NameCase
{
    std::string stored;
    bool fullPath;
    const char* expected; // generic relative path, or nullptr when unsafe
};

// Without fullPath only the last name component is kept. With fullPath the drive prefix is dropped
// and the directories are kept. Any empty, dot-only or NUL-containing component rejects the name.
TEST(ArchivePaths, MemberNamesStayBelowTheDestination)
{
    const std::vector<NameCase> cases = {
        {"C:\\data\\de\\Tarife.DAT", false, "Tarife.DAT"},
        {"C:\\data\\de\\Tarife.DAT", true, "data/de/Tarife.DAT"},
        {"Tarife.DAT", false, "Tarife.DAT"},
        {"C:Tarife.DAT", false, "Tarife.DAT"},
        {"dir/sub/x.txt", false, "x.txt"},
        {"C:\\a/b:c", true, "a/b/c"}, // every separator of either system splits
        {"C:\\dir\\", false, nullptr},
        {"C:\\dir\\..", false, nullptr},
        {"C:\\dir\\.", false, nullptr},
        {"C:\\dir\\...", false, nullptr},
        {"C:\\dir\\. .", false, nullptr},
        {"", false, nullptr},
        {"C:\\", true, nullptr},
        {"C:\\a\\..\\b", true, nullptr},
        {"C:\\..\\b", true, nullptr},
        {"C:\\a\\\\b", true, nullptr},
        {"C:\\a\\b\\", true, nullptr},
        {"C:/a/./b", true, nullptr},
        {std::string("C:\\a\0b", 6), false, nullptr},
        {"C:\\Gr\xF6\xDF"
         "e.txt",
         false,
         "Gr\xC3\xB6\xC3\x9F"
         "e.txt"},
        {"C:\\ .hidden", true, " .hidden"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored + (c.fullPath ? " (full path)" : ""));
        const auto rel = MemberRelativePath(c.stored, c.fullPath);
        if (!c.expected) {
            // gtest evaluates the streamed text only when the expectation fails, which is exactly
            // when rel holds a value.
            EXPECT_FALSE(rel.has_value()) << rel->generic_string();
            continue;
        }
        ASSERT_TRUE(rel.has_value());
        // Comparing the UTF-8 bytes checks non-ASCII names the same way on every platform.
        const std::u8string got = rel->generic_u8string();
        EXPECT_EQ(std::string(got.begin(), got.end()), c.expected);
        // Every accepted name, joined under a destination, must land strictly inside it.
        EXPECT_TRUE(IsInside("/dest", "/dest" / *rel));
    }
}

// The checks show what IsInside treats as inside. The path must be a proper descendant of the base
// after lexical normalization. The base itself, a path climbing back out with "..", a sibling
// sharing the base's prefix ("/dx") and an absolute path under a relative base all fail. An empty
// base accepts relative paths that do not start with "..".
TEST(ArchivePaths, InsideIsStrict)
{
    EXPECT_TRUE(IsInside("/d", "/d/a/b"));
    EXPECT_TRUE(IsInside("", "a"));
    EXPECT_TRUE(IsInside("rel/d", "rel/d/x"));
    EXPECT_FALSE(IsInside("/d", "/d"));
    EXPECT_FALSE(IsInside("/d", "/d/a/../.."));
    EXPECT_FALSE(IsInside("/d", "/dx/a"));
    EXPECT_FALSE(IsInside("/d", "/e/a"));
    EXPECT_FALSE(IsInside("", "../a"));
    EXPECT_FALSE(IsInside("rel", "/rel/a"));
}

} // namespace
