// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/write_behind_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "settings/pref_file.h"
#include "support/real_files.h"
#include "support/slow_disk.h"
#include "support/temp_folder.h"

namespace orbilux {
namespace {

using test_support::RealFiles;
using test_support::SlowDisk;
using test_support::TempFolder;

struct Writer {
    std::vector<std::string> lines;
    Log log{LogLevel::Debug, [this](std::string_view line) { lines.emplace_back(line); }};
};

std::vector<std::string> PathsOf(const std::vector<SlowDisk::Write>& writes) {
    std::vector<std::string> paths;
    for (const auto& w : writes) {
        paths.push_back(w.path + "=" + w.bytes);
    }
    return paths;
}

TEST(WriteBehindFiles, WritesLandInTheOrderHandedOverWhileReadsSeeThemAtOnce) {
    TempFolder dir;
    const std::string a = dir.Write("a.dat", "a0");
    const std::string b = dir.PathOf("b.dat");
    SlowDisk disk(RealFiles(), 0);
    disk.SetClosed(true);  // the disk takes no rewrite until the test lets it
    Writer w;
    WriteBehindFiles files(disk, w.log);

    EXPECT_EQ(files.Replace(a, "a1"), WriteResult::Queued);
    EXPECT_EQ(files.Replace(b, "b1"), WriteResult::Queued);
    EXPECT_EQ(files.Replace(a, "a2"), WriteResult::Queued);
    EXPECT_EQ(files.Replace(a, "a3"), WriteResult::Queued);  // one write with a2: nothing between
    // Held: the disk still has the old bytes; both views already read the new ones.
    EXPECT_EQ(dir.Read("a.dat"), "a0");
    EXPECT_EQ(files.Read(a, kMaxFileBytes).bytes, "a3");
    EXPECT_EQ(files.Memory().Read(b, kMaxFileBytes).bytes, "b1");
    EXPECT_FALSE(files.Finish(std::chrono::milliseconds(50)));  // a disk that does not answer

    disk.SetClosed(false);
    ASSERT_TRUE(files.Finish(kExitWriteWait));
    EXPECT_EQ(PathsOf(disk.Writes()), (std::vector<std::string>{a + "=a1", b + "=b1", a + "=a3"}));
    EXPECT_EQ(dir.Read("a.dat"), "a3");
    EXPECT_EQ(dir.Read("b.dat"), "b1");
    // Through the disk's own Replace: no temporary file is left beside them.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

TEST(WriteBehindFiles, APreferenceFileRewrittenTwiceBeforeTheDiskAnswersKeepsBothChanges) {
    TempFolder dir;
    const std::string name = dir.Write("setting.dat", "Preset = A\r\n");
    SlowDisk disk(RealFiles(), 0);
    disk.SetClosed(true);
    Writer w;
    WriteBehindFiles files(disk, w.log);
    {
        PrefFile pref(files);
        ASSERT_TRUE(pref.Open(name));
        pref.SetText("KEY_LED", "1");
        pref.Close();
        // The second open reads what the first one wrote, not the disk's older bytes.
        ASSERT_TRUE(pref.Open(name));
        EXPECT_EQ(pref.GetText("KEY_LED", ""), "1");
        pref.SetText("Invert", "1");
        pref.Close();
    }
    disk.SetClosed(false);
    ASSERT_TRUE(files.Finish(kExitWriteWait));
    EXPECT_EQ(dir.Read("setting.dat"), "Preset = A\r\nKEY_LED = 1\r\nInvert = 1\r\n");
}

TEST(WriteBehindFiles, TheCyclesViewReadsMemoryWhichFollowsTheFilesChangedOnTheDisk) {
    TempFolder dir;
    const std::string preset = dir.Write("B.patt", "Level = 1\r\n");
    SlowDisk disk(RealFiles(), 0);
    Writer w;
    WriteBehindFiles files(disk, w.log, dir.path().string());
    files.Preload({preset, dir.PathOf("missing.patt")});
    ASSERT_TRUE(files.Finish(kExitWriteWait));

    const auto me = std::this_thread::get_id();
    const int reads_before = disk.ReadsBy(me);
    EXPECT_EQ(files.Memory().Read(preset, kMaxFileBytes).bytes, "Level = 1\r\n");
    EXPECT_EQ(files.Memory().Read(dir.PathOf("missing.patt"), kMaxFileBytes).status,
              FileStatus::Absent);
    EXPECT_EQ(files.Memory().Read(preset, 4).status, FileStatus::TooLarge);
    EXPECT_EQ(disk.ReadsBy(me), reads_before);
    EXPECT_EQ(files.MemoryMisses(), 0u);

    // By hand, behind the program's back: a rewrite, a removal, a file put in its place.
    dir.Write("B.patt", "Level = 2\r\n");
    ASSERT_TRUE(files.Finish(kExitWriteWait));
    EXPECT_EQ(files.Memory().Read(preset, kMaxFileBytes).bytes, "Level = 2\r\n");
    std::filesystem::remove(preset);
    ASSERT_TRUE(files.Finish(kExitWriteWait));
    EXPECT_EQ(files.Memory().Read(preset, kMaxFileBytes).status, FileStatus::Absent);
    dir.Write(".B.tmp", "Level = 3\r\n");
    std::filesystem::rename(dir.PathOf(".B.tmp"), preset);
    ASSERT_TRUE(files.Finish(kExitWriteWait));
    EXPECT_EQ(files.Memory().Read(preset, kMaxFileBytes).bytes, "Level = 3\r\n");
    EXPECT_EQ(disk.ReadsBy(me), reads_before);
    // A file memory never held is read from the disk once, and counted.
    dir.Write("C.patt", "x");
    EXPECT_EQ(files.Memory().Read(dir.PathOf("C.patt"), kMaxFileBytes).bytes, "x");
    EXPECT_EQ(files.MemoryMisses(), 1u);
    EXPECT_EQ(disk.ReadsBy(me), reads_before + 1);
}

TEST(WriteBehindFiles, AFileAnotherOpenerHoldsIsLeftAsItIsAndMemoryFollowsTheDisk) {
    TempFolder dir;
    const std::string name = dir.Write("setting.dat", "old\r\n");
    const int other = open(name.c_str(), O_RDWR);
    ASSERT_GE(other, 0);
    ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);  // another copy of the program has it open
    Writer w;
    WriteBehindFiles files(RealFiles(), w.log);
    EXPECT_EQ(files.Replace(name, "new\r\n"), WriteResult::Queued);
    ASSERT_TRUE(files.Finish(kExitWriteWait));
    close(other);
    EXPECT_EQ(dir.Read("setting.dat"), "old\r\n");
    EXPECT_EQ(files.Memory().Read(name, kMaxFileBytes).bytes, "old\r\n");
    ASSERT_EQ(w.lines.size(), 1u);
    EXPECT_NE(w.lines[0].find("not written"), std::string::npos);
}

TEST(WriteBehindFiles, WritesStillQueuedAreDoneBeforeTheObjectGoes) {
    TempFolder dir;
    SlowDisk disk(RealFiles(), 0);
    Writer w;
    {
        WriteBehindFiles files(disk, w.log);
        for (int i = 0; i < 20; ++i) {
            (void)files.Replace(dir.PathOf("f" + std::to_string(i % 4)), std::to_string(i));
        }
    }
    EXPECT_EQ(disk.WritesDone(), 20);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(dir.Read("f" + std::to_string(i)), std::to_string(16 + i));
    }
    EXPECT_TRUE(w.lines.empty());
}

}  // namespace
}  // namespace orbilux
