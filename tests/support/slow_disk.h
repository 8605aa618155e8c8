// SPDX-License-Identifier: GPL-3.0-or-later
// The real files behind a disk whose every rewrite is held before it runs, as a disk whose fsync
// takes its time: each Replace waits until the test's clock has moved `hold_ms` past the moment
// it began (or, with `closed`, until the test opens it), then does the real rewrite. Every
// Replace is recorded with the thread that called it, and so is every read by thread.
//
// Threads: any thread calls the seam; the test moves the clock and the gate. `mutex_` guards the
// records, the clock and the gate.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "seams/file_system.h"

namespace orbilux::test_support {

class SlowDisk final : public FileSystem {
  public:
    struct Write {
        std::string path;
        std::string bytes;
        std::thread::id thread;
    };

    SlowDisk(FileSystem& real, uint64_t hold_ms) : real_(real), hold_ms_(hold_ms) {}

    // The test's clock, in milliseconds; a held rewrite goes on once it has moved far enough.
    void Advance(uint64_t ms) {
        {
            std::lock_guard lock(mutex_);
            now_ms_ += ms;
        }
        changed_.notify_all();
    }
    // While closed, no rewrite goes on, whatever the clock says.
    void SetClosed(bool closed) {
        {
            std::lock_guard lock(mutex_);
            closed_ = closed;
        }
        changed_.notify_all();
    }
    std::vector<Write> Writes() const {
        std::lock_guard lock(mutex_);
        return writes_;
    }
    int WritesDone() const {
        std::lock_guard lock(mutex_);
        return done_;
    }
    // Whole-file reads asked for by `thread` (Read and OpenForUpdate).
    int ReadsBy(std::thread::id thread) const {
        std::lock_guard lock(mutex_);
        const auto it = reads_.find(thread);
        return it == reads_.end() ? 0 : it->second;
    }
    // A rewrite gave up waiting: the clock never moved on (it would stand for a hung test).
    bool Overran() const {
        std::lock_guard lock(mutex_);
        return overran_;
    }

    FileRead Read(const std::string& path, size_t max_bytes) override {
        CountRead();
        return real_.Read(path, max_bytes);
    }
    LockedRead OpenForUpdate(const std::string& path, size_t max_bytes) override {
        CountRead();
        return real_.OpenForUpdate(path, max_bytes);
    }
    WriteResult Replace(const std::string& path, std::string_view bytes) override {
        {
            std::unique_lock lock(mutex_);
            writes_.push_back(Write{path, std::string(bytes), std::this_thread::get_id()});
            const uint64_t until = now_ms_ + hold_ms_;
            // A real-time cap only so that a broken engine fails the test instead of hanging it.
            if (!changed_.wait_for(lock, std::chrono::seconds(10),
                                   [&] { return !closed_ && now_ms_ >= until; })) {
                overran_ = true;
            }
        }
        const WriteResult result = real_.Replace(path, bytes);
        std::lock_guard lock(mutex_);
        ++done_;
        return result;
    }
    bool CreateNew(const std::string& path, std::string_view bytes) override {
        return real_.CreateNew(path, bytes);
    }
    std::optional<std::vector<FolderEntry>> List(const std::string& folder) override {
        return real_.List(folder);
    }
    EntryInfo Inspect(const std::string& path, bool follow_links) override {
        return real_.Inspect(path, follow_links);
    }
    FolderMade MakeFolder(const std::string& path, unsigned mode) override {
        return real_.MakeFolder(path, mode);
    }
    bool Remove(const std::string& path) override { return real_.Remove(path); }
    HeldLock Lock(const std::string& path) override { return real_.Lock(path); }
    std::optional<std::string> ResolvedPath(const std::string& path) override {
        return real_.ResolvedPath(path);
    }
    bool EnterFolder(const std::string& folder) override { return real_.EnterFolder(folder); }
    int WriteInPlace(const std::string& path, std::string_view bytes) override {
        return real_.WriteInPlace(path, bytes);
    }
    std::unique_ptr<FolderWatch> Watch(const std::string& folder) override {
        return real_.Watch(folder);
    }

  private:
    void CountRead() {
        std::lock_guard lock(mutex_);
        ++reads_[std::this_thread::get_id()];
    }

    FileSystem& real_;
    const uint64_t hold_ms_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    uint64_t now_ms_ = 0;
    bool closed_ = false;
    bool overran_ = false;
    int done_ = 0;
    std::vector<Write> writes_;
    std::map<std::thread::id, int> reads_;
};

}  // namespace orbilux::test_support
