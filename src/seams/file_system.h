// The program's files: the one whole-file read every reader of outside files uses, the atomic
// replace of a rewritten file, the exclusive creation of a copied one, the folder listing and the
// advisory lock of a preference file held from its Open to its Close, and the in-place write of a
// kernel attribute file. Qt-free seam; the Linux backend is LinuxFileSystem, tests use it in a
// temporary folder.
//
// Threads: every call may come from any thread; a backend keeps no state between calls that two
// threads could share (a FileLock belongs to the one caller that holds it).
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
};

struct FolderEntry {
    std::string name;
    bool folder = false;  // a folder, or a link to one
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

    // Writes the short text `bytes` to an existing regular file in one write, through the file
    // itself: never created, never replaced, no temporary file. This is what a kernel attribute
    // file (an LED's brightness or trigger) takes, where each write is a command. Empty `bytes`
    // only opens the file for writing, so the answer tells whether it could be written. 0 when
    // done, otherwise the errno value of the failed call.
    [[nodiscard]] virtual int WriteInPlace(const std::string& path, std::string_view bytes) = 0;
};

}  // namespace orbilux
