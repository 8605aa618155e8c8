// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/control_board.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "model/control_ids.h"
#include "model/main_window_layout.h"

namespace orbilux {
namespace {

struct ClampCase {
    int id;
    int set;
    int expected;
};

TEST(ControlBoard, BarsHoldMinimumToMaximumLessPage) {
    ControlBoard board;
    CreateMainWindowControls(board);
    const ClampCase cases[] = {
        {ids::ThresholdBarId(5), 40, 39}, {ids::ThresholdBarId(5), -3, 0},
        {ids::kBrightnessBar, 16, 15},    {ids::kBrightnessBar, 15, 15},
        {ids::kStepBar, 256, 255},        {ids::kStepBar, 255, 255},
        {ids::kLevelBar, 61, 60},         {ids::kAruBar, 0, 1},
        {ids::kAruBar, 61, 60},           {ids::kEffectSpeedBar, 9, 5},
        {ids::kEffectSpeedBar, -1, 0},    {ids::kKeyboardToggle, 7, 1},
        {ids::kKeyboardToggle, 0, 0},     {ids::RouteListId(1), 18, 18},
        {ids::RouteListId(1), 19, -1},    {ids::RouteListId(1), -2, -1},
        {ids::kModeList, 5, 5},           {ids::kModeList, 6, -1},
    };
    for (const ClampCase& c : cases) {
        board.SetValue(c.id, c.set);
        EXPECT_EQ(board.Value(c.id), c.expected) << "id " << c.id << " set " << c.set;
    }
    EXPECT_EQ(board.Lowest(ids::kAruBar), 1);
    EXPECT_EQ(board.Highest(ids::kStepBar), 255);
    EXPECT_EQ(board.Highest(ids::RouteListId(3)), 18);
}

TEST(ControlBoard, ListTextFollowsSelectionAndClearingDropsIt) {
    ControlBoard board;
    CreateEffectList(board);
    EXPECT_EQ(board.Value(ids::kEffectList), -1);
    EXPECT_EQ(board.Text(ids::kEffectList), "");
    board.AddItem(ids::kEffectList, "a");
    board.AddItem(ids::kEffectList, "b");
    board.SetValue(ids::kEffectList, 1);
    EXPECT_EQ(board.Text(ids::kEffectList), "b");
    board.SetItemText(ids::kEffectList, 1, "c");
    EXPECT_EQ(board.Text(ids::kEffectList), "c");
    EXPECT_EQ(board.Value(ids::kEffectList), 1);
    board.ClearItems(ids::kEffectList);
    EXPECT_EQ(board.Value(ids::kEffectList), -1);
    EXPECT_EQ(board.ItemCount(ids::kEffectList), 0);
    EXPECT_EQ(board.ItemText(ids::kEffectList, 0), "");
}

TEST(ControlBoard, EveryListenerHearsChangesButNotRepeatsUntilRemoved) {
    ControlBoard board;
    using Heard = std::vector<std::pair<int, uint32_t>>;
    Heard first;
    Heard second;
    std::vector<int> order;
    const int first_id = board.AddListener([&](int id, uint32_t what) {
        first.emplace_back(id, what);
        order.push_back(1);
    });
    const int second_id = board.AddListener([&](int id, uint32_t what) {
        second.emplace_back(id, what);
        order.push_back(2);
    });
    EXPECT_NE(first_id, second_id);
    ASSERT_TRUE(board.Create({ids::kLevelBar, ControlKind::HScrollBar, {}, 0, 70, 10}));
    EXPECT_FALSE(board.Create({ids::kLevelBar, ControlKind::HScrollBar, {}, 0, 70, 10}));
    first.clear();
    second.clear();
    order.clear();
    board.SetValue(ids::kLevelBar, 20);
    board.SetValue(ids::kLevelBar, 20);
    board.SetTooltip(ids::kLevelBar, "t");
    const Heard expected{{ids::kLevelBar, uint32_t{kChangeValue}},
                         {ids::kLevelBar, uint32_t{kChangeTooltip}}};
    EXPECT_EQ(first, expected);
    EXPECT_EQ(second, expected);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 1, 2})) << "in the order they were added";
    board.RemoveListener(first_id);
    board.SetValue(ids::kLevelBar, 30);
    EXPECT_EQ(first, expected) << "a removed listener hears nothing more";
    ASSERT_EQ(second.size(), 3u);
    EXPECT_EQ(second.back(), std::make_pair(ids::kLevelBar, uint32_t{kChangeValue}));
    board.RemoveListener(second_id);
    board.SetValue(ids::kLevelBar, 40);
    EXPECT_EQ(second.size(), 3u);
}

