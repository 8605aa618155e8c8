// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/files/linux_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace orbilux {

namespace {

constexpr int kReadFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
constexpr int kTemporaryAttempts = 16;           // fresh names tried before giving up
constexpr unsigned kTemporaryDigits = 1000000u;  // the numeric tail has at most 6 digits

class FdLock final : public FileLock {
  public:
    explicit FdLock(int fd) : fd_(fd) {}
    ~FdLock() override { close(fd_); }  // closing the descriptor releases the flock
    FdLock(const FdLock&) = delete;
    FdLock& operator=(const FdLock&) = delete;

  private:
    int fd_;
};

FileStatus StatusOfErrno(int error) {
    switch (error) {
        case ENOENT:
            return FileStatus::Absent;
        case EISDIR:
        case ENXIO:
            return FileStatus::NotRegular;
        default:
            return FileStatus::Unreadable;
    }
}

// Every byte of `bytes` to `fd`, going on after interruptions and short writes; false on the
// first failed write (errno tells why).
bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// Only a regular file is opened at all: opening a device may already do something.
FileStatus StatBeforeOpen(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        return StatusOfErrno(errno);
    }
    return S_ISREG(st.st_mode) ? FileStatus::Ok : FileStatus::NotRegular;
}

// Reads the whole of an open descriptor under the cap; the descriptor stays open.
FileRead ReadDescriptor(int fd, size_t max_bytes) {
    FileRead r;
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        r.status = FileStatus::Unreadable;
        return r;
    }
    if (!S_ISREG(st.st_mode)) {  // swapped in between the stat and the open
        r.status = FileStatus::NotRegular;
        return r;
    }
    if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > max_bytes) {
        r.status = FileStatus::TooLarge;
        return r;
    }
    r.bytes.reserve(static_cast<size_t>(st.st_size));
    char buf[16384];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            r.status = FileStatus::Unreadable;
            r.bytes.clear();
            return r;
        }
        if (n == 0) {
            r.status = FileStatus::Ok;
            return r;
        }
        if (r.bytes.size() + static_cast<size_t>(n) > max_bytes) {  // it grew while we read
            r.status = FileStatus::TooLarge;
            r.bytes.clear();
            return r;
        }
        r.bytes.append(buf, static_cast<size_t>(n));
    }
}

// The descriptor still names the file at `path` (it was not replaced between open and lock).
bool StillNamed(int fd, const std::string& path) {
    struct stat a {};
    struct stat b {};
    return fstat(fd, &a) == 0 && stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string InFolder(const std::string& folder, const std::string& name) {
    return folder == "." ? name : folder + "/" + name;
}

void SyncFolder(const std::string& folder) {
    const int dfd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        fsync(dfd);  // the rename itself becomes durable; a failure here changes nothing
        close(dfd);
    }
}

// Through a symbolic link the file it points to is meant; a missing file is itself.
std::string Resolved(const std::string& path) {
    std::string target = path;
    if (char* real = realpath(path.c_str(), nullptr)) {
        target = real;
        free(real);
    }
    return target;
}

struct Temporary {
    std::string path;
    int fd = -1;
    int error = 0;  // errno of the last failed attempt when fd < 0
};

// A fresh, locked temporary file beside `target`. The lock tells RemoveStaleTemporaries that a
// live writer owns it.
Temporary MakeTemporary(const std::string& target) {
    static std::atomic<unsigned> counter{0};
    const std::string folder = FolderOf(target);
    const std::string base = BaseOf(target);
    Temporary t;
    for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
        const unsigned salt = counter.fetch_add(1) * 2654435761u ^ static_cast<unsigned>(getpid()) ^
                              static_cast<unsigned>(time(nullptr));
        // A leading dot and a numeric tail: never listed as a preset or a language.
        t.path = InFolder(folder, "." + base + "." + std::to_string(salt % kTemporaryDigits) + "~");
        t.fd = open(t.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (t.fd >= 0) {
            static_cast<void>(flock(t.fd, LOCK_EX | LOCK_NB));  // new and ours: never refused
            return t;
        }
        t.error = errno;
        if (t.error != EEXIST) {
            return t;
        }
    }
    return t;
}

