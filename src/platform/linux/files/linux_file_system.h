// SPDX-License-Identifier: GPL-3.0-or-later
// The file-system seam on POSIX calls. Reads open with O_NONBLOCK after a stat that refuses
// anything but a regular file, so a FIFO or a device never stops the caller; the advisory lock is
// an exclusive non-blocking flock() on a descriptor opened O_RDWR; replaces go through a
// temporary file ".<name>.<digits>~" in the folder of the (link-resolved) file, which is synced,
// locked while it is written, and renamed over the file.
//
// Threads: no state but the log (which locks itself) and the refusal of writes (atomic, set once
// at start); any thread may call.
#pragma once

#include <atomic>
#include <string>

#include "log/log.h"
#include "seams/file_system.h"

namespace orbilux {

class LinuxFileSystem final : public FileSystem {
  public:
    // Failed writes and in-place rewrites are logged to `log`, which must outlive this.
    explicit LinuxFileSystem(Log& log) : log_(log) {}

    FileRead Read(const std::string& path, size_t max_bytes) override;
    LockedRead OpenForUpdate(const std::string& path, size_t max_bytes) override;
    WriteResult Replace(const std::string& path, std::string_view bytes) override;
    bool CreateNew(const std::string& path, std::string_view bytes) override;
    std::optional<std::vector<FolderEntry>> List(const std::string& folder) override;
    int WriteInPlace(const std::string& path, std::string_view bytes) override;
    EntryInfo Inspect(const std::string& path, bool follow_links) override;
    FolderMade MakeFolder(const std::string& path, unsigned mode) override;
    bool Remove(const std::string& path) override;
    HeldLock Lock(const std::string& path) override;
    std::optional<std::string> ResolvedPath(const std::string& path) override;
    bool EnterFolder(const std::string& folder) override;
    std::unique_ptr<FolderWatch> Watch(const std::string& folder) override;  // inotify_folder_watch

    // From now on nothing on disk changes through this backend: Replace, CreateNew, Remove and
    // MakeFolder fail (a folder or name already there is reported as it is), OpenForUpdate hands
    // out no lock, so a preference file's writes are dropped at Close, Lock makes no file and
    // RemoveStaleTemporaries removes nothing. For a run whose working folder is not the user's to
    // write (the installed data folder). There is no way back within the run.
    void RefuseWrites();

    // Removes the temporary files of this backend's naming that a crash left in `folder`, except
    // any that a live writer still holds locked. Call at start, once no other copy of the
    // program can be writing there. Returns how many were removed.
    int RemoveStaleTemporaries(const std::string& folder);

  private:
    bool Refused(const std::string& path);  // true (and logged) while writes are refused

    Log& log_;
    std::atomic<bool> refuse_writes_{false};
};

// ".<name>.<1 to 6 digits>~" with a non-empty name: the temporary files Replace makes.
bool IsTemporaryName(std::string_view name);

}  // namespace orbilux
