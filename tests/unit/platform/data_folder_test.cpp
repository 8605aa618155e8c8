// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/files/data_folder.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>

#include "platform/linux/files/linux_file_system.h"
#include "support/other_user.h"

namespace orbilux {
namespace {

namespace fs = std::filesystem;

void Write(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

std::optional<std::string> Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every regular file of a folder by name, without our own record and temporaries.
std::map<std::string, std::string> Files(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string name = e.path().filename();
        if (name != kShippedRecord && e.is_regular_file()) {
            files[name] = *Read(e.path());
        }
    }
    return files;
}

// Dot files of a folder other than our record: the temporaries a copy leaves while it writes.
std::vector<std::string> Temporaries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string name = e.path().filename();
        if (name[0] == '.' && name != kShippedRecord) {
            names.push_back(name);
        }
    }
    return names;
}

// The child of a copy stopped by the file size limit: tells the test, then waits in the middle of
// the write until it is killed, its temporary file still open.
int g_stopped_fd = -1;
extern "C" void WaitInTheWrite(int) {
    const char c = 's';
    (void)!write(g_stopped_fd, &c, 1);
    for (;;) {
        pause();
    }
}

// A prefix as the install lays it out (bin/, share/orbilux/ with a few shipped files) and a
// config home, in a fresh folder.
class DataFolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/orbilux-data-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        fs::create_directories(bin());
        Write(bin() / "orbilux", "program");
        Ship("setting.dat", "Language = English\r\n");
        Ship("Default.patt", "Level = 35\r\n");
        Ship("Calm.patt", "EFFECT CMU = 4\r\n");
        Ship("English.lng", "[MainWin]\r\nac = Mode\r\n");
    }
    void TearDown() override {
        std::error_code ec;
        fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(root_, ec);
    }

    fs::path bin() const { return root_ / "usr/bin"; }
    fs::path shipped() const { return root_ / "usr/share/orbilux"; }
    fs::path user() const { return root_ / "home/.config/orbilux"; }
    void Ship(const std::string& name, const std::string& bytes) { Write(shipped() / name, bytes); }
    FillReport Fill() { return FillUserFolder(files_, shipped().string(), user().string()); }

    Log log_{LogLevel::Warn};
    LinuxFileSystem files_{log_};
    fs::path root_;
};

TEST_F(DataFolderTest, InstalledOnlyWhenNothingOfOursLiesBesideTheExecutable) {
    struct Case {
        const char* what;
        const char* beside;  // a file put beside the executable, or null
        const char* relative;
        FolderLayout layout;
    };
    const Case cases[] = {
        {"prefix layout", nullptr, "../share/orbilux", FolderLayout::Installed},
        {"path with dot parts", nullptr, "./../share/./orbilux", FolderLayout::Installed},
        {"settings beside it", "setting.dat", "../share/orbilux", FolderLayout::Portable},
        {"a shipped file beside it", "English.lng", "../share/orbilux", FolderLayout::Portable},
        {"no shipped folder", nullptr, "../share/nothing", FolderLayout::Portable},
        {"shipped folder is the program's", nullptr, ".", FolderLayout::Portable},
    };
    for (const Case& c : cases) {
        if (c.beside != nullptr) {
            Write(bin() / c.beside, "x");
        }
        const FolderChoice choice =
            ChooseFolders(files_, bin().string(), c.relative, (root_ / "home/.config").string());
        EXPECT_EQ(choice.layout, c.layout) << c.what;
        if (c.layout == FolderLayout::Installed) {
            EXPECT_EQ(choice.shipped, shipped().string()) << c.what;
            EXPECT_EQ(choice.user, user().string()) << c.what;
        }
        if (c.beside != nullptr) {
            fs::remove(bin() / c.beside);
        }
    }
}

TEST_F(DataFolderTest, FirstStartMakesAPrivateFolderWithEveryShippedFile) {
    const auto shipped_files = Files(shipped());
    Ship(".hidden", "not shipped");
    fs::create_directories(shipped() / "sub");
    const mode_t old_mask = umask(0277);  // a mask that would leave the folder unwritable
    const FillReport report = Fill();
    umask(old_mask);

    ASSERT_TRUE(report.ready);
    EXPECT_TRUE(report.fresh);
    // Every folder made on the way is the user's alone and writable by them.
    for (const fs::path& folder : {root_ / "home", root_ / "home/.config", user()}) {
        struct stat st {};
        ASSERT_EQ(stat(folder.c_str(), &st), 0) << folder;
        EXPECT_EQ(st.st_mode & 07777, 0700u) << folder;
    }
    EXPECT_EQ(Files(user()), shipped_files);
    EXPECT_FALSE(fs::exists(user() / ".hidden"));
    EXPECT_FALSE(fs::exists(user() / "sub"));
    EXPECT_EQ(report.copied.size(), 4u);
    EXPECT_TRUE(report.failed.empty());
    // Nothing but the copies and the record: no temporaries left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(user()), fs::directory_iterator()), 5);
}

