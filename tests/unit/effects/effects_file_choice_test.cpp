// SPDX-License-Identifier: GPL-3.0-or-later
// An effects file chosen in another folder, brought into the working folder, on real files.
#include "effects/effects_file_choice.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

#include "support/other_user.h"
#include "support/real_files.h"
#include "support/temp_folder.h"

namespace orbilux {
namespace {

using test_support::RealFiles;
using test_support::RunUnprivileged;
using test_support::TempFolder;

namespace fs = std::filesystem;

constexpr const char* kChosen = "English\r\nRun\r\n100000000000000000\r\n";

struct ChoiceCase {
    const char* what;
    std::optional<std::string> there;  // the working folder's file of that name; nullopt: none
    ChosenEffectsFile outcome;
    std::string there_after;  // its bytes afterwards
};

TEST(BringIntoWorkingFolder, CopiesIntoAFreeNameOnly) {
    const ChoiceCase cases[] = {
        {"a free name gets a copy", std::nullopt, ChosenEffectsFile::Usable, kChosen},
        {"an equal file is used as it is", kChosen, ChosenEffectsFile::Usable, kChosen},
        {"a different file is left alone", "English\r\nOther\r\n", ChosenEffectsFile::NameTaken,
         "English\r\nOther\r\n"},
        {"an empty file is different too", "", ChosenEffectsFile::NameTaken, ""},
    };
    for (const ChoiceCase& c : cases) {
        TempFolder work(TempFolder::Cwd::Enter);
        TempFolder elsewhere;
        const std::string chosen = elsewhere.Write("mine.sdu", kChosen);
        if (c.there) {
            work.Write("mine.sdu", *c.there);
        }
        EXPECT_EQ(BringIntoWorkingFolder(RealFiles(), chosen), c.outcome) << c.what;
        EXPECT_EQ(work.Read("mine.sdu"), c.there_after) << c.what;
        EXPECT_EQ(elsewhere.Read("mine.sdu"), kChosen) << c.what;
        EXPECT_EQ(std::distance(fs::directory_iterator(work.path()), fs::directory_iterator()), 1)
            << c.what;
    }
}

TEST(BringIntoWorkingFolder, AFileOfTheWorkingFolderIsUsedWhereItIs) {
    TempFolder work(TempFolder::Cwd::Enter);
    const std::string chosen = work.Write("effect.sdu", kChosen);
    EXPECT_EQ(BringIntoWorkingFolder(RealFiles(), chosen), ChosenEffectsFile::Usable);
    EXPECT_EQ(BringIntoWorkingFolder(RealFiles(), "effect.sdu"), ChosenEffectsFile::Usable);
    EXPECT_EQ(std::distance(fs::directory_iterator(work.path()), fs::directory_iterator()), 1);
}

TEST(BringIntoWorkingFolder, UnreadableChoiceOrTakenNameChangesNothing) {
    TempFolder work(TempFolder::Cwd::Enter);
    TempFolder elsewhere;
    ASSERT_EQ(mkfifo(elsewhere.PathOf("fifo.sdu").c_str(), 0600), 0);
    fs::create_directory(elsewhere.PathOf("dir.sdu"));
    const std::string chosen = elsewhere.Write("taken.sdu", kChosen);
    fs::create_directory(work.PathOf("taken.sdu"));
    EXPECT_EQ(BringIntoWorkingFolder(RealFiles(), elsewhere.PathOf("missing.sdu")),
              ChosenEffectsFile::Unreadable);
    EXPECT_EQ(BringIntoWorkingFolder(RealFiles(), elsewhere.PathOf("fifo.sdu")),
              ChosenEffectsFile::Unreadable);
    EXPECT_EQ(BringIntoWorkingFolder(RealFiles(), elsewhere.PathOf("dir.sdu")),
              ChosenEffectsFile::Unreadable);
    EXPECT_EQ(BringIntoWorkingFolder(RealFiles(), elsewhere.path().string() + "/"),
              ChosenEffectsFile::Unreadable);
    EXPECT_EQ(BringIntoWorkingFolder(RealFiles(), chosen), ChosenEffectsFile::NameTaken);
    EXPECT_TRUE(fs::is_directory(work.PathOf("taken.sdu")));
    EXPECT_EQ(std::distance(fs::directory_iterator(work.path()), fs::directory_iterator()), 1);
}

// A working folder that cannot be written (as the user nobody, when run as root).
TEST(BringIntoWorkingFolder, UnwritableWorkingFolderIsNotCopiedInto) {
    TempFolder work(TempFolder::Cwd::Enter);
    TempFolder elsewhere;
    chmod(elsewhere.path().c_str(), 0755);
    const std::string chosen = elsewhere.Write("mine.sdu", kChosen);
    chmod(chosen.c_str(), 0644);
    chmod(work.path().c_str(), 0555);
    EXPECT_TRUE(RunUnprivileged([&] {
        Log log(LogLevel::Warn);
        LinuxFileSystem files(log);
        return BringIntoWorkingFolder(files, chosen) == ChosenEffectsFile::NotCopied;
    }));
    EXPECT_FALSE(fs::exists(work.PathOf("mine.sdu")));
}

}  // namespace
}  // namespace orbilux
