// Linux mapping of the program's three-step open (read-write allowing others to read; else
// read-only):
//  - open O_RDWR and take a non-blocking exclusive flock(), held until Close: that lock stands for
//    "open for writing, others may only read";
//  - O_RDWR refused (EACCES, EROFS, EPERM, ETXTBSY): open O_RDONLY; the file is read-only here;
//  - the lock is held by another opener (another PrefFile, in this process or another): read the
//    file through the same descriptor, mark it read-only, and let go of the descriptor;
//  - the file cannot be opened at all (missing): no entries; nothing is created before a Close
//    that has something to write.
// Write-back never rewrites the file in place: the text goes to a temporary file in the same
// folder, which is synced and renamed over the file, so a crash or a full disk leaves either the
// old file or the new one, never a truncated one.
#include "settings/pref_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>

namespace orbilux {

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kLineEnd = "\r\n";
// Settings files are a few hundred bytes; anything past this is treated as unreadable rather
// than read into memory. Bytes.
constexpr size_t kMaxFileBytes = 16u << 20;

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameKey(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) {
            return false;
        }
    }
    return true;
}

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && IsBlank(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

// A UTF-8 value as one byte per character: code points up to U+00FF keep their value, others
// (and broken sequences) become '?'.
std::string Utf8ToBytes(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        // Sequence length, payload bits of the lead byte, and the smallest code point the
        // length may carry (anything smaller is an overlong form).
        size_t len = 0;
        uint32_t cp = 0;
        uint32_t min_cp = 0;
        if (b >= 0xC2 && b <= 0xDF) {
            len = 2;
            cp = b & 0x1Fu;
            min_cp = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            len = 3;
            cp = b & 0x0Fu;
            min_cp = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4;
            cp = b & 0x07u;
            min_cp = 0x10000;
        }
        bool valid = len != 0 && i + len <= s.size();
        for (size_t k = 1; valid && k < len; ++k) {
            const auto c = static_cast<unsigned char>(s[i + k]);
            valid = (c & 0xC0u) == 0x80u;
            cp = (cp << 6) | (c & 0x3Fu);
        }
        if (!valid || cp < min_cp || cp > 0x10FFFF) {
            out += '?';
            ++i;
            continue;
        }
        out += cp <= 0xFF ? static_cast<char>(cp) : '?';
        i += len;
    }
    return out;
}

bool ReadAll(int fd, std::string* out) {
    char buf[8192];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            return true;
        }
        if (out->size() + static_cast<size_t>(n) > kMaxFileBytes) {
            return false;
        }
        out->append(buf, static_cast<size_t>(n));
    }
}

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

bool IsRegular(int fd) {
    struct stat st {};
    return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// The descriptor still names the file at `name` (it was not replaced between open and lock).
bool StillNamed(int fd, const std::string& name) {
    struct stat a {};
    struct stat b {};
    return fstat(fd, &a) == 0 && stat(name.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

enum class OpenResult { Writable, ReadOnly, Missing, Unreadable };

// The three-step open. On Writable `*fd` is open and locked; on ReadOnly it is open, unlocked.
OpenResult OpenForPrefs(const std::string& name, int* fd) {
    constexpr int kFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;  // a FIFO must not block us
    for (int attempt = 0; attempt < 3; ++attempt) {
        *fd = open(name.c_str(), O_RDWR | kFlags);
        if (*fd < 0) {
            if (errno != EACCES && errno != EROFS && errno != EPERM && errno != ETXTBSY) {
                return OpenResult::Missing;
            }
            *fd = open(name.c_str(), O_RDONLY | kFlags);
            if (*fd < 0) {
                return OpenResult::Missing;
            }
            return OpenResult::ReadOnly;
        }
        if (flock(*fd, LOCK_EX | LOCK_NB) != 0) {
            return OpenResult::ReadOnly;  // held by another opener
        }
        if (StillNamed(*fd, name)) {
            return OpenResult::Writable;
        }
        // Another opener renamed a new file into place while we were locking the old one.
        close(*fd);
        *fd = -1;
    }
    return OpenResult::Missing;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

void SyncFolder(const std::string& folder) {
    const int dfd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        fsync(dfd);  // the rename itself becomes durable; a failure here changes nothing
        close(dfd);
    }
}

// Writes `bytes` to a fresh file beside `target` and renames it over `target`. `like` is the
// descriptor of the file being replaced (its mode and owner are kept), or -1 for a new file.
bool ReplaceFile(const std::string& target, int like, std::string_view bytes) {
    static std::atomic<unsigned> counter{0};
    const std::string folder = FolderOf(target);
    const size_t slash = target.rfind('/');
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);

    std::string temp;
    int tfd = -1;
    for (int attempt = 0; attempt < 16 && tfd < 0; ++attempt) {
        const unsigned salt = counter.fetch_add(1) * 2654435761u ^ static_cast<unsigned>(getpid()) ^
                              static_cast<unsigned>(time(nullptr));
        // A leading dot and a numeric tail: never listed as a preset or a language.
        temp = (folder == "." ? std::string() : folder + "/") + "." + base + "." +
               std::to_string(salt % 1000000u) + "~";
        tfd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (tfd < 0 && errno != EEXIST) {
            return false;
        }
    }
    if (tfd < 0) {
        return false;
    }
    struct stat st {};
    if (like >= 0 && fstat(like, &st) == 0) {
        // Best effort: only root can hand the file back to its owner, and the mode is applied
        // after it so that set-id bits are not lost; a failure leaves our own defaults.
        const bool owner_kept = fchown(tfd, st.st_uid, st.st_gid) == 0;
        const bool mode_kept = fchmod(tfd, st.st_mode & 07777) == 0;
        static_cast<void>(owner_kept);
        static_cast<void>(mode_kept);
    }
    bool ok = WriteAll(tfd, bytes);
    ok = ok && fsync(tfd) == 0;
    ok = (close(tfd) == 0) && ok;
    ok = ok && rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) {
        unlink(temp.c_str());
        return false;
    }
    SyncFolder(folder);
    return true;
}

}  // namespace

