// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/desktop/show_channel.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <string>

namespace orbilux {
namespace {

// The running copy's side, answering once its descriptor is readable, as the event loop does.
std::optional<std::string> Serve(ShowChannel& channel) {
    pollfd p{channel.Descriptor(), POLLIN, 0};
    if (poll(&p, 1, 5000) != 1) {
        return std::nullopt;
    }
    return channel.Read();
}

TEST(ShowChannelTest, ASecondStartsRequestCarriesItsTokenInShortAndDeepFolders) {
    char base[] = "/tmp/orbilux-show-XXXXXX";
    ASSERT_NE(mkdtemp(base), nullptr);
    // Deeper than a socket address holds (108 bytes), as a test's or a container's folder may be.
    const std::string deep =
        std::string(base) + "/" + std::string(60, 'd') + "/" + std::string(60, 'e');
    std::filesystem::create_directories(deep);
    for (const std::string& folder : {std::string(base), deep}) {
        const std::string path = folder + "/Orbilux.show";
        for (const std::string token : {"", "gnome-shell/orbilux/4-12_TIME9"}) {
            ShowChannel channel(path);
            ASSERT_GE(channel.Descriptor(), 0) << path;
            auto asked = std::async(std::launch::async, [&] { return AskToShow(path, token); });
            EXPECT_EQ(Serve(channel), std::optional<std::string>(token)) << path;
            EXPECT_TRUE(asked.get()) << "the asking copy saw no answer";
        }
        // Gone with the copy: a later start finds nothing and says so at once.
        EXPECT_FALSE(std::filesystem::exists(path));
        EXPECT_FALSE(AskToShow(path, ""));
    }
    std::filesystem::remove_all(base);
}

TEST(ShowChannelTest, ASocketLeftByACrashIsReplacedAndAStrangersLineIsNoRequest) {
    char base[] = "/tmp/orbilux-show-XXXXXX";
    ASSERT_NE(mkdtemp(base), nullptr);
    const std::string path = std::string(base) + "/Orbilux.show";
    {
        // A crashed copy's socket file, nobody listening.
        const int stale = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, path.c_str());
        ASSERT_EQ(bind(stale, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        close(stale);
    }
    ShowChannel channel(path);
    ASSERT_GE(channel.Descriptor(), 0);
    const int other = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(connect(other, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(write(other, "hello\n", 6), 6);
    EXPECT_EQ(Serve(channel), std::nullopt);
    close(other);
    std::filesystem::remove_all(base);
}

}  // namespace
}  // namespace orbilux
