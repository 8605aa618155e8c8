// SPDX-License-Identifier: GPL-3.0-or-later
// The phones' pairing token: 32 random bytes as 64 hexadecimal digits, kept in a file of its own
// in the working folder, readable by its owner only (mode 0600). It never goes to setting.dat or
// the log.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orbilux::remote {

inline constexpr const char* kTokenFileName = "remote.key";

// A new token from the kernel's random source; nothing when it cannot be read.
[[nodiscard]] std::optional<std::string> NewToken();

// The token in `path`, when the file holds one (64 hexadecimal digits, a line end allowed) and
// only its owner may read it; else nothing, and the caller makes a new one.
[[nodiscard]] std::optional<std::string> ReadToken(const std::string& path);
// Writes `token` to `path` with mode 0600 (set again on a file that was there); false on failure,
// with the system's reason in `why` when given.
[[nodiscard]] bool WriteToken(const std::string& path, const std::string& token,
                              std::string* why = nullptr);

// The token in `path`, or a new one written there. Nothing when neither works, with the reason
// in `why` when given.
[[nodiscard]] std::optional<std::string> LoadOrMakeToken(const std::string& path,
                                                         std::string* why = nullptr);

// Compares in time that does not depend on where the texts differ.
[[nodiscard]] bool SameToken(std::string_view a, std::string_view b);

}  // namespace orbilux::remote
