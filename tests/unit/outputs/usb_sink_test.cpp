// SPDX-License-Identifier: GPL-3.0-or-later
// The USB sink's own rules: when brightness and step are sent, and what a stalled controller
// gets once it is back (the newest frame, then at exit the all-off as the last writes).
#include "outputs/usb_sink.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "model/control_ids.h"
#include "model/main_window_layout.h"
#include "outputs/beat_lamp_sink.h"
#include "outputs/lpt_sink.h"
#include "support/fake_io_ports.h"
#include "support/fake_lock_keys.h"
#include "support/simulated_controller.h"
#include "support/wait_for.h"

namespace orbilux {
namespace {

using namespace std::chrono_literals;

constexpr uint16_t kVid = 0x1209;
constexpr uint16_t kPid = 0x4C58;

using test_support::WaitFor;

// A sink on a simulated controller, pin n routed to channel n.
struct Controller {
    SimulatedController device{HidDeviceInfo{"/dev/hidraw5", kVid, kPid, 1}};
    ControlBoard board;
    Log log{LogLevel::Warn, [](std::string_view) {}};
    UsbSink sink{device, board, log};

    explicit Controller(bool plugged = true) {
        CreateMainWindowControls(board);
        for (int pin = 1; pin <= kPinCount; ++pin) {
            board.SetValue(ids::RouteListId(pin), pin);
        }
        sink.Link().SetIds(kVid, kPid);
        if (!plugged) {
            device.Unplug();
        }
        (void)sink.Poll();
    }
    // Channel `lit` alone, with these bars.
    static LightFrame Frame(int lit, int brightness = 11, int step = 40) {
        LightFrame f;
        f.bank[static_cast<size_t>(lit)] = 1;
        f.brightness = brightness;
        f.step = step;
        return f;
    }
    std::vector<uint8_t> GroupOf(int lit) const {
        const GroupBytes g = ComposeGroupBytes(board, Frame(lit).bank);
        return {g.pc, g.pb, g.pd};
    }
    std::vector<uint8_t> Sent() const { return device.State().Commands(); }
};

TEST(UsbSink, BrightnessAndStepAreSentWhenDue) {
    // What one step does, and what the controller then receives from it.
    enum class Do { Frame, Unplug, Plug, Poll };
    enum class Gets { Nothing, GroupsOnly, GroupsAndSettings };
    struct Step {
        Do what;
        int brightness = 11;
        int step = 40;
        Gets gets = Gets::Nothing;
    };
    struct Case {
        const char* what;
        bool plugged_at_start;
        std::vector<Step> steps;
    };
    const Step first{Do::Frame, 11, 40, Gets::GroupsAndSettings};
    const Step same{Do::Frame, 11, 40, Gets::GroupsOnly};
    const Case cases[] = {
        {"start-up: the first frame", true, {first, same, same}},
        {"brightness moved",
         true,
         {first,
          {Do::Frame, 12, 40, Gets::GroupsAndSettings},
          {Do::Frame, 12, 40, Gets::GroupsOnly}}},
        {"step moved",
         true,
         {first,
          {Do::Frame, 11, 41, Gets::GroupsAndSettings},
          {Do::Frame, 11, 41, Gets::GroupsOnly}}},
        {"a steady poll sends nothing again", true, {first, {Do::Poll}, {Do::Poll}, same}},
        {"reopened after an unplug",
         true,
         {first, {Do::Unplug}, {Do::Frame, 11, 40, Gets::Nothing}, {Do::Plug}, first, same}},
        {"bar moved while unplugged",
         true,
         {first,
          {Do::Unplug},
          {Do::Frame, 15, 200, Gets::Nothing},
          {Do::Plug},
          {Do::Frame, 15, 200, Gets::GroupsAndSettings},
          {Do::Frame, 15, 200, Gets::GroupsOnly}}},
        {"no controller at start, plugged in later",
         false,
         {{Do::Frame, 11, 40, Gets::Nothing},
          {Do::Frame, 11, 40, Gets::Nothing},
          {Do::Plug},
          first,
          same}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Controller k(c.plugged_at_start);
        int lit = 0;
        for (const Step& s : c.steps) {
            switch (s.what) {
                case Do::Unplug:
                    k.device.Unplug();
                    (void)k.sink.Poll();
                    continue;
                case Do::Plug:
                    k.device.Plug();
                    (void)k.sink.Poll();
                    continue;
                case Do::Poll:
                    (void)k.sink.Poll();
                    continue;
                case Do::Frame:
                    break;
            }
            lit = lit % kChannelCount + 1;
            k.device.ClearReports();
            k.sink.Show(Controller::Frame(lit, s.brightness, s.step));
            k.sink.WaitIdle();
            std::vector<uint8_t> expected;
            if (s.gets != Gets::Nothing) {
                expected = k.GroupOf(lit);
            }
            if (s.gets == Gets::GroupsAndSettings) {
                for (uint8_t b : SettingsBytes(s.brightness, s.step)) {
                    expected.push_back(b);
                }
            }
            EXPECT_EQ(k.Sent(), expected) << "frame lighting channel " << lit;
        }
        EXPECT_EQ(k.device.Misuse(), 0);
    }
}

TEST(UsbSink, NewBarsLatchedWhileTheSettingsAreWrittenGoWithTheNextFrame) {
    Controller k;
    std::atomic<bool> moved{false};
    // The frame with the bar moved comes while the old brightness byte is on its way.
    k.device.SetWriteHook([&](uint8_t command) {
        if (command == 195 && !moved) {
            moved = true;
            k.sink.Show(Controller::Frame(2, 9, 40));
        }
    });
    k.sink.Show(Controller::Frame(1, 3, 40));
    ASSERT_TRUE(WaitFor([&] { return moved.load(); }));
    k.sink.WaitIdle();
    std::vector<uint8_t> expected = k.GroupOf(1);
    for (uint8_t b : {195, 216, 226}) {
        expected.push_back(b);
    }
    for (uint8_t b : k.GroupOf(2)) {
        expected.push_back(b);
    }
    for (uint8_t b : {201, 216, 226}) {
        expected.push_back(b);
    }
    EXPECT_EQ(k.Sent(), expected);
}

TEST(UsbSink, AStalledControllerGetsTheNewestFrameWhenItIsBack) {
    Controller k;
    k.sink.Show(Controller::Frame(1));
    k.sink.WaitIdle();
    k.device.ClearReports();
    k.device.StallWrites(true);
    k.sink.Show(Controller::Frame(2));  // its first write hangs
    ASSERT_TRUE(WaitFor([&] { return k.device.StalledWrites() == 1; }));
    // The worker's side: 39 more frames, two seconds' worth, on channels 3..18 and round again,
    // with the brightness moved on the way.
    constexpr int kFrames = 39;
    constexpr int kNewest = 3 + (kFrames - 1) % 16;
    std::atomic<int> shown{0};
    std::thread worker([&] {
        for (int i = 0; i < kFrames; ++i) {
            k.sink.Show(Controller::Frame(3 + i % 16, i < 20 ? 11 : 5, 40));
            shown.fetch_add(1);
        }
    });
    const bool all_shown = WaitFor([&] { return shown.load() == kFrames; });
    const int stalled = k.device.StalledWrites();
    k.device.StallWrites(false);  // before any assertion, so a stuck Show ends
    worker.join();
    EXPECT_TRUE(all_shown) << "Show waited for the device: " << shown.load() << " of " << kFrames;
    EXPECT_EQ(stalled, 1);
    k.sink.WaitIdle();
    // The frame under way when the device stalled, then the newest with the brightness moved
    // meanwhile; none of those between them.
    std::vector<uint8_t> expected = k.GroupOf(2);
    for (uint8_t b : k.GroupOf(kNewest)) {
        expected.push_back(b);
    }
    for (uint8_t b : SettingsBytes(5, 40)) {
        expected.push_back(b);
    }
    EXPECT_EQ(k.Sent(), expected);
}

TEST(UsbSink, AllOffIsTheLastWriteEvenWithAFrameInFlight) {
    Controller k;
    k.device.StallWrites(true);
    k.sink.Show(Controller::Frame(1));  // in flight: its first write hangs
    ASSERT_TRUE(WaitFor([&] { return k.device.StalledWrites() == 1; }));
    k.sink.Show(Controller::Frame(2));  // latched behind it
    std::atomic<bool> done{false};
    std::thread exit([&] {
        k.sink.AllOff();
        done = true;
    });
    std::this_thread::sleep_for(100ms);
    const bool returned_while_stalled = done.load();
    k.device.StallWrites(false);
    exit.join();
    EXPECT_FALSE(returned_while_stalled) << "the all-off did not wait for the write under way";
    k.sink.Show(Controller::Frame(3));  // after the all-off: nothing
    k.sink.WaitIdle();
    std::this_thread::sleep_for(50ms);
    const std::vector<uint8_t> sent = k.Sent();
    ASSERT_GE(sent.size(), 3u);
    EXPECT_EQ(std::vector<uint8_t>(sent.end() - 3, sent.end()), (std::vector<uint8_t>{0, 64, 128}));
    const std::vector<uint8_t> first = k.GroupOf(1);
    EXPECT_EQ(std::vector<uint8_t>(sent.begin(), sent.begin() + 3), first);
    EXPECT_EQ(k.device.Misuse(), 0);
}

TEST(UsbSink, OnlyTheControllerDimsAndFadesItself) {
    Controller k;
    EXPECT_TRUE(k.sink.Capabilities().Has(SinkCapability::DimsInHardware));
    EXPECT_TRUE(k.sink.Capabilities().Has(SinkCapability::FadesInHardware));
    test::RecordingPorts ports;
    LptSink lpt(ports, k.board, "");
    test::FakeLockKeys keys;
    BeatLamps leds(keys);
    BeatLampSink keyboard(leds, k.board, "");
    for (const LightSink* s :
         {static_cast<const LightSink*>(&lpt), static_cast<const LightSink*>(&keyboard)}) {
        EXPECT_FALSE(s->Capabilities().Has(SinkCapability::DimsInHardware)) << s->Name();
        EXPECT_FALSE(s->Capabilities().Has(SinkCapability::FadesInHardware)) << s->Name();
    }
}

// Status is read from any thread (a page's view of the outputs) while the poll changes it: each
// read is one the poll left, whole. The thread sanitizer build sees any unguarded field.
TEST(UsbSink, StatusMayBeReadFromAnyThreadWhileThePollChangesIt) {
    Controller k;
    const SinkStatus working = k.sink.Status();
    ASSERT_EQ(working.state, SinkState::Working);
    k.device.Unplug();
    ASSERT_TRUE(k.sink.Poll());
    const SinkStatus lost = k.sink.Status();
    ASSERT_EQ(lost.state, SinkState::Lost);
    std::atomic<bool> stop{false};
    std::atomic<int> odd{0};
    std::atomic<int> reads{0};
    std::thread reader([&] {
        while (!stop) {
            const SinkStatus s = k.sink.Status();
            if (s != working && s != lost) {
                ++odd;
            }
            ++reads;
        }
    });
    for (int i = 0; i < 200; ++i) {
        if (i % 2 == 0) {
            k.device.Plug();
        } else {
            k.device.Unplug();
        }
        EXPECT_TRUE(k.sink.Poll());
    }
    EXPECT_TRUE(WaitFor([&] { return reads > 100; }));
    stop = true;
    reader.join();
    EXPECT_EQ(odd, 0);
    EXPECT_EQ(k.sink.Status(), lost);
}

}  // namespace
}  // namespace orbilux
