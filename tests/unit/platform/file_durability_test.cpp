// SPDX-License-Identifier: GPL-3.0-or-later
// A written file survives a power cut: the temporary's bytes reach the disk (fsync on its
// descriptor, after its last write and before it is closed) before it is renamed over the target,
// and the folder is synced after the rename. Watched at the system-call level: one write by
// file_write_tool under strace.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cctype>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace orbilux {
namespace {

using test_support::ReadBytes;
using test_support::TempFolder;
using test_support::WriteBytes;

// One traced call: its name, its arguments as strace printed them, its result.
struct Call {
    std::string name;
    std::string args;
    long result = -1;
};

// strace's lines "name(arguments) = result ...", in order; other lines (signals, exit) skipped.
std::vector<Call> Trace(const std::string& log_path) {
    std::vector<Call> calls;
    std::istringstream in(ReadBytes(log_path).value_or(""));
    std::string text;
    while (std::getline(in, text)) {
        // strace pads the arguments with spaces up to a column before " = ".
        const size_t open = text.find('(');
        const size_t equals = text.rfind(" = ");
        const size_t close = equals == std::string::npos ? equals : text.rfind(')', equals);
        if (open == std::string::npos || close == std::string::npos || close < open) {
            continue;
        }
        const std::string result = text.substr(equals + 3);
        if (result.empty() ||
            (result[0] != '-' && !std::isdigit(static_cast<unsigned char>(result[0])))) {
            continue;
        }
        calls.push_back(
            {text.substr(0, open), text.substr(open + 1, close - open - 1), std::stol(result)});
    }
    return calls;
}

// The first argument that is a number (a descriptor), or -1.
long FirstFd(const Call& c) {
    return !c.args.empty() && std::isdigit(static_cast<unsigned char>(c.args.front()))
               ? std::stol(c.args)
               : -1;
}

// The quoted paths among a call's arguments, in order (a path holds no quote).
std::vector<std::string> Paths(const Call& c) {
    std::vector<std::string> paths;
    for (size_t at = c.args.find('"'); at != std::string::npos;) {
        const size_t end = c.args.find('"', at + 1);
        if (end == std::string::npos) {
            break;
        }
        paths.push_back(c.args.substr(at + 1, end - at - 1));
        at = c.args.find('"', end + 1);
    }
    return paths;
}

struct DurabilityCase {
    const char* name;
    const char* mode;  // file_write_tool's: replace or create
    bool existing;     // the target is there before
};

class Durability : public ::testing::TestWithParam<DurabilityCase> {};

TEST_P(Durability, TemporarySyncedBeforeTheRenameAndTheFolderAfter) {
    const DurabilityCase& c = GetParam();
    TempFolder folder;
    const std::string target = (folder.path() / "setting.dat").string();
    if (c.existing) {
        WriteBytes(target, "old bytes\r\n");
    }
    const std::string log = (folder.path() / "trace.log").string();
    // LeakSanitizer cannot run under ptrace: off for the traced tool of an ASan build.
    const std::string command = "ASAN_OPTIONS=detect_leaks=0 strace -qq -e signal=none -o " + log +
                                " -e trace=open,openat,write,fsync,fdatasync,close,rename,"
                                "renameat,renameat2,link " ORBILUX_FILE_WRITE_TOOL " " +
                                c.mode + " " + target + " 'Level = 35'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    EXPECT_EQ(ReadBytes(target), "Level = 35");
    const std::vector<Call> calls = Trace(log);

    // The rename that put the new file in place, and the temporary it came from.
    std::optional<size_t> renamed;
    std::string temporary;
    for (size_t i = 0; i < calls.size(); ++i) {
        const auto paths = Paths(calls[i]);
        if (calls[i].name.rfind("rename", 0) == 0 && calls[i].result == 0 && paths.size() == 2 &&
            paths[1] == target) {
            renamed = i;
            temporary = paths[0];
        }
    }
    ASSERT_TRUE(renamed) << "no rename onto " << target;
    ASSERT_NE(temporary, target);

    // The temporary's descriptor from its opening on; written, then synced, before its close.
    std::optional<size_t> opened;
    long fd = -1;
    for (size_t i = 0; i < *renamed; ++i) {
        const auto paths = Paths(calls[i]);
        if ((calls[i].name == "openat" || calls[i].name == "open") && calls[i].result >= 0 &&
            !paths.empty() && paths[0] == temporary) {
            opened = i;
            fd = calls[i].result;
        }
    }
    ASSERT_TRUE(opened) << "the temporary " << temporary << " was never opened";
    std::optional<size_t> last_write;
    std::optional<size_t> synced;
    std::optional<size_t> closed;
    for (size_t i = *opened + 1; i < *renamed && !closed; ++i) {
        if (FirstFd(calls[i]) != fd) {
            continue;
        }
        if (calls[i].name == "write" && calls[i].result > 0) {
            last_write = i;
        } else if ((calls[i].name == "fsync" || calls[i].name == "fdatasync") &&
                   calls[i].result == 0) {
            synced = i;
        } else if (calls[i].name == "close") {
            closed = i;
        }
    }
    ASSERT_TRUE(last_write) << "nothing written to the temporary";
    ASSERT_TRUE(synced) << "the temporary was not synced before its close and the rename";
    EXPECT_GT(*synced, *last_write) << "synced before its last write";

    // After the rename the folder itself is synced, so that the new name survives too.
    bool folder_synced = false;
    long folder_fd = -1;
    for (size_t i = *renamed + 1; i < calls.size(); ++i) {
        const auto paths = Paths(calls[i]);
        if (calls[i].name == "openat" && calls[i].result >= 0 && !paths.empty() &&
            paths[0] == folder.path().string() &&
            calls[i].args.find("O_DIRECTORY") != std::string::npos) {
            folder_fd = calls[i].result;
        } else if (calls[i].name == "fsync" && calls[i].result == 0 && folder_fd >= 0 &&
                   FirstFd(calls[i]) == folder_fd) {
            folder_synced = true;
        }
    }
    EXPECT_TRUE(folder_synced) << "the folder was not synced after the rename";
}

INSTANTIATE_TEST_SUITE_P(Writes, Durability,
                         ::testing::Values(DurabilityCase{"ReplaceExisting", "replace", true},
                                           DurabilityCase{"ReplaceNew", "replace", false},
                                           DurabilityCase{"CreateNew", "create", false}),
                         [](const ::testing::TestParamInfo<DurabilityCase>& info) {
                             return info.param.name;
                         });

}  // namespace
}  // namespace orbilux
