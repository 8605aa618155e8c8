// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/pref_text.h"

namespace orbilux {

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kLineEnd = "\r\n";
bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameKey(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) {
            return false;
        }
    }
    return true;
}

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && IsBlank(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

// A UTF-8 value as one byte per character: code points up to U+00FF keep their value, others
// (and broken sequences) become '?'.
std::string Utf8ToBytes(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        // Sequence length, payload bits of the lead byte, and the smallest code point the
        // length may carry (anything smaller is an overlong form).
        size_t len = 0;
        uint32_t cp = 0;
        uint32_t min_cp = 0;
        if (b >= 0xC2 && b <= 0xDF) {
            len = 2;
            cp = b & 0x1Fu;
            min_cp = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            len = 3;
            cp = b & 0x0Fu;
            min_cp = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4;
            cp = b & 0x07u;
            min_cp = 0x10000;
        }
        bool valid = len != 0 && i + len <= s.size();
        for (size_t k = 1; valid && k < len; ++k) {
            const auto c = static_cast<unsigned char>(s[i + k]);
            valid = (c & 0xC0u) == 0x80u;
            cp = (cp << 6) | (c & 0x3Fu);
        }
        if (!valid || cp < min_cp || cp > 0x10FFFF) {
            out += '?';
            ++i;
            continue;
        }
        out += cp <= 0xFF ? static_cast<char>(cp) : '?';
        i += len;
    }
    return out;
}

}  // namespace

PrefText::PrefText(std::string_view bytes) {
    if (bytes.size() >= kUtf8Mark.size() && bytes.substr(0, kUtf8Mark.size()) == kUtf8Mark) {
        utf8_ = true;
        bytes.remove_prefix(kUtf8Mark.size());
    }
    Parse(bytes);
}

void PrefText::Parse(std::string_view bytes) {
    size_t pos = 0;
    while (pos < bytes.size()) {
        const size_t end = bytes.find_first_of("\r\n", pos);
        std::string_view line =
            bytes.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        pos = end == std::string_view::npos ? bytes.size() : end + 1;
        while (!line.empty() && IsBlank(line.front())) {
            line.remove_prefix(1);
        }
        if (line.empty()) {
            continue;
        }
        Entry e;
        if (line.front() == '[') {
            e.kind = EntryKind::Group;
            line.remove_prefix(1);
            e.key = std::string(line.substr(0, line.find(']')));
        } else if (line.front() == ';') {
            e.kind = EntryKind::Comment;
            line.remove_prefix(1);
            if (!line.empty() && line.front() == ' ') {
                line.remove_prefix(1);
            }
            e.key = std::string(line);
        } else {
            e.kind = EntryKind::Key;
            const size_t eq = line.find('=');
            std::string_view key = line.substr(0, eq);
            while (!key.empty() && IsBlank(key.back())) {
                key.remove_suffix(1);
            }
            e.key = std::string(key);
            if (eq != std::string_view::npos) {
                std::string_view value = line.substr(eq + 1);
                while (!value.empty() && IsBlank(value.front())) {
                    value.remove_prefix(1);
                }
                e.value = std::string(value);
            }
        }
        entries_.push_back(std::move(e));
    }
}

std::string PrefText::ToFileText(std::string_view text) const {
    if (!utf8_) {
        return std::string(text);
    }
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x80) {
            out += ch;
        } else {
            out += static_cast<char>(0xC0 | (b >> 6));
            out += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    return out;
}

bool PrefText::SelectGroup(std::string_view name) {
    pending_.reset();
    if (name.empty()) {
        section_.reset();
        return true;
    }
    const std::string wanted = ToFileText(name);
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].kind == EntryKind::Group && SameKey(entries_[i].key, wanted)) {
            section_ = i;
            return true;
        }
    }
    pending_ = wanted;
    return false;
}

bool PrefText::RemoveKey(std::string_view key) {
    bool removed = false;
    while (const std::optional<size_t> i = FindKey(key)) {
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(*i));
        removed = true;
    }
    return removed;
}

