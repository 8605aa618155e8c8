// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/pairing_token.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace orbilux::remote {

namespace {

// Changing this size makes every kept file fail the length test in IsToken, so LoadOrMakeToken
// would replace it and paired phones would have to scan again.
constexpr std::size_t kTokenBytes = 32;
constexpr std::size_t kTokenDigits = 2 * kTokenBytes;

// Accepts only what NewToken can produce, so capital digits are refused too.
bool IsToken(std::string_view text) {
    if (text.size() != kTokenDigits) {
        return false;
    }
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::optional<std::string> NewToken() {
    std::array<uint8_t, kTokenBytes> bytes{};
    if (getrandom(bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
        return std::nullopt;
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string token;
    for (const uint8_t byte : bytes) {
        token += kDigits[byte >> 4];
        token += kDigits[byte & 15];
    }
    return token;
}

std::optional<std::string> ReadToken(const std::string& path) {
    // A symbolic link at the path makes the open fail. The checks below then use the descriptor,
    // so they judge the very file that is read.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat info {};
    // Room for the digits, a line end and one byte more: a file that goes on after its line end
    // fills all 66 bytes and fails the length test instead of passing as cut off.
    std::array<char, kTokenDigits + 2> text{};
    ssize_t got = -1;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 077) == 0 &&
        info.st_uid == geteuid()) {
        got = read(fd, text.data(), text.size());
    }
    close(fd);
    if (got < 0) {
        return std::nullopt;
    }
    std::string_view token(text.data(), static_cast<std::size_t>(got));
    if (token.ends_with('\n')) {
        token.remove_suffix(1);
    }
    if (!IsToken(token)) {
        return std::nullopt;
    }
    return std::string(token);
}

bool WriteToken(const std::string& path, const std::string& token, std::string* why) {
    const auto failed = [why] {
        if (why != nullptr) {
            *why = std::strerror(errno);
        }
        return false;
    };
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return failed();
    }
    const std::string line = token + "\n";
    // The mode given to open counts only for a new file, so fchmod narrows an old one before the
    // token is written into it.
    const ssize_t wrote = fchmod(fd, 0600) == 0 ? write(fd, line.data(), line.size()) : -1;
    if (wrote < 0) {
        // close may change errno, which failed() turns into the reason.
        const int error = errno;
        close(fd);
        errno = error;
        return failed();
    }
    if (close(fd) != 0) {
        return failed();
    }
    if (wrote != static_cast<ssize_t>(line.size())) {
        errno = ENOSPC;  // a short write of a few bytes: the disk is full
        return failed();
    }
    return true;
}

std::optional<std::string> LoadOrMakeToken(const std::string& path, std::string* why) {
    // Whatever makes ReadToken give nothing, even a file whose mode is too open, leads to a new
    // token here, and the old one is overwritten.
    if (std::optional<std::string> kept = ReadToken(path)) {
        return kept;
    }
    std::optional<std::string> token = NewToken();
    if (!token) {
        if (why != nullptr) {
            *why = "no random bytes from the kernel";
        }
        return std::nullopt;
    }
    if (!WriteToken(path, *token, why)) {
        return std::nullopt;
    }
    return token;
}

bool SameToken(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    // Every byte is visited and the differences are gathered, with no early exit; only unequal
    // lengths return sooner.
    unsigned char differ = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        differ |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return differ == 0;
}

}  // namespace orbilux::remote
