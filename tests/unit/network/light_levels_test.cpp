// SPDX-License-Identifier: GPL-3.0-or-later
// Brightness and Step as the network lights show them: the lit level of each Brightness, the
// fall of a switched-off channel for Step values at the bounds and the default, the levels laid
// out in slots and pixels, and frames held back by a delay.
#include <gtest/gtest.h>

#include <vector>

#include "network/channel_fader.h"
#include "network/held_frames.h"
#include "network/light_slots.h"
#include "unit/network/network_entries.h"

namespace orbilux {
namespace {

using test::Frame;

LightFrame At(uint64_t time_ms, std::initializer_list<int> lit, int brightness, int step) {
    LightFrame f = Frame(0, lit, brightness, step);
    f.time_ms = time_ms;
    return f;
}

TEST(LightLevels, LitLevelOfEachBrightness) {
    const std::pair<int, int> cases[] = {{0, 0},    {1, 17},   {7, 119}, {11, 187},
                                         {14, 238}, {15, 255}, {-3, 0},  {16, 255}};
    for (auto [brightness, level] : cases) {
        EXPECT_EQ(LitLevel(brightness), level) << brightness;
    }
}

TEST(LightLevels, FallOfASwitchedOffChannel) {
    struct Case {
        int step;
        int brightness;
        std::vector<std::pair<uint64_t, int>> levels;  // ms after the switch-off, level
    };
    const Case cases[] = {
        {255, 15, {{0, 0}}},
        {40, 15, {{0, 215}, {9, 215}, {10, 175}, {20, 135}, {30, 95}, {40, 55}, {50, 15}, {60, 0}}},
        {40, 11, {{0, 147}, {10, 107}, {30, 27}, {40, 0}}},
        {1, 15, {{0, 254}, {10, 253}, {1000, 154}, {2530, 1}, {2540, 0}}},
        {0, 15, {{0, 254}, {10, 253}, {1000, 154}, {2530, 1}, {2540, 0}}},
    };
    for (const Case& c : cases) {
        ChannelFader fader;
        fader.Take(At(1000, {3}, c.brightness, c.step));
        EXPECT_EQ(fader.Shown().levels[2], LitLevel(c.brightness));
        EXPECT_FALSE(fader.Falling());
        fader.Take(At(2000, {}, c.brightness, c.step));
        for (auto [after, level] : c.levels) {
            fader.AdvanceTo(2000 + after);
            EXPECT_EQ(fader.Shown().levels[2], level) << "step " << c.step << " at " << after;
            EXPECT_EQ(fader.Falling(), level != 0) << "step " << c.step << " at " << after;
        }
        EXPECT_EQ(fader.Shown().levels[0], 0) << "a channel never lit stays dark";
    }
    // Frames 25 ms apart, from a switch-off at a time of no round number: the fall keeps its
    // pace of a level every 10 ms, the part of a tick left over counted on.
    ChannelFader fader;
    fader.Take(At(1000, {3}, 15, 1));
    fader.Take(At(2003, {}, 15, 1));
    for (uint64_t after = 25; after <= 1000; after += 25) {
        fader.AdvanceTo(2003 + after);
        EXPECT_EQ(fader.Shown().levels[2], 254 - static_cast<int>(after / 10)) << after;
    }
}

TEST(LightLevels, ARiseIsAtOnceAndTheBarsApplyOnTheNextFrame) {
    ChannelFader fader;
    fader.Take(At(0, {1, 2}, 15, 5));
    fader.Take(At(50, {1}, 15, 5));  // 2 falls
    fader.AdvanceTo(70);
    EXPECT_EQ(fader.Shown().levels[1], 255 - 3 * 5);
    fader.Take(At(75, {1, 2}, 15, 5));
    EXPECT_EQ(fader.Shown().levels[1], 255) << "switched on again while falling: back at once";
    fader.Take(At(100, {1}, 7, 5));
    EXPECT_EQ(fader.Shown().levels[0], 119) << "a lit channel follows Brightness";
    EXPECT_EQ(fader.Shown().levels[1], 119 - 5) << "a falling one never shows more than lit";
    fader.Take(At(110, {1}, 7, 255));
    EXPECT_EQ(fader.Shown().levels[1], 114 - 5) << "the tick due by then at the old Step";
    fader.AdvanceTo(120);
    EXPECT_EQ(fader.Shown().levels[1], 0) << "the new Step from the next tick";
    EXPECT_FALSE(fader.Falling());
}

TEST(LightLevels, SlotsAndPixelsCarryTheLevels) {
    ShownChannels shown;
    shown.levels[0] = 187;
    shown.levels[1] = 255;
    shown.levels[17] = 1;
    shown.colors[0] = 200 + 256 * 100 + 65536 * 1;
    shown.colors[1] = 10 + 256 * 20 + 65536 * 30;
    shown.colors[17] = 255 + 256 * 128;
    // round(200 x 187 / 255) = 147, round(100 x 187 / 255) = 73, round(1 x 187 / 255) = 1
    const SlotPart parts[] = {{SlotLayout::Dimmer, 1}, {SlotLayout::Rgb, 101}};
    const DmxUniverse u = ComposeSlots(shown, parts);
    const std::pair<size_t, int> slots[] = {{1, 187},   {2, 255},  {3, 0},   {18, 1},   {19, 0},
                                            {101, 147}, {102, 73}, {103, 1}, {104, 10}, {105, 20},
                                            {106, 30},  {152, 1},  {153, 1}, {154, 0},  {155, 0}};
    for (auto [slot, value] : slots) {
        EXPECT_EQ(u[slot - 1], value) << "slot " << slot;
    }
    std::vector<uint8_t> rgb;
    ComposePixels(shown, 2, rgb);
    ASSERT_EQ(rgb.size(), 18u * 2 * 3);
    EXPECT_EQ(std::vector<uint8_t>(rgb.begin(), rgb.begin() + 9),
              (std::vector<uint8_t>{147, 73, 1, 147, 73, 1, 10, 20, 30}));
    EXPECT_EQ(std::vector<uint8_t>(rgb.end() - 3, rgb.end()), (std::vector<uint8_t>{1, 1, 0}));
}

// Pixels = auto: the 18 channels share the strip's length, the longer channels spread evenly
// (60 LEDs: channels 3, 6, ..., 18 get 4, the others 3), every LED lit by one channel.
TEST(LightLevels, SharedStripGivesEveryLedToOneChannel) {
    ShownChannels shown;
    shown.levels.fill(255);
    for (int ch = 0; ch < 18; ++ch) {
        shown.colors[static_cast<size_t>(ch)] = static_cast<uint32_t>(ch + 1);  // red = channel
    }
    const struct {
        int leds;
        std::vector<int> lengths;
    } cases[] = {
        {60, {3, 3, 4, 3, 3, 4, 3, 3, 4, 3, 3, 4, 3, 3, 4, 3, 3, 4}},
        {54, std::vector<int>(18, 3)},
        {19, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2}},
        {10, {0, 1, 0, 1, 0, 1, 0, 1, 1, 0, 1, 0, 1, 0, 1, 0, 1, 1}},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> rgb;
        ComposeShared(shown, c.leds, rgb);
        ASSERT_EQ(rgb.size(), static_cast<size_t>(c.leds) * 3) << c.leds;
        std::vector<int> lengths(18, 0);
        for (size_t led = 0; led < rgb.size() / 3; ++led) {
            ASSERT_GE(rgb[led * 3], 1) << "LED " << led << " dark of " << c.leds;
            ++lengths[rgb[led * 3] - 1u];
            if (led > 0) {
                EXPECT_GE(rgb[led * 3], rgb[led * 3 - 3]) << "channels in order";
            }
        }
        EXPECT_EQ(lengths, c.lengths) << c.leds;
    }
}

// Order, byte for byte: dimmer slots carry each channel's level, rgb slots and pixels its colour
// (red = the channel here); reversed, channel 18 comes first; mirrored, every channel twice,
// 1 at both ends and 18 in the middle, in twice the slots or LEDs (a shared strip keeps its
// length and mirrors its halves). Slots the part does not own stay as they were.
TEST(LightLevels, OrderLaysTheChannelsOutForwardReversedOrMirrored) {
    ShownChannels dimmed;  // a dimmer slot carries the level: channel n at n (1 at 255)
    ShownChannels full;    // an rgb cell the colour at full level: red n
    full.levels.fill(255);
    for (int ch = 1; ch <= 18; ++ch) {
        dimmed.levels[static_cast<size_t>(ch - 1)] = static_cast<uint8_t>(ch == 1 ? 255 : ch);
        full.colors[static_cast<size_t>(ch - 1)] = static_cast<uint32_t>(ch);
    }
    // The channel each cell shows: a dimmer's level, an rgb cell's red.
    const auto seq = [](std::initializer_list<std::pair<int, int>> runs) {
        std::vector<int> v;
        for (auto [from, to] : runs) {
            for (int ch = from; from <= to ? ch <= to : ch >= to; ch += from <= to ? 1 : -1) {
                v.push_back(ch);
            }
        }
        return v;
    };
    const auto twice = [](std::vector<int> v) {
        std::vector<int> out;
        for (int ch : v) {
            out.insert(out.end(), {ch, ch});
        }
        return out;
    };
    const struct {
        const char* name;
        SlotLayout layout;
        ChannelOrder order;
        std::vector<int> cells;  // from slot 3
    } slot_cases[] = {
        {"dimmer forward", SlotLayout::Dimmer, ChannelOrder::Forward, seq({{1, 18}})},
        {"dimmer reverse", SlotLayout::Dimmer, ChannelOrder::Reverse, seq({{18, 1}})},
        {"dimmer mirror", SlotLayout::Dimmer, ChannelOrder::Mirror, seq({{1, 18}, {18, 1}})},
        {"rgb reverse", SlotLayout::Rgb, ChannelOrder::Reverse, seq({{18, 1}})},
        {"rgb mirror", SlotLayout::Rgb, ChannelOrder::Mirror, seq({{1, 18}, {18, 1}})},
    };
    for (const auto& c : slot_cases) {
        DmxUniverse u;
        u.fill(7);
        ComposeSlotsInto(u, c.layout == SlotLayout::Rgb ? full : dimmed, {c.layout, 3, c.order});
        const size_t width = c.layout == SlotLayout::Rgb ? 3 : 1;
        std::vector<int> seen;
        for (size_t cell = 0; cell < c.cells.size(); ++cell) {
            const uint8_t first = u[2 + cell * width];
            seen.push_back(first == 255 ? 1 : first);
            if (width == 3) {
                EXPECT_EQ(u[2 + cell * 3 + 1], 0) << c.name << " cell " << cell;
            }
        }
        EXPECT_EQ(seen, c.cells) << c.name;
        EXPECT_EQ(u[1], 7) << c.name << ": slot 2, before Start";
        EXPECT_EQ(u[2 + c.cells.size() * width], 7) << c.name << ": the slot after its own";
    }

    const struct {
        const char* name;
        int pixels;  // 0: a shared strip of `leds`
        int leds;
        ChannelOrder order;
        std::vector<int> cells;
    } strip_cases[] = {
        {"2 a channel reversed", 2, 0, ChannelOrder::Reverse, twice(seq({{18, 1}}))},
        {"2 a channel mirrored", 2, 0, ChannelOrder::Mirror, twice(seq({{1, 18}, {18, 1}}))},
        {"36 shared mirrored", 0, 36, ChannelOrder::Mirror, seq({{1, 18}, {18, 1}})},
        // 37: the first 19 hold the channels (18 has two), the last 18 mirror 18 down to 1.
        {"37 shared mirrored", 0, 37, ChannelOrder::Mirror, seq({{1, 18}, {18, 18}, {18, 1}})},
        {"18 shared reversed", 0, 18, ChannelOrder::Reverse, seq({{18, 1}})},
    };
    for (const auto& c : strip_cases) {
        std::vector<uint8_t> rgb;
        if (c.pixels > 0) {
            ComposePixels(full, c.pixels, rgb, c.order);
        } else {
            ComposeShared(full, c.leds, rgb, c.order);
        }
        ASSERT_EQ(rgb.size(), c.cells.size() * 3) << c.name;
        std::vector<int> seen;
        for (size_t led = 0; led < rgb.size() / 3; ++led) {
            seen.push_back(rgb[led * 3]);
        }
        EXPECT_EQ(seen, c.cells) << c.name;
    }
}

TEST(LightLevels, UnfadedFrameIsAtTheLitLevelOfItsBrightness) {
    const ShownChannels s = Unfaded(At(5, {4}, 11, 0));
    EXPECT_EQ(s.levels[3], 187);
    EXPECT_EQ(s.levels[4], 0);
    EXPECT_EQ(s.time_ms, 5u);
}

// Each frame leaves at its own time plus the hold-back, oldest first; a frame from before the
// newest held one and the oldest past the bound are dropped.
TEST(HeldFrames, EachFrameLeavesAtItsTimePlusTheHoldBack) {
    auto shown = [](uint64_t time_ms, uint8_t level) {
        ShownChannels s;
        s.time_ms = time_ms;
        s.levels[0] = level;
        return s;
    };
    HeldFrames held(120);
    EXPECT_FALSE(held.DueAt());
    held.Push(shown(1000, 1));
    held.Push(shown(1025, 2));
    held.Push(shown(1050, 3));
    held.Push(shown(1040, 9));  // the clock went back: not kept
    EXPECT_EQ(held.DueAt(), 1120u);
    const struct {
        uint64_t now_ms;
        std::vector<int> taken;  // levels, in the order taken
    } steps[] = {{1119, {}}, {1120, {1}}, {1120, {}}, {1200, {2, 3}}, {5000, {}}};
    for (const auto& step : steps) {
        std::vector<int> taken;
        for (const ShownChannels& s : held.TakeDue(step.now_ms)) {
            taken.push_back(s.levels[0]);
        }
        EXPECT_EQ(taken, step.taken) << step.now_ms;
    }
    ASSERT_TRUE(held.LastTaken());
    EXPECT_EQ(held.LastTaken()->levels[0], 3);
    EXPECT_EQ(held.Dropped(), 1u);

    HeldFrames full(10);
    for (uint64_t i = 0; i < kMaxHeldFrames + 2; ++i) {
        full.Push(shown(i, static_cast<uint8_t>(i)));
    }
    EXPECT_EQ(full.Dropped(), 2u);
    EXPECT_EQ(full.DueAt(), 2u + 10u) << "the oldest went";

    // The hold-back shrinks from 600 to 100 ms: of the frames it leaves long overdue only the
    // newest goes, then those due within the last kStaleHeldFrameMs, so no burst of stale ones.
    HeldFrames shrunk(600);
    for (uint64_t t = 0; t <= 500; t += 50) {
        shrunk.Push(shown(t, static_cast<uint8_t>(t / 50)));
    }
    shrunk.SetHoldBack(100);
    std::vector<int> taken;
    for (const ShownChannels& s : shrunk.TakeDue(600)) {
        taken.push_back(s.levels[0]);
    }
    // Due at 100..600: 100..450 are over 100 ms late (levels 0..7), 500..600 are not (8..10).
    EXPECT_EQ(taken, (std::vector<int>{7, 8, 9, 10}));
    EXPECT_EQ(shrunk.Dropped(), 7u);
}

}  // namespace
}  // namespace orbilux