// Listeners come and go while other threads change the board: a removal waits for a call of
// that listener under way on another thread, and a listener may change the board and remove
// itself from inside its own call.
TEST(ControlBoard, ListenersMayComeAndGoWhileOtherThreadsChangeTheBoard) {
    ControlBoard board;
    ASSERT_TRUE(board.Create({ids::kLevelBar, ControlKind::HScrollBar, {}, 0, 70, 10}));
    std::mutex m;
    std::condition_variable cv;
    bool in_call = false;  // guarded by m
    bool release = false;  // guarded by m
    std::atomic<int> calls{0};
    const int slow = board.AddListener([&](int, uint32_t) {
        ++calls;
        std::unique_lock lock(m);
        in_call = true;
        cv.notify_all();
        cv.wait(lock, [&] { return release; });
    });
    std::thread changer([&] { board.SetValue(ids::kLevelBar, 5); });
    {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return in_call; });
    }
    std::atomic<bool> removed{false};
    std::thread remover([&] {
        board.RemoveListener(slow);
        removed = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(removed) << "the call under way on the other thread has not ended";
    {
        std::lock_guard lock(m);
        release = true;
        cv.notify_all();
    }
    remover.join();
    changer.join();
    EXPECT_TRUE(removed);
    board.SetValue(ids::kLevelBar, 6);
    EXPECT_EQ(calls, 1) << "never called once removed";

    int own = 0;
    std::vector<int> values;
    own = board.AddListener([&](int id, uint32_t) {
        values.push_back(board.Value(id));
        if (board.Value(id) < 9) {
            board.SetValue(id, board.Value(id) + 1);  // heard again, from inside its own call
        } else {
            board.RemoveListener(own);
        }
    });
    board.SetValue(ids::kLevelBar, 7);
    EXPECT_EQ(values, (std::vector<int>{7, 8, 9}));
    board.SetValue(ids::kLevelBar, 1);
    EXPECT_EQ(values.size(), 3u);
}

TEST(ControlBoard, TwoThreadsMayWriteAndReadAtOnce) {
    ControlBoard board;
    CreateMainWindowControls(board);
    std::thread writer([&] {
        for (int i = 0; i < 20000; ++i) {
            board.SetValue(ids::ThresholdBarId(1 + i % 18), i % 40);
            board.SetItemText(ids::kModeList, i % 6, std::to_string(i));
        }
    });
    int seen_max = 0;
    for (int i = 0; i < 20000; ++i) {
        seen_max = std::max(seen_max, board.Value(ids::ThresholdBarId(1 + i % 18)));
        (void)board.Text(ids::kModeList);
    }
    writer.join();
    EXPECT_LE(seen_max, 39);
}

TEST(MainWindowLayout, CreatesEveryControlWithItsStartState) {
    ControlBoard board;
    CreateMainWindowControls(board);
    EXPECT_EQ(board.Value(ids::ThresholdBarId(1)), 15);
    EXPECT_EQ(board.Tooltip(ids::ThresholdBarId(1)), "13 \xC3\xF6");
    EXPECT_EQ(board.Tooltip(ids::ThresholdBarId(18)), "10250 \xC3\xF6");
    EXPECT_EQ(board.ItemCount(ids::kModeList), 6);
    EXPECT_EQ(board.ItemText(ids::kModeList, 0), "");
    EXPECT_EQ(board.Value(ids::kBrightnessBar), 11);
    EXPECT_EQ(board.Value(ids::kStepBar), 40);
    EXPECT_EQ(board.Value(ids::kLevelBar), 35);
    EXPECT_EQ(board.Value(ids::kAruBar), 35);
    EXPECT_EQ(board.Value(ids::kEffectSpeedBar), 0);
    EXPECT_EQ(board.Text(ids::kKeyboardToggle), "");
    EXPECT_EQ(board.Text(ids::kInvertToggle), "");
    EXPECT_EQ(board.Text(ids::kLptToggle), "LPT");
    EXPECT_EQ(board.Text(ids::kUsbStatusText), "USBOFF");
    EXPECT_EQ(board.TextColor(ids::kUsbStatusText), 255u);
    EXPECT_EQ(board.Text(ids::kVersionText), "v.2.14");
    EXPECT_EQ(board.TextColor(ids::kVersionText), 255u * 65536u);
    EXPECT_EQ(board.Text(ids::kExpandButton), "<     >");
    EXPECT_EQ(board.Tooltip(ids::kModeList), "");
    EXPECT_EQ(board.Tooltip(ids::kEffectSpeedBar),
              "\xD1\xEA\xEE\xF0\xEE\xF1\xF2\xFC \xFD\xF4\xF4\xE5\xEA\xF2\xEE\xE2");
    for (int pin = 1; pin <= 18; ++pin) {
        EXPECT_EQ(board.Value(ids::RouteListId(pin)), -1);
        EXPECT_EQ(board.ItemCount(ids::RouteListId(pin)), 19);
        EXPECT_EQ(board.ItemText(ids::RouteListId(pin), 18), "18");
    }
    const ControlSpec pc5 = board.Spec(63);
    EXPECT_EQ(board.Text(63), "PC5");
    EXPECT_EQ(pc5.rect.x, 261);
    EXPECT_EQ(pc5.rect.y, 215);
    const ControlSpec ind18 = board.Spec(ids::IndicatorId(18));
    EXPECT_EQ(ind18.rect.x, 10 + 9 * 17);
    EXPECT_EQ(board.Spec(ids::ThresholdBarId(18)).rect.x, ind18.rect.x);
}

}  // namespace
}  // namespace orbilux
