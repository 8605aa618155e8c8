// Arbitrary bytes as a preference file: parse, write one key, close, re-read. The key must be
// found again, and the program's own rewrite of a file must be a fixed point.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "scratch_files.h"
#include "settings/pref_file.h"

namespace {

using fuzz::ReadFileBytes;
using fuzz::WriteFileBytes;

constexpr const char* kKey = "FuzzKey";
constexpr const char* kValue = "fuzz value";

void RewriteWithKey(const std::string& path) {
    orbilux::PrefFile file;
    if (!file.Open(path) || file.ReadOnly()) {
        std::abort();
    }
    file.SetText(kKey, kValue);
    file.Close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = fuzz::ScratchPath("fuzz.dat");
    WriteFileBytes(path, data, size);

    RewriteWithKey(path);
    {
        orbilux::PrefFile file;
        if (!file.Open(path) || file.GetText(kKey, "missing") != kValue) {
            std::abort();
        }
        (void)file.GetNumber(kKey, 0);
        (void)file.SelectGroup("MainWin");
        (void)file.GetText("ac7", "");
    }
    // The first rewrite normalises the layout; from the second on the text must stay the same.
    RewriteWithKey(path);
    const std::string second = ReadFileBytes(path);
    RewriteWithKey(path);
    if (ReadFileBytes(path) != second) {
        std::abort();
    }
    return 0;
}
