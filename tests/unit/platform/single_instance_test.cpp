#include "platform/linux/single_instance.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace orbilux {
namespace {

// A private runtime folder, so the test never meets a running program's lock.
class SingleInstanceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/orbilux-si-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        folder_ = tmpl;
        const char* old = getenv("XDG_RUNTIME_DIR");
        had_old_ = old != nullptr;
        old_ = had_old_ ? old : "";
        setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
    }
    void TearDown() override {
        if (had_old_) {
            setenv("XDG_RUNTIME_DIR", old_.c_str(), 1);
        } else {
            unsetenv("XDG_RUNTIME_DIR");
        }
        std::filesystem::remove_all(folder_);
    }

    // Exit status of a child process that tries to acquire `name`: 0 acquired, 1 refused.
    static int TryInChild(const std::string& name) {
        const pid_t pid = fork();
        if (pid == 0) {
            SingleInstance guard;
            _exit(guard.Acquire(name) ? 0 : 1);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string folder_;
    std::string old_;
    bool had_old_ = false;
};

TEST_F(SingleInstanceTest, SecondProcessIsRefusedWhileTheFirstHoldsTheLock) {
    EXPECT_EQ(TryInChild("Orbilux"), 0);  // nobody holds it yet
    {
        SingleInstance first;
        ASSERT_TRUE(first.Acquire());
        EXPECT_TRUE(std::filesystem::exists(folder_ + "/Orbilux.lock"));
        EXPECT_EQ(TryInChild("Orbilux"), 1);
        EXPECT_EQ(TryInChild("Other"), 0);  // another name is another lock
    }
    EXPECT_EQ(TryInChild("Orbilux"), 0);  // released with the object
}

TEST_F(SingleInstanceTest, TheSystemReleasesTheLockOfAKilledProcess) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        close(ready[0]);
        SingleInstance guard;
        const char ok = guard.Acquire() ? 'y' : 'n';
        (void)!write(ready[1], &ok, 1);
        pause();  // until killed: no destructor runs
        _exit(0);
    }
    close(ready[1]);
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    close(ready[0]);
    ASSERT_EQ(ok, 'y');
    {
        SingleInstance second;
        EXPECT_FALSE(second.Acquire());
    }
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    SingleInstance third;
    EXPECT_TRUE(third.Acquire());
}

TEST_F(SingleInstanceTest, ARuntimeFolderOthersMayWriteIntoIsNotUsed) {
    ASSERT_EQ(chmod(folder_.c_str(), 0777), 0);
    const std::string chosen = SingleInstance::LockFolder();
    EXPECT_NE(chosen, folder_);
    if (!chosen.empty()) {
        struct stat st {};
        ASSERT_EQ(stat(chosen.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, getuid());
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
    SingleInstance guard;
    EXPECT_TRUE(guard.Acquire("orbilux-unit-test"));
    EXPECT_FALSE(std::filesystem::exists(folder_ + "/orbilux-unit-test.lock"));
}

}  // namespace
}  // namespace orbilux
