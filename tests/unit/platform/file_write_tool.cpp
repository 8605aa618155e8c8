// SPDX-License-Identifier: GPL-3.0-or-later
// One write through the real file-system backend, for a test that watches its system calls:
//   file_write_tool replace|create PATH BYTES
// Exit code 0 when the write succeeded.
#include <cstring>
#include <iostream>

#include "platform/linux/files/linux_file_system.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: file_write_tool replace|create PATH BYTES\n";
        return 2;
    }
    orbilux::Log log(orbilux::LogLevel::Warn);
    orbilux::LinuxFileSystem files(log);
    if (std::strcmp(argv[1], "replace") == 0) {
        return files.Replace(argv[2], argv[3]) == orbilux::WriteResult::Replaced ? 0 : 1;
    }
    return files.CreateNew(argv[2], argv[3]) ? 0 : 1;
}
