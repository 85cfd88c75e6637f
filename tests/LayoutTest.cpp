// SPDX-License-Identifier: GPL-3.0-or-later
// The source tree's architecture, read from the files themselves: which folder may include which,
// that the folders' include graph has no circle, that only gui/ sees Qt Widgets, that each folder
// builds only its own sources, and that the version is written down nowhere but in the build;
// and that the README says nothing twice.
#include "BuildConfig.h"

#include <QLibraryInfo>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Every test reads the tree under the configured source directory, so it checks the sources on
// disk and not what the build copied.
const fs::path kSrc = fs::path(KALVENTO_SOURCE_DIR) / "src";

// What each folder may include besides itself. "gui" may use everything but serve, "cli" everything but gui.
// Nothing uses "net" and "numbers": they are loaded at run time, through core.
const std::map<std::string, std::set<std::string>> kMayUse = {
    {"core", {}},
    {"tariffdb", {"core"}},
    {"engine", {"core", "tariffdb"}},
    {"numbers", {"core"}},
    {"archive", {"core"}},
    {"banner", {"core"}},
    {"settings", {"core", "tariffdb", "banner"}},
    {"update", {"core", "tariffdb", "settings", "banner", "archive"}},
    {"report", {"core", "engine", "banner", "settings"}},
    {"shell", {"core"}},
    {"net", {"core"}},
    {"serve", {"core", "tariffdb", "engine"}},
    {"cli",
     {"core", "tariffdb", "engine", "archive", "banner", "settings", "update", "report", "shell", "serve"}},
    {"gui", {"core", "tariffdb", "engine", "archive", "banner", "settings", "update", "report", "shell"}},
};

// Print support's dialogs are widgets, though not in the Widgets module.
const std::set<std::string> kPrintDialogs = {"QAbstractPrintDialog", "QPageSetupDialog", "QPrintDialog",
                                             "QPrintPreviewDialog", "QPrintPreviewWidget"};

// One include directive found by includesOf; angled tells <...> from "...", and line is 1-based
// for the failure messages.
struct Include
{
    std::string text; // between the quotes or angle brackets
    bool angled;
    int line;
};

std::string readAll(const fs::path& file)
{
    // Read in binary, so CR bytes stay in each line and the searches below see the file exactly as
    // stored.
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A plain line scan, not a preprocessor: directives inside comments or inactive #if branches count
// too. Lines whose include names a macro rather than a quoted or bracketed path are skipped.
// Example: `  #  include "core/X.h"` gives text core/X.h, angled false.
std::vector<Include> includesOf(const fs::path& file)
{
    std::vector<Include> found;
    std::istringstream in(readAll(file));
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
        const auto start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, 1, "#") != 0)
            continue;
        const auto word = line.find("include", start);
        if (word == std::string::npos || line.find_first_not_of(" \t", start + 1) != word)
            continue;
        const auto open = line.find_first_of("\"<", word);
        if (open == std::string::npos)
            continue;
        // The closing mark must match the opening one: a quote ends a quoted name and '>' ends an
        // angled one.
        const auto close = line.find(line[open] == '"' ? '"' : '>', open + 1);
        if (close == std::string::npos)
            continue;
        found.push_back({line.substr(open + 1, close - open - 1), line[open] == '<', n});
    }
    return found;
}