std::vector<std::string> PrefText::GroupNames() const {
    std::vector<std::string> names;
    for (const Entry& e : entries_) {
        if (e.kind == EntryKind::Group) {
            names.push_back(e.key);
        }
    }
    return names;
}

bool PrefText::SelectGroupAt(size_t n) {
    pending_.reset();
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].kind == EntryKind::Group && n-- == 0) {
            section_ = i;
            return true;
        }
    }
    return false;
}

bool PrefText::RemoveCurrentGroup() {
    if (!section_) {
        return false;
    }
    const size_t from = *section_;
    const size_t to = SectionEnd();
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(from),
                   entries_.begin() + static_cast<std::ptrdiff_t>(to));
    section_.reset();
    pending_.reset();
    return true;
}

std::optional<size_t> PrefText::FindKey(std::string_view key) const {
    if (pending_) {
        return std::nullopt;
    }
    const std::string wanted = ToFileText(key);
    for (size_t i = section_ ? *section_ + 1 : 0; i < entries_.size(); ++i) {
        if (entries_[i].kind == EntryKind::Group) {
            break;
        }
        if (entries_[i].kind == EntryKind::Key && SameKey(entries_[i].key, wanted)) {
            return i;
        }
    }
    return std::nullopt;
}

size_t PrefText::SectionEnd() const {
    size_t i = section_ ? *section_ + 1 : 0;
    while (i < entries_.size() && entries_[i].kind != EntryKind::Group) {
        ++i;
    }
    return i;
}

std::string PrefText::GetText(std::string_view key, std::string_view def) const {
    const std::optional<size_t> i = FindKey(key);
    if (!i) {
        return std::string(def);
    }
    const std::string_view value = TrimBlanks(entries_[*i].value);
    return utf8_ ? Utf8ToBytes(value) : std::string(value);
}

int32_t PrefText::GetNumber(std::string_view key, int32_t def) const {
    if (!FindKey(key)) {
        return def;
    }
    const std::string text = GetText(key, {});
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    uint32_t n = 0;  // wraps on absurd digit runs instead of overflowing
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        n = n * 10u + static_cast<uint32_t>(text[i] - '0');
    }
    return static_cast<int32_t>(negative ? 0u - n : n);
}

void PrefText::SetText(std::string_view key, std::string_view value) {
    if (pending_) {
        entries_.push_back(Entry{EntryKind::Group, std::move(*pending_), {}});
        section_ = entries_.size() - 1;
        pending_.reset();
    }
    // A value cannot span lines: keep what a later re-read of the file would give back.
    value = value.substr(0, value.find_first_of("\r\n"));
    std::string file_key = ToFileText(key);
    std::string file_value = ToFileText(value);
    if (const std::optional<size_t> i = FindKey(key)) {
        entries_[*i].key = std::move(file_key);
        entries_[*i].value = std::move(file_value);
    } else {
        const auto at = entries_.begin() + static_cast<std::ptrdiff_t>(SectionEnd());
        entries_.insert(at, Entry{EntryKind::Key, std::move(file_key), std::move(file_value)});
    }
}

void PrefText::SetNumber(std::string_view key, int32_t value) {
    SetText(key, std::to_string(value));
}

std::string PrefText::Serialise() const {
    std::string out;
    if (utf8_) {
        out += kUtf8Mark;
        out += kLineEnd;
    }
    for (const Entry& e : entries_) {
        switch (e.kind) {
            case EntryKind::Group:
                out += '[';
                out += e.key;
                out += ']';
                break;
            case EntryKind::Comment:
                out += "; ";
                out += e.key;
                break;
            case EntryKind::Key:
                out += e.key;
                out += " = ";
                out += e.value;
                break;
        }
        out += kLineEnd;
    }
    // An 8-bit file whose first key begins with the bytes of the UTF-8 mark would read back as a
    // UTF-8 file, and its first line as something else. One leading space, which reading skips,
    // keeps it an 8-bit file with the same entries.
    if (!utf8_ && out.compare(0, kUtf8Mark.size(), kUtf8Mark) == 0) {
        out.insert(out.begin(), ' ');
    }
    return out;
}

}  // namespace orbilux
