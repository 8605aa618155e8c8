// SPDX-License-Identifier: GPL-3.0-or-later
// The program's files: the one whole-file read every reader of outside files uses, the atomic
// replace of a rewritten file, the exclusive creation of a copied one, the folder listing and the
// advisory lock of a preference file held from its Open to its Close; and for the start-up (the
// data folder, the single-instance locks, the autostart entry) what is at a name, a new folder, a
// removal, a lock held for the whole run, a resolved path and entering the working folder; and
// the in-place write of a kernel attribute file. Qt-free seam; the Linux backend is
// LinuxFileSystem, tests use it in a temporary folder.
//
// Threads: every call may come from any thread; a backend keeps no state between calls that two
// threads could share but atomic switches set at start (a FileLock belongs to the one caller that
// holds it). EnterFolder changes the whole process's working folder: start-up only.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orbilux {

// Every reader of outside files refuses a larger file as unreadable. Bytes; the program's own
// files are a few kilobytes.
inline constexpr size_t kMaxFileBytes = 16u << 20;

// The one error rule: anything but Ok means "the file cannot be opened" to every reader. Absent is
// told apart only where a missing name is free to be created (a preference file written at Close,
// a copy into the working folder).
enum class FileStatus {
    Ok,
    Absent,      // no file of that name
    NotRegular,  // a folder, FIFO, device or socket: never read, so never waited on
    TooLarge,    // more than the cap
    Unreadable,  // no permission, or the read failed
};

struct FileRead {
    FileStatus status = FileStatus::Absent;
    std::string bytes;  // the whole file when status is Ok, byte for byte
    bool Ok() const { return status == FileStatus::Ok; }
};

// The advisory lock of a file opened for update; released when destroyed.
class FileLock {
  public:
    virtual ~FileLock() = default;
};

struct LockedRead {
    FileRead read;
    // Set when the file can be written and no other opener holds it: until this is destroyed,
    // every other OpenForUpdate of the file (in this process or another) gets it without a lock.
    std::unique_ptr<FileLock> lock;
};

enum class WriteResult {
    Replaced,          // through a temporary file renamed over the old one
    RewrittenInPlace,  // no temporary file could be made in the folder: written over the old one
    Failed,            // nothing changed on disk
    Queued,            // handed to a writer that does it later (settings/write_behind_files.h)
};

struct FolderEntry {
    std::string name;
    bool folder = false;  // a folder, or a link to one
};

enum class EntryKind {
    Absent,  // nothing there, or nothing we may look at
    File,    // a regular file
    Folder,
    Link,   // a symbolic link, when links are not followed
    Other,  // FIFO, device, socket
};

struct EntryInfo {
    EntryKind kind = EntryKind::Absent;
    unsigned owner = 0;  // user id
    unsigned mode = 0;   // permission bits, 0 to 07777
};

enum class FolderMade { Made, AlreadyThere, Failed };

enum class LockState {
    Held,           // ours until the FileLock is destroyed
    HeldElsewhere,  // another open of the file holds it (another process, or this one)
    Unavailable,    // cannot be opened or locked at all
};

struct HeldLock {
    LockState state = LockState::Unavailable;
    std::unique_ptr<FileLock> lock;  // set when Held
};

// The changes of the files in one folder, for code that keeps files in memory. Threads: one
// thread waits; TakeChanges and Wake from any thread.
class FolderWatch {
  public:
    virtual ~FolderWatch() = default;
    // Waits until a change is there to take (true) or Wake was called (false, from then on).
    virtual bool WaitForChange() = 0;
    // The names of the files created, written and closed, renamed in or out, or removed since
    // the last call, without waiting; a name may come more than once.
    virtual std::vector<std::string> TakeChanges() = 0;
    virtual void Wake() = 0;
};

class FileSystem {
  public:
    virtual ~FileSystem() = default;

    // The whole file, if it is a regular file of at most `max_bytes`. Never blocks: a FIFO or a
    // device is refused before it is read.
    [[nodiscard]] virtual FileRead Read(const std::string& path, size_t max_bytes) = 0;

    // Read's rules, plus the lock: when the file can be opened for writing and its lock is free,
    // the lock comes back with the bytes; when it can only be read, or another opener holds it,
    // the bytes come back alone. Nothing is created.
    [[nodiscard]] virtual LockedRead OpenForUpdate(const std::string& path, size_t max_bytes) = 0;

    // Replaces the whole file (or creates it) with `bytes`: a temporary file beside it, synced and
    // renamed over it, with the old file's owner and mode; through a symbolic link the file it
    // points to is replaced, not the link. When the folder allows no temporary file, an existing
    // writable file is rewritten in place from its first byte and cut to length. Temporary files
    // are named ".<name>.<digits>~".
    [[nodiscard]] virtual WriteResult Replace(const std::string& path, std::string_view bytes) = 0;

    // Creates `path` holding `bytes` only if no file of that name exists, never half written:
    // false when the name is taken or the write fails.
    [[nodiscard]] virtual bool CreateNew(const std::string& path, std::string_view bytes) = 0;

    // The entries of `folder` in the order the system lists them, without "." and "..";
    // nullopt when it cannot be listed.
    [[nodiscard]] virtual std::optional<std::vector<FolderEntry>> List(
        const std::string& folder) = 0;

    // What is at `path`, through symbolic links when `follow_links`, else a link is itself.
    [[nodiscard]] virtual EntryInfo Inspect(const std::string& path, bool follow_links) = 0;

    // Makes the folder `path` (its parent must exist) with exactly `mode` (0 to 07777), whatever
    // the umask. AlreadyThere when anything has that name.
    [[nodiscard]] virtual FolderMade MakeFolder(const std::string& path, unsigned mode) = 0;

    // Removes the file `path` (a link itself, never what it points to). True when no file of that
    // name is left, also when there was none.
    [[nodiscard]] virtual bool Remove(const std::string& path) = 0;

    // An exclusive advisory lock on `path`, never waited for: a folder is locked itself, a missing
    // file is made empty (mode 0600); the last part of `path` is never followed as a link.
    [[nodiscard]] virtual HeldLock Lock(const std::string& path) = 0;

    // The absolute path with every link resolved; nullopt when it does not exist.
    [[nodiscard]] virtual std::optional<std::string> ResolvedPath(const std::string& path) = 0;

    // Makes `folder` the process's working folder (for every thread: a start-up call); false with
    // errno telling why.
    [[nodiscard]] virtual bool EnterFolder(const std::string& folder) = 0;

    // Writes the short text `bytes` to an existing regular file in one write, through the file
    // itself: never created, never replaced, no temporary file. This is what a kernel attribute
    // file (an LED's brightness or trigger) takes, where each write is a command. Empty `bytes`
    // only opens the file for writing, so the answer tells whether it could be written. 0 when
    // done, otherwise the errno value of the failed call.
    [[nodiscard]] virtual int WriteInPlace(const std::string& path, std::string_view bytes) = 0;

    // Watches the files of `folder` (not its subfolders); nullptr when it cannot be watched.
    [[nodiscard]] virtual std::unique_ptr<FolderWatch> Watch(const std::string& folder) = 0;
};

}  // namespace orbilux
