// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/desktop/single_instance.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/linux/files/linux_file_system.h"

namespace orbilux {
namespace {

namespace fs = std::filesystem;

constexpr unsigned kNobody = 65534;

// What a child process got: both locks, or which one another process holds.
enum Outcome { kRuns = 0, kSessionTaken = 1, kFolderTaken = 2, kNoChild = -1 };

// One start of a copy in a child process: its runtime folder, its working folder, its user.
struct Start {
    std::string runtime;
    std::string folder;  // empty: no working-folder lock
    bool as_nobody = false;
};

// Takes the locks as main does; the outcome is the child's exit status unless it is told to stay
// (then it reports on `ready` and waits to be killed, holding what it took).
[[noreturn]] void RunStart(const Start& s, const std::string& name, int ready) {
    if (s.as_nobody &&
        (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
        _exit(kNoChild & 0xff);
    }
    setenv("XDG_RUNTIME_DIR", s.runtime.c_str(), 1);
    Log log(LogLevel::Warn);
    LinuxFileSystem files(log);
    SingleInstance guard(files);
    int outcome = kRuns;
    if (!guard.Acquire(name)) {
        outcome = kSessionTaken;
    } else if (!s.folder.empty() && !guard.AcquireFolder(s.folder)) {
        outcome = kFolderTaken;
    }
    if (ready >= 0) {
        const char c = static_cast<char>('0' + outcome);
        (void)!write(ready, &c, 1);
        pause();  // until killed: no destructor runs
    }
    _exit(outcome);
}

// A private runtime folder, so the test never meets a running program's lock.
class SingleInstanceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = MakeFolder("runtime");
        const char* old = getenv("XDG_RUNTIME_DIR");
        had_old_ = old != nullptr;
        old_ = had_old_ ? old : "";
        setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
    }
    void TearDown() override {
        if (holder_ > 0) {
            kill(holder_, SIGKILL);
            waitpid(holder_, nullptr, 0);
        }
        if (had_old_) {
            setenv("XDG_RUNTIME_DIR", old_.c_str(), 1);
        } else {
            unsetenv("XDG_RUNTIME_DIR");
        }
        for (const std::string& f : made_) {
            std::error_code ec;
            fs::permissions(f, fs::perms::owner_all, fs::perm_options::add, ec);
            fs::remove_all(f, ec);
        }
    }

    std::string MakeFolder(const std::string& what) {
        std::string tmpl = "/tmp/orbilux-si-" + what + "-XXXXXX";
        if (mkdtemp(tmpl.data()) == nullptr) {
            ADD_FAILURE() << "mkdtemp";
            return {};
        }
        made_.push_back(tmpl);
        return tmpl;
    }

