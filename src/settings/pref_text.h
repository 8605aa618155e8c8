// SPDX-License-Identifier: GPL-3.0-or-later
// The preference-file format over bytes, with no file behind it: the lines of a file parsed into
// group headers, comments and key lines, looked up and changed in memory, and written out again as
// the program writes them ("key = value", CR LF). PrefFile puts a file around it.
//
// Threads: a plain value; whoever owns it guards it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orbilux {

class PrefText {
  public:
    PrefText() = default;  // no entries, 8-bit
    // A file's bytes; a leading UTF-8 byte-order mark (on three bytes or more) makes it UTF-8.
    explicit PrefText(std::string_view bytes);

    // Empty name: the top section. Otherwise the first header of that name (A-Z ignoring case);
    // false when there is none, and the name becomes the pending group created by the next write.
    bool SelectGroup(std::string_view name);
    // Removes every line of `key` in the current section; false when there was none.
    bool RemoveKey(std::string_view key);
    // Every group header's name, in file order.
    std::vector<std::string> GroupNames() const;
    // The n-th group (from 0) becomes the current section; false when there are fewer.
    bool SelectGroupAt(size_t n);
    // Removes the current group, header and keys; the top section becomes current. False when the
    // top section was current (nothing removed).
    bool RemoveCurrentGroup();
    // Value of the first matching key of the current section, spaces and tabs trimmed; `def` when
    // there is none.
    std::string GetText(std::string_view key, std::string_view def) const;
    // Decimal value of the first matching key (no digits: 0); `def` when there is none.
    int32_t GetNumber(std::string_view key, int32_t def) const;
    void SetText(std::string_view key, std::string_view value);
    void SetNumber(std::string_view key, int32_t value);
    // The whole file as the program writes it.
    std::string Serialise() const;

  private:
    enum class EntryKind { Group, Comment, Key };
    struct Entry {
        EntryKind kind = EntryKind::Key;
        std::string key;    // group name, comment text or key, as stored in the file
        std::string value;  // key lines only, as stored in the file
    };

    void Parse(std::string_view bytes);
    std::string ToFileText(std::string_view text) const;  // UTF-8 files: Latin-1 bytes to UTF-8
    std::optional<size_t> FindKey(std::string_view key) const;
    size_t SectionEnd() const;  // index of the next header after the current section, or size

    bool utf8_ = false;  // the file began with the UTF-8 byte-order mark
    std::vector<Entry> entries_;
    std::optional<size_t> section_;       // index of the current group header; none: top section
    std::optional<std::string> pending_;  // group named by a failed SelectGroup, in file encoding
};

}  // namespace orbilux
