// SPDX-License-Identifier: GPL-3.0-or-later
// The key/value text files of the program (setting.dat, LedColor.dat, *.patt, *.lng): read whole at
// Open, changed in memory (PrefText), written back whole at Close only when something was written.
//
// Threads: a PrefFile is not shared. It belongs to the thread of its first Open (the program gives
// the user-interface thread and the analysis worker one each); no mutex inside. An Open from any
// other thread reads nothing and its writes are dropped, so an object handed to the wrong thread
// shows at once rather than when two threads happen to interleave one file's changes. Two
// objects, in one process or in two, are kept apart by the advisory lock taken at Open; over the
// engine's WriteBehindFiles that lock is its writer's, taken for each rewrite, and the engine
// mutex keeps the program's own two objects apart.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "seams/file_system.h"
#include "settings/pref_text.h"

namespace orbilux {

class PrefFile {
  public:
    explicit PrefFile(FileSystem& files) : files_(files) {}
    ~PrefFile();  // Close(), with write-back
    PrefFile(const PrefFile&) = delete;
    PrefFile& operator=(const PrefFile&) = delete;

    // Closes the current file, then opens and parses `name`. False when the file cannot be read;
    // it stays current with no entries, and writes create it at Close (unless it exists but could
    // not be read, in which case they are dropped). Callers that only write ignore the result.
    bool Open(const std::string& name);
    // As PrefText's, on the open file.
    bool SelectGroup(std::string_view name);
    std::string GetText(std::string_view key, std::string_view def) const;
    int32_t GetNumber(std::string_view key, int32_t def) const;
    // The group names in file order, as stored; the n-th (0-based) of them becomes current.
    std::vector<std::string> GroupNames() const;
    bool SelectGroupAt(size_t n);
    // Drops the current group's header and every line of its section; the top section becomes
    // current. Nothing for the top section itself.
    void RemoveCurrentGroup();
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
    void WriteBack();
    void Forget();

    FileSystem& files_;
    std::string name_;
    std::thread::id owner_;     // the thread of the first Open; none before it
    bool current_ = false;      // an Open happened (successful or not) and no Close since
    bool read_only_ = false;    // writes are dropped at Close
    bool open_failed_ = false;  // the file could not be read at Open
    bool changed_ = false;
    PrefText text_;
    std::unique_ptr<FileLock> lock_;  // writable opens only, from Open to Close
};

}  // namespace orbilux
