// SPDX-License-Identifier: GPL-3.0-or-later
// The files as the engine uses them: every rewrite is handed to a thread of its own
// ("orbilux-files"), which does it through the disk's Replace (temporary file, fsync, rename,
// folder fsync: the same bytes and the same durability) in the order the rewrites were handed
// over; a read sees every rewrite handed over, done or not; and the bytes of every file read or
// written are kept in memory, so the analysis cycle reads its files (setting.dat, the presets,
// the effects file) without touching the disk (Memory()).
//
// What memory holds is refreshed when the program reads the file on the user-interface thread,
// when it writes it, and when the file changes on the disk: the watched folder's changes are read
// in again on the writer thread (the thread "orbilux-watch" waits for them). Where the folder
// cannot be watched, a file the cycle used is read in again after that use, at most once a second.
//
// Locks: the writer takes a file's advisory lock for each rewrite and drops the rewrite (logged)
// when another opener holds it or the file can only be read, as PrefFile's Close did. The opens
// themselves take no lock: the engine mutex keeps the program's own preference files apart.
//
// Threads: every call from any thread. Shared::mutex guards the memory, the queue and the counts;
// it is never held during a disk call. `watch_mutex_` keeps a change taken from the watch and its
// refresh handed over together, so Finish sees every change made before it was called. The writer
// thread calls the disk; the disk's Replace and its checks run only there. Finish (and the
// destructor) waits for the queue, at most `bound`: a disk that never answers leaves the writes
// undone (logged) rather than the caller waiting for good.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "log/log.h"
#include "seams/file_system.h"

namespace orbilux {

// How long the exit waits for the writes still queued, in all: a write normally takes
// milliseconds; a disk that has not finished them in this time is not waited for.
inline constexpr std::chrono::milliseconds kExitWriteWait{5000};
// The shortest time between two refreshes of one file from the disk after the cycle read it.
inline constexpr std::chrono::milliseconds kRefreshSpacing{1000};

class WriteBehindFiles final : public FileSystem {
  public:
    // `watched_folder`: the folder the program's files are named in ("." for bare names), whose
    // changes refresh memory; empty for none.
    WriteBehindFiles(FileSystem& disk, Log& log, std::string watched_folder = ".");
    ~WriteBehindFiles() override;  // Finish(kExitWriteWait), then the thread ends (or is left)
    WriteBehindFiles(const WriteBehindFiles&) = delete;
    WriteBehindFiles& operator=(const WriteBehindFiles&) = delete;

    // The bytes of a write handed over and not yet done; else the disk's, which memory keeps.
    [[nodiscard]] FileRead Read(const std::string& path, size_t max_bytes) override;
    // As Read; a readable file comes with a lock that stands for "the writer decides".
    [[nodiscard]] LockedRead OpenForUpdate(const std::string& path, size_t max_bytes) override;
    // Handed to the writer thread; memory holds `bytes` at once. Queued, never Failed here.
    [[nodiscard]] WriteResult Replace(const std::string& path, std::string_view bytes) override;
    // The user's copy of a chosen file, at once (its answer decides what the user is told).
    [[nodiscard]] bool CreateNew(const std::string& path, std::string_view bytes) override;
    [[nodiscard]] std::optional<std::vector<FolderEntry>> List(const std::string& folder) override {
        return disk_.List(folder);
    }
    [[nodiscard]] EntryInfo Inspect(const std::string& path, bool follow_links) override {
        return disk_.Inspect(path, follow_links);
    }
    [[nodiscard]] FolderMade MakeFolder(const std::string& path, unsigned mode) override {
        return disk_.MakeFolder(path, mode);
    }
    [[nodiscard]] bool Remove(const std::string& path) override;
    [[nodiscard]] HeldLock Lock(const std::string& path) override { return disk_.Lock(path); }
    [[nodiscard]] std::optional<std::string> ResolvedPath(const std::string& path) override {
        return disk_.ResolvedPath(path);
    }
    [[nodiscard]] bool EnterFolder(const std::string& folder) override {
        return disk_.EnterFolder(folder);
    }
    [[nodiscard]] int WriteInPlace(const std::string& path, std::string_view bytes) override {
        return disk_.WriteInPlace(path, bytes);
    }
    [[nodiscard]] std::unique_ptr<FolderWatch> Watch(const std::string& folder) override {
        return disk_.Watch(folder);
    }

    // The view the analysis cycle reads through: memory only (a file never read before is read
    // from the disk once, and counted in MemoryMisses); its writes are queued like any other.
    FileSystem& Memory() { return memory_view_; }
    // Reads each file into memory on the writer thread, in line with the writes.
    void Preload(const std::vector<std::string>& paths);
    // Returns once every write handed over before the call is done, and every change the watch
    // saw by then is in memory, or after `bound`: false when some were not done by then.
    [[nodiscard]] bool Finish(std::chrono::milliseconds bound);

    // Reads the cycle's view had to take from the disk (a file memory did not hold).
    uint64_t MemoryMisses() const;

  private:
    struct Entry {
        FileRead content;
        int pending = 0;  // writes of this file handed over and not yet done
        std::chrono::steady_clock::time_point refreshed{};
        bool refresh_queued = false;
    };
    struct Job {
        enum class Kind { Write, Refresh } kind = Kind::Write;
        std::string path;
        std::string bytes;  // Write
    };
    // What the writer thread and the object share; the thread keeps it alive if it is left.
    struct Shared;

    class MemoryView final : public FileSystem {
      public:
        explicit MemoryView(WriteBehindFiles& owner) : owner_(owner) {}
        FileRead Read(const std::string& path, size_t max_bytes) override;
        LockedRead OpenForUpdate(const std::string& path, size_t max_bytes) override;
        WriteResult Replace(const std::string& path, std::string_view bytes) override {
            return owner_.Replace(path, bytes);
        }
        bool CreateNew(const std::string& path, std::string_view bytes) override {
            return owner_.CreateNew(path, bytes);
        }
        std::optional<std::vector<FolderEntry>> List(const std::string& folder) override {
            return owner_.List(folder);
        }
        EntryInfo Inspect(const std::string& path, bool follow_links) override {
            return owner_.Inspect(path, follow_links);
        }
        FolderMade MakeFolder(const std::string& path, unsigned mode) override {
            return owner_.MakeFolder(path, mode);
        }
        bool Remove(const std::string& path) override { return owner_.Remove(path); }
        HeldLock Lock(const std::string& path) override { return owner_.Lock(path); }
        std::optional<std::string> ResolvedPath(const std::string& path) override {
            return owner_.ResolvedPath(path);
        }
        bool EnterFolder(const std::string& folder) override { return owner_.EnterFolder(folder); }
        int WriteInPlace(const std::string& path, std::string_view bytes) override {
            return owner_.WriteInPlace(path, bytes);
        }
        std::unique_ptr<FolderWatch> Watch(const std::string& folder) override {
            return owner_.Watch(folder);
        }

      private:
        WriteBehindFiles& owner_;
    };

    static void WriterLoop(std::shared_ptr<Shared> shared);
    // Hands the refreshes of the files memory holds that the watch saw change.
    void TakeChanges();

    FileSystem& disk_;
    const std::string watched_folder_;
    std::shared_ptr<Shared> shared_;
    MemoryView memory_view_{*this};
    std::thread writer_;
    std::mutex watch_mutex_;
    std::unique_ptr<FolderWatch> watch_;  // nullptr: not watched
    std::thread watcher_;                 // "orbilux-watch", while watch_ is set
};

}  // namespace orbilux
