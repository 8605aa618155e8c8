// SPDX-License-Identifier: GPL-3.0-or-later
// A fresh folder for one test (or one fuzzing run), removed with everything in it. Optionally the
// current folder while it lives, for code that opens files by bare name; optionally in memory
// (/dev/shm), so that a fuzzer's fsync of every write-back costs nothing.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

namespace orbilux::test_support {

inline void WriteBytes(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The file's bytes, or nullopt when it cannot be opened.
inline std::optional<std::string> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class TempFolder {
  public:
    enum class Cwd { Keep, Enter };
    enum class Place { Disk, Memory };

    explicit TempFolder(Cwd cwd = Cwd::Keep, Place place = Place::Disk) {
        std::filesystem::path base = std::filesystem::temp_directory_path();
        std::error_code ec;
        if (place == Place::Memory && std::filesystem::is_directory("/dev/shm", ec)) {
            base = "/dev/shm";
        }
        std::string pattern = (base / "orbilux-test-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        path_ = pattern;
        if (cwd == Cwd::Enter) {
            old_cwd_ = std::filesystem::current_path();
            std::filesystem::current_path(path_);
        }
    }
    ~TempFolder() {
        std::error_code ec;
        if (old_cwd_) {
            std::filesystem::current_path(*old_cwd_, ec);
        }
        // A test may have taken the write permission away; removal needs it back.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string PathOf(const std::string& name) const { return (path_ / name).string(); }
    // Writes `bytes` exactly to the file `name` in the folder and returns its path.
    std::string Write(const std::string& name, std::string_view bytes) const {
        const std::string file = PathOf(name);
        WriteBytes(file, bytes);
        return file;
    }
    std::optional<std::string> Read(const std::string& name) const {
        return ReadBytes(PathOf(name));
    }

  private:
    std::filesystem::path path_;
    std::optional<std::filesystem::path> old_cwd_;
};

}  // namespace orbilux::test_support