    // The outcome of one start in a child process that ends at once.
    static int TryInChild(const Start& s, const std::string& name = "Orbilux") {
        const pid_t pid = fork();
        if (pid == 0) {
            RunStart(s, name, -1);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : kNoChild;
    }
    int TryInChild(const std::string& name) { return TryInChild(Start{folder_, {}}, name); }

    // Starts a copy in a child process that keeps what it took until the test ends; its outcome.
    int Hold(const Start& s) {
        int ready[2];
        if (pipe(ready) != 0) {
            return kNoChild;
        }
        holder_ = fork();
        if (holder_ == 0) {
            close(ready[0]);
            RunStart(s, "Orbilux", ready[1]);
        }
        close(ready[1]);
        char c = 0;
        const bool told = read(ready[0], &c, 1) == 1;
        close(ready[0]);
        return told ? c - '0' : kNoChild;
    }

    Log log_{LogLevel::Warn};
    LinuxFileSystem files_{log_};
    std::string folder_;
    std::string old_;
    bool had_old_ = false;
    pid_t holder_ = -1;
    std::vector<std::string> made_;
};

TEST_F(SingleInstanceTest, SecondProcessIsRefusedWhileTheFirstHoldsTheLock) {
    EXPECT_EQ(TryInChild("Orbilux"), kRuns);  // nobody holds it yet
    {
        SingleInstance first(files_);
        ASSERT_TRUE(first.Acquire());
        EXPECT_TRUE(fs::exists(folder_ + "/Orbilux.lock"));
        EXPECT_EQ(TryInChild("Orbilux"), kSessionTaken);
        EXPECT_EQ(TryInChild("Other"), kRuns);  // another name is another lock
    }
    EXPECT_EQ(TryInChild("Orbilux"), kRuns);  // released with the object
}

// A lock that cannot be taken at all (a FIFO or a link at its path) is no second copy: the
// program runs, as it does without a lock.
TEST_F(SingleInstanceTest, ALockThatCannotBeTakenIsNoSecondCopy) {
    const std::string lock = folder_ + "/Orbilux.lock";
    ASSERT_EQ(mkfifo(lock.c_str(), 0600), 0);
    EXPECT_EQ(TryInChild("Orbilux"), kRuns);
    ASSERT_EQ(unlink(lock.c_str()), 0);
    fs::create_symlink(folder_ + "/elsewhere", lock);
    EXPECT_EQ(TryInChild("Orbilux"), kRuns);
    EXPECT_FALSE(fs::exists(folder_ + "/elsewhere")) << "made through the link";
    ASSERT_EQ(unlink(lock.c_str()), 0);
}

TEST_F(SingleInstanceTest, TheSystemReleasesTheLockOfAKilledProcess) {
    ASSERT_EQ(Hold(Start{folder_, {}}), kRuns);
    {
        SingleInstance second(files_);
        EXPECT_FALSE(second.Acquire());
    }
    kill(holder_, SIGKILL);
    waitpid(holder_, nullptr, 0);
    holder_ = -1;
    SingleInstance third(files_);
    EXPECT_TRUE(third.Acquire());
}

TEST_F(SingleInstanceTest, ARuntimeFolderOthersMayWriteIntoIsNotUsed) {
    ASSERT_EQ(chmod(folder_.c_str(), 0777), 0);
    SingleInstance guard(files_);
    const std::string chosen = guard.LockFolder();
    EXPECT_NE(chosen, folder_);
    if (!chosen.empty()) {
        struct stat st {};
        ASSERT_EQ(stat(chosen.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, getuid());
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
    EXPECT_TRUE(guard.Acquire("orbilux-unit-test"));
    EXPECT_FALSE(fs::exists(folder_ + "/orbilux-unit-test.lock"));
}

// Copies started with their own runtime folders, one holding its locks while the others start:
// the working folder decides, whoever starts the copy, and whether or not it may be written.
TEST_F(SingleInstanceTest, TheWorkingFolderCollidesWhateverTheRuntimeFolder) {
    const std::string work = MakeFolder("work");
    const std::string other_work = MakeFolder("other-work");
    const std::string other_runtime = MakeFolder("runtime2");
    ASSERT_EQ(chmod(work.c_str(), 0555), 0);  // nobody may write it, as the shipped folder
    ASSERT_EQ(Hold(Start{folder_, work}), kRuns);

    const std::string nobody_runtime = MakeFolder("runtime-nobody");
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown(nobody_runtime.c_str(), kNobody, kNobody), 0);
    }
    struct Case {
        const char* what;
        Start start;
        int outcome;
    };
    const Case cases[] = {
        {"same runtime folder", {folder_, other_work}, kSessionTaken},
        {"another runtime folder, same files", {other_runtime, work}, kFolderTaken},
        {"another runtime folder, the folder by another path",
         {other_runtime, work + "/."},
         kFolderTaken},
        {"another runtime folder, other files", {other_runtime, other_work}, kRuns},
        {"no working-folder lock asked for", {other_runtime, {}}, kRuns},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TryInChild(c.start), c.outcome) << c.what;
    }
    if (root) {
        EXPECT_EQ(TryInChild(Start{nobody_runtime, work, true}), kFolderTaken) << "another user";
    }
    EXPECT_TRUE(fs::is_empty(work));  // the lock made no file there

    kill(holder_, SIGKILL);
    waitpid(holder_, nullptr, 0);
    holder_ = -1;
    EXPECT_EQ(TryInChild(Start{other_runtime, work}), kRuns) << "after the first copy died";
}

}  // namespace
}  // namespace orbilux
