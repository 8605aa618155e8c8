// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/files/data_folder.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>

#include "platform/linux/files/program_folder.h"
#include "platform/linux/files/xdg_dirs.h"

#ifndef ORBILUX_SHIPPED_FROM_BIN
#define ORBILUX_SHIPPED_FROM_BIN "../share/orbilux"
#endif

namespace orbilux {

namespace {

bool IsFolder(FileSystem& files, const std::string& path) {
    return files.Inspect(path, true).kind == EntryKind::Folder;
}

bool Exists(FileSystem& files, const std::string& path) {
    return files.Inspect(path, false).kind != EntryKind::Absent;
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

// The whole of a regular file; never blocks on a FIFO or a device. Without `follow_links` a link
// is not read: in the user's folder it is the user's doing, never a copy of ours.
std::optional<std::string> ReadRegular(FileSystem& files, const std::string& path,
                                       bool follow_links) {
    if (!follow_links && files.Inspect(path, false).kind != EntryKind::File) {
        return std::nullopt;
    }
    FileRead read = files.Read(path, kMaxFileBytes);
    if (!read.Ok()) {
        return std::nullopt;
    }
    return std::move(read.bytes);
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

// A new file folder/name, never over one that is there, even one that appears meanwhile; never
// half written (the seam's CreateNew: a locked temporary file linked to the free name).
Put PutNew(FileSystem& files, const std::string& folder, const std::string& name,
           const std::string& bytes) {
    const std::string target = folder + "/" + name;
    if (files.CreateNew(target, bytes)) {
        return Put::Written;
    }
    return Exists(files, target) ? Put::AlreadyThere : Put::Failed;
}

// Rewrites folder/name whole (the seam's Replace).
Put PutOver(FileSystem& files, const std::string& folder, const std::string& name,
            const std::string& bytes) {
    return files.Replace(folder + "/" + name, bytes) == WriteResult::Failed ? Put::Failed
                                                                            : Put::Written;
}

std::vector<std::string> ShippedNames(FileSystem& files, const std::string& shipped) {
    std::vector<std::string> names;
    for (const FolderEntry& e : files.List(shipped).value_or(std::vector<FolderEntry>())) {
        const std::string& name = e.name;
        if (name.empty() || name[0] == '.' || name.find('\n') != std::string::npos) {
            continue;
        }
        if (files.Inspect(shipped + "/" + name, true).kind == EntryKind::File) {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

using Record = std::map<std::string, std::string>;  // name -> fingerprint of our copy, or "-"

Record ReadRecord(FileSystem& files, const std::string& user) {
    Record record;
    const std::optional<std::string> text = ReadRegular(files, user + "/" + kShippedRecord, false);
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

FolderChoice ChooseFolders(FileSystem& files, const std::string& program_folder,
                           const std::string& shipped_relative, const std::string& config_home) {
    FolderChoice choice;
    const std::string shipped = Normalized(program_folder + "/" + shipped_relative);
    if (Normalized(program_folder) == shipped || !IsFolder(files, shipped) ||
        Exists(files, program_folder + "/setting.dat")) {
        return choice;
    }
    for (const std::string& name : ShippedNames(files, shipped)) {
        if (Exists(files, program_folder + "/" + name)) {
            return choice;
        }
    }
    choice.layout = FolderLayout::Installed;
    choice.shipped = shipped;
    choice.user = Normalized(config_home + "/orbilux");
    return choice;
}

FillReport FillUserFolder(FileSystem& files, const std::string& shipped, const std::string& user) {
    FillReport report;
    if (!IsFolder(files, user) && !MakeFolders(files, user)) {
        return report;
    }
    report.fresh = !Exists(files, user + "/setting.dat");
    const Record before = ReadRecord(files, user);
    Record record = before;
    for (const std::string& name : ShippedNames(files, shipped)) {
        const std::optional<std::string> bytes = ReadRegular(files, shipped + "/" + name, true);
        if (!bytes) {
            report.failed.push_back(name);
            continue;
        }
        const std::string fingerprint = Fingerprint(*bytes);
        const auto known = record.find(name);
        if (known == record.end()) {
            switch (Exists(files, user + "/" + name) ? Put::AlreadyThere
                                                     : PutNew(files, user, name, *bytes)) {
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
        const std::optional<std::string> copy = ReadRegular(files, user + "/" + name, false);
        if (!copy || Fingerprint(*copy) != known->second) {
            continue;
        }
        if (PutOver(files, user, name, *bytes) == Put::Written) {
            known->second = fingerprint;
            report.updated.push_back(name);
        } else {
            report.failed.push_back(name);
        }
    }
    // Without the record the copies stand; the next start takes them for the user's own files.
    if ((record != before || !Exists(files, user + "/" + kShippedRecord)) &&
        PutOver(files, user, kShippedRecord, RecordText(record)) != Put::Written) {
        report.failed.push_back(kShippedRecord);
    }
    report.ready = true;
    return report;
}

std::string PortableFolderNote(const std::string& program_folder) {
    // access() answers for this process: its user, and a file system mounted read-only.
    if (access(program_folder.c_str(), W_OK) == 0) {
        return {};
    }
    return WithErrno(
        "cannot write into the program folder " + program_folder + ", settings will not be saved",
        errno);
}

StartFolders EnterDataFolder(LinuxFileSystem& files, Log& log) {
    const std::string program = ProgramFolder(files);
    StartFolders folders;
    folders.lists = program;
    const FolderChoice choice =
        ChooseFolders(files, program, ORBILUX_SHIPPED_FROM_BIN, ConfigHome());
    if (choice.layout == FolderLayout::Portable) {
        log.Debug("portable program folder " + program);
        if (const std::string note = PortableFolderNote(program); !note.empty()) {
            log.Warn(note);
        }
        return folders;
    }
    folders.layout = FolderLayout::Installed;
    const FillReport report = FillUserFolder(files, choice.shipped, choice.user);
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
    } else if (!files.EnterFolder(choice.user)) {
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
    // The installed folder is the system's: not even root writes there, as the line above says.
    files.RefuseWrites();
    if (!files.EnterFolder(choice.shipped)) {
        log.Warn(WithErrno("cannot enter " + choice.shipped, errno));
    }
    folders.lists = choice.shipped;
    folders.autostart = choice.shipped;
    return folders;
}

}  // namespace orbilux