PrefFile::~PrefFile() {
    Close();
}

bool PrefFile::Open(const std::string& name) {
    Close();
    current_ = true;
    name_ = name;

    int fd = -1;
    const OpenResult result = OpenForPrefs(name, &fd);
    if (result == OpenResult::Missing) {
        open_failed_ = true;
        return false;
    }
    std::string bytes;
    const bool readable = IsRegular(fd) && ReadAll(fd, &bytes);
    if (result == OpenResult::Writable && readable) {
        fd_ = fd;  // keeps the lock until Close
    } else {
        close(fd);
    }
    if (!readable) {
        // It exists but cannot be read: a rewrite from nothing would lose its contents.
        open_failed_ = true;
        read_only_ = true;
        return false;
    }
    read_only_ = result == OpenResult::ReadOnly;
    std::string_view view(bytes);
    if (view.size() >= kUtf8Mark.size() && view.substr(0, kUtf8Mark.size()) == kUtf8Mark) {
        utf8_ = true;
        view.remove_prefix(kUtf8Mark.size());
    }
    Parse(view);
    return true;
}

void PrefFile::Parse(std::string_view bytes) {
    size_t pos = 0;
    while (pos < bytes.size()) {
        const size_t end = bytes.find_first_of("\r\n", pos);
        std::string_view line =
            bytes.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        pos = end == std::string_view::npos ? bytes.size() : end + 1;
        while (!line.empty() && IsBlank(line.front())) {
            line.remove_prefix(1);
        }
        if (line.empty()) {
            continue;
        }
        Entry e;
        if (line.front() == '[') {
            e.kind = EntryKind::Group;
            line.remove_prefix(1);
            e.key = std::string(line.substr(0, line.find(']')));
        } else if (line.front() == ';') {
            e.kind = EntryKind::Comment;
            line.remove_prefix(1);
            if (!line.empty() && line.front() == ' ') {
                line.remove_prefix(1);
            }
            e.key = std::string(line);
        } else {
            e.kind = EntryKind::Key;
            const size_t eq = line.find('=');
            std::string_view key = line.substr(0, eq);
            while (!key.empty() && IsBlank(key.back())) {
                key.remove_suffix(1);
            }
            e.key = std::string(key);
            if (eq != std::string_view::npos) {
                std::string_view value = line.substr(eq + 1);
                while (!value.empty() && IsBlank(value.front())) {
                    value.remove_prefix(1);
                }
                e.value = std::string(value);
            }
        }
        entries_.push_back(std::move(e));
    }
}

std::string PrefFile::ToFileText(std::string_view text) const {
    if (!utf8_) {
        return std::string(text);
    }
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x80) {
            out += ch;
        } else {
            out += static_cast<char>(0xC0 | (b >> 6));
            out += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    return out;
}

bool PrefFile::SelectGroup(std::string_view name) {
    pending_.reset();
    if (name.empty()) {
        section_.reset();
        return true;
    }
    const std::string wanted = ToFileText(name);
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].kind == EntryKind::Group && SameKey(entries_[i].key, wanted)) {
            section_ = i;
            return true;
        }
    }
    if (current_) {
        pending_ = wanted;
    }
    return false;
}

