// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/page_message.h"

#include <array>
#include <charconv>
#include <utility>

namespace orbilux::remote {

namespace {

constexpr int kHighestIndex = 9999;

using Kind = PageRequest::Kind;

constexpr std::array<std::pair<std::string_view, Kind>, 3> kSteps{{
    {"next preset", Kind::kNextPreset},
    {"next mode", Kind::kNextMode},
    {"next effect", Kind::kNextEffect},
}};
constexpr std::array<std::pair<std::string_view, Kind>, 4> kChoices{{
    {"preset", Kind::kPreset},
    {"mode", Kind::kMode},
    {"effect", Kind::kEffect},
    {"source", Kind::kSource},
}};

}  // namespace

std::optional<PageRequest> ReadPageMessage(std::string_view message) {
    for (const auto& [text, kind] : kSteps) {
        if (message == text) {
            return PageRequest{.kind = kind};
        }
    }
    const std::size_t space = message.find(' ');
    if (space == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view word = message.substr(0, space);
    const std::string_view digits = message.substr(space + 1);
    for (const auto& [text, kind] : kChoices) {
        if (word != text) {
            continue;
        }
        // from_chars takes a leading '-' but not '+' or a space; both ends must be the number's.
        if (digits.empty() || digits.size() > 5) {
            return std::nullopt;
        }
        int number = 0;
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), number);
        if (error != std::errc{} || end != digits.data() + digits.size()) {
            return std::nullopt;
        }
        const int lowest = kind == Kind::kSource ? -1 : 0;
        if (number < lowest || number > kHighestIndex || (number == 0 && digits[0] == '-')) {
            return std::nullopt;
        }
        return PageRequest{.kind = kind, .number = number};
    }
    return std::nullopt;
}

}  // namespace orbilux::remote
