// SPDX-License-Identifier: GPL-3.0-or-later
#include "network/wled_info.h"

#include <cstdint>

namespace orbilux {
namespace {

constexpr int kMaxDepth = 32;
constexpr int64_t kMaxLeds = 1000000;

// A reader over the text; each Parse* returns false on anything that is not JSON.
class Reader {
  public:
    explicit Reader(std::string_view text) : s_(text) {}

    bool Document(WledInfo& info, bool& any) {
        Space();
        if (!Peek('{')) {
            return false;
        }
        if (!Object(0, [&](std::string_view key, int depth) {
                if (key == "name" || key == "ver") {
                    std::string text;
                    if (!String(&text)) {
                        return Value(depth);
                    }
                    (key == "name" ? info.name : info.version) = std::move(text);
                    any = any || key == "ver";
                    return true;
                }
                if (key == "u" && Peek('{')) {
                    return Usermods(depth, info);
                }
                if (key == "leds" && Peek('{')) {
                    return Object(depth, [&](std::string_view inner, int d) {
                        if (inner != "count") {
                            return Value(d);
                        }
                        int64_t n = 0;
                        if (!Integer(n)) {
                            return Value(d);
                        }
                        if (n >= 0 && n <= kMaxLeds) {
                            info.leds = static_cast<int>(n);
                            any = true;
                        }
                        return true;
                    });
                }
                return Value(depth);
            })) {
            return false;
        }
        Space();
        return i_ == s_.size();
    }

