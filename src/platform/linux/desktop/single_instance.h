// SPDX-License-Identifier: GPL-3.0-or-later
// One copy of the program per user session and per working folder, through two exclusive
// advisory locks taken by the file seam's Lock:
//  - "<name>.lock" in the user's runtime folder ($XDG_RUNTIME_DIR, else /tmp/orbilux-<uid>), taken
//    first thing: one copy per session, before any file is touched;
//  - the working folder itself, once it is entered: one copy per set of files, so a copy started
//    with another runtime folder, or by another user, never runs beside the first on the same
//    settings. Locking the folder makes no file in it (the folder may be one nobody may write).
// The system drops both when the process dies, however it dies, so a crash never leaves the
// program unable to start.
//
// Threads: the user-interface thread, at start; the locks are held until destruction.
#pragma once

#include <memory>
#include <string>

#include "seams/file_system.h"

namespace orbilux {

class SingleInstance {
  public:
    // `files` must outlive this.
    explicit SingleInstance(FileSystem& files) : files_(files) {}
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // The session's lock. False only when another process holds it. When no lock can be made at
    // all (no safe folder, no file) the program goes on as the only instance and this returns
    // true.
    [[nodiscard]] bool Acquire(const std::string& name = "Orbilux");

    // The lock of the working folder `folder` ("." once entered), with Acquire's rules.
    [[nodiscard]] bool AcquireFolder(const std::string& folder);

    // The session lock's folder, as Acquire chooses it (making /tmp/orbilux-<uid> when needed);
    // empty when none is safe.
    std::string LockFolder();

  private:
    // True unless another process holds the lock of `path`; a lock we get is kept in `held`.
    bool Take(const std::string& path, std::unique_ptr<FileLock>& held);

    FileSystem& files_;
    std::unique_ptr<FileLock> session_;  // released with the object
    std::unique_ptr<FileLock> folder_;
};

}  // namespace orbilux
