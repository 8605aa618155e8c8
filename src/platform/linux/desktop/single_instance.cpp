// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/desktop/single_instance.h"

#include <unistd.h>

#include <cstdlib>

namespace orbilux {

namespace {

constexpr unsigned kGroupOrOthersWrite = 0022;

// A folder we may trust with the lock: ours, a real folder, and nobody else may write into it.
bool SafeFolder(FileSystem& files, const std::string& path) {
    const EntryInfo info = files.Inspect(path, false);
    return info.kind == EntryKind::Folder && info.owner == getuid() &&
           (info.mode & kGroupOrOthersWrite) == 0;
}

}  // namespace

std::string SingleInstance::LockFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/' && SafeFolder(files_, runtime)) {
        return runtime;
    }
    const std::string folder = "/tmp/orbilux-" + std::to_string(getuid());
    if (files_.MakeFolder(folder, 0700) == FolderMade::Failed) {
        return {};
    }
    // Someone else may have made it first to catch our lock: then do without one.
    return SafeFolder(files_, folder) ? folder : std::string();
}

bool SingleInstance::Take(const std::string& path, std::unique_ptr<FileLock>& held) {
    if (held != nullptr) {
        return true;
    }
    HeldLock lock = files_.Lock(path);
    held = std::move(lock.lock);
    return lock.state != LockState::HeldElsewhere;
}

bool SingleInstance::Acquire(const std::string& name) {
    if (session_ != nullptr) {
        return true;
    }
    const std::string folder = LockFolder();
    return folder.empty() || Take(folder + "/" + name + ".lock", session_);
}

bool SingleInstance::AcquireFolder(const std::string& folder) {
    return Take(folder, folder_);
}

}  // namespace orbilux
