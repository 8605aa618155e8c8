// SPDX-License-Identifier: GPL-3.0-or-later
// The program's own file-system backend for tests that work on real files in a temporary folder.
#pragma once

#include "log/log.h"
#include "platform/linux/files/linux_file_system.h"

namespace orbilux::test_support {

// One per test process; the backend keeps no state between calls.
inline LinuxFileSystem& RealFiles() {
    static Log log(LogLevel::Warn);
    static LinuxFileSystem files(log);
    return files;
}

}  // namespace orbilux::test_support
