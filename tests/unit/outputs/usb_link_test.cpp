// SPDX-License-Identifier: GPL-3.0-or-later
#include "outputs/usb_link.h"

#include <gtest/gtest.h>

#include <thread>

#include "app/usb_status.h"
#include "model/control_ids.h"
#include "model/main_window_layout.h"
#include "outputs/device_reports.h"
#include "outputs/usb_sink.h"
#include "support/simulated_controller.h"
#include "text/builtin_texts.h"

namespace orbilux {
namespace {

constexpr uint16_t kVid = 0x1209;
constexpr uint16_t kPid = 0x4C58;
constexpr uint16_t kVersion = 0x0102;

std::vector<HidDeviceInfo> Others(int count, uint16_t vid = 0x046D, uint16_t pid = 0xC52B) {
    std::vector<HidDeviceInfo> out;
    for (int i = 0; i < count; ++i) {
        out.push_back(HidDeviceInfo{"/dev/other" + std::to_string(i), vid, pid, 1});
    }
    return out;
}

// The program around one link: board, poll, and the sink the cycle shows its frames on.
struct Program {
    SimulatedController device{HidDeviceInfo{"/dev/hidraw7", kVid, kPid, kVersion}};
    ControlBoard board;
    Log log{LogLevel::Warn, [](std::string_view) {}};
    UsbSink sink{device, board, log};
    UsbLink& link = sink.Link();