// Writes, syncs and closes the temporary file; removes it on failure.
bool FillTemporary(Temporary& t, std::string_view bytes) {
    bool ok = WriteAll(t.fd, bytes);
    ok = ok && fsync(t.fd) == 0;
    ok = (close(t.fd) == 0) && ok;
    t.fd = -1;
    return ok;
}

// The format's own way of writing back: from the first byte, then cut to length. Not atomic:
// only for a folder that allows no temporary file.
bool RewriteInPlace(const std::string& target, std::string_view bytes) {
    const int fd = open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ok = ok && WriteAll(fd, bytes);
    ok = ok && ftruncate(fd, static_cast<off_t>(bytes.size())) == 0;
    ok = ok && fsync(fd) == 0;
    ok = (close(fd) == 0) && ok;
    return ok;
}

}  // namespace

bool IsTemporaryName(std::string_view name) {
    if (name.size() < 5 || name.front() != '.' || name.back() != '~') {
        return false;
    }
    const std::string_view inner = name.substr(1, name.size() - 2);  // "<name>.<digits>"
    const size_t dot = inner.rfind('.');
    if (dot == std::string_view::npos || dot == 0) {
        return false;
    }
    const std::string_view digits = inner.substr(dot + 1);
    if (digits.empty() || digits.size() > 6) {
        return false;
    }
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

FileRead LinuxFileSystem::Read(const std::string& path, size_t max_bytes) {
    FileRead r;
    r.status = StatBeforeOpen(path);
    if (r.status != FileStatus::Ok) {
        return r;
    }
    const int fd = open(path.c_str(), O_RDONLY | kReadFlags);
    if (fd < 0) {
        r.status = StatusOfErrno(errno);
        return r;
    }
    r = ReadDescriptor(fd, max_bytes);
    close(fd);
    return r;
}

LockedRead LinuxFileSystem::OpenForUpdate(const std::string& path, size_t max_bytes) {
    LockedRead result;
    // Another opener may rename a new file into place while we lock the old one: then again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        result.read.status = StatBeforeOpen(path);
        if (result.read.status != FileStatus::Ok) {
            return result;
        }
        // While writes are refused the file is opened as one that can only be read.
        int fd = refuse_writes_ ? -1 : open(path.c_str(), O_RDWR | kReadFlags);
        if (fd < 0) {
            const int error = refuse_writes_ ? EROFS : errno;
            if (error != EACCES && error != EROFS && error != EPERM && error != ETXTBSY) {
                result.read.status = StatusOfErrno(error);
                return result;
            }
            fd = open(path.c_str(), O_RDONLY | kReadFlags);  // it can only be read
            if (fd < 0) {
                result.read.status = StatusOfErrno(errno);
                return result;
            }
            result.read = ReadDescriptor(fd, max_bytes);
            close(fd);
            return result;
        }
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {  // held by another opener
            result.read = ReadDescriptor(fd, max_bytes);
            close(fd);
            return result;
        }
        if (StillNamed(fd, path)) {
            result.read = ReadDescriptor(fd, max_bytes);
            if (result.read.Ok()) {
                result.lock = std::make_unique<FdLock>(fd);
            } else {
                close(fd);
            }
            return result;
        }
        close(fd);
    }
    result.read.status = FileStatus::Unreadable;
    return result;
}