TEST_F(DataFolderTest, NeverWritesOverAFileThatIsThere) {
    Write(user() / "setting.dat", "VID = $16C0\r\n");
    ASSERT_EQ(mkfifo((user() / "Calm.patt").c_str(), 0600), 0);  // would hang a blocking read
    fs::create_symlink("/nonexistent", user() / "English.lng");
    const FillReport report = Fill();
    ASSERT_TRUE(report.ready);
    EXPECT_FALSE(report.fresh) << "the user's own settings were there";
    EXPECT_EQ(Read(user() / "setting.dat"), "VID = $16C0\r\n");
    EXPECT_TRUE(fs::is_fifo(user() / "Calm.patt"));
    EXPECT_TRUE(fs::is_symlink(user() / "English.lng"));
    EXPECT_EQ(Read(user() / "Default.patt"), "Level = 35\r\n");
    EXPECT_EQ(report.copied, std::vector<std::string>{"Default.patt"});

    // The user's own files stay theirs when an update changes the shipped ones.
    Ship("setting.dat", "Language = Russian\r\n");
    ASSERT_TRUE(Fill().ready);
    EXPECT_EQ(Read(user() / "setting.dat"), "VID = $16C0\r\n");
}

TEST_F(DataFolderTest, LaterStartsKeepChangesAndDeletionsAndBringOnlyNewFiles) {
    ASSERT_TRUE(Fill().ready);
    Write(user() / "Default.patt", "Level = 90\r\n");  // the user's change
    fs::remove(user() / "Calm.patt");                  // the user's deletion

    FillReport again = Fill();
    ASSERT_TRUE(again.ready);
    EXPECT_FALSE(again.fresh);
    EXPECT_TRUE(again.copied.empty());
    EXPECT_EQ(Read(user() / "Default.patt"), "Level = 90\r\n");
    EXPECT_FALSE(fs::exists(user() / "Calm.patt"));

    // An update: a new preset, a changed language file (the copy untouched), a changed preset
    // whose copy the user changed, and the deleted one changed as well.
    Ship("Party.patt", "EFFECT CMU = 2\r\n");
    Ship("English.lng", "[MainWin]\r\nac = Mode\r\nac58 = Sound input\r\n");
    Ship("Default.patt", "Level = 40\r\n");
    Ship("Calm.patt", "EFFECT CMU = 5\r\n");
    const FillReport update = Fill();
    ASSERT_TRUE(update.ready);
    EXPECT_EQ(update.copied, std::vector<std::string>{"Party.patt"});
    EXPECT_EQ(update.updated, std::vector<std::string>{"English.lng"});
    EXPECT_EQ(Read(user() / "Party.patt"), "EFFECT CMU = 2\r\n");
    EXPECT_EQ(Read(user() / "English.lng"), *Read(shipped() / "English.lng"));
    EXPECT_EQ(Read(user() / "Default.patt"), "Level = 90\r\n");
    EXPECT_FALSE(fs::exists(user() / "Calm.patt"));

    // Deleting the new preset sticks as well, and the updated copy follows the next update.
    fs::remove(user() / "Party.patt");
    Ship("English.lng", "[MainWin]\r\nac = Modes\r\n");
    const FillReport next = Fill();
    EXPECT_FALSE(fs::exists(user() / "Party.patt"));
    EXPECT_EQ(next.updated, std::vector<std::string>{"English.lng"});
    EXPECT_EQ(Read(user() / "English.lng"), "[MainWin]\r\nac = Modes\r\n");
}

