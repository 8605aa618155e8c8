// Arbitrary bytes as a preference file: parse, write one key, close, re-read. The key must be
// found again, and the program's own rewrite of a file must be a fixed point.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "settings/pref_file.h"

namespace {

// A private scratch folder: on tmpfs when there is one, so that the fsync of every write-back
// costs nothing.
std::string g_folder;  // removed again at exit, with the one file the target writes there

void RemoveScratchFolder() {
    unlink((g_folder + "/fuzz.dat").c_str());
    rmdir(g_folder.c_str());
}

std::string MakeScratchFolder() {
    std::string pattern =
        access("/dev/shm", W_OK) == 0 ? "/dev/shm/orbilux-fuzz-XXXXXX" : "/tmp/orbilux-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        std::abort();
    }
    g_folder = pattern;
    std::atexit(RemoveScratchFolder);
    return pattern;
}

void WriteFileBytes(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        std::abort();
    }
    if (size > 0 && std::fwrite(data, 1, size, f) != size) {
        std::abort();
    }
    std::fclose(f);
}

std::string ReadFileBytes(const std::string& path) {
    std::string out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        std::abort();
    }
    char buf[4096];
    size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        out.append(buf, n);
    }
    std::fclose(f);
    return out;
}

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
    static const std::string path = MakeScratchFolder() + "/fuzz.dat";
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
