// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/command_queue.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace orbilux {
namespace {

TEST(CommandQueue, TheNextStepsAreTheWorkersAndEverythingElseTheUserInterfaceThreads) {
    const struct {
        Command command;
        CommandThread owner;
    } cases[] = {
        {commands::NextPreset{}, CommandThread::Worker},
        {commands::NextMode{}, CommandThread::Worker},
        {commands::NextEffect{}, CommandThread::Worker},
        {commands::SetMode{2}, CommandThread::Ui},
        {commands::SelectPreset{1}, CommandThread::Ui},
        {commands::SelectEffect{1}, CommandThread::Ui},
        {commands::SetBar{21, 3}, CommandThread::Ui},
        {commands::SetSwitch{24, true}, CommandThread::Ui},
        {commands::ChooseSoundSource{"x"}, CommandThread::Ui},
        {commands::ReloadNetworkLights{}, CommandThread::Ui},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OwnerOf(c.command), c.owner) << c.command.index();
    }
}

TEST(CommandQueue, OnlyTheFirstBeginsOnlyOnItsThreadAndNothingAfterItUntilItFinishes) {
    CommandQueue queue;
    EXPECT_FALSE(queue.FirstOwner());
    EXPECT_FALSE(queue.Begin(CommandThread::Ui));
    EXPECT_TRUE(queue.Push(commands::SetMode{3}));
    EXPECT_FALSE(queue.Push(commands::NextMode{}));
    EXPECT_FALSE(queue.Push(commands::SetBar{21, 9}));
    EXPECT_EQ(queue.FirstOwner(), CommandThread::Ui);
    EXPECT_FALSE(queue.Begin(CommandThread::Worker)) << "the next mode waits for set mode";
    EXPECT_EQ(queue.Begin(CommandThread::Ui), Command{commands::SetMode{3}});
    EXPECT_FALSE(queue.Begin(CommandThread::Ui)) << "set mode runs already";
    EXPECT_FALSE(queue.Begin(CommandThread::Worker)) << "until set mode has finished";
    EXPECT_EQ(queue.Finish(), CommandThread::Worker);
    EXPECT_FALSE(queue.Begin(CommandThread::Ui)) << "the bar waits for the next mode";
    EXPECT_EQ(queue.Begin(CommandThread::Worker), Command{commands::NextMode{}});
    EXPECT_EQ(queue.Finish(), CommandThread::Ui);
    EXPECT_EQ(queue.Begin(CommandThread::Ui), (Command{commands::SetBar{21, 9}}));
    EXPECT_FALSE(queue.Push(commands::NextEffect{})) << "behind the running bar";
    EXPECT_EQ(queue.Finish(), CommandThread::Worker);
    EXPECT_EQ(queue.Begin(CommandThread::Worker), Command{commands::NextEffect{}});
    EXPECT_FALSE(queue.Finish());
    EXPECT_FALSE(queue.Finish()) << "nothing began: nothing leaves";
    EXPECT_TRUE(queue.Push(commands::ChooseSoundSource{"y"})) << "first again once emptied";
}

TEST(CommandQueue, PostsFromManyThreadsKeepEachThreadsOrder) {
    CommandQueue queue;
    constexpr int kThreads = 4;
    constexpr int kEach = 500;
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([&queue, t] {
            for (int i = 0; i < kEach; ++i) {
                (void)queue.Push(commands::SetBar{t, i});
            }
        });
    }
    std::vector<int> next(kThreads, 0);
    int taken = 0;
    while (taken < kThreads * kEach) {
        if (const std::optional<Command> c = queue.Begin(CommandThread::Ui)) {
            (void)queue.Finish();
            const auto& bar = std::get<commands::SetBar>(*c);
            ASSERT_EQ(bar.value, next[static_cast<size_t>(bar.id)]) << "poster " << bar.id;
            ++next[static_cast<size_t>(bar.id)];
            ++taken;
        }
    }
    for (std::thread& p : posters) {
        p.join();
    }
    EXPECT_FALSE(queue.FirstOwner());
}

}  // namespace
}  // namespace orbilux
