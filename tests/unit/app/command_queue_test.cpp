// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/command_queue.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace orbilux {
namespace {

std::optional<Command> Begun(CommandQueue& queue, CommandThread thread) {
    if (std::optional<PostedCommand> posted = queue.Begin(thread)) {
        return posted->command;
    }
    return std::nullopt;
}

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
    EXPECT_FALSE(Begun(queue, CommandThread::Ui));
    EXPECT_EQ(queue.Push({commands::SetMode{3}}), Pushed::First);
    EXPECT_EQ(queue.Push({commands::NextMode{}}), Pushed::Behind);
    EXPECT_EQ(queue.Push({commands::SetBar{21, 9}}), Pushed::Behind);
    EXPECT_EQ(queue.FirstOwner(), CommandThread::Ui);
    EXPECT_FALSE(Begun(queue, CommandThread::Worker)) << "the next mode waits for set mode";
    EXPECT_EQ(Begun(queue, CommandThread::Ui), Command{commands::SetMode{3}});
    EXPECT_FALSE(Begun(queue, CommandThread::Ui)) << "set mode runs already";
    EXPECT_FALSE(Begun(queue, CommandThread::Worker)) << "until set mode has finished";
    EXPECT_EQ(queue.Finish(), CommandThread::Worker);
    EXPECT_FALSE(Begun(queue, CommandThread::Ui)) << "the bar waits for the next mode";
    EXPECT_EQ(Begun(queue, CommandThread::Worker), Command{commands::NextMode{}});
    EXPECT_EQ(queue.Finish(), CommandThread::Ui);
    EXPECT_EQ(Begun(queue, CommandThread::Ui), (Command{commands::SetBar{21, 9}}));
    EXPECT_EQ(queue.Push({commands::NextEffect{}}), Pushed::Behind) << "behind the running bar";
    EXPECT_EQ(queue.Finish(), CommandThread::Worker);
    EXPECT_EQ(Begun(queue, CommandThread::Worker), Command{commands::NextEffect{}});
    EXPECT_FALSE(queue.Finish());
    EXPECT_FALSE(queue.Finish()) << "nothing began: nothing leaves";
    EXPECT_EQ(queue.Push({commands::ChooseSoundSource{"y"}}), Pushed::First)
        << "first again once emptied";
}

TEST(CommandQueue, ClosingTakesWhatHasNotBegunAndRefusesWhatComesLater) {
    CommandQueue queue;
    int replies = 0;
    EXPECT_EQ(queue.Push({commands::SetMode{1}}), Pushed::First);
    EXPECT_EQ(queue.Push({commands::NextMode{}, [&](const CommandResult&) { ++replies; }}),
              Pushed::Behind);
    EXPECT_EQ(queue.Push({commands::SetMode{2}}), Pushed::Behind);
    ASSERT_EQ(Begun(queue, CommandThread::Ui), Command{commands::SetMode{1}});
    const std::vector<PostedCommand> left = queue.Close();
    ASSERT_EQ(left.size(), 2u) << "the running one stays to finish";
    EXPECT_EQ(left[0].command, Command{commands::NextMode{}});
    ASSERT_TRUE(left[0].reply) << "with the reply its poster gave";
    left[0].reply({});
    EXPECT_EQ(replies, 1);
    EXPECT_EQ(left[1].command, Command{commands::SetMode{2}});
    EXPECT_EQ(queue.Push({commands::SetMode{3}}), Pushed::Refused);
    EXPECT_FALSE(queue.Finish()) << "the running one leaves, and nothing comes after it";
    EXPECT_FALSE(Begun(queue, CommandThread::Ui));
}

TEST(CommandQueue, PostsFromManyThreadsKeepEachThreadsOrder) {
    CommandQueue queue;
    constexpr int kThreads = 4;
    constexpr int kEach = 500;
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([&queue, t] {
            for (int i = 0; i < kEach; ++i) {
                (void)queue.Push({commands::SetBar{t, i}});
            }
        });
    }
    std::vector<int> next(kThreads, 0);
    int taken = 0;
    while (taken < kThreads * kEach) {
        if (const std::optional<Command> c = Begun(queue, CommandThread::Ui)) {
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
