// SPDX-License-Identifier: GPL-3.0-or-later
#include "outputs/lpt_port.h"

#include <gtest/gtest.h>

#include "model/control_ids.h"
#include "model/main_window_layout.h"
#include "outputs/channel_bank.h"
#include "support/fake_io_ports.h"

namespace orbilux {
namespace {

using test::RecordingPorts;
using Writes = std::vector<RecordingPorts::Entry>;

TEST(LptPort, RegisterBytesFromTheChannels) {
    struct Case {
        const char* what;
        bool enabled;
        bool invert;
        std::vector<int> on;  // channels switched on this cycle
        Writes writes;
    };
    const Case cases[] = {
        {"nothing lit", true, false, {}, {{888, 0}, {890, 11}}},
        {"channels 4..11", true, false, {4, 5, 6, 7, 8, 9, 10, 11}, {{888, 255}, {890, 11}}},
        {"channels 12..15: all four control pins high",
         true,
         false,
         {12, 13, 14, 15},
         {{888, 0}, {890, 4}}},
        {"channel 12 clears bit 0", true, false, {12}, {{888, 0}, {890, 10}}},
        {"channel 13 clears bit 1", true, false, {13}, {{888, 0}, {890, 9}}},
        {"channel 14 sets bit 2", true, false, {14}, {{888, 0}, {890, 15}}},
        {"channel 15 clears bit 3", true, false, {15}, {{888, 0}, {890, 3}}},
        {"channels without a port line", true, false, {1, 2, 3, 16, 17, 18}, {{888, 0}, {890, 11}}},
        {"output off whatever is lit", false, false, {4, 11, 12, 14}, {{888, 0}, {890, 11}}},
    };
    for (const Case& c : cases) {
        ControlBoard board;
        IndicatorCanvas canvas;
        CreateMainWindowControls(board);
        ChannelBank bank(board, canvas);
        bank.ResetPortBytes();
        for (int ch : c.on) {
            bank.Set(ch, 1);
        }
        RecordingPorts ports;
        WriteLptPorts(ports, c.enabled, LptBytesFor(bank.SwitchedOn()).data,
                      LptBytesFor(bank.SwitchedOn()).control);
        EXPECT_EQ(ports.writes, c.writes) << c.what;
    }
}

TEST(LptPort, InvertedModeLightsWhatAModeSwitchesOff) {
    ControlBoard board;
    IndicatorCanvas canvas;
    CreateMainWindowControls(board);
    board.SetValue(ids::kInvertToggle, 1);
    ChannelBank bank(board, canvas);
    RecordingPorts ports;

    bank.ResetPortBytes();
    bank.Set(5, 0);
    bank.Set(12, 0);
    WriteLptPorts(ports, true, LptBytesFor(bank.SwitchedOn()).data,
                  LptBytesFor(bank.SwitchedOn()).control);
    bank.ResetPortBytes();
    bank.Set(0, 0);  // all off through inversion: port stays dark
    WriteLptPorts(ports, true, LptBytesFor(bank.SwitchedOn()).data,
                  LptBytesFor(bank.SwitchedOn()).control);
    EXPECT_EQ(ports.writes, (Writes{{888, 2}, {890, 10}, {888, 0}, {890, 11}}));
}

TEST(LptPort, AllOffIsDataThenControl) {
    RecordingPorts ports;
    WriteLptPorts(ports, true, 255, 4);
    LptAllOff(ports);
    EXPECT_EQ(ports.writes, (Writes{{888, 255}, {890, 4}, {888, 0}, {890, 11}}));
}

}  // namespace
}  // namespace orbilux
