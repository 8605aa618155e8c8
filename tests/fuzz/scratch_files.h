// Files for the fuzz targets: one scratch folder per process, on tmpfs when there is one (so the
// fsync of every write-back costs nothing), removed again at exit with the one file in it.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz {

// The path of `file_name` in the scratch folder; the folder is made on the first call. The
// fuzzer's entry point has no state of its own, so the path to clean up must be global.
inline std::string ScratchPath(const char* file_name) {
    static std::string path;
    if (path.empty()) {
        std::string folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm/orbilux-fuzz-XXXXXX"
                                                           : "/tmp/orbilux-fuzz-XXXXXX";
        if (mkdtemp(folder.data()) == nullptr) {
            std::abort();
        }
        path = folder + "/" + file_name;
        std::atexit([] {
            unlink(path.c_str());
            rmdir(path.substr(0, path.rfind('/')).c_str());
        });
    }
    return path;
}

inline void WriteFileBytes(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        std::abort();
    }
    if (size > 0 && std::fwrite(data, 1, size, f) != size) {
        std::abort();
    }
    std::fclose(f);
}

inline std::string ReadFileBytes(const std::string& path) {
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

}  // namespace fuzz
