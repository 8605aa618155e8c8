// SPDX-License-Identifier: GPL-3.0-or-later
// The program's three-step open (read-write allowing others to read; else read-only) on the file
// system's advisory lock:
//  - the file can be written and its lock is free: the lock is held until Close, and stands for
//    "open for writing, others may only read";
//  - it can only be read, or another opener (in this process or another) holds the lock: its
//    bytes are read and its writes are dropped at Close;
//  - it is missing: no entries; nothing is created before a Close that has something to write;
//  - it exists but cannot be read (not a regular file, too large, no permission): no entries, and
//    its writes are dropped, since a rewrite from nothing would lose its contents.
#include "settings/pref_file.h"

namespace orbilux {

PrefFile::~PrefFile() {
    Close();
}

bool PrefFile::Open(const std::string& name) {
    Close();
    current_ = true;
    name_ = name;
    const std::thread::id caller = std::this_thread::get_id();
    if (owner_ == std::thread::id()) {
        owner_ = caller;
    }
    if (caller != owner_) {
        open_failed_ = true;
        read_only_ = true;
        return false;
    }

    LockedRead opened = files_.OpenForUpdate(name, kMaxFileBytes);
    if (!opened.read.Ok()) {
        open_failed_ = true;
        read_only_ = opened.read.status != FileStatus::Absent;
        return false;
    }
    lock_ = std::move(opened.lock);
    read_only_ = lock_ == nullptr;
    text_ = PrefText(opened.read.bytes);
    return true;
}

bool PrefFile::SelectGroup(std::string_view name) {
    if (!current_) {
        return name.empty();
    }
    return text_.SelectGroup(name);
}

std::vector<std::string> PrefFile::GroupNames() const {
    return text_.GroupNames();
}

bool PrefFile::SelectGroupAt(size_t n) {
    return current_ && text_.SelectGroupAt(n);
}

void PrefFile::RemoveCurrentGroup() {
    if (current_ && text_.RemoveCurrentGroup()) {
        changed_ = true;
    }
}

std::string PrefFile::GetText(std::string_view key, std::string_view def) const {
    return text_.GetText(key, def);
}

int32_t PrefFile::GetNumber(std::string_view key, int32_t def) const {
    return text_.GetNumber(key, def);
}

void PrefFile::SetText(std::string_view key, std::string_view value) {
    if (!current_) {
        return;
    }
    text_.SetText(key, value);
    changed_ = true;
}

void PrefFile::SetNumber(std::string_view key, int32_t value) {
    SetText(key, std::to_string(value));
}

void PrefFile::RemoveKey(std::string_view key) {
    if (current_ && text_.RemoveKey(key)) {
        changed_ = true;
    }
}

void PrefFile::WriteBack() {
    std::unique_ptr<FileLock> created_lock;
    if (open_failed_) {
        // Created only now. If the file appeared meanwhile, it must be ours to write.
        LockedRead now = files_.OpenForUpdate(name_, kMaxFileBytes);
        if (now.read.status != FileStatus::Absent && now.lock == nullptr) {
            return;
        }
        created_lock = std::move(now.lock);
    }
    // Failures are not reported to the user (the file system logs them); the old file stays.
    static_cast<void>(files_.Replace(name_, text_.Serialise()));
}

void PrefFile::Close() {
    if (current_ && changed_ && !read_only_) {
        WriteBack();
    }
    Forget();
}

void PrefFile::Forget() {
    lock_.reset();  // releases the lock
    name_.clear();
    current_ = false;
    read_only_ = false;
    open_failed_ = false;
    changed_ = false;
    text_ = PrefText();
}

}  // namespace orbilux
