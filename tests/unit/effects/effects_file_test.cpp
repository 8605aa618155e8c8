// SPDX-License-Identifier: GPL-3.0-or-later
#include "effects/effects_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>

#include <string>
#include <vector>

#include "model/control_ids.h"
#include "model/main_window_layout.h"
#include "support/real_files.h"
#include "support/temp_folder.h"

namespace orbilux {
namespace {

using Lines = std::vector<std::string>;
using test_support::RealFiles;
using test_support::TempFolder;

const std::string_view kLineEnds[] = {"\r\n", "\n", "\r", std::string_view("\0", 1)};

// The worked example: two entries with frames and a last one for the random choice.
const Lines kExample = {
    "English",
    "All off",
    "Deutsch",
    "Alles aus",
    "000000000000000000",
    "English",
    "Running fire",
    "Deutsch",
    "Lauflicht",
    "speed=1",
    "100000000000000000",
    "010000000000000000",
    "001000000000000000",
    "delay=10",
    "English",
    "Random",
    "Deutsch",
    "Zufall",
};
const Lines kRunningFire = {"100000000000000000", "010000000000000000", "001000000000000000",
                            "delay=10"};

std::string Join(const Lines& lines, std::string_view end, bool trailing) {
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        out += lines[i];
        if (i + 1 < lines.size() || trailing) {
            out += end;
        }
    }
    return out;
}

std::vector<std::string> Names(const std::string& file_text, const std::string& language) {
    TempFolder folder;
    ControlBoard board;
    CreateMainWindowControls(board);
    EXPECT_TRUE(LoadEffectNames(RealFiles(), folder.Write("e.sdu", file_text), language, board));
    return board.Items(ids::kEffectList);
}

LoadedEffect Frames(const std::string& file_text, const std::string& name) {
    TempFolder folder;
    auto loaded = LoadEffectFrames(RealFiles(), folder.Write("e.sdu", file_text), name);
    EXPECT_TRUE(loaded.has_value());
    return loaded.value_or(LoadedEffect{});
}

TEST(ReadEffectLines, EveryLineEndAndNothingTrimmed) {
    struct Case {
        std::string bytes;
        Lines lines;
    };
    const Case cases[] = {
        {"a\r\nb", {"a", "b"}},
        {"a\nb\n", {"a", "b"}},
        {"a\rb\r", {"a", "b"}},
        {std::string("a\0b\0", 4), {"a", "b"}},
        {"a\r\n", {"a"}},
        {"a\r\n\r\n", {"a", ""}},
        {"a\n\rb", {"a", "", "b"}},  // LF CR is two line ends
        {"a\r\r\nb", {"a", "", "b"}},
        {std::string("a\r\0b", 4), {"a", "", "b"}},
        {"\r\n", {""}},
        {"", {}},
        {" a \t\r\n\tb ", {" a \t", "\tb "}},
        {"\xC8\xF1\xEA\xF0\xFB", {"\xC8\xF1\xEA\xF0\xFB"}},
        // A UTF-8 byte-order mark at the start is no part of the first line; elsewhere, or cut
        // short, it is text like any other.
        {"\xEF\xBB\xBF"
         "a\r\nb",
         {"a", "b"}},
        {"\xEF\xBB\xBF", {}},
        {"\xEF\xBB\xBF\r\n", {""}},
        {"\xEF\xBB\na", {"\xEF\xBB", "a"}},
        {"a\n\xEF\xBB\xBF"
         "b",
         {"a",
          "\xEF\xBB\xBF"
          "b"}},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        const auto lines = ReadEffectLines(RealFiles(), folder.Write("e.sdu", c.bytes));
        ASSERT_TRUE(lines.has_value());
        EXPECT_EQ(*lines, c.lines) << "bytes: " << ::testing::PrintToString(c.bytes);
    }
    EXPECT_FALSE(ReadEffectLines(RealFiles(), folder.PathOf("missing.sdu")).has_value());
}

TEST(LoadEffectNames, WorkedExampleWithEveryLineEnd) {
    for (std::string_view end : kLineEnds) {
        for (bool trailing : {false, true}) {
            const std::string text = Join(kExample, end, trailing);
            EXPECT_EQ(Names(text, "English"), (Lines{"All off", "Running fire", "Random"}));
            EXPECT_EQ(Names(text, "Deutsch"), (Lines{"Alles aus", "Lauflicht", "Zufall"}));
            EXPECT_EQ(Names(text, "english"), Lines{});  // letter case counts
        }
    }
}

TEST(LoadEffectNames, LanguageLineRules) {
    struct Case {
        std::string text;
        std::string language;
        Lines names;
    };
    const Case cases[] = {
        // The name line is not itself a language line.
        {"English\nEnglish\nX\n", "English", {"English"}},
        // A language line at the end adds an empty item.
        {"English\nA\nEnglish", "English", {"A", ""}},
        {"English\nA\nEnglish\r\n", "English", {"A", ""}},
        // Nothing trimmed: a trailing space makes another language.
        {"English \nA\nEnglish\nB\n", "English", {"B"}},
        // No language chosen: every empty line is a language line.
        {"x\n\nFirst\n100\n\nSecond\n\n\n", "", {"First", "Second", ""}},
        {"", "English", {}},
        // Saved by an editor that begins the file with a UTF-8 mark: the first entry is kept.
        {"\xEF\xBB\xBF"
         "English\nA\n100\nEnglish\nB\n",
         "English",
         {"A", "B"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Names(c.text, c.language), c.names) << ::testing::PrintToString(c.text);
    }
}

TEST(LoadEffectNames, UnreadableFileKeepsTheList) {
    TempFolder folder;
    ControlBoard board;
    CreateMainWindowControls(board);
    board.AddItem(ids::kEffectList, "kept");
    EXPECT_FALSE(LoadEffectNames(RealFiles(), folder.PathOf("missing.sdu"), "English", board));
    EXPECT_EQ(board.Items(ids::kEffectList), Lines{"kept"});

    // A readable file replaces the old items.
    EXPECT_TRUE(
        LoadEffectNames(RealFiles(), folder.Write("e.sdu", "English\nA\n"), "English", board));
    EXPECT_EQ(board.Items(ids::kEffectList), Lines{"A"});
}

TEST(LoadEffectFrames, WorkedExampleWithEveryLineEnd) {
    for (std::string_view end : kLineEnds) {
        for (bool trailing : {false, true}) {
            const std::string text = Join(kExample, end, trailing);
            for (const char* name : {"Running fire", "Lauflicht"}) {
                const LoadedEffect e = Frames(text, name);
                EXPECT_EQ(e.frames.frames, kRunningFire) << name;
                EXPECT_EQ(e.frames.position, kRunningFire.size() - 1);
                EXPECT_EQ(e.speed, 1);
            }
            const LoadedEffect all_off = Frames(text, "Alles aus");
            EXPECT_EQ(all_off.frames.frames, Lines{"000000000000000000"});
            EXPECT_FALSE(all_off.speed.has_value());
            const LoadedEffect random = Frames(text, "Random");
            EXPECT_TRUE(random.frames.frames.empty());
            EXPECT_FALSE(random.speed.has_value());
        }
    }
}

TEST(LoadEffectFrames, BlockRules) {
    struct Case {
        const char* what;
        std::string text;
        std::string name;
        Lines frames;
        std::optional<int64_t> speed;
    };
    const Case cases[] = {
        {"blank line after a frame ends the block", "X\n100\n\n010\n", "X", {"100"}, {}},
        {"blank line before any frame keeps it open", "X\n\n\n100\n", "X", {"100"}, {}},
        {"speed after a frame sets it and ends the block",
         "X\n100\nspeed=3\n010\n",
         "X",
         {"100"},
         3},
        {"second speed before the first frame wins", "X\nspeed=1\nspeed=4\n100\n", "X", {"100"}, 4},
        {"speed outside a block is ignored", "speed=2\nX\n100\nY\nspeed=5\n", "X", {"100"}, {}},
        {"speed in hex", "X\nspeed=$A\n1\n", "X", {"1"}, 10},
        {"several blocks append in file order",
         "X\n100\nY\n010\nX\n001\n",
         "X",
         {"100", "001"},
         {}},
        {"a name without frames takes the next entry's frames and speed",
         "English\nNone\nDeutsch\nNone\nEnglish\nNext\nspeed=2\n110\n001\nEnglish\nLast\n111\n",
         "None",
         {"110", "001"},
         2},
        {"a name beginning with 1 is its own first frame",
         "English\n1 lamp\n010\nEnglish\nB\n",
         "1 lamp",
         {"1 lamp", "010"},
         {}},
        {"a name beginning with 0 too", "0 lamps\n111\n", "0 lamps", {"0 lamps", "111"}, {}},
        {"a leading space makes no frame", "X\n 100\n100\n 010\n001\n", "X", {"100"}, {}},
        {"pauses are frames",
         "X\ndelay=5\n100\ndelay=\nY\n",
         "X",
         {"delay=5", "100", "delay="},
         {}},
        {"frames kept exactly as read", "X\r\n1 0 1 \t\r\n0x\r\n", "X", {"1 0 1 \t", "0x"}, {}},
        {"names compare byte for byte", "x\n100\nX \n010\n", "X", {}, {}},
        {"no such name", "English\nA\n100\n", "B", {}, {}},
        {"a name that exists only in another language",
         "English\nA\nDeutsch\nAA\n100\n",
         "AA",
         {"100"},
         {}},
    };
    for (const Case& c : cases) {
        const LoadedEffect e = Frames(c.text, c.name);
        EXPECT_EQ(e.frames.frames, c.frames) << c.what;
        EXPECT_EQ(e.speed, c.speed) << c.what;
        if (!c.frames.empty()) {
            EXPECT_EQ(e.frames.position, c.frames.size() - 1) << c.what;
        }
    }
}

TEST(LoadEffectFrames, SameNameTwiceGivesTheSameList) {
    TempFolder folder;
    const std::string path = folder.Write("e.sdu", Join(kExample, "\r\n", true));
    const auto first = LoadEffectFrames(RealFiles(), path, "Running fire");
    const auto second = LoadEffectFrames(RealFiles(), path, "Running fire");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->frames.frames, second->frames.frames);
    EXPECT_EQ(first->frames.position, second->frames.position);
}

TEST(LoadEffectFrames, UnreadableFileIsNoEffect) {
    TempFolder folder;
    EXPECT_FALSE(LoadEffectFrames(RealFiles(), folder.PathOf("missing.sdu"), "").has_value());
    EXPECT_FALSE(LoadEffectFrames(RealFiles(), folder.PathOf(""), "X").has_value());  // a folder
}

// Only a regular file within the size cap is read: a FIFO is refused at once instead of waited on
// (the program would hang at start-up), and a device or an oversized file is never read into
// memory. Both readers treat each as a file that cannot be opened.
TEST(EffectsFileRefused, FifoDeviceAndOversizedFilesAreUnreadable) {
    TempFolder folder;
    ASSERT_EQ(mkfifo(folder.PathOf("fifo.sdu").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", folder.PathOf("zero.sdu"));
    const std::string big = folder.Write("big.sdu", "English\nA\n100\n");
    std::filesystem::resize_file(big, kMaxFileBytes + 1);  // sparse: costs no disk

    for (const char* name : {"fifo.sdu", "zero.sdu", "big.sdu"}) {
        const std::string path = folder.PathOf(name);
        auto read = std::async(std::launch::async, [&] {
            ControlBoard board;
            CreateMainWindowControls(board);
            board.AddItem(ids::kEffectList, "kept");
            const bool names = LoadEffectNames(RealFiles(), path, "English", board);
            const bool frames = LoadEffectFrames(RealFiles(), path, "A").has_value();
            return !names && !frames && board.Items(ids::kEffectList) == Lines{"kept"};
        });
        if (read.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            // Let a reader stuck in the FIFO's open go, so that the test can end.
            const int writer = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer >= 0) {
                close(writer);
            }
            ADD_FAILURE() << name << ": the read waited on the file";
        }
        EXPECT_TRUE(read.get()) << name;
    }
}

TEST(SpeedBarValue, ClampsInSixtyFourBits) {
    const std::pair<int64_t, int> cases[] = {
        {-1, 0}, {0, 0}, {3, 3}, {5, 5}, {6, 5}, {4294967298, 5}, {-4294967295, 0},
    };
    for (const auto& [speed, bar] : cases) {
        EXPECT_EQ(SpeedBarValue(speed), bar) << speed;
    }
}

}  // namespace
}  // namespace orbilux
