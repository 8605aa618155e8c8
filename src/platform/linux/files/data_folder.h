// SPDX-License-Identifier: GPL-3.0-or-later
// Where the program keeps its files.
//
// A portable folder (the executable beside setting.dat or the shipped data, as the build lays out
// build/program) keeps everything as it always was: the files in the folder the program is
// started from, the preset and language lists from the executable's folder.
//
// An installed program (<prefix>/bin/orbilux with the shipped data in <prefix>/share/orbilux)
// cannot write beside itself, so it works in the user's own folder, $XDG_CONFIG_HOME/orbilux
// (else ~/.config/orbilux), which it fills from the shipped folder: every shipped file is
// brought in once, never over a file that is there, and a record in the folder remembers what
// was brought, so a file the user changed or deleted stays so and an update adds only its new
// files (and refreshes copies that were never touched).
#pragma once

#include <string>
#include <vector>

#include "log/log.h"
#include "platform/linux/files/linux_file_system.h"
#include "seams/file_system.h"

namespace orbilux {

enum class FolderLayout { Portable, Installed };

struct FolderChoice {
    FolderLayout layout = FolderLayout::Portable;
    std::string shipped;  // Installed: the shipped data folder
    std::string user;     // Installed: the user's folder (perhaps not made yet)
};

// Decides from what lies beside the executable. `shipped_relative`: the shipped folder as seen
// from the executable's folder ("../share/orbilux"); `config_home`: the user's configuration
// folder (ConfigHome()). Installed only when that folder exists and neither setting.dat nor any
// file of it lies beside the executable.
FolderChoice ChooseFolders(FileSystem& files, const std::string& program_folder,
                           const std::string& shipped_relative, const std::string& config_home);

// The record of what was brought into the user's folder: one line per shipped name, the size
// and hash of the copy made ("<size>:<hash>"), or "-" for a name the user had before.
inline constexpr const char* kShippedRecord = ".shipped-files";

struct FillReport {
    bool ready = false;                // the folder exists (files or the record may have failed)
    bool fresh = false;                // it held no setting.dat before this fill: a first start
    std::vector<std::string> copied;   // new in the user's folder
    std::vector<std::string> updated;  // an untouched copy replaced by a changed shipped file
    std::vector<std::string> failed;   // not brought in (or the record not written) this time
};

// Makes `user` (mode 0700) when it is missing and brings the shipped files in as described
// above, each through the seam's CreateNew (a new name) or Replace (an untouched copy), so a copy
// cut short by a crash leaves only a temporary file that the next start removes. Only regular
// files whose names do not begin with a dot are shipped.
[[nodiscard]] FillReport FillUserFolder(FileSystem& files, const std::string& shipped,
                                        const std::string& user);

struct StartFolders {
    FolderLayout layout = FolderLayout::Portable;
    std::string lists;      // the folder the preset and language lists come from
    std::string autostart;  // the folder an autostart entry starts the program in; empty: its own
    bool first_start = false;  // Installed, the user's folder entered, and it was fresh
};

// A portable program folder the program cannot write into (a read-only medium, another user's
// folder): the line that says its settings will not be saved; empty when it may write there.
std::string PortableFolderNote(const std::string& program_folder);

// The program's first call: chooses the layout from the running executable and, when installed,
// fills the user's folder and enters it, before anything reads a file. When that folder cannot be
// made or entered, the shipped folder is entered instead and `files` is told to refuse writes
// (LinuxFileSystem::RefuseWrites): the program runs with the shipped files and saves nothing, not
// even as root, who could write there (said in the log). A folder the user made read-only is used
// as it is.
StartFolders EnterDataFolder(LinuxFileSystem& files, Log& log);

}  // namespace orbilux
