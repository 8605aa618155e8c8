// SPDX-License-Identifier: GPL-3.0-or-later
#include "outputs/device_reports.h"

#include <gtest/gtest.h>

#include <random>

#include "model/control_ids.h"
#include "model/indicator_canvas.h"
#include "model/main_window_layout.h"
#include "outputs/usb_link.h"
#include "support/simulated_controller.h"

namespace orbilux {
namespace {

using Routes = std::array<int, kPinCount>;
using Bank = std::array<int32_t, kChannelCount + 1>;
using Reports = std::vector<DeviceReport>;

constexpr uint16_t kVid = 0x1209;
constexpr uint16_t kPid = 0x4C58;

Routes AllRoutes(int route) {
    Routes r;
    r.fill(route);
    return r;
}

Bank BankWith(std::initializer_list<int> on, int entry0 = 0) {
    Bank b{};
    b[0] = entry0;
    for (int ch : on) {
        b[static_cast<size_t>(ch)] = 1;
    }
    return b;
}

// A connected simulated controller and an open link to it.
struct Wire {
    SimulatedController device{HidDeviceInfo{"/dev/hidraw3", kVid, kPid, 0x0100}};
    UsbLink link{device};
    Wire() {
        link.SetIds(kVid, kPid);
        EXPECT_TRUE(link.OpenDevice(kPid, kVid, kAnyVersion, 0));
    }
    Reports Sent() const { return device.State().reports; }
};

TEST(DeviceReports, GroupBytesOnTheWire) {
    struct Case {
        const char* what;
        Routes routes;
        Bank bank;
        Reports wire;
    };
    Routes first_six = AllRoutes(0);
    for (int pin = 1; pin <= 6; ++pin) {
        first_six[static_cast<size_t>(pin - 1)] = pin;
    }
    Routes only_pb4 = AllRoutes(1);
    only_pb4[10] = 5;
    Routes only_pc4 = AllRoutes(1);
    only_pc4[16] = 7;
    Routes only_pc5 = AllRoutes(1);
    only_pc5[17] = 7;
    Routes shared = AllRoutes(2);
    shared[0] = 9;   // PD0
    shared[12] = 9;  // PC0

    const Case cases[] = {
        {"all unrouted, all off", AllRoutes(0), BankWith({}), {{0, 0}, {0, 64}, {0, 128}}},
        {"all unrouted after an inverted all-off",
         AllRoutes(0),
         BankWith({}, 1),
         {{0, 63}, {0, 127}, {0, 191}}},
        {"routes 1..6 on OUT1..OUT6, channels 1..6 on",
         first_six,
         BankWith({1, 2, 3, 4, 5, 6}),
         {{0, 0}, {0, 64}, {0, 191}}},
        {"only PB4", only_pb4, BankWith({5}), {{0, 0}, {0, 80}, {0, 128}}},
        {"only PC4", only_pc4, BankWith({7}), {{0, 1}, {0, 64}, {0, 128}}},
        {"only PC5", only_pc5, BankWith({7}), {{0, 2}, {0, 64}, {0, 128}}},
        {"two pins on one channel", shared, BankWith({9}), {{0, 32}, {0, 64}, {0, 129}}},
        {"a lit channel no pin names is not sent",
         AllRoutes(3),
         BankWith({4, 18}),
         {{0, 0}, {0, 64}, {0, 128}}},
        {"no selection is off, even with entry 0 at 1",
         AllRoutes(-1),
         BankWith({}, 1),
         {{0, 0}, {0, 64}, {0, 128}}},
        {"stored routes outside 0..18 are off",
         AllRoutes(19),
         BankWith({1, 18}, 1),
         {{0, 0}, {0, 64}, {0, 128}}},
    };
    for (const Case& c : cases) {
        Wire w;
        SendGroupBytes(w.link, ComposeGroupBytes(c.routes, c.bank));
        EXPECT_EQ(w.Sent(), c.wire) << c.what;
    }
}

TEST(DeviceReports, EachPinAloneLandsOnItsBit) {
    struct Expect {
        const char* pin;
        uint8_t pc, pb, pd;
    };
    const Expect table[kPinCount] = {
        {"PD0", 0, 64, 129},  {"PD1", 0, 64, 130},  {"PD3", 0, 64, 132}, {"PD5", 0, 64, 136},
        {"PD6", 0, 64, 144},  {"PD7", 0, 64, 160},  {"PB0", 0, 96, 128}, {"PB1", 0, 72, 128},
        {"PB2", 0, 66, 128},  {"PB3", 0, 65, 128},  {"PB4", 0, 80, 128}, {"PB5", 0, 68, 128},
        {"PC0", 32, 64, 128}, {"PC1", 16, 64, 128}, {"PC2", 8, 64, 128}, {"PC3", 4, 64, 128},
        {"PC4", 1, 64, 128},  {"PC5", 2, 64, 128},
    };
    for (int pin = 1; pin <= kPinCount; ++pin) {
        Routes routes = AllRoutes(1);  // channel 1 off
        routes[static_cast<size_t>(pin - 1)] = 2;
        const Expect& e = table[pin - 1];
        EXPECT_EQ(ComposeGroupBytes(routes, BankWith({2})), (GroupBytes{e.pc, e.pb, e.pd}))
            << e.pin;
        EXPECT_STREQ(kPinLabels[static_cast<size_t>(pin - 1)], e.pin);
    }
}

TEST(DeviceReports, ControllerDecodesWhatTheBoardRoutes) {
    // Random routes and channel states, composed from the board and the bank, decoded by the
    // simulated device's own wiring: each pin must show its routed channel.
    ControlBoard board;
    IndicatorCanvas canvas;
    CreateMainWindowControls(board);
    ChannelBank bank(board, canvas);
    std::mt19937 rng(7);
    for (int round = 0; round < 50; ++round) {
        Routes routes{};
        for (int pin = 1; pin <= kPinCount; ++pin) {
            routes[static_cast<size_t>(pin - 1)] = static_cast<int>(rng() % 19);
            board.SetValue(ids::RouteListId(pin), routes[static_cast<size_t>(pin - 1)]);
        }
        bank.Set(0, static_cast<int>(rng() % 2));
        for (int ch = 1; ch <= kChannelCount; ++ch) {
            bank.Set(ch, static_cast<int>(rng() % 2));
        }
        Wire w;
        SendGroupBytes(w.link, ComposeGroupBytes(board, bank));
        const DecodedState got = w.device.State();
        ASSERT_EQ(got.reports.size(), 3u);
        for (int pin = 1; pin <= kPinCount; ++pin) {
            EXPECT_EQ(got.pins[static_cast<size_t>(pin - 1)],
                      bank.Entry(routes[static_cast<size_t>(pin - 1)]))
                << "round " << round << " pin " << pin;
        }
    }
}

TEST(DeviceReports, RouteListsWithoutSelectionSendOff) {
    ControlBoard board;
    IndicatorCanvas canvas;
    CreateMainWindowControls(board);  // route lists start with no selection
    ChannelBank bank(board, canvas);
    board.SetValue(ids::kInvertToggle, 1);
    bank.Set(0, 0);  // everything "on" after inversion, entry 0 too
    EXPECT_EQ(ComposeGroupBytes(board, bank), (GroupBytes{0, 64, 128}));
    board.SetValue(ids::RouteListId(1), 0);  // PD0 to "no channel": entry 0
    EXPECT_EQ(ComposeGroupBytes(board, bank), (GroupBytes{0, 64, 129}));
}

TEST(DeviceReports, SettingsBytes) {
    struct Case {
        int brightness, step;
        std::array<uint8_t, 3> bytes;
    };
    const Case cases[] = {
        {15, 0, {207, 208, 224}},   {0, 255, {192, 223, 239}}, {11, 40, {203, 216, 226}},
        {16, 256, {207, 223, 239}}, {-1, -1, {192, 208, 224}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SettingsBytes(c.brightness, c.step), c.bytes) << c.brightness << " " << c.step;
    }
}

TEST(DeviceReports, AllOffIgnoresChannelsAndInversion) {
    Wire w;
    SendGroupBytes(w.link, GroupBytes{63, 127, 191});
    SendAllOff(w.link);
    const Reports sent = w.Sent();
    ASSERT_EQ(sent.size(), 6u);
    EXPECT_EQ(Reports(sent.begin() + 3, sent.end()), (Reports{{0, 0}, {0, 64}, {0, 128}}));
    EXPECT_EQ(w.device.State().pins, (std::array<int, kPinCount>{}));
}

}  // namespace
}  // namespace orbilux
