// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/files/program_folder.h"

namespace orbilux {

std::string ProgramPath(FileSystem& files) {
    return files.ResolvedPath("/proc/self/exe").value_or(std::string());
}

std::string ProgramFolder(FileSystem& files) {
    const std::string path = ProgramPath(files);
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace orbilux
