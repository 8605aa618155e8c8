// SPDX-License-Identifier: GPL-3.0-or-later
// The user's folders as the XDG base-directory rules name them.
#pragma once

#include <string>

#include "seams/file_system.h"

namespace orbilux {

// $XDG_CONFIG_HOME when it is absolute (the rules ignore a relative one), else "<home>/.config",
// where home is $HOME when absolute, else the password database's entry.
std::string ConfigHome();

// Creates every missing folder of the absolute `path`, the new ones with mode 0700 as the rules
// ask, whatever the umask; true when `path` is a folder afterwards.
[[nodiscard]] bool MakeFolders(FileSystem& files, const std::string& path);

}  // namespace orbilux
