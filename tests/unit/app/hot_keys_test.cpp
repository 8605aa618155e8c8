// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/hot_keys.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "support/fake_key_state.h"

namespace orbilux {
namespace {

TEST(HotKeys, OnlyWithShiftAndAlt) {
    using H = HotKey;
    struct Case {
        std::set<HotKey> down;
        HotKeyPresses presses;
    };
    const Case cases[] = {
        {{H::Shift, H::Alt, H::F7}, {false, true, false}},
        {{H::Shift, H::Alt, H::F6, H::F8}, {true, false, true}},
        {{H::Shift, H::Alt, H::F6, H::F7, H::F8}, {true, true, true}},
        {{H::Shift, H::Alt}, {}},
        {{H::F6, H::F7, H::F8}, {}},
        {{H::Shift, H::F7}, {}},
        {{H::Alt, H::F7}, {}},
    };
    for (const Case& c : cases) {
        test::ScriptedKeys keys;
        for (HotKey k : c.down) {
            keys.Press(k);
        }
        EXPECT_EQ(ReadHotKeys(keys), c.presses);
        const bool both = c.down.count(H::Shift) && c.down.count(H::Alt);
        if (both) {
            EXPECT_EQ(keys.Asked(), (std::vector<HotKey>{H::Shift, H::Alt, H::F6, H::F7, H::F8}));
        } else {
            for (HotKey asked : keys.Asked()) {
                EXPECT_TRUE(asked == H::Shift || asked == H::Alt);
            }
        }
    }
}

}  // namespace
}  // namespace orbilux