// Only the direct subfolders of src, sorted so that failures come out in the same order on every
// run.
std::vector<std::string> folders()
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(kSrc))
        if (entry.is_directory())
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Recursive, so headers and sources in subfolders of a folder belong to it as well; other file
// types are ignored.
std::vector<fs::path> sourcesOf(const std::string& folder)
{
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(kSrc / folder)) {
        const auto ext = entry.path().extension();
        if (entry.is_regular_file() && (ext == ".cpp" || ext == ".h"))
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Whether a CMake text names the target as a whole word ("kalvento_gui", not "kalvento_gui_x").
bool mentionsTarget(const std::string& text, const std::string& target)
{
    // Only the character after a match is checked. The search resumes one past each match, so in
    // "kalvento_gui_x kalvento_gui)" the second occurrence still counts.
    for (auto at = text.find(target); at != std::string::npos; at = text.find(target, at + 1)) {
        const auto end = at + target.size();
        if (end == text.size() || !(std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_'))
            return true;
    }
    return false;
}

std::string where(const fs::path& file, int line)
{
    // For example src/gui/Main.cpp:12, with forward slashes on every platform.
    return fs::relative(file, KALVENTO_SOURCE_DIR).generic_string() + ":" + std::to_string(line);
}

} // namespace

TEST(Layout, EveryFolderIsOneKnownLibraryBuiltFromItsOwnSources)
{
    // EXPECT rather than ASSERT for most checks, so one bad folder still lets the others be
    // reported.
    for (const auto& folder : folders()) {
        SCOPED_TRACE(folder);
        EXPECT_TRUE(kMayUse.count(folder)) << "src/" << folder << " is not in the table of folders";
        const fs::path cmake = kSrc / folder / "CMakeLists.txt";
        // ASSERT ends the whole test at the first folder without a CMakeLists.txt, since the
        // checks below need its text.
        ASSERT_TRUE(fs::exists(cmake));
        std::string text = readAll(cmake);
        // The licence line may stand above the opening comment.
        if (text.rfind("# SPDX-License-Identifier:", 0) == 0)
            text.erase(0, text.find('\n') + 1);
        // rfind at position 0 is a starts-with test: the first comment must begin "# <folder>:".
        EXPECT_TRUE(text.rfind("# " + folder + ":", 0) == 0) << "the opening comment names the folder";
        EXPECT_NE(text.find("# May use: "), std::string::npos) << "the opening comment says what it may use";
        for (const char* outside : {"CMAKE_SOURCE_DIR}/src", "PROJECT_SOURCE_DIR}/src", "../"})
            EXPECT_EQ(text.find(outside), std::string::npos) << "reaches for sources outside: " << outside;
        // Counts every occurrence of "add_library(", including any inside comments.
        const auto libraries = [&text] {
            int n = 0;
            for (auto at = text.find("add_library("); at != std::string::npos;
                 at = text.find("add_library(", at + 1))
                ++n;
            return n;
        }();
        // cli builds programs only; numbers its library, the module made of it and the places module.
        EXPECT_EQ(libraries, folder == "cli" ? 0 : folder == "numbers" ? 3 : 1);
        // What a folder links follows what it may include.
        for (const auto& [other, uses] : kMayUse) {
            if (other != folder && mentionsTarget(text, "kalvento_" + other)) {
                EXPECT_TRUE(kMayUse.count(folder) && kMayUse.at(folder).count(other))
                    << "links kalvento_" << other;
            }
        }
        for (const auto& file : sourcesOf(folder)) {
            if (file.extension() == ".cpp") {
                // The file name only has to appear somewhere in the folder's CMake text; headers
                // are not required there.
                EXPECT_NE(text.find(file.filename().string()), std::string::npos)
                    << file.filename() << " is built by no target of its folder";
            }
        }
    }
}

TEST(Layout, FoldersIncludeOnlyWhatTheyMayUseAndNoCircle)
{
    std::map<std::string, std::set<std::string>> graph;
    for (const auto& folder : folders()) {
        // Creates an entry even for folders that include nothing, so that they take part in the
        // peeling below.
        graph[folder];
        const auto allowed = kMayUse.count(folder) ? kMayUse.at(folder) : std::set<std::string>{};
        for (const auto& file : sourcesOf(folder)) {
            for (const auto& inc : includesOf(file)) {
                const auto slash = inc.text.find('/');
                // A quoted include without a slash, such as BuildConfig.h or a header beside the
                // file, names no folder.
                if (inc.angled || slash == std::string::npos)
                    continue; // system and Qt headers; the generated BuildConfig.h
                const std::string target = inc.text.substr(0, slash);
                // Resolved against src, so each quoted include with a slash must name a real file
                // there.
                EXPECT_TRUE(fs::exists(kSrc / inc.text))
                    << where(file, inc.line) << ": no such header " << inc.text;
                if (target == folder)
                    continue;
                graph[folder].insert(target);
                EXPECT_TRUE(allowed.count(target))
                    << where(file, inc.line) << ": " << folder << " may not include " << inc.text;
            }
        }
    }

    // Peel off folders that include no remaining folder; whatever cannot be peeled lies on a circle.
    auto remaining = graph;
    bool peeled = true;
    // A pass that removes nothing ends the loop; whatever remains depends, directly or through
    // others, on itself.
    while (peeled && !remaining.empty()) {
        peeled = false;
        for (auto it = remaining.begin(); it != remaining.end();) {
            // A folder is a leaf once none of its targets is still in the map. With core→{} and
            // archive→{core}, the first pass removes core and the second removes archive. With a→b
            // and b→a, neither ever becomes a leaf.
            const bool leaf = std::none_of(it->second.begin(), it->second.end(), [&](const std::string& t) {
                return remaining.count(t) && t != it->first;
            });
            if (leaf) {
                it = remaining.erase(it);
                peeled = true;
            } else {
                ++it;
            }
        }
    }
    std::string circle;
    for (const auto& [folder, uses] : remaining)
        circle += " " + folder;
    EXPECT_TRUE(remaining.empty()) << "folders on a circle of includes:" << circle;
}

TEST(Layout, OnlyGuiIncludesQtWidgets)
{
    // The header directory of the Qt the test was built against; the bare-name check below needs
    // it installed.
    const fs::path widgets =
        fs::path(QLibraryInfo::path(QLibraryInfo::HeadersPath).toStdString()) / "QtWidgets";
    ASSERT_TRUE(fs::is_directory(widgets)) << "Qt Widgets headers not found at " << widgets;
    for (const auto& folder : folders()) {
        if (folder == "gui")
            continue;
        for (const auto& file : sourcesOf(folder)) {
            for (const auto& inc : includesOf(file)) {
                if (!inc.angled)
                    continue;
                // Three ways to reach Widgets: a QtWidgets/ prefix, a print dialog, or a bare Q
                // name that exists as a header in the Widgets directory, such as <QPushButton>.
                const bool isWidgets = inc.text.rfind("QtWidgets/", 0) == 0 ||
                                       kPrintDialogs.count(inc.text) ||
                                       (inc.text.find('/') == std::string::npos && inc.text[0] == 'Q' &&
                                        fs::exists(widgets / inc.text));
                EXPECT_FALSE(isWidgets) << where(file, inc.line) << ": " << inc.text << " outside src/gui";
            }
        }
    }
}

TEST(Layout, TestsMirrorTheSourceFolders)
{
    const fs::path tests = fs::path(KALVENTO_SOURCE_DIR) / "tests";
    // Plain files under tests are ignored; only directories other than data must match a src
    // folder.
    for (const auto& entry : fs::directory_iterator(tests)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_directory() && name != "data") {
            EXPECT_TRUE(fs::is_directory(kSrc / name)) << "tests/" << name << " has no src/" << name;
        }
    }
}

TEST(Layout, TheVersionIsWrittenOnlyInTheBuild)
{
    const std::string version = KALVENTO_VERSION;
    // An empty version would be found at position 0 of every line and fail the whole tree.
    ASSERT_FALSE(version.empty());
    for (const auto& folder : folders()) {
        for (const auto& file : sourcesOf(folder)) {
            std::istringstream in(readAll(file));
            std::string line;
            for (int n = 1; std::getline(in, line); ++n)
                EXPECT_EQ(line.find(version), std::string::npos)
                    << where(file, n) << ": a copy of the version; use KALVENTO_VERSION";
        }
    }
}

TEST(Layout, TheReadmeSaysNothingTwice)
{
    // Its prose, blanks and line breaks made one, cut into sentences and clauses; commands in
    // code blocks may well repeat.
    std::istringstream in(readAll(fs::path(KALVENTO_SOURCE_DIR) / "README.md"));
    std::string text, line;
    bool code = false;
    while (std::getline(in, line)) {
        // A fence line flips the code state and is itself dropped; only prose outside fences is
        // joined, one blank per line break.
        if (line.rfind("```", 0) == 0)
            code = !code;
        else if (!code)
            text += line + ' ';
    }
    std::map<std::string, int> seen;
    std::string clause;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A period, semicolon or colon ends a clause only before a blank or at the end of the
        // text, so "e.g." ends only at its last dot and "a.b" does not split.
        const bool end = (c == '.' || c == ';' || c == ':') && (i + 1 == text.size() || text[i + 1] == ' ');
        // The ending mark is dropped, and a blank after a blank is not added, so runs of blanks
        // collapse into one.
        if (!end && !(c == ' ' && !clause.empty() && clause.back() == ' '))
            clause += c;
        if (end || i + 1 == text.size()) {
            while (!clause.empty() && clause.front() == ' ')
                clause.erase(0, 1);
            // Clauses under 30 characters are not compared, so short phrases such as "Run the
            // tests" may repeat.
            if (clause.size() >= 30) {
                EXPECT_EQ(++seen[clause], 1) << "README.md twice: " << clause;
            }
            clause.clear();
        }
    }
}