std::optional<size_t> PrefFile::FindKey(std::string_view key) const {
    if (pending_) {
        return std::nullopt;
    }
    const std::string wanted = ToFileText(key);
    for (size_t i = section_ ? *section_ + 1 : 0; i < entries_.size(); ++i) {
        if (entries_[i].kind == EntryKind::Group) {
            break;
        }
        if (entries_[i].kind == EntryKind::Key && SameKey(entries_[i].key, wanted)) {
            return i;
        }
    }
    return std::nullopt;
}

size_t PrefFile::SectionEnd() const {
    size_t i = section_ ? *section_ + 1 : 0;
    while (i < entries_.size() && entries_[i].kind != EntryKind::Group) {
        ++i;
    }
    return i;
}

std::string PrefFile::GetText(std::string_view key, std::string_view def) const {
    const std::optional<size_t> i = FindKey(key);
    if (!i) {
        return std::string(def);
    }
    const std::string_view value = TrimBlanks(entries_[*i].value);
    return utf8_ ? Utf8ToBytes(value) : std::string(value);
}

int32_t PrefFile::GetNumber(std::string_view key, int32_t def) const {
    if (!FindKey(key)) {
        return def;
    }
    const std::string text = GetText(key, {});
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    uint32_t n = 0;  // wraps on absurd digit runs instead of overflowing
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        n = n * 10u + static_cast<uint32_t>(text[i] - '0');
    }
    return static_cast<int32_t>(negative ? 0u - n : n);
}

void PrefFile::SetText(std::string_view key, std::string_view value) {
    if (!current_) {
        return;
    }
    if (pending_) {
        entries_.push_back(Entry{EntryKind::Group, std::move(*pending_), {}});
        section_ = entries_.size() - 1;
        pending_.reset();
    }
    // A value cannot span lines: keep what a later re-read of the file would give back.
    value = value.substr(0, value.find_first_of("\r\n"));
    std::string file_key = ToFileText(key);
    std::string file_value = ToFileText(value);
    if (const std::optional<size_t> i = FindKey(key)) {
        entries_[*i].key = std::move(file_key);
        entries_[*i].value = std::move(file_value);
    } else {
        const auto at = entries_.begin() + static_cast<std::ptrdiff_t>(SectionEnd());
        entries_.insert(at, Entry{EntryKind::Key, std::move(file_key), std::move(file_value)});
    }
    changed_ = true;
}

void PrefFile::SetNumber(std::string_view key, int32_t value) {
    SetText(key, std::to_string(value));
}

void PrefFile::RemoveKey(std::string_view key) {
    if (!current_) {
        return;
    }
    while (const std::optional<size_t> i = FindKey(key)) {
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(*i));
        changed_ = true;
    }
}

std::string PrefFile::Serialise() const {
    std::string out;
    if (utf8_) {
        out += kUtf8Mark;
        out += kLineEnd;
    }
    for (const Entry& e : entries_) {
        switch (e.kind) {
            case EntryKind::Group:
                out += '[';
                out += e.key;
                out += ']';
                break;
            case EntryKind::Comment:
                out += "; ";
                out += e.key;
                break;
            case EntryKind::Key:
                out += e.key;
                out += " = ";
                out += e.value;
                break;
        }
        out += kLineEnd;
    }
    // An 8-bit file whose first key begins with the bytes of the UTF-8 mark would read back as a
    // UTF-8 file, and its first line as something else. One leading space, which reading skips,
    // keeps it an 8-bit file with the same entries.
    if (!utf8_ && out.compare(0, kUtf8Mark.size(), kUtf8Mark) == 0) {
        out.insert(out.begin(), ' ');
    }
    return out;
}

void PrefFile::WriteBack() {
    int like = fd_;
    int own_lock = -1;
    if (open_failed_) {
        // Created only now. If the file appeared meanwhile, it must be ours to write.
        own_lock = open(name_.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (own_lock < 0 && errno != ENOENT) {
            return;
        }
        if (own_lock >= 0 && (!IsRegular(own_lock) || flock(own_lock, LOCK_EX | LOCK_NB) != 0)) {
            close(own_lock);
            return;
        }
        like = own_lock;
    }
    // Through a symbolic link the file it points to is replaced, not the link.
    std::string target = name_;
    if (char* real = realpath(name_.c_str(), nullptr)) {
        target = real;
        free(real);
    }
    ReplaceFile(target, like, Serialise());  // failures are not reported; the old file stays
    if (own_lock >= 0) {
        close(own_lock);
    }
}

void PrefFile::Close() {
    if (current_ && changed_ && !read_only_) {
        WriteBack();
    }
    Forget();
}

void PrefFile::Forget() {
    if (fd_ >= 0) {
        close(fd_);  // releases the lock
        fd_ = -1;
    }
    name_.clear();
    current_ = false;
    read_only_ = false;
    open_failed_ = false;
    changed_ = false;
    utf8_ = false;
    entries_.clear();
    section_.reset();
    pending_.reset();
}

}  // namespace orbilux
