// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/files/xdg_dirs.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace orbilux {

namespace {

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        return home;
    }
    const passwd* pw = getpwuid(getuid());
    return pw != nullptr && pw->pw_dir != nullptr ? pw->pw_dir : "/";
}

}  // namespace

std::string ConfigHome() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/') {
        return config;
    }
    const std::string home = HomeFolder();
    return (home == "/" ? std::string() : home) + "/.config";
}

bool MakeFolders(FileSystem& files, const std::string& path) {
    for (size_t i = 1; i <= path.size(); ++i) {
        if ((i == path.size() || path[i] == '/') &&
            files.MakeFolder(path.substr(0, i), 0700) == FolderMade::Failed) {
            return false;
        }
    }
    return files.Inspect(path, true).kind == EntryKind::Folder;
}

}  // namespace orbilux
