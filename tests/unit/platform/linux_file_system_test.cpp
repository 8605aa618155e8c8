// SPDX-License-Identifier: GPL-3.0-or-later
// The file-system backend on real files in a temporary folder.
#include "platform/linux/files/linux_file_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "support/other_user.h"
#include "support/temp_folder.h"

namespace orbilux {
namespace {

using test_support::ReadBytes;
using test_support::RunUnprivileged;
using test_support::TempFolder;

namespace fs = std::filesystem;

// The backend with the lines it logs.
struct Backend {
    std::mutex m;
    std::vector<std::string> lines;
    Log log{LogLevel::Info, [this](std::string_view line) {
                std::lock_guard lock(m);
                lines.emplace_back(line);
            }};
    LinuxFileSystem files{log};
};

// A folder that the user "nobody" may enter and read, holding files it may write.
void OpenToEveryone(const TempFolder& folder) {
    fs::permissions(folder.path(),
                    fs::perms::all & ~fs::perms::group_write & ~fs::perms::others_write);
}

TEST(LinuxFileSystemRead, RegularFilesOnlyWithinTheCap) {
    TempFolder folder;
    Backend b;
    folder.Write("ok", "abc\r\n");
    folder.Write("empty", "");
    folder.Write("ten", std::string(10, 'x'));
    fs::create_directory(folder.PathOf("dir"));
    ASSERT_EQ(mkfifo(folder.PathOf("fifo").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", folder.PathOf("zero"));
    fs::create_symlink("ok", folder.PathOf("link"));
    fs::create_symlink("nowhere", folder.PathOf("dangling"));

    struct Case {
        const char* name;
        size_t cap;
        FileStatus status;
        std::string bytes;
    };
    const Case cases[] = {
        {"ok", 100, FileStatus::Ok, "abc\r\n"},
        {"empty", 100, FileStatus::Ok, ""},
        {"ten", 10, FileStatus::Ok, std::string(10, 'x')},
        {"ten", 9, FileStatus::TooLarge, ""},
        {"missing", 100, FileStatus::Absent, ""},
        {"dangling", 100, FileStatus::Absent, ""},
        {"dir", 100, FileStatus::NotRegular, ""},
        {"fifo", 100, FileStatus::NotRegular, ""},
        {"zero", 100, FileStatus::NotRegular, ""},
        {"link", 100, FileStatus::Ok, "abc\r\n"},
    };
    for (const Case& c : cases) {
        for (const bool update : {false, true}) {
            FileRead r;
            if (update) {
                LockedRead locked = b.files.OpenForUpdate(folder.PathOf(c.name), c.cap);
                EXPECT_EQ(locked.lock != nullptr, c.status == FileStatus::Ok) << c.name;
                r = std::move(locked.read);
            } else {
                r = b.files.Read(folder.PathOf(c.name), c.cap);
            }
            EXPECT_EQ(r.status, c.status) << c.name << (update ? " for update" : "");
            EXPECT_EQ(r.bytes, c.bytes) << c.name;
        }
    }
}

TEST(LinuxFileSystemRead, NoPermissionIsUnreadable) {
    TempFolder folder;
    OpenToEveryone(folder);
    const std::string path = folder.Write("secret", "x");
    fs::permissions(path, fs::perms::none);
    EXPECT_TRUE(RunUnprivileged([&] {
        Log log(LogLevel::Warn);
        LinuxFileSystem files(log);
        return files.Read(path, 100).status == FileStatus::Unreadable &&
               files.OpenForUpdate(path, 100).read.status == FileStatus::Unreadable;
    }));
}

TEST(LinuxFileSystemLock, OneHolderAtATimeAndReleasedWithTheLock) {
    TempFolder folder;
    Backend b;
    const std::string path = folder.Write("a.dat", "k=1\n");
    LockedRead first = b.files.OpenForUpdate(path, 100);
    ASSERT_NE(first.lock, nullptr);
    LockedRead second = b.files.OpenForUpdate(path, 100);
    EXPECT_EQ(second.lock, nullptr);
    EXPECT_EQ(second.read.bytes, "k=1\n");  // still readable
    first.lock.reset();
    EXPECT_NE(b.files.OpenForUpdate(path, 100).lock, nullptr);
}

TEST(LinuxFileSystemReplace, KeepsModeWritesThroughLinksAndLeavesNoTemporary) {
    TempFolder folder;
    Backend b;
    folder.Write("real.dat", "old");
    fs::permissions(folder.PathOf("real.dat"),
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink("real.dat", folder.PathOf("link.dat"));
    EXPECT_EQ(b.files.Replace(folder.PathOf("link.dat"), "new bytes"), WriteResult::Replaced);
    EXPECT_TRUE(fs::is_symlink(folder.PathOf("link.dat")));
    EXPECT_EQ(folder.Read("real.dat"), "new bytes");
    EXPECT_EQ(fs::status(folder.PathOf("real.dat")).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(b.files.Replace(folder.PathOf("fresh.dat"), "made"), WriteResult::Replaced);
    EXPECT_EQ(folder.Read("fresh.dat"), "made");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 3);
    EXPECT_TRUE(b.lines.empty());
}

// A writable file in a folder that allows no new file: the temporary file cannot be made, so the
// file is rewritten in place; a longer old text is cut to the new length.
TEST(LinuxFileSystemReplace, UnwritableFolderRewritesAWritableFileInPlace) {
    TempFolder folder;
    OpenToEveryone(folder);
    const std::string path = folder.Write("s.dat", "a much longer old text\r\n");
    fs::permissions(path, fs::perms::all & ~fs::perms::owner_exec & ~fs::perms::group_exec &
                              ~fs::perms::others_exec);  // 0666
    const std::string missing = folder.PathOf("new.dat");
    fs::permissions(folder.path(),
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);  // 0555
    EXPECT_TRUE(RunUnprivileged([&] {
        Log log(LogLevel::Warn);
        LinuxFileSystem files(log);
        return files.Replace(path, "short\r\n") == WriteResult::RewrittenInPlace &&
               files.Replace(missing, "x") == WriteResult::Failed;
    }));
    EXPECT_EQ(ReadBytes(path), "short\r\n");
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

TEST(LinuxFileSystemReplace, FailureIsLogged) {
    TempFolder folder;
    Backend b;
    EXPECT_EQ(b.files.Replace(folder.PathOf("no/such/folder.dat"), "x"), WriteResult::Failed);
    ASSERT_EQ(b.lines.size(), 1u);
    EXPECT_NE(b.lines[0].find("cannot write"), std::string::npos) << b.lines[0];
    EXPECT_NE(b.lines[0].find("No such file or directory"), std::string::npos) << b.lines[0];
}

TEST(LinuxFileSystemCreateNew, OnlyIntoAFreeName) {
    TempFolder folder;
    Backend b;
    EXPECT_TRUE(b.files.CreateNew(folder.PathOf("copy.sdu"), "effects"));
    EXPECT_EQ(folder.Read("copy.sdu"), "effects");
    EXPECT_FALSE(b.files.CreateNew(folder.PathOf("copy.sdu"), "other"));
    EXPECT_EQ(folder.Read("copy.sdu"), "effects");
    fs::create_symlink("nowhere", folder.PathOf("dangling.sdu"));
    EXPECT_FALSE(b.files.CreateNew(folder.PathOf("dangling.sdu"), "x"));
    EXPECT_TRUE(fs::is_symlink(folder.PathOf("dangling.sdu")));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 2);
}

TEST(LinuxFileSystemList, SystemOrderWithFoldersMarked) {
    TempFolder folder;
    Backend b;
    for (const char* name : {"b.patt", "a.lng", "c", ".hidden"}) {
        folder.Write(name, "");
    }
    fs::create_directory(folder.PathOf("d.patt"));
    fs::create_directory_symlink("d.patt", folder.PathOf("e.patt"));
    fs::create_symlink("b.patt", folder.PathOf("f.patt"));
    std::vector<std::string> expected;
    for (const auto& e : fs::directory_iterator(folder.path())) {
        expected.push_back(e.path().filename().string());
    }
    const auto listed = b.files.List(folder.path().string());
    ASSERT_TRUE(listed.has_value());
    std::vector<std::string> names;
    for (const FolderEntry& e : *listed) {
        names.push_back(e.name);
        const bool folder_like = e.name == "d.patt" || e.name == "e.patt";
        EXPECT_EQ(e.folder, folder_like) << e.name;
    }
    EXPECT_EQ(names, expected);
    EXPECT_FALSE(b.files.List(folder.PathOf("missing")).has_value());
}

TEST(TemporaryNames, OnlyTheBackendsOwnNaming) {
    const std::pair<const char*, bool> cases[] = {
        {".setting.dat.123456~", true},
        {".x.patt.7~", true},
        {".a.b.c.0~", true},
        {".setting.dat.1234567~", false},
        {"setting.dat.12~", false},
        {".setting.dat.~", false},
        {"..12~", false},
        {".setting.dat.12", false},
        {".setting.dat.1a~", false},
        {".12~", false},
        {"~", false},
        {".keep~", false},
    };
    for (const auto& [name, ours] : cases) {
        EXPECT_EQ(IsTemporaryName(name), ours) << name;
    }
}

// A crash between the temporary file's creation and its rename leaves it behind; the next start
// removes it, but never one a live writer holds, nor anything of another naming.
TEST(LinuxFileSystemTemporaries, StaleOnesRemovedOthersKept) {
    TempFolder folder;
    Backend b;
    const std::vector<std::string> stale = {".setting.dat.123456~", ".Default.patt.42~",
                                            ".LedColor.dat.7~"};
    const std::vector<std::string> kept = {"setting.dat",  "notes.txt~",       ".keep~",
                                           ".held.dat.5~", ".a.patt.1234567~", "x.patt",
                                           ".dir.dat.9~",  ".link.dat.8~"};
    for (const std::string& name : stale) {
        folder.Write(name, "half a file");
    }
    for (const std::string& name : kept) {
        if (name == ".dir.dat.9~") {
            fs::create_directory(folder.PathOf(name));
        } else if (name == ".link.dat.8~") {
            fs::create_symlink("setting.dat", folder.PathOf(name));
        } else {
            folder.Write(name, "keep");
        }
    }
    const int held = open(folder.PathOf(".held.dat.5~").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);

    EXPECT_EQ(b.files.RemoveStaleTemporaries(folder.path().string()), 3);
    close(held);
    for (const std::string& name : stale) {
        EXPECT_FALSE(fs::exists(folder.PathOf(name))) << name;
    }
    for (const std::string& name : kept) {
        EXPECT_TRUE(fs::exists(fs::symlink_status(folder.PathOf(name)))) << name;
    }
    EXPECT_EQ(folder.Read("setting.dat"), "keep");
    ASSERT_EQ(b.lines.size(), 1u);
    EXPECT_NE(b.lines[0].find("removed 3"), std::string::npos) << b.lines[0];
}

TEST(LinuxFileSystemInspect, KindOwnerAndModeWithOrWithoutLinks) {
    TempFolder folder;
    Backend b;
    folder.Write("file", "x");
    fs::permissions(folder.PathOf("file"), fs::perms::owner_read | fs::perms::group_read);
    fs::create_directory(folder.PathOf("dir"));
    ASSERT_EQ(mkfifo(folder.PathOf("fifo").c_str(), 0600), 0);
    fs::create_symlink("file", folder.PathOf("link"));
    fs::create_symlink("nowhere", folder.PathOf("dangling"));
    struct Case {
        const char* name;
        bool follow;
        EntryKind kind;
    };
    const Case cases[] = {
        {"file", false, EntryKind::File},      {"dir", false, EntryKind::Folder},
        {"fifo", true, EntryKind::Other},      {"link", false, EntryKind::Link},
        {"link", true, EntryKind::File},       {"dangling", false, EntryKind::Link},
        {"dangling", true, EntryKind::Absent}, {"missing", false, EntryKind::Absent},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(b.files.Inspect(folder.PathOf(c.name), c.follow).kind, c.kind)
            << c.name << (c.follow ? " followed" : "");
    }
    const EntryInfo file = b.files.Inspect(folder.PathOf("link"), true);
    EXPECT_EQ(file.mode, 0440u);
    EXPECT_EQ(file.owner, getuid());
}

TEST(LinuxFileSystemMakeFolder, ExactModeWhateverTheUmaskNeverOverAName) {
    TempFolder folder;
    Backend b;
    folder.Write("file", "x");
    const mode_t old_mask = umask(0277);  // would take the owner's write bit
    EXPECT_EQ(b.files.MakeFolder(folder.PathOf("new"), 0700), FolderMade::Made);
    EXPECT_EQ(b.files.MakeFolder(folder.PathOf("open"), 0755), FolderMade::Made);
    umask(old_mask);
    EXPECT_EQ(b.files.Inspect(folder.PathOf("new"), false).mode, 0700u);
    EXPECT_EQ(b.files.Inspect(folder.PathOf("open"), false).mode, 0755u);
    EXPECT_EQ(b.files.MakeFolder(folder.PathOf("new"), 0700), FolderMade::AlreadyThere);
    EXPECT_EQ(b.files.MakeFolder(folder.PathOf("file"), 0700), FolderMade::AlreadyThere);
    EXPECT_EQ(b.files.Inspect(folder.PathOf("file"), false).kind, EntryKind::File);
    EXPECT_EQ(b.files.MakeFolder(folder.PathOf("no/parent"), 0700), FolderMade::Failed);
}

TEST(LinuxFileSystemRemove, TheNameOnlyAndAMissingOneIsGoneAlready) {
    TempFolder folder;
    Backend b;
    folder.Write("a", "x");
    folder.Write("target", "kept");
    fs::create_symlink("target", folder.PathOf("link"));
    fs::create_directory(folder.PathOf("dir"));
    EXPECT_TRUE(b.files.Remove(folder.PathOf("a")));
    EXPECT_TRUE(b.files.Remove(folder.PathOf("link")));
    EXPECT_TRUE(b.files.Remove(folder.PathOf("missing")));
    EXPECT_FALSE(b.files.Remove(folder.PathOf("dir")));  // a folder is no file
    EXPECT_FALSE(fs::exists(folder.PathOf("a")));
    EXPECT_FALSE(fs::is_symlink(folder.PathOf("link")));
    EXPECT_EQ(folder.Read("target"), "kept");
    EXPECT_TRUE(fs::is_directory(folder.PathOf("dir")));
}

// Files and folders alike, one holder at a time (two opens in one process are two holders, as two
// processes are); nothing but a file or a folder is ever opened, and never through a link.
TEST(LinuxFileSystemLock, FilesAndFoldersOneHolderAtATime) {
    TempFolder folder;
    Backend b;
    folder.Write("target", "kept");
    fs::create_symlink("target", folder.PathOf("link"));
    ASSERT_EQ(mkfifo(folder.PathOf("fifo").c_str(), 0600), 0);
    const mode_t old_mask = umask(0);
    HeldLock made = b.files.Lock(folder.PathOf("made.lock"));
    umask(old_mask);
    ASSERT_EQ(made.state, LockState::Held);
    ASSERT_NE(made.lock, nullptr);
    EXPECT_EQ(b.files.Inspect(folder.PathOf("made.lock"), false).mode, 0600u);
    EXPECT_EQ(b.files.Lock(folder.PathOf("made.lock")).state, LockState::HeldElsewhere);

    HeldLock dir = b.files.Lock(folder.path().string());
    ASSERT_EQ(dir.state, LockState::Held);
    EXPECT_EQ(b.files.Lock(folder.path().string() + "/.").state, LockState::HeldElsewhere);
    dir.lock.reset();
    EXPECT_EQ(b.files.Lock(folder.path().string()).state, LockState::Held);

    EXPECT_EQ(b.files.Lock(folder.PathOf("link")).state, LockState::Unavailable);
    EXPECT_EQ(b.files.Lock(folder.PathOf("fifo")).state, LockState::Unavailable);
    EXPECT_EQ(b.files.Lock(folder.PathOf("no/such.lock")).state, LockState::Unavailable);
    EXPECT_EQ(folder.Read("target"), "kept");
    made.lock.reset();
    EXPECT_EQ(b.files.Lock(folder.PathOf("made.lock")).state, LockState::Held);
}

TEST(LinuxFileSystemPaths, ResolvedAndEntered) {
    TempFolder folder;
    Backend b;
    folder.Write("target", "x");
    fs::create_symlink("target", folder.PathOf("link"));
    const std::string real = fs::canonical(folder.path()).string();
    EXPECT_EQ(b.files.ResolvedPath(folder.PathOf("link")), real + "/target");
    EXPECT_EQ(b.files.ResolvedPath(folder.PathOf("missing")), std::nullopt);
    EXPECT_EQ(b.files.ResolvedPath("/proc/self/exe"), fs::canonical("/proc/self/exe").string());

    const fs::path before = fs::current_path();
    ASSERT_TRUE(b.files.EnterFolder(folder.path().string()));
    EXPECT_EQ(fs::current_path(), real);
    EXPECT_FALSE(b.files.EnterFolder(folder.PathOf("target")));
    EXPECT_EQ(fs::current_path(), real);
    fs::current_path(before);
}

// Every file, folder and link of a folder with its kind, mode, inode and bytes.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
    std::map<std::string, std::string> all;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        struct stat st {};
        lstat(e.path().c_str(), &st);
        std::string what = std::to_string(st.st_mode) + " " + std::to_string(st.st_ino) + " " +
                           std::to_string(st.st_mtim.tv_nsec) + " ";
        if (S_ISREG(st.st_mode)) {
            what += ReadBytes(e.path()).value_or("<unreadable>");
        }
        all[fs::relative(e.path(), folder).string()] = what;
    }
    return all;
}

// A run in a folder that is not the user's (the shipped files, perhaps as root, who could write
// there): once writes are refused, every call that writes changes nothing on disk. The same calls
// on a second folder without the refusal show that each of them would have.
TEST(LinuxFileSystemReadOnlyRun, OnceRefusedNothingOnDiskChanges) {
    const auto fill = [](const TempFolder& f) {
        f.Write("setting.dat", "Level = 35\r\n");
        f.Write("Default.patt", "Level = 35\r\n");
        f.Write(".setting.dat.12~", "left by a crash");
        fs::create_directory(f.PathOf("sub"));
    };
    // Each call and whether it changed something, as the backend reports it.
    const auto write_all = [](LinuxFileSystem& files, const TempFolder& f) {
        std::vector<bool> wrote;
        LockedRead pref = files.OpenForUpdate(f.PathOf("setting.dat"), 100);
        EXPECT_EQ(pref.read.bytes, "Level = 35\r\n");
        wrote.push_back(pref.lock != nullptr);
        pref.lock.reset();
        wrote.push_back(files.Replace(f.PathOf("setting.dat"), "Level = 0\r\n") !=
                        WriteResult::Failed);
        wrote.push_back(files.Replace(f.PathOf("new.dat"), "x") != WriteResult::Failed);
        wrote.push_back(files.CreateNew(f.PathOf("copy.sdu"), "x"));
        wrote.push_back(files.Remove(f.PathOf("Default.patt")));
        wrote.push_back(files.MakeFolder(f.PathOf("made"), 0700) == FolderMade::Made);
        wrote.push_back(files.Lock(f.PathOf("made.lock")).state == LockState::Held);
        wrote.push_back(files.RemoveStaleTemporaries(f.path().string()) > 0);
        return wrote;
    };
    const std::vector<bool> all(8, true);
    const std::vector<bool> none(8, false);

    TempFolder writable;
    fill(writable);
    Backend normal;
    EXPECT_EQ(write_all(normal.files, writable), all);

    TempFolder shipped;
    fill(shipped);
    const auto before = Snapshot(shipped.path());
    Backend b;
    b.files.RefuseWrites();
    EXPECT_EQ(write_all(b.files, shipped), none);
    EXPECT_EQ(Snapshot(shipped.path()), before);
    // What is there is still read, reported and locked as it is.
    EXPECT_EQ(b.files.Read(shipped.PathOf("setting.dat"), 100).bytes, "Level = 35\r\n");
    EXPECT_EQ(b.files.MakeFolder(shipped.PathOf("sub"), 0700), FolderMade::AlreadyThere);
    EXPECT_TRUE(b.files.Remove(shipped.PathOf("missing")));
    EXPECT_EQ(b.files.Lock(shipped.path().string()).state, LockState::Held);
    EXPECT_EQ(b.files.Lock(shipped.PathOf("setting.dat")).state, LockState::Held);
    EXPECT_TRUE(b.lines.empty());  // the start said so once; no warning per write
}

// The write a kernel attribute file takes: over the file itself, never creating one; the empty
// write only tells whether the file could be written.
TEST(LinuxFileSystemWriteInPlace, WritesOverAnExistingRegularFileOnly) {
    TempFolder folder;
    Backend b;
    const std::string file = folder.Write("brightness", "255\n");
    ASSERT_EQ(mkfifo(folder.PathOf("fifo").c_str(), 0600), 0);
    fs::create_directory(folder.PathOf("dir"));
    // A user's file behind a link where an attribute should be (sysfs has regular files only).
    folder.Write("notes.txt", "mine\n");
    fs::create_symlink(folder.PathOf("notes.txt"), folder.PathOf("linked"));
    struct Case {
        const char* name;
        const char* bytes;
        int error;
        const char* after;  // the file's bytes afterwards; nullptr: no such file
    };
    const Case cases[] = {
        {"brightness", "", 0, "255\n"},  // the probe
        {"brightness", "1", 0, "1"},       {"brightness", "none", 0, "none"},
        {"missing", "1", ENOENT, nullptr}, {"missing", "", ENOENT, nullptr},
        {"fifo", "1", ENXIO, nullptr},  // no reader: refused at once, never waited on
        {"dir", "1", EISDIR, nullptr},     {"linked", "0", ELOOP, nullptr},
        {"linked", "", ELOOP, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(b.files.WriteInPlace(folder.PathOf(c.name), c.bytes), c.error) << c.name;
        if (c.after != nullptr) {
            EXPECT_EQ(folder.Read(c.name), c.after) << c.name << " " << c.bytes;
        } else if (c.error == ENOENT) {
            EXPECT_FALSE(fs::exists(folder.PathOf(c.name))) << c.name;
        }
    }
    EXPECT_EQ(folder.Read("notes.txt"), "mine\n") << "written through the link";
    // As a user who may read it and not write it: refused, also by the probe, and left whole.
    OpenToEveryone(folder);
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_TRUE(RunUnprivileged([&] {
        Log log(LogLevel::Warn);
        LinuxFileSystem files(log);
        return files.WriteInPlace(file, "") == EACCES && files.WriteInPlace(file, "0") == EACCES;
    }));
    EXPECT_EQ(folder.Read("brightness"), "none");
    EXPECT_TRUE(b.lines.empty());
}

}  // namespace
}  // namespace orbilux
