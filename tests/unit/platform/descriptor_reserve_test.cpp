// SPDX-License-Identifier: GPL-3.0-or-later
// The descriptor reserve against a real, lowered limit: what may still be opened, and what not.
#include "platform/linux/network/descriptor_reserve.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

namespace orbilux {
namespace {

TEST(DescriptorReserve, ALibrarysDescriptorsMayNotEatIntoTheReserve) {
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    const int lowest = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    ASSERT_GE(lowest, 0);
    close(lowest);
    // Room for exactly 10 more descriptors above the reserve.
    rlimit low = saved;
    low.rlim_cur = static_cast<rlim_t>(lowest + 10 + kDescriptorReserve);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    const bool ten = TooFewDescriptorsFor(10);
    const bool eleven = TooFewDescriptorsFor(11);
    const bool one = TooFewDescriptorsFor(1);
    const bool fd_below = LeavesTooFewDescriptors(lowest + 9);
    const bool fd_at = LeavesTooFewDescriptors(lowest + 10);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    EXPECT_FALSE(one);
    EXPECT_FALSE(ten);
    EXPECT_TRUE(eleven);
    EXPECT_FALSE(fd_below);
    EXPECT_TRUE(fd_at);
}

}  // namespace
}  // namespace orbilux
