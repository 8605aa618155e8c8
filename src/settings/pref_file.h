// The key/value text files of the program (setting.dat, LedColor.dat, *.patt, *.lng): read whole at
// Open, changed in memory, written back whole at Close only when something was written.
//
// Threads: a PrefFile is not shared. Each thread that touches files owns its own object (the
// program gives the user-interface thread and the analysis worker one each); no mutex inside.
// Two objects, in one process or in two, are kept apart by the advisory lock taken at Open.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orbilux {

class PrefFile {
  public:
    PrefFile() = default;
    ~PrefFile();  // Close(), with write-back
    PrefFile(const PrefFile&) = delete;
    PrefFile& operator=(const PrefFile&) = delete;

    // Closes the current file, then opens and parses `name`. False when the file cannot be read;
    // it stays current with no entries, and writes create it at Close (unless it exists but could
    // not be read, in which case they are dropped). Callers that only write ignore the result.
    bool Open(const std::string& name);
    // Empty name: the top section. Otherwise the first header of that name (A-Z ignoring case);
    // false when there is none, and the name becomes the pending group created by the next write.
    bool SelectGroup(std::string_view name);
    // Value of the first matching key of the current section, spaces and tabs trimmed; `def` when
    // there is none.
    std::string GetText(std::string_view key, std::string_view def) const;
    // Decimal value of the first matching key (no digits: 0); `def` when there is none.
    int32_t GetNumber(std::string_view key, int32_t def) const;
    void SetText(std::string_view key, std::string_view value);
    void SetNumber(std::string_view key, int32_t value);
    // Removes every line of `key` from the current section (a key written twice by hand would
    // otherwise come back); the rest of the file stays byte for byte. Nothing to remove: no change.
    void RemoveKey(std::string_view key);
    // Writes back when something was written and the file is writable; forgets the file.
    void Close();
    // The file could only be read, or another opener holds it: writes are lost at Close.
    bool ReadOnly() const { return read_only_; }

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
    std::string Serialise() const;
    void WriteBack();
    void Forget();

    std::string name_;
    bool current_ = false;      // an Open happened (successful or not) and no Close since
    int fd_ = -1;               // held with its lock from Open to Close (writable opens only)
    bool read_only_ = false;    // writes are dropped at Close
    bool open_failed_ = false;  // the file could not be read at Open
    bool changed_ = false;
    bool utf8_ = false;  // the file began with the UTF-8 byte-order mark
    std::vector<Entry> entries_;
    std::optional<size_t> section_;       // index of the current group header; none: top section
    std::optional<std::string> pending_;  // group named by a failed SelectGroup, in file encoding
};

}  // namespace orbilux