TEST_F(DataFolderTest, ALostRecordNeverCostsTheUserAFile) {
    ASSERT_TRUE(Fill().ready);
    Write(user() / "Default.patt", "Level = 90\r\n");
    fs::remove(user() / "Calm.patt");
    fs::remove(user() / kShippedRecord);
    Ship("Default.patt", "Level = 40\r\n");
    const FillReport report = Fill();
    ASSERT_TRUE(report.ready);
    // Without the record a missing file is new again; a file that is there is the user's.
    EXPECT_EQ(report.copied, std::vector<std::string>{"Calm.patt"});
    EXPECT_EQ(Read(user() / "Default.patt"), "Level = 90\r\n");
    EXPECT_TRUE(fs::exists(user() / kShippedRecord));
}

TEST_F(DataFolderTest, AFolderTheUserMadeReadOnlyIsStillUsed) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "root writes into a read-only folder";
    }
    ASSERT_TRUE(Fill().ready);
    Write(user() / "Party.patt", "mine");
    Ship("Party.patt", "EFFECT CMU = 2\r\n");  // the record must name it as the user's
    Ship("Disco.patt", "EFFECT CMU = 3\r\n");  // cannot be copied
    fs::permissions(user(), fs::perms::owner_read | fs::perms::owner_exec);
    const FillReport report = Fill();
    fs::permissions(user(), fs::perms::owner_all);
    EXPECT_TRUE(report.ready);
    EXPECT_EQ(report.failed, std::vector<std::string>{"Disco.patt"});
    EXPECT_FALSE(fs::exists(user() / "Disco.patt"));
    EXPECT_EQ(Read(user() / "Party.patt"), "mine");
    // The record itself can be written, in place, as a settings file there would be.
    EXPECT_NE(Read(user() / kShippedRecord)->find("\n- Party.patt\n"), std::string::npos);
}

// A portable folder the program may not write into says so; one it may write into says nothing.
TEST_F(DataFolderTest, AReadOnlyPortableFolderSaysSettingsWillNotBeSaved) {
    // Where another user may reach it: the check runs as one who does not own it.
    const fs::path portable =
        fs::temp_directory_path() / ("orbilux-portable-" + std::to_string(getpid()));
    fs::create_directory(portable);
    const std::string folder = portable.string();
    fs::permissions(portable, fs::perms::all);
    EXPECT_TRUE(test_support::RunUnprivileged([&] { return PortableFolderNote(folder).empty(); }));
    fs::permissions(portable, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    const std::string expected = "cannot write into the program folder " + folder +
                                 ", settings will not be saved: Permission denied";
    EXPECT_TRUE(
        test_support::RunUnprivileged([&] { return PortableFolderNote(folder) == expected; }));
    fs::remove(portable);
}

TEST_F(DataFolderTest, ACopyCutShortByACrashIsRemovedAtTheNextStartALiveOneIsNot) {
    constexpr rlim_t kLimit = 64 << 10;  // bytes: stops the copy of the first shipped file
    Ship("Big.patt", std::string(4 * kLimit, 'x'));
    fs::create_directories(user());
    int stopped[2];
    ASSERT_EQ(pipe(stopped), 0);
    const pid_t copier = fork();
    ASSERT_GE(copier, 0);
    if (copier == 0) {
        close(stopped[0]);
        g_stopped_fd = stopped[1];
        signal(SIGXFSZ, WaitInTheWrite);
        const rlimit limit{kLimit, kLimit};
        setrlimit(RLIMIT_FSIZE, &limit);
        static_cast<void>(Fill());
        _exit(0);  // not reached: the first copy is too large
    }
    close(stopped[1]);
    char c = 0;
    ASSERT_EQ(read(stopped[0], &c, 1), 1);
    close(stopped[0]);

    ASSERT_EQ(Temporaries(user()).size(), 1u);
    EXPECT_EQ(files_.RemoveStaleTemporaries(user().string()), 0);  // a live copy writes it
    EXPECT_EQ(Temporaries(user()).size(), 1u);

    kill(copier, SIGKILL);
    ASSERT_EQ(waitpid(copier, nullptr, 0), copier);
    EXPECT_EQ(files_.RemoveStaleTemporaries(user().string()), 1);  // the next start's cleanup
    EXPECT_EQ(Temporaries(user()), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(user() / "Big.patt"));
}

TEST_F(DataFolderTest, AFolderThatCannotBeMadeIsNotReady) {
    Write(root_ / "home/.config", "a file where the folder should be");
    const FillReport report = Fill();
    EXPECT_FALSE(report.ready);
    EXPECT_TRUE(report.copied.empty());
}

}  // namespace
}  // namespace orbilux