WriteResult LinuxFileSystem::Replace(const std::string& path, std::string_view bytes) {
    if (Refused(path)) {
        return WriteResult::Failed;
    }
    const std::string target = Resolved(path);
    struct stat old {};
    const bool had_old = stat(target.c_str(), &old) == 0;

    Temporary t = MakeTemporary(target);
    if (t.fd < 0) {
        if (had_old && (t.error == EACCES || t.error == EPERM || t.error == EROFS)) {
            if (RewriteInPlace(target, bytes)) {
                log_.Info("the folder of " + path +
                          " cannot be written: rewrote the file in place");
                return WriteResult::RewrittenInPlace;
            }
            log_.Warn(WithErrno("cannot write " + path, errno));
            return WriteResult::Failed;
        }
        log_.Warn(WithErrno("cannot write " + path + " (no temporary file)", t.error));
        return WriteResult::Failed;
    }
    if (had_old) {
        // Best effort: only root can hand the file back to its owner, and the mode is applied
        // after it so that set-id bits are not lost; a failure leaves our own defaults.
        const bool owner_kept = fchown(t.fd, old.st_uid, old.st_gid) == 0;
        const bool mode_kept = fchmod(t.fd, old.st_mode & 07777) == 0;
        static_cast<void>(owner_kept);
        static_cast<void>(mode_kept);
    }
    bool ok = FillTemporary(t, bytes);
    ok = ok && rename(t.path.c_str(), target.c_str()) == 0;
    if (!ok) {
        const int error = errno;
        unlink(t.path.c_str());
        log_.Warn(WithErrno("cannot write " + path, error));
        return WriteResult::Failed;
    }
    SyncFolder(FolderOf(target));
    return WriteResult::Replaced;
}

bool LinuxFileSystem::CreateNew(const std::string& path, std::string_view bytes) {
    if (Refused(path)) {
        return false;
    }
    Temporary t = MakeTemporary(path);
    if (t.fd < 0) {
        log_.Warn(WithErrno("cannot create " + path + " (no temporary file)", t.error));
        return false;
    }
    bool ok = FillTemporary(t, bytes);
    if (ok && renameat2(AT_FDCWD, t.path.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) != 0) {
        // File systems without the no-replace rename still refuse to link over a taken name.
        ok = (errno == EINVAL || errno == ENOSYS) && link(t.path.c_str(), path.c_str()) == 0;
    }
    const int error = errno;
    unlink(t.path.c_str());  // gone after the rename; after a link, one name stays
    if (!ok) {
        if (error != EEXIST) {
            log_.Warn(WithErrno("cannot create " + path, error));
        }
        return false;
    }
    SyncFolder(FolderOf(path));
    return true;
}

std::optional<std::vector<FolderEntry>> LinuxFileSystem::List(const std::string& folder) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        return std::nullopt;
    }
    std::vector<FolderEntry> entries;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        bool is_folder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
            struct stat st {};
            const std::string path = folder + "/" + name;
            is_folder = stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        }
        entries.push_back(FolderEntry{name, is_folder});
    }
    closedir(dir);
    return entries;
}

int LinuxFileSystem::WriteInPlace(const std::string& path, std::string_view bytes) {
    // No O_CREAT: only a file that is there. No final symlink: an attribute is a regular file,
    // and a link there may lead to any file of the user's. Emptied only once it is known to be a
    // regular file, and only with something to write, so the probe of an empty write leaves an
    // ordinary file as it was.
    const int flags = O_WRONLY | O_NOFOLLOW | kReadFlags;
    const int fd = open(path.c_str(), flags);
    if (fd < 0) {
        return errno;
    }
    struct stat st {};
    int error = 0;
    if (fstat(fd, &st) != 0) {
        error = errno;
    } else if (!S_ISREG(st.st_mode)) {
        error = EINVAL;  // a FIFO or device opened without blocking: never written to
    } else if (!bytes.empty() && ftruncate(fd, 0) != 0 && errno != EINVAL) {
        error = errno;  // a kernel attribute cannot be truncated, nor needs to be (EINVAL)
    } else if (!bytes.empty()) {
        // One write: a kernel attribute takes each write as one whole value.
        ssize_t n = 0;
        do {
            n = write(fd, bytes.data(), bytes.size());
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
            error = errno;
        } else if (static_cast<size_t>(n) != bytes.size()) {
            error = EIO;
        }
    }
    if (close(fd) != 0 && error == 0 && errno != EINTR) {
        error = errno;
    }
    return error;
}

