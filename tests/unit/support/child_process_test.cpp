// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/temp_folder.h"

namespace orbilux::test {
namespace {

using test_support::TempFolder;
using namespace std::chrono_literals;

// The child's wait status, waiting at most `limit` (-1 when it has not ended by then).
int WaitStatus(pid_t pid, std::chrono::milliseconds limit = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            return -1;
        }
        std::this_thread::sleep_for(10ms);
    }
    return status;
}

TEST(ChildProcess, OutputEnvironmentInputAndAKeptDescriptor) {
    TempFolder folder;
    int kept[2];
    ASSERT_EQ(pipe2(kept, O_CLOEXEC), 0);
    const std::string log = folder.PathOf("child.log");
    const std::string script =
        "echo \"$ORBILUX_CHILD\"; echo to-stderr >&2; cat; echo kept >&" + std::to_string(kept[1]);
    for (int run = 0; run < 2; ++run) {
        const pid_t pid = SpawnChild(ChildSpec{.argv = {"sh", "-c", script},
                                               .env = {"ORBILUX_CHILD=value"},
                                               .log = log,
                                               .keep_fd = kept[1]});
        ASSERT_GT(pid, 0);
        const int status = WaitStatus(pid);  // cat reads /dev/null, not the test's input
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    close(kept[1]);
    char buf[32] = {};
    EXPECT_EQ(read(kept[0], buf, sizeof buf), 10);
    EXPECT_EQ(std::string(buf), "kept\nkept\n");
    close(kept[0]);
    EXPECT_EQ(folder.Read("child.log"), "value\nto-stderr\nvalue\nto-stderr\n");  // appended

    const pid_t truncating =
        SpawnChild(ChildSpec{.argv = {"echo", "alone"}, .log = log, .truncate_log = true});
    ASSERT_TRUE(WIFEXITED(WaitStatus(truncating)));
    EXPECT_EQ(folder.Read("child.log"), "alone\n");
}

TEST(ChildProcess, AProgramThatCannotRunEndsWith127) {
    const pid_t pid = SpawnChild(ChildSpec{.argv = {"orbilux-no-such-program"}});
    ASSERT_GT(pid, 0);
    const int status = WaitStatus(pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 127);
    EXPECT_EQ(SpawnChild(ChildSpec{}), -1);
}

// True once the file holds "ready\n" (the child got that far), within a generous bound.
bool SaysReady(const TempFolder& folder, const std::string& name) {
    for (int i = 0; i < 1000 && folder.Read(name) != "ready\n"; ++i) {
        std::this_thread::sleep_for(10ms);
    }
    return folder.Read(name) == "ready\n";
}

// A test that crashes takes its servers with it: the death signal comes when the thread that
// started the child ends (here once the child runs, so the signal is surely set).
TEST(ChildProcess, TheChildEndsWithTheThreadThatStartedIt) {
    TempFolder folder;
    pid_t pid = -1;
    bool ready = false;
    std::thread([&] {
        pid = SpawnChild(ChildSpec{.argv = {"sh", "-c", "echo ready; exec sleep 30"},
                                   .log = folder.PathOf("ready")});
        ready = SaysReady(folder, "ready");
    }).join();
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(ready);
    const int status = WaitStatus(pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
}

TEST(ChildProcess, EndChildKillsOneThatIgnoresTheSignalAndReapsIt) {
    TempFolder folder;
    const std::string log = folder.PathOf("ready");
    pid_t pid = SpawnChild(
        ChildSpec{.argv = {"sh", "-c", "trap '' TERM; echo ready; exec sleep 30"}, .log = log});
    ASSERT_GT(pid, 0);
    const pid_t started = pid;
    ASSERT_TRUE(SaysReady(folder, "ready"));
    EndChild(pid, SIGTERM, 200ms);
    EXPECT_EQ(pid, -1);
    EXPECT_EQ(waitpid(started, nullptr, WNOHANG), -1);  // reaped already
    EXPECT_TRUE(ChildEnded(pid));
}

}  // namespace
}  // namespace orbilux::test
