// SPDX-License-Identifier: GPL-3.0-or-later
// The capture's sample ring, by itself: what a read sees after given deliveries at given times.
#include "capture/sample_ring.h"

#include <gtest/gtest.h>

#include <chrono>
#include <numeric>
#include <string>
#include <vector>

#include "capture/sound_source_list.h"

namespace orbilux {
namespace {

using namespace std::chrono_literals;
using Clock = SampleRing::Clock;
constexpr size_t kRing = SampleRing::kRingSamples;

// Far from the clock's epoch, so that "never" cannot pass for "long ago".
const Clock::time_point kT0 = Clock::time_point{} + 1000h;

// 1, 2, 3, ...: a run whose every sample says where it came from.
std::vector<int16_t> Numbered(size_t count, int16_t first) {
    std::vector<int16_t> v(count);
    std::iota(v.begin(), v.end(), first);
    return v;
}

std::vector<int16_t> Latest(const SampleRing& ring, size_t count, Clock::time_point now) {
    std::vector<int16_t> out(count, -1);
    if (!ring.Latest(out.data(), count, now)) {
        return {};
    }
    return out;
}

TEST(SampleRing, ReadsTheNewestSamplesOldestFirst) {
    struct Case {
        std::string name;
        std::vector<size_t> deliveries;  // sample counts, numbered on from 1
        size_t read;
    };
    const std::vector<Case> cases = {
        {"one delivery, read part of it", {1102}, 1000},
        {"several deliveries across the ring's end", {5000, 3000, 1102}, 4096},
        {"the ring's end exactly", {kRing}, kRing},
        {"one delivery longer than the ring keeps its tail", {kRing + 300}, kRing},
        {"many small deliveries wrap several times", std::vector<size_t>(40, 1102), 4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SampleRing ring;
        ring.Open(kT0);
        int16_t next = 1;
        for (size_t count : c.deliveries) {
            const std::vector<int16_t> run = Numbered(count, next);
            ring.Push(run.data(), run.size(), kT0);
            next = static_cast<int16_t>(next + static_cast<int16_t>(count));
        }
        const std::vector<int16_t> got = Latest(ring, c.read, kT0);
        ASSERT_EQ(got.size(), c.read);
        EXPECT_EQ(got, Numbered(c.read, static_cast<int16_t>(next - static_cast<int16_t>(c.read))));
    }
}

TEST(SampleRing, ReadableOnlyWhileOpenFreshAndNotAskedForMoreThanItHolds) {
    struct Case {
        std::string name;
        bool open;
        Clock::duration last_delivery_age;
        size_t read;
        bool readable;
    };
    const std::vector<Case> cases = {
        {"fresh", true, 0ms, 4096, true},
        {"just delivered", true, 50ms, 4096, true},
        {"at the staleness bound", true, std::chrono::milliseconds(SampleRing::kStaleMs), 4096,
         true},
        {"just past it", true, std::chrono::milliseconds(SampleRing::kStaleMs) + 1ns, 4096, false},
        {"long silent stream", true, 3s, 4096, false},
        {"closed", false, 0ms, 4096, false},
        {"the whole ring", true, 0ms, kRing, true},
        {"more than the ring", true, 0ms, kRing + 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SampleRing ring;
        ring.Open(kT0);
        const std::vector<int16_t> run = Numbered(kRing, 1);
        ring.Push(run.data(), run.size(), kT0);
        if (!c.open) {
            ring.Close();
        }
        std::vector<int16_t> dst(c.read, -7);
        EXPECT_EQ(ring.Latest(dst.data(), c.read, kT0 + c.last_delivery_age), c.readable);
        if (!c.readable) {
            EXPECT_EQ(dst, std::vector<int16_t>(c.read, -7)) << "an unreadable ring writes nothing";
        }
    }
}

TEST(SampleRing, OpeningCountsAsADeliveryAndStartsFromSilence) {
    SampleRing ring;
    EXPECT_FALSE(ring.IsOpen());
    EXPECT_TRUE(Latest(ring, 16, kT0).empty()) << "never opened";
    ring.Open(kT0);
    EXPECT_TRUE(ring.IsOpen());
    EXPECT_EQ(Latest(ring, 16, kT0 + 100ms), std::vector<int16_t>(16, 0));
    EXPECT_TRUE(Latest(ring, 16, kT0 + 300ms).empty()) << "opened, but nothing came since";
}

TEST(SampleRing, ASourceSwitchClearsWhatTheOldSourceLeft) {
    SampleRing ring;
    ring.Open(kT0);
    const std::vector<int16_t> old_music(kRing, 9000);
    ring.Push(old_music.data(), old_music.size(), kT0);

    // Opening again while open is not a new stream: nothing is lost.
    ring.Open(kT0 + 10ms);
    EXPECT_EQ(Latest(ring, 4096, kT0 + 10ms), std::vector<int16_t>(4096, 9000));

    // The switch closes the ring; the new stream opens it.
    ring.Close();
    ring.Open(kT0 + 20ms);
    const std::vector<int16_t> fresh = Numbered(1102, 1);
    ring.Push(fresh.data(), fresh.size(), kT0 + 70ms);
    std::vector<int16_t> expected(4096 - 1102, 0);
    expected.insert(expected.end(), fresh.begin(), fresh.end());
    EXPECT_EQ(Latest(ring, 4096, kT0 + 70ms), expected);
}

TEST(SampleRing, AHoleIsSilence) {
    SampleRing ring;
    ring.Open(kT0);
    const std::vector<int16_t> loud(kRing, 20000);
    ring.Push(loud.data(), loud.size(), kT0);
    ring.Push(nullptr, 3000, kT0 + 1s);
    const std::vector<int16_t> got = Latest(ring, 4096, kT0 + 1s);
    ASSERT_EQ(got.size(), 4096u);
    EXPECT_EQ(std::vector<int16_t>(got.begin(), got.begin() + 1096),
              std::vector<int16_t>(1096, 20000));
    EXPECT_EQ(std::vector<int16_t>(got.begin() + 1096, got.end()), std::vector<int16_t>(3000, 0));
    EXPECT_FALSE(ring.SoundComingIn(kT0 + 1s + std::chrono::milliseconds(SampleRing::kSoundHoldMs)))
        << "a hole is not sound";
}

TEST(SampleRing, SoundComesInAboveTheFloorAndHoldsForHalfASecond) {
    constexpr int16_t kFloor = SampleRing::kSoundFloor;
    const auto hold = std::chrono::milliseconds(SampleRing::kSoundHoldMs);
    struct Case {
        std::string name;
        std::vector<int16_t> delivery;  // empty: nothing delivered
        Clock::duration age;            // of the delivery, when asked
        bool sound;
    };
    const std::vector<Case> cases = {
        {"nothing ever came", {}, 0ms, false},
        {"silence", std::vector<int16_t>(1102, 0), 0ms, false},
        {"at the floor", {0, kFloor, -kFloor, 3}, 0ms, false},
        {"one sample above it", {0, 0, kFloor + 1, 0}, 0ms, true},
        {"one sample below minus it", {0, -kFloor - 1}, 0ms, true},
        {"the loudest negative", {-32768}, 0ms, true},
        {"just within the hold", {kFloor + 1}, hold - 1ms, true},
        {"at the hold's end", {kFloor + 1}, hold, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SampleRing ring;
        ring.Open(kT0);
        if (!c.delivery.empty()) {
            ring.Push(c.delivery.data(), c.delivery.size(), kT0);
        }
        EXPECT_EQ(ring.SoundComingIn(kT0 + c.age), c.sound);
    }
}

TEST(SampleRing, QuietDeliveriesDoNotRenewTheHold) {
    SampleRing ring;
    ring.Open(kT0);
    const std::vector<int16_t> loud = {1000};
    const std::vector<int16_t> quiet(1102, 10);
    ring.Push(loud.data(), loud.size(), kT0);
    ring.Push(quiet.data(), quiet.size(), kT0 + 400ms);
    EXPECT_TRUE(ring.SoundComingIn(kT0 + 450ms));
    EXPECT_FALSE(ring.SoundComingIn(kT0 + 600ms));
}

TEST(SoundSourceList, KeepsTheServersOrderReplacesByIndexAndForgetsRemovedOnes) {
    SoundSourceList list;
    list.Upsert(7, {"mic", "Microphone"});
    list.Upsert(3, {"null.monitor", "Monitor of Null"});
    list.Upsert(7, {"mic", "Front microphone"});
    EXPECT_EQ(list.All(), (std::vector<SoundSource>{{"mic", "Front microphone"},
                                                    {"null.monitor", "Monitor of Null"}}));
    EXPECT_TRUE(list.Has("null.monitor"));
    EXPECT_EQ(list.DescriptionOf("mic"), "Front microphone");
    EXPECT_EQ(list.DescriptionOf("gone"), "gone");
    EXPECT_FALSE(list.Remove(99).has_value());
    EXPECT_EQ(list.Remove(7), (SoundSource{"mic", "Front microphone"}));
    EXPECT_FALSE(list.Has("mic"));
    list.Clear();
    EXPECT_TRUE(list.All().empty());
}

TEST(SoundSourceList, DefaultNamesAreEmptyOrBetweenAtSigns) {
    EXPECT_TRUE(FollowsDefault(""));
    EXPECT_TRUE(FollowsDefault("@DEFAULT_MONITOR@"));
    EXPECT_TRUE(FollowsDefault("@DEFAULT_SOURCE@"));
    EXPECT_FALSE(FollowsDefault("@@"));
    EXPECT_FALSE(FollowsDefault("@x"));
    EXPECT_FALSE(FollowsDefault("null.monitor"));
}

}  // namespace
}  // namespace orbilux
