// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "archive/DosDateTime.h"
#include "core/MessageService.h"

#include <QTemporaryDir>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// Message service for tests: records every box and answers questions from a queue (Ok when empty).
class RecordingMessages : public MessageService
{
public:
    // One shown message, with the text converted to std::string for plain comparisons.
    struct Box
    {
        MessageKind kind;
        std::string text;
        MessageButtons buttons;
    };
    // The instance registers itself globally and unregisters on destruction, so it must live
    // across all code that may show a message; two live instances would leave none registered once
    // the inner one is destroyed.
    RecordingMessages() { SetMessageService(this); }
    ~RecordingMessages() override { SetMessageService(nullptr); }
    // Each box is recorded before answering; a question beyond the queued answers gets Ok.
    MessageAnswer show(MessageKind kind, const QString& text, MessageButtons buttons, const QString&) override
    {
        boxes.push_back({kind, text.toStdString(), buttons});
        if (answers.empty())
            return MessageAnswer::Ok;
        const MessageAnswer a = answers.front();
        answers.pop_front();
        return a;
    }
    std::vector<Box> boxes;
    std::deque<MessageAnswer> answers;
};

// Uses the UTF-16 form so a temporary path with non-ASCII characters converts without going
// through the narrow locale.
inline fs::path TempPath(const QTemporaryDir& dir)
{
    return fs::path(dir.path().toStdU16String());
}

// Creates missing parent directories first; write errors are not reported.
inline void WriteFile(const fs::path& p, const std::string& bytes)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

inline std::string ReadFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::int32_t FileDate(const fs::path& p)
{
    return PackDosDateTime(fs::last_write_time(p));
}

// Dereferences the result of FileTimeFromDos, so packed must be a date that function accepts.
inline void SetFileDate(const fs::path& p, std::int32_t packed)
{
    fs::last_write_time(p, *FileTimeFromDos(packed));
}

// Every regular file below dir, by its generic relative path, with its content.
inline std::map<std::string, std::string> Tree(const fs::path& dir)
{
    std::map<std::string, std::string> out;
    // A missing directory gives an empty map rather than an iterator error.
    if (!fs::exists(dir))
        return out;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        if (e.is_regular_file())
            out[e.path().lexically_relative(dir).generic_string()] = ReadFile(e.path());
    }
    return out;
}

// Text-like bytes (words and line breaks) that compress like tariff tables do.
inline std::string TextLike(std::size_t size, unsigned seed = 1)
{
    static const char* kWords[] = {"Anbieter",
                                   "Tarif",
                                   "0,0149",
                                   "Ortsnetz",
                                   "Mobilfunk",
                                   "Takt 60/60",
                                   "Mo.-Fr.",
                                   "Wochenende",
                                   "01013",
                                   "Ferngespr\xE4"
                                   "ch",
                                   "Euro",
                                   "Cent"};
    std::string s;
    s.reserve(size + 16);
    // A fixed linear congruential sequence from seed, so the same size and seed always give the
    // same text.
    unsigned x = seed;
    while (s.size() < size) {
        x = x * 1103515245u + 12345u;
        s += kWords[(x >> 16) % std::size(kWords)];
        // About one word in seven ends a line with CRLF, the rest end with ';'; resize then cuts
        // the last word to the exact size.
        s += ((x >> 8) % 7 == 0) ? "\r\n" : ";";
    }
    s.resize(size);
    return s;
}

inline std::string RandomBytes(std::size_t size, unsigned seed = 7)
{
    std::string s(size, '\0');
    unsigned x = seed;
    for (auto& c : s) {
        x = x * 1664525u + 1013904223u;
        // Uses the top byte of each state, the least regular bits of this generator, so the data
        // does not compress.
        c = static_cast<char>(x >> 24);
    }
    return s;
}