    Program() {
        CreateMainWindowControls(board);
        link.SetIds(kVid, kPid);
        // PD0, PB0 and PC0 (pins 1, 10, 17) follow channel 1: group bytes 129, 65, 1.
        for (int pin : {1, 10, 17}) {
            board.SetValue(ids::RouteListId(pin), 1);
        }
    }
    // As the engine's poll does: the caption follows the sink's status when it changes.
    void Poll() {
        if (sink.Poll()) {
            ShowUsbStatus(board, sink.Status());
        }
    }
    // One worker output step with channel 1 lit and the bars as they stand, until it is written.
    void Cycle() {
        LightFrame frame;
        frame.bank[1] = 1;
        frame.brightness = board.Value(ids::kBrightnessBar);
        frame.step = board.Value(ids::kStepBar);
        sink.Show(frame);
        sink.WaitIdle();
    }
    std::string Status() const { return board.Text(ids::kUsbStatusText); }
    uint32_t StatusColor() const { return board.TextColor(ids::kUsbStatusText); }
    size_t Received() const { return device.State().reports.size(); }
};

TEST(UsbLink, PollFollowsPlugAndUnplug) {
    Program p;
    p.device.Unplug();

    p.Poll();  // absent at start
    EXPECT_EQ(p.Status(), texts::kUsbOff);
    EXPECT_EQ(p.StatusColor(), Rgb(255, 0, 0));
    EXPECT_EQ(p.link.LastPresent(), 0);
    EXPECT_EQ(p.link.DeviceLost(), 0);
    EXPECT_FALSE(p.link.HasHandle());

    p.Cycle();  // nothing connected: nothing written
    EXPECT_EQ(p.Received(), 0u);

    p.device.Plug();  // first plugged in after start: group bytes, brightness and step
    p.Poll();
    EXPECT_EQ(p.Status(), texts::kUsbOn);
    EXPECT_EQ(p.StatusColor(), Rgb(15, 255, 0));
    EXPECT_EQ(p.link.LastPresent(), 1);
    p.Cycle();
    EXPECT_EQ(p.device.State().Commands(), (std::vector<uint8_t>{1, 65, 129, 203, 216, 226}));
    EXPECT_EQ(p.device.State().brightness, 11);

    p.device.Unplug();                                           // within one poll
    EXPECT_EQ(p.link.WriteReport(MakeReport(0).data(), 2), -1);  // stale handle until the poll
    p.Poll();
    EXPECT_EQ(p.Status(), texts::kUsbOff);
    EXPECT_EQ(p.StatusColor(), Rgb(255, 0, 0));
    EXPECT_EQ(p.link.DeviceLost(), 1);
    EXPECT_FALSE(p.link.HasHandle());
    EXPECT_EQ(p.device.OpenHandles(), 0);
    EXPECT_EQ(p.link.WriteReport(MakeReport(0).data(), 2), 0);

    p.device.Plug();  // back: brightness and step again in the next cycle
    p.device.ClearReports();
    p.Poll();
    EXPECT_EQ(p.Status(), texts::kUsbOn);
    EXPECT_EQ(p.link.DeviceLost(), 0);
    p.Cycle();
    EXPECT_EQ(p.device.State().Commands(), (std::vector<uint8_t>{1, 65, 129, 203, 216, 226}));
    EXPECT_EQ(p.device.State().brightness, 11);
    EXPECT_EQ(p.device.State().Step(), 40);
    EXPECT_EQ(p.device.Misuse(), 0);
}

TEST(UsbLink, SteadyPollChangesNothing) {
    Program p;
    p.Poll();
    ASSERT_EQ(p.device.OpenHandles(), 1);
    const int walks = p.device.EnumerateCalls();
    p.board.SetCaption(ids::kUsbStatusText, "x");
    p.Poll();
    p.Poll();
    EXPECT_EQ(p.device.EnumerateCalls(), walks + 2);  // one walk per poll, no reopen
    EXPECT_EQ(p.device.OpenHandles(), 1);
    EXPECT_EQ(p.Status(), "x");
}

TEST(UsbLink, RefusedOpenStaysOffAndRetries) {
    Program p;
    p.device.RefuseOpen(true);  // e.g. no udev rule yet
    p.Poll();
    EXPECT_EQ(p.Status(), texts::kUsbOff);
    EXPECT_EQ(p.link.LastPresent(), 0);
    EXPECT_FALSE(p.link.HasHandle());
    p.device.RefuseOpen(false);  // the udev rule applied while the program runs
    p.Poll();
    EXPECT_EQ(p.Status(), texts::kUsbOn);
    p.Cycle();
    EXPECT_EQ(p.Received(), 6u);  // group bytes, then brightness and step
    EXPECT_EQ(p.device.State().brightness, 11);
    EXPECT_EQ(p.device.State().Step(), 40);
}

TEST(UsbLink, MatchingRules) {
    struct Case {
        const char* what;
        int64_t vid, pid;
        int version, index;
        bool found;    // FindDevice with these arguments
        bool present;  // PollDevice with these ids
    };
    const Case cases[] = {
        {"exact ids, any version", kVid, kPid, kAnyVersion, 0, true, true},
        {"higher bits of the product id ignored", kVid, 0x7FFF0000LL + kPid, kAnyVersion, 0, true,
         true},
        {"higher bits of the vendor id ignored", 0x10000LL + kVid, kPid, kAnyVersion, 0, true,
         true},
        {"negative number with the same low bits", -65536LL + kVid, kPid, kAnyVersion, 0, true,
         true},
        {"other vendor", kVid + 1, kPid, kAnyVersion, 0, false, false},
        {"other product", kVid, kPid ^ 1, kAnyVersion, 0, false, false},
        {"ids swapped", kPid, kVid, kAnyVersion, 0, false, false},
        {"missing keys give 0", 0, 0, kAnyVersion, 0, false, false},
        {"exact version", kVid, kPid, kVersion, 0, true, true},
        {"other version, the poll asks for any", kVid, kPid, kVersion + 1, 0, false, true},
        {"second match absent", kVid, kPid, kAnyVersion, 1, false, true},
    };
    for (const Case& c : cases) {
        Program p;
        p.device.ListBefore(Others(3));
        p.device.ListAfter(Others(2, 0x0001, 0x0002));
        EXPECT_EQ(p.link.FindDevice(c.pid, c.vid, c.version, c.index), c.found) << c.what;
        p.link.SetIds(c.vid, c.pid);
        p.Poll();
        EXPECT_EQ(p.link.LastPresent(), c.present ? 1 : 0) << c.what;
    }
}

TEST(UsbLink, TwoMatchingDevicesUseTheLowerIndex) {
    Program p;
    p.device.AddSecondController("/dev/hidraw8");
    EXPECT_TRUE(p.link.FindDevice(kPid, kVid, kAnyVersion, 1));
    EXPECT_FALSE(p.link.FindDevice(kPid, kVid, kAnyVersion, 2));
    p.Poll();
    p.Cycle();
    EXPECT_EQ(p.device.State(0).reports.size(), 6u);  // group bytes, brightness and step
    EXPECT_TRUE(p.device.State(1).reports.empty());
}

TEST(UsbLink, OnlyTheFirst256InterfacesAreExamined) {
    for (int before : {255, 256, 300}) {
        Program p;
        p.device.ListBefore(Others(before));
        p.Poll();
        EXPECT_EQ(p.link.LastPresent(), before < kMaxInterfaces ? 1 : 0) << before;
    }
}

TEST(UsbLink, WriteAfterCloseSeesNoHandle) {
    Program p;
    ASSERT_TRUE(p.link.OpenDevice(kPid, kVid, kAnyVersion, 0));
    const DeviceReport r = MakeReport(64);
    EXPECT_EQ(p.link.WriteReport(r.data(), 2), 2);
    EXPECT_EQ(p.link.WriteReport(r.data(), 0), 0);
    EXPECT_EQ(p.link.WriteReport(nullptr, 2), 0);
    p.link.CloseDevice();
    EXPECT_EQ(p.link.WriteReport(r.data(), 2), 0);
    p.link.CloseDevice();  // closing twice is harmless
    EXPECT_EQ(p.Received(), 1u);
    EXPECT_EQ(p.device.OpenHandles(), 0);
    EXPECT_EQ(p.device.Misuse(), 0);
}

TEST(UsbLink, ReportsOfAnotherLengthAreRejectedByTheDevice) {
    Program p;
    ASSERT_TRUE(p.link.OpenDevice(kPid, kVid, kAnyVersion, 0));
    const uint8_t three[3] = {0, 1, 2};
    const uint8_t bad_id[2] = {1, 5};
    EXPECT_EQ(p.link.WriteReport(three, 3), -1);
    EXPECT_EQ(p.link.WriteReport(bad_id, 2), -1);
    EXPECT_EQ(p.device.State().rejected_writes, 2);
    EXPECT_EQ(p.Received(), 0u);
}

TEST(UsbLink, DestructionClosesTheDevice) {
    SimulatedController device{HidDeviceInfo{"/dev/hidraw7", kVid, kPid, kVersion}};
    {
        UsbLink link(device);
        ASSERT_TRUE(link.OpenDevice(kPid, kVid, kAnyVersion, 0));
        EXPECT_EQ(device.OpenHandles(), 1);
    }
    EXPECT_EQ(device.OpenHandles(), 0);
}

TEST(UsbLink, WorkerWritesWhilePollReplugs) {
    Program p;
    p.Poll();
    std::atomic<bool> stop{false};
    std::atomic<int> cycles{0};
    std::thread worker([&] {
        while (!stop.load()) {
            p.Cycle();
            cycles.fetch_add(1);
        }
    });
    for (int round = 0; round < 200; ++round) {
        p.device.Unplug();
        p.Poll();
        p.device.Plug();
        p.Poll();
    }
    // Let the worker get through a few more cycles on the last handle.
    const int seen = cycles.load();
    while (cycles.load() < seen + 5) {
        std::this_thread::yield();
    }
    stop = true;
    worker.join();
    EXPECT_EQ(p.device.Misuse(), 0);
    EXPECT_EQ(p.device.OpenHandles(), 1);
    EXPECT_EQ(p.Status(), texts::kUsbOn);
    EXPECT_FALSE(p.device.State().reports.empty());
    EXPECT_EQ(p.device.State().rejected_writes, 0);
}

}  // namespace
}  // namespace orbilux
