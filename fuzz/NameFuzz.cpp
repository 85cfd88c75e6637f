// SPDX-License-Identifier: GPL-3.0-or-later
// Property: a stored name the reader accepts always maps to a path strictly inside the
// destination, made of plain components only.
#include "archive/ArchivePaths.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace fs = std::filesystem;

// The fuzzer checks one stored name per input. It passes only when the reader either rejects the
// name or maps it to a path that stays below the destination and is made of plain components.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    // Bit 0 of the first byte picks full-path mode. The remaining bytes, possibly none, are the
    // stored name.
    const bool fullPath = data[0] & 1;
    const std::string_view name(reinterpret_cast<const char*>(data + 1), size - 1);
    const auto rel = MemberRelativePath(name, fullPath);
    if (!rel)
        return 0;
    const fs::path dest = "/srv/dest";
    const fs::path target = (dest / *rel).lexically_normal();
    const std::string prefix = dest.string() + "/";
    // The prefix ends in "/", so a name that normalizes to the destination itself fails. Without
    // full path, the path must have exactly one component.
    bool bad = rel->empty() || rel->is_absolute() || rel->has_root_name() || !IsInside(dest, dest / *rel) ||
               target.string().compare(0, prefix.size(), prefix) != 0 ||
               (!fullPath && ++rel->begin() != rel->end());
    // Each component must be a plain name: not empty, ".", "..", and free of slashes, backslashes
    // and colons.
    for (const auto& part : *rel) {
        const std::string s = part.string();
        bad = bad || s.empty() || s == "." || s == ".." || s.find_first_of("\\:/") != std::string::npos;
    }
    if (bad) {
        std::fprintf(stderr, "accepted unsafe name -> %s\n", rel->string().c_str());
        std::abort();
    }
    return 0;
}
