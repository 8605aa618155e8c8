// SPDX-License-Identifier: GPL-3.0-or-later
#include "outputs/channel_bank.h"

#include <gtest/gtest.h>

#include "outputs/lpt_port.h"

#include "model/control_ids.h"
#include "model/main_window_layout.h"

namespace orbilux {
namespace {

struct Fixture {
    ControlBoard board;
    IndicatorCanvas canvas;
    ChannelBank bank{board, canvas};
    Fixture() { CreateMainWindowControls(board); }
};

TEST(ChannelBank, PortBytesCollectLitChannels) {
    struct Case {
        std::vector<int> on;
        int data;
        int control;
    };
    const Case cases[] = {
        {{}, 0, 11},
        {{4, 5, 6, 7, 8, 9, 10, 11}, 255, 11},
        {{12, 13, 14, 15}, 0, 4},
        {{12}, 0, 10},
        {{14}, 0, 15},
        {{1, 2, 3, 16, 17, 18}, 0, 11},
        {{5}, 2, 11},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.bank.ResetPortBytes();
        for (int ch : c.on) {
            f.bank.Set(ch, 1);
        }
        EXPECT_EQ(LptBytesFor(f.bank.SwitchedOn()).data, c.data);
        EXPECT_EQ(LptBytesFor(f.bank.SwitchedOn()).control, c.control);
        for (int ch : c.on) {
            EXPECT_EQ(f.bank.Entry(ch), 1);
        }
    }
}

TEST(ChannelBank, InversionFlipsStoredStateAndPortBits) {
    Fixture f;
    f.board.SetValue(ids::kInvertToggle, 1);
    f.bank.ResetPortBytes();
    f.bank.Set(5, 0);
    EXPECT_EQ(f.bank.Entry(5), 1);
    EXPECT_EQ(LptBytesFor(f.bank.SwitchedOn()).data, 2);
    EXPECT_EQ(f.canvas.Shown(5)[8 * 10], f.canvas.colors.lamps[5]);

    f.bank.ResetPortBytes();
    f.bank.Set(0, 0);
    for (int i = 0; i <= 18; ++i) {
        EXPECT_EQ(f.bank.Entry(i), 1) << i;
    }
    EXPECT_EQ(LptBytesFor(f.bank.SwitchedOn()).data, 0);
    EXPECT_EQ(LptBytesFor(f.bank.SwitchedOn()).control, 11);
    for (int n = 1; n <= 18; ++n) {
        EXPECT_EQ(f.canvas.Shown(n)[8 * 10], f.canvas.colors.lamps[0]);
    }
}

TEST(ChannelBank, IndexNineteenChangesNothing) {
    Fixture f;
    f.bank.Set(19, 1);
    f.bank.Set(-1, 1);
    for (int i = 0; i <= 18; ++i) {
        EXPECT_EQ(f.bank.Entry(i), 0);
    }
    uint64_t v = 0;
    IndicatorPicture p;
    for (int n = 1; n <= 18; ++n) {
        EXPECT_FALSE(f.canvas.CopyIfChanged(n, &v, &p));
    }
}

}  // namespace
}  // namespace orbilux
