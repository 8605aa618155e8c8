// SPDX-License-Identifier: GPL-3.0-or-later
#include "effects/effect_player.h"

#include <gtest/gtest.h>

#include "outputs/lpt_port.h"

#include <string>
#include <vector>

#include "model/control_ids.h"
#include "model/main_window_layout.h"
#include "support/fake_random_source.h"

namespace orbilux {
namespace {

constexpr const char* kCh1 = "100000000000000000";
constexpr const char* kCh2 = "010000000000000000";
constexpr const char* kCh3 = "001000000000000000";
constexpr const char* kCh5 = "000010000000000000";
constexpr const char* kAllOn = "111111111111111111";

FrameList Loaded(std::vector<std::string> frames) {
    FrameList list;
    list.position = frames.empty() ? 0 : frames.size() - 1;
    list.frames = std::move(frames);
    return list;
}

struct Player {
    ControlBoard board;
    IndicatorCanvas canvas;
    ChannelBank bank{board, canvas};
    PlayerCounters counters;
    FrameList list;
    Player() { CreateMainWindowControls(board); }

    // One cycle as the worker runs it: port bytes reset, then the player step.
    void Cycle(int speed) {
        bank.ResetPortBytes();
        PlayerStep(counters, list, speed, bank);
    }
    // The lit channels, as a string of 18 "0"/"1".
    std::string Lamps() const {
        std::string s;
        for (int i = 1; i <= kChannelCount; ++i) {
            s += bank.Entry(i) != 0 ? '1' : '0';
        }
        return s;
    }
};

// The cycles (1-based) in which a line is read, over `cycles` cycles from a fresh load.
std::vector<int> ReadCycles(std::vector<std::string> frames, int speed, int cycles) {
    Player p;
    p.list = Loaded(std::move(frames));
    std::vector<int> reads;
    for (int c = 1; c <= cycles; ++c) {
        const size_t before = p.list.position;
        p.Cycle(speed);
        if (p.list.position != before) {
            reads.push_back(c);
        }
    }
    return reads;
}

TEST(PlayerStep, WorkedExampleCycleByCycle) {
    Player p;
    p.list = Loaded({kCh1, kCh2, kCh3, "delay=10"});
    // Lamps after each of cycles 1..19 and whether the cycle read a line.
    std::vector<std::pair<std::string, bool>> expected = {
        {kCh1, true}, {kCh1, false}, {kCh2, true}, {kCh2, false},
        {kCh3, true}, {kCh3, false}, {kCh3, true},  // cycle 7 reads the pause
    };
    for (int c = 8; c <= 18; ++c) {
        expected.push_back({kCh3, false});  // 8..17 the pause, 18 the speed wait
    }
    expected.push_back({kCh1, true});  // cycle 19
    for (size_t c = 0; c < expected.size(); ++c) {
        const size_t before = p.list.position;
        p.Cycle(1);
        EXPECT_EQ(p.Lamps(), expected[c].first) << "cycle " << c + 1;
        EXPECT_EQ(p.list.position != before, expected[c].second) << "cycle " << c + 1;
    }
}

TEST(PlayerStep, HoldsFramesAndPausesByTheSpeed) {
    struct Case {
        int speed;
        std::string pause;
        int frame_hold;  // cycles from reading the frame to reading the pause
        int pause_hold;  // cycles from reading the pause to reading the frame again
    };
    const Case cases[] = {
        {0, "delay=0", 1, 1},  {1, "delay=0", 2, 2},  {5, "delay=0", 6, 6},   {0, "delay=-3", 1, 1},
        {5, "delay=-3", 6, 6}, {0, "delay=", 1, 1},   {0, "delay=x7", 1, 1},  {0, "delay=4", 1, 5},
        {1, "delay=4", 2, 6},  {5, "delay=4", 6, 10}, {2, "delay=$A", 3, 13}, {0, "delay= 2", 1, 3},
    };
    for (const Case& c : cases) {
        const std::vector<int> reads = ReadCycles({kCh1, c.pause}, c.speed, 40);
        ASSERT_GE(reads.size(), 3u) << c.pause;
        EXPECT_EQ(reads[0], 1) << c.pause;
        EXPECT_EQ(reads[1] - reads[0], c.frame_hold) << "speed " << c.speed << " " << c.pause;
        EXPECT_EQ(reads[2] - reads[1], c.pause_hold) << "speed " << c.speed << " " << c.pause;
    }
}

TEST(PlayerStep, SpeedIsTakenWhenALineIsRead) {
    Player p;
    p.list = Loaded({kCh1, kCh2, kCh3});
    p.Cycle(5);  // reads ch1, holds 5
    p.Cycle(0);
    EXPECT_EQ(p.Lamps(), kCh1);  // the new speed waits for the next line
    for (int i = 0; i < 4; ++i) {
        p.Cycle(0);
    }
    EXPECT_EQ(p.Lamps(), kCh1);
    p.Cycle(0);
    EXPECT_EQ(p.Lamps(), kCh2);
    p.Cycle(0);
    EXPECT_EQ(p.Lamps(), kCh3);
}

TEST(PlayerStep, PauseLeavesChannelsAndPortAlone) {
    Player p;
    p.list = Loaded({kCh5, "delay=0"});
    p.Cycle(0);
    EXPECT_EQ(LptBytesFor(p.bank.SwitchedOn()).data, 2);  // channel 5 is port data bit 1
    p.Cycle(0);                                           // reads the pause
    EXPECT_EQ(p.Lamps(), kCh5);
    EXPECT_EQ(LptBytesFor(p.bank.SwitchedOn()).data, 0);
    EXPECT_EQ(LptBytesFor(p.bank.SwitchedOn()).control, kLptControlOff);
}

TEST(PlayerStep, FrameCharactersSetChannelsInOrder) {
    const std::pair<std::string, std::string> cases[] = {
        {"1", "100000000000000000"},
        {"0", "000000000000000000"},
        {"1x1 1", "101010000000000000"},
        {"000000000000000001", "000000000000000001"},
        {"0000000000000000001111", "000000000000000000"},  // past the 18th ignored
        {"1111111111111111111", kAllOn},
    };
    for (const auto& [frame, lamps] : cases) {
        Player p;
        p.bank.Set(0, 1);
        p.list = Loaded({frame});
        p.Cycle(0);
        EXPECT_EQ(p.Lamps(), lamps) << frame;
    }
}

TEST(PlayerStep, FollowsTheInversionThroughTheChannelSet) {
    Player p;
    p.board.SetValue(ids::kInvertToggle, 1);
    p.list = Loaded({"1"});
    p.Cycle(0);
    EXPECT_EQ(p.Lamps(), "011111111111111111");
}

TEST(PlayerStep, EmptyListLeavesChannelsAndCountersRunOut) {
    Player p;
    p.bank.Set(3, 1);
    p.counters.delay_countdown = 2;
    p.counters.speed_countdown = 1;
    for (int i = 0; i < 3; ++i) {
        p.Cycle(4);
    }
    EXPECT_EQ(p.counters.delay_countdown, 0);
    EXPECT_EQ(p.counters.speed_countdown, 0);
    p.Cycle(4);  // nothing to read: the speed wait does not start
    EXPECT_EQ(p.counters.speed_countdown, 0);
    EXPECT_EQ(p.list.position, 0u);
    EXPECT_EQ(p.Lamps(), kCh3);

    p.list = Loaded({kCh1, kCh2});
    p.Cycle(4);  // a new effect shows its first line at once
    EXPECT_EQ(p.Lamps(), kCh1);
}

TEST(PlayerStep, LoadingAnotherEffectKeepsTheCountdowns) {
    Player p;
    p.list = Loaded({kCh1, "delay=3"});
    p.Cycle(2);  // ch1, hold 2
    p.Cycle(2);
    p.Cycle(2);
    p.Cycle(2);  // the pause: 3 + 2 cycles to wait
    p.list = Loaded({kCh2, kCh3});
    for (int i = 0; i < 5; ++i) {
        p.Cycle(2);
        EXPECT_EQ(p.Lamps(), kCh1) << i;
    }
    p.Cycle(2);
    EXPECT_EQ(p.Lamps(), kCh2);
}

TEST(PlayerStep, WrapsFromTheLastLineToTheFirst) {
    Player p;
    p.list = Loaded({kCh1, kCh2, kCh3});
    std::string seen;
    for (int i = 0; i < 7; ++i) {
        p.Cycle(0);
        seen += std::to_string(p.list.position);
    }
    EXPECT_EQ(seen, "0120120");
}

using test::ScriptedRandom;

TEST(ChooseRandomItem, DrawsOnlyBetweenTheFirstAndLastItems) {
    PlayerCounters c;
    ScriptedRandom low({0});
    EXPECT_EQ(ChooseRandomItem(c, 5, 6, low), 1);
    EXPECT_EQ(low.asked, std::vector<int>{3});
    EXPECT_EQ(c.repick_counter, kRepickCycles);

    c.repick_counter = 0;
    ScriptedRandom high({3});
    EXPECT_EQ(ChooseRandomItem(c, 5, 6, high), 4);  // n - 2
}

TEST(ChooseRandomItem, ThreeItemsAlwaysGiveItemOne) {
    DefaultRandom random;
    for (int i = 0; i < 200; ++i) {
        PlayerCounters c;
        ASSERT_EQ(ChooseRandomItem(c, 2, 3, random), 1);
    }
}

TEST(ChooseRandomItem, NothingUnlessTheLastItemIsChosenAndThereAreThree) {
    struct Case {
        int selection;
        int items;
    };
    const Case cases[] = {{0, 6}, {4, 6}, {6, 6}, {-1, 6}, {1, 2}, {0, 1}, {-1, 0}};
    for (const Case& k : cases) {
        PlayerCounters c;
        ScriptedRandom random({0});
        EXPECT_EQ(ChooseRandomItem(c, k.selection, k.items, random), -1)
            << k.selection << " of " << k.items;
        EXPECT_EQ(c.repick_counter, 0);
        EXPECT_TRUE(random.asked.empty());
    }
}

TEST(ChooseRandomItem, RepicksEverySeventyCycles) {
    PlayerCounters c;
    ScriptedRandom random;
    std::vector<int> picks;
    for (int cycle = 1; cycle <= 200; ++cycle) {
        CountRepickDown(c);  // the start of the worker's cycle
        if (ChooseRandomItem(c, 3, 4, random) >= 0) {
            picks.push_back(cycle);
        }
    }
    EXPECT_EQ(picks, (std::vector<int>{1, 71, 141}));
    EXPECT_GE(c.repick_counter, 0);
}

}  // namespace
}  // namespace orbilux
