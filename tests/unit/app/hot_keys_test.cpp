#include "app/hot_keys.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace orbilux {
namespace {

// Keys held down by a script; every query is logged.
class ScriptedKeys final : public KeyState {
  public:
    explicit ScriptedKeys(std::set<HotKey> down) : down_(std::move(down)) {}
    bool IsDown(HotKey key) override {
        asked.push_back(key);
        return down_.count(key) != 0;
    }
    std::vector<HotKey> asked;

  private:
    std::set<HotKey> down_;
};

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
        ScriptedKeys keys(c.down);
        EXPECT_EQ(ReadHotKeys(keys), c.presses);
        const bool both = c.down.count(H::Shift) && c.down.count(H::Alt);
        if (both) {
            EXPECT_EQ(keys.asked, (std::vector<HotKey>{H::Shift, H::Alt, H::F6, H::F7, H::F8}));
        } else {
            for (HotKey asked : keys.asked) {
                EXPECT_TRUE(asked == H::Shift || asked == H::Alt);
            }
        }
    }
}

}  // namespace
}  // namespace orbilux