int LinuxFileSystem::RemoveStaleTemporaries(const std::string& folder) {
    const auto entries = List(folder);
    if (!entries || refuse_writes_) {
        return 0;
    }
    int removed = 0;
    for (const FolderEntry& e : *entries) {
        if (e.folder || !IsTemporaryName(e.name)) {
            continue;
        }
        const std::string path = InFolder(folder, e.name);
        const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | kReadFlags);
        if (fd < 0) {
            continue;
        }
        struct stat st {};
        // A writer holds its temporary file locked until the rename.
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            unlink(path.c_str()) == 0) {
            ++removed;
        }
        close(fd);
    }
    if (removed > 0) {
        log_.Info("removed " + std::to_string(removed) + " temporary file(s) left by a crash in " +
                  folder);
    }
    return removed;
}

EntryInfo LinuxFileSystem::Inspect(const std::string& path, bool follow_links) {
    struct stat st {};
    EntryInfo info;
    if ((follow_links ? stat(path.c_str(), &st) : lstat(path.c_str(), &st)) != 0) {
        return info;
    }
    info.kind = S_ISREG(st.st_mode)   ? EntryKind::File
                : S_ISDIR(st.st_mode) ? EntryKind::Folder
                : S_ISLNK(st.st_mode) ? EntryKind::Link
                                      : EntryKind::Other;
    info.owner = st.st_uid;
    info.mode = st.st_mode & 07777;
    return info;
}

FolderMade LinuxFileSystem::MakeFolder(const std::string& path, unsigned mode) {
    if (refuse_writes_) {
        return Inspect(path, false).kind == EntryKind::Absent ? FolderMade::Failed
                                                              : FolderMade::AlreadyThere;
    }
    if (mkdir(path.c_str(), static_cast<mode_t>(mode)) != 0) {
        return errno == EEXIST ? FolderMade::AlreadyThere : FolderMade::Failed;
    }
    // The umask may have taken bits, the owner's too, which would stop the next level.
    return chmod(path.c_str(), static_cast<mode_t>(mode)) == 0 ? FolderMade::Made
                                                               : FolderMade::Failed;
}

bool LinuxFileSystem::Remove(const std::string& path) {
    if (Inspect(path, false).kind == EntryKind::Absent) {
        return true;
    }
    if (Refused(path)) {
        return false;
    }
    return unlink(path.c_str()) == 0 || errno == ENOENT;
}

HeldLock LinuxFileSystem::Lock(const std::string& path) {
    HeldLock result;
    const EntryKind kind = Inspect(path, false).kind;
    int fd = -1;
    if (kind == EntryKind::Folder) {
        fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    } else if (refuse_writes_ && kind == EntryKind::File) {
        fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | kReadFlags);  // flock needs no write
    } else if (!refuse_writes_ && (kind == EntryKind::File || kind == EntryKind::Absent)) {
        fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | kReadFlags, 0600);
    }
    if (fd < 0) {
        return result;  // a link, a device, or nothing that may be made
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) {
        close(fd);
        return result;
    }
    int rc = 0;
    do {
        rc = flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        result.state = errno == EWOULDBLOCK ? LockState::HeldElsewhere : LockState::Unavailable;
        close(fd);
        return result;
    }
    result.state = LockState::Held;
    result.lock = std::make_unique<FdLock>(fd);
    return result;
}

std::optional<std::string> LinuxFileSystem::ResolvedPath(const std::string& path) {
    char* real = realpath(path.c_str(), nullptr);
    if (real == nullptr) {
        return std::nullopt;
    }
    std::string resolved = real;
    free(real);
    return resolved;
}

bool LinuxFileSystem::EnterFolder(const std::string& folder) {
    return chdir(folder.c_str()) == 0;
}

void LinuxFileSystem::RefuseWrites() {
    refuse_writes_ = true;
}

bool LinuxFileSystem::Refused(const std::string& path) {
    if (!refuse_writes_) {
        return false;
    }
    log_.Debug("not written, this run saves nothing: " + path);
    return true;
}

}  // namespace orbilux
