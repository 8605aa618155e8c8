#include "platform/linux/data_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>

#include "platform/linux/program_folder.h"
#include "platform/linux/write_all.h"
#include "platform/linux/xdg_dirs.h"

#ifndef ORBILUX_SHIPPED_FROM_BIN
#define ORBILUX_SHIPPED_FROM_BIN "../share/orbilux"
#endif

namespace orbilux {

namespace {

// Shipped files are a few kilobytes; anything near this is not one of ours.
constexpr off_t kMaxShippedBytes = 16 << 20;

bool IsFolder(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// Drops "." parts and folds "x/.." so that the log and the autostart entry show a plain path.
std::string Normalized(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        const std::string part = path.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty()) {
                parts.pop_back();
            }
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string out;
    for (const std::string& p : parts) {
        out += "/" + p;
    }
    return out.empty() ? "/" : out;
}

// The whole of a regular file; never blocks on a FIFO or a device.
std::optional<std::string> ReadRegular(const std::string& path, bool follow_links) {
    const int fd =
        open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (follow_links ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat st {};
    std::optional<std::string> bytes;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxShippedBytes) {
        std::string text;
        char buf[8192];
        ssize_t n = 0;
        while ((n = read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)) {
            if (n > 0) {
                text.append(buf, static_cast<size_t>(n));
            }
        }
        if (n == 0 && text.size() <= static_cast<size_t>(kMaxShippedBytes)) {
            bytes = std::move(text);
        }
    }
    close(fd);
    return bytes;
}

// Size and 64-bit FNV-1a hash: enough to tell a copy the user edited from the one we made.
std::string Fingerprint(const std::string& bytes) {
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : bytes) {
        h = (h ^ c) * 1099511628211ull;
    }
    char buf[48];
    std::snprintf(buf, sizeof buf, "%zu:%016" PRIx64, bytes.size(), h);
    return buf;
}

enum class Put { Written, AlreadyThere, Failed };

// Writes `bytes` as folder/name through a temporary file beside it, so an interrupted start never
// leaves half a file. Without `replace` an existing file is never touched, even one that appears
// meanwhile: the temporary is linked to the name, which fails when the name is taken.
Put PutFile(const std::string& folder, const std::string& name, const std::string& bytes,
            bool replace) {
    const std::string target = folder + "/" + name;
    // A leading dot and a tail that is no file type: never listed as a preset or a language.
    std::string temp = folder + "/." + name + ".XXXXXX~";
    const int fd = mkstemps(temp.data(), 1);
    if (fd < 0) {
        return Put::Failed;
    }
    const bool written = WriteAll(fd, bytes) && fsync(fd) == 0;
    if (close(fd) != 0 || !written) {
        unlink(temp.c_str());
        return Put::Failed;
    }
    Put result = Put::Written;
    if (replace) {
        if (rename(temp.c_str(), target.c_str()) != 0) {
            result = Put::Failed;
        }
    } else if (link(temp.c_str(), target.c_str()) != 0) {
        if (errno == EEXIST) {
            result = Put::AlreadyThere;
        } else if (Exists(target)) {
            result = Put::AlreadyThere;
        } else if (rename(temp.c_str(), target.c_str()) != 0) {
            // A file system without hard links: the name was free a moment ago.
            result = Put::Failed;
        }
    }
    unlink(temp.c_str());  // gone already after a rename
    return result;
}

std::vector<std::string> ShippedNames(const std::string& shipped) {
    std::vector<std::string> names;
    DIR* dir = opendir(shipped.c_str());
    if (dir == nullptr) {
        return names;
    }
    while (const dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name.empty() || name[0] == '.' || name.find('\n') != std::string::npos) {
            continue;
        }
        struct stat st {};
        if (stat((shipped + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            names.push_back(name);
        }
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

using Record = std::map<std::string, std::string>;  // name -> fingerprint of our copy, or "-"

Record ReadRecord(const std::string& user) {
    Record record;
    const std::optional<std::string> text = ReadRegular(user + "/" + kShippedRecord, false);
    if (!text) {
        return record;
    }
    size_t start = 0;
    while (start < text->size()) {
        size_t end = text->find('\n', start);
        if (end == std::string::npos) {
            end = text->size();
        }
        const std::string line = text->substr(start, end - start);
        start = end + 1;
        const size_t space = line.find(' ');
        if (line.empty() || line[0] == '#' || space == std::string::npos || space == 0 ||
            space + 1 >= line.size()) {
            continue;
        }
        record[line.substr(space + 1)] = line.substr(0, space);
    }
    return record;
}

std::string RecordText(const Record& record) {
    std::string text =
        "# Files Orbilux has brought here from its shipped folder: each only once, so a file\n"
        "# you delete stays deleted. Size and hash of the copy made; - for a file you had.\n";
    for (const auto& [name, fingerprint] : record) {
        text += fingerprint + " " + name + "\n";
    }
    return text;
}

}  // namespace

FolderChoice ChooseFolders(const std::string& program_folder, const std::string& shipped_relative,
                           const std::string& config_home) {
    FolderChoice choice;
    const std::string shipped = Normalized(program_folder + "/" + shipped_relative);
    if (Normalized(program_folder) == shipped || !IsFolder(shipped) ||
        Exists(program_folder + "/setting.dat")) {
        return choice;
    }
    for (const std::string& name : ShippedNames(shipped)) {
        if (Exists(program_folder + "/" + name)) {
            return choice;
        }
    }
    choice.layout = FolderLayout::Installed;
    choice.shipped = shipped;
    choice.user = Normalized(config_home + "/orbilux");
    return choice;
}

FillReport FillUserFolder(const std::string& shipped, const std::string& user) {
    FillReport report;
    if (!IsFolder(user) && !MakeFolders(user)) {
        return report;
    }
    report.fresh = !Exists(user + "/setting.dat");
    const Record before = ReadRecord(user);
    Record record = before;
    for (const std::string& name : ShippedNames(shipped)) {
        const std::optional<std::string> bytes = ReadRegular(shipped + "/" + name, true);
        if (!bytes) {
            report.failed.push_back(name);
            continue;
        }
        const std::string fingerprint = Fingerprint(*bytes);
        const auto known = record.find(name);
        if (known == record.end()) {
            switch (Exists(user + "/" + name) ? Put::AlreadyThere
                                              : PutFile(user, name, *bytes, false)) {
                case Put::Written:
                    record[name] = fingerprint;
                    report.copied.push_back(name);
                    break;
                case Put::AlreadyThere:
                    record[name] = "-";
                    break;
                case Put::Failed:
                    report.failed.push_back(name);
                    break;
            }
            continue;
        }
        // Brought in before: deleted by the user, changed by the user or the program, or the
        // copy exactly as made, which follows a changed shipped file.
        if (known->second == "-" || known->second == fingerprint) {
            continue;
        }
        const std::optional<std::string> copy = ReadRegular(user + "/" + name, false);
        if (!copy || Fingerprint(*copy) != known->second) {
            continue;
        }
        if (PutFile(user, name, *bytes, true) == Put::Written) {
            known->second = fingerprint;
            report.updated.push_back(name);
        } else {
            report.failed.push_back(name);
        }
    }
    // Without the record the copies stand; the next start takes them for the user's own files.
    if ((record != before || !Exists(user + "/" + kShippedRecord)) &&
        PutFile(user, kShippedRecord, RecordText(record), true) != Put::Written) {
        report.failed.push_back(kShippedRecord);
    }
    // The renames themselves become durable; a failure here loses nothing that was there.
    const int dfd = open(user.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        fsync(dfd);
        close(dfd);
    }
    report.ready = true;
    return report;
}

StartFolders EnterDataFolder(Log& log) {
    const std::string program = ProgramFolder();
    StartFolders folders;
    folders.lists = program;
    const FolderChoice choice = ChooseFolders(program, ORBILUX_SHIPPED_FROM_BIN, ConfigHome());
    if (choice.layout == FolderLayout::Portable) {
        log.Debug("portable program folder " + program);
        return folders;
    }
    folders.layout = FolderLayout::Installed;
    const FillReport report = FillUserFolder(choice.shipped, choice.user);
    for (const std::string& name : report.copied) {
        log.Info("copied " + name + " into " + choice.user);
    }
    for (const std::string& name : report.updated) {
        log.Info("updated the untouched copy of " + name + " in " + choice.user);
    }
    for (const std::string& name : report.failed) {
        log.Warn(name == kShippedRecord ? "could not write " + choice.user + "/" + name
                                        : "could not copy " + name + " from " + choice.shipped +
                                              " into " + choice.user);
    }
    if (!report.ready) {
        log.Warn("cannot make " + choice.user + "; running with the shipped files of " +
                 choice.shipped + ", settings will not be saved");
    } else if (chdir(choice.user.c_str()) != 0) {
        log.Warn(WithErrno("cannot enter " + choice.user + "; running with the shipped files of " +
                               choice.shipped + ", settings will not be saved",
                           errno));
    } else {
        log.Info("working folder " + choice.user);
        folders.lists = choice.user;
        folders.autostart = choice.user;
        folders.first_start = report.fresh;
        return folders;
    }
    if (chdir(choice.shipped.c_str()) != 0) {
        log.Warn(WithErrno("cannot enter " + choice.shipped, errno));
    }
    folders.lists = choice.shipped;
    folders.autostart = choice.shipped;
    return folders;
}

}  // namespace orbilux