  private:
    bool Usermods(int depth, WledInfo& info) {
        bool usermod = false;
        std::string mode;
        bool enabled = false;
        if (!Object(depth, [&](std::string_view key, int d) {
                usermod = usermod || key == "AudioReactive";
                if (key == "UDP Sound Sync" && Peek('[')) {
                    enabled = true;
                    return FirstString(d, mode);
                }
                return Value(d);
            })) {
            return false;
        }
        if (enabled) {
            info.audio_sync = mode == "receive mode" ? AudioSync::Receives
                              : mode == "send mode"  ? AudioSync::Sends
                                                     : AudioSync::Off;
        } else {
            info.audio_sync = usermod ? AudioSync::Disabled : AudioSync::NoUsermod;
        }
        return true;
    }
    // An array; `first` gets its first item when that is a string.
    bool FirstString(int depth, std::string& first) {
        if (depth >= kMaxDepth || !Take('[')) {
            return false;
        }
        if (Take(']')) {
            return true;
        }
        for (bool at_first = true;; at_first = false) {
            if (at_first && Peek('"') ? !String(&first) : !Value(depth + 1)) {
                return false;
            }
            if (Take(']')) {
                return true;
            }
            if (!Take(',')) {
                return false;
            }
        }
    }
    void Space() {
        while (i_ < s_.size() &&
               (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) {
            ++i_;
        }
    }
    bool Peek(char c) {
        Space();
        return i_ < s_.size() && s_[i_] == c;
    }
    bool Take(char c) {
        if (!Peek(c)) {
            return false;
        }
        ++i_;
        return true;
    }
    template <typename Member>
    bool Object(int depth, Member member) {
        if (depth >= kMaxDepth || !Take('{')) {
            return false;
        }
        if (Take('}')) {
            return true;
        }
        for (;;) {
            std::string key;
            if (!Peek('"') || !String(&key) || !Take(':')) {
                return false;
            }
            Space();
            if (!member(key, depth + 1)) {
                return false;
            }
            if (Take('}')) {
                return true;
            }
            if (!Take(',')) {
                return false;
            }
        }
    }
    bool Array(int depth) {
        if (depth >= kMaxDepth || !Take('[')) {
            return false;
        }
        if (Take(']')) {
            return true;
        }
        for (;;) {
            if (!Value(depth + 1)) {
                return false;
            }
            if (Take(']')) {
                return true;
            }
            if (!Take(',')) {
                return false;
            }
        }
    }
    // Any value, skipped.
    bool Value(int depth) {
        Space();
        if (i_ >= s_.size()) {
            return false;
        }
        switch (s_[i_]) {
            case '{':
                return Object(depth, [this](std::string_view, int d) { return Value(d); });
            case '[':
                return Array(depth);
            case '"':
                return String(nullptr);
            case 't':
                return Word("true");
            case 'f':
                return Word("false");
            case 'n':
                return Word("null");
            default:
                return Number();
        }
    }
    bool Word(std::string_view w) {
        if (s_.substr(i_, w.size()) != w) {
            return false;
        }
        i_ += w.size();
        return true;
    }
    bool Number() {
        const size_t start = i_;
        while (i_ < s_.size() &&
               (std::string_view("+-.eE").find(s_[i_]) != std::string_view::npos ||
                (s_[i_] >= '0' && s_[i_] <= '9'))) {
            ++i_;
        }
        return i_ > start;
    }
    // A whole number; false (nothing taken) for anything else.
    bool Integer(int64_t& out) {
        Space();
        size_t j = i_;
        int64_t n = 0;
        while (j < s_.size() && s_[j] >= '0' && s_[j] <= '9' && n <= kMaxLeds * 10) {
            n = n * 10 + (s_[j] - '0');
            ++j;
        }
        if (j == i_ || (j < s_.size() &&
                        std::string_view(".eE0123456789").find(s_[j]) != std::string_view::npos)) {
            return false;
        }
        i_ = j;
        out = n;
        return true;
    }
    // A string; `out` gets it with escapes resolved (\uXXXX as UTF-8), or it is only skipped.
    bool String(std::string* out) {
        if (!Take('"')) {
            return false;
        }
        while (i_ < s_.size()) {
            const char c = s_[i_++];
            if (c == '"') {
                return true;
            }
            if (c != '\\') {
                if (out != nullptr) {
                    *out += c;
                }
                continue;
            }
            if (i_ >= s_.size()) {
                return false;
            }
            const char e = s_[i_++];
            char plain = 0;
            switch (e) {
                case '"':
                case '\\':
                case '/':
                    plain = e;
                    break;
                case 'b':
                    plain = '\b';
                    break;
                case 'f':
                    plain = '\f';
                    break;
                case 'n':
                    plain = '\n';
                    break;
                case 'r':
                    plain = '\r';
                    break;
                case 't':
                    plain = '\t';
                    break;
                case 'u': {
                    unsigned v = 0;
                    if (!Hex4(v)) {
                        return false;
                    }
                    // A character past U+FFFF comes as a surrogate pair; a lone half is no
                    // character (U+FFFD).
                    if (v >= 0xD800 && v <= 0xDBFF && i_ + 6 <= s_.size() && s_[i_] == '\\' &&
                        s_[i_ + 1] == 'u') {
                        const size_t at = i_;
                        i_ += 2;
                        unsigned low = 0;
                        if (!Hex4(low)) {
                            return false;
                        }
                        if (low >= 0xDC00 && low <= 0xDFFF) {
                            v = 0x10000 + ((v - 0xD800) << 10) + (low - 0xDC00);
                        } else {
                            i_ = at;  // not a pair: the second escape is read on its own
                        }
                    }
                    if (v >= 0xD800 && v <= 0xDFFF) {
                        v = 0xFFFD;
                    }
                    if (out != nullptr) {
                        Utf8(v, *out);
                    }
                    continue;
                }
                default:
                    return false;
            }
            if (out != nullptr) {
                *out += plain;
            }
        }
        return false;
    }
    // Four hexadecimal digits.
    bool Hex4(unsigned& v) {
        if (i_ + 4 > s_.size()) {
            return false;
        }
        v = 0;
        for (int k = 0; k < 4; ++k) {
            const char h = s_[i_++];
            const int d = h >= '0' && h <= '9'   ? h - '0'
                          : h >= 'a' && h <= 'f' ? h - 'a' + 10
                          : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                                 : -1;
            if (d < 0) {
                return false;
            }
            v = v * 16 + static_cast<unsigned>(d);
        }
        return true;
    }
    static void Utf8(unsigned v, std::string& out) {
        if (v < 0x80) {
            out += static_cast<char>(v);
        } else if (v < 0x800) {
            out += static_cast<char>(0xC0 | v >> 6);
            out += static_cast<char>(0x80 | (v & 0x3F));
        } else if (v < 0x10000) {
            out += static_cast<char>(0xE0 | v >> 12);
            out += static_cast<char>(0x80 | (v >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (v & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | v >> 18);
            out += static_cast<char>(0x80 | (v >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (v >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (v & 0x3F));
        }
    }

    std::string_view s_;
    size_t i_ = 0;
};

}  // namespace

std::optional<WledInfo> ParseWledInfo(std::string_view json) {
    WledInfo info;
    bool any = false;
    Reader reader(json);
    if (!reader.Document(info, any) || !any) {
        return std::nullopt;
    }
    return info;
}

}  // namespace orbilux
