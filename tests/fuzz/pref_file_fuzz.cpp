// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes as a preference file, without a disk: parse, write one key, serialise, parse
// again. The key must be found again, and the program's own rewrite of a file must be a fixed
// point.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "settings/pref_text.h"

namespace {

constexpr const char* kKey = "FuzzKey";
constexpr const char* kValue = "fuzz value";

std::string RewriteWithKey(std::string_view bytes) {
    orbilux::PrefText text(bytes);
    text.SetText(kKey, kValue);
    return text.Serialise();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    const std::string first = RewriteWithKey(input);
    {
        orbilux::PrefText text(first);
        if (text.GetText(kKey, "missing") != kValue) {
            std::abort();
        }
        (void)text.GetNumber(kKey, 0);
        (void)text.SelectGroup("MainWin");
        (void)text.GetText("ac7", "");
    }
    // The first rewrite normalises the layout; from the second on the text must stay the same.
    const std::string second = RewriteWithKey(first);
    if (RewriteWithKey(second) != second) {
        std::abort();
    }
    return 0;
}
