// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "seams/file_system.h"

namespace orbilux {

// The running executable's path, links resolved; empty when it cannot be told.
std::string ProgramPath(FileSystem& files);

// The folder of the running executable (no trailing slash); "." when it cannot be told.
std::string ProgramFolder(FileSystem& files);

}  // namespace orbilux
