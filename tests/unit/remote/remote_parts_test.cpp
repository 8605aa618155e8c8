// SPDX-License-Identifier: GPL-3.0-or-later
// The remote's readers and rules without a socket: a page's messages, a request's head, the
// pairing token's file, and the wait for an address that guesses wrong.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "remote/page_message.h"
#include "remote/pairing_token.h"
#include "remote/remote_limits.h"
#include "remote/request_head.h"
#include "remote/token_throttle.h"

namespace orbilux::remote {
namespace {

using Kind = PageRequest::Kind;

TEST(PageMessage, ReadsTheWordsAndRefusesTheRest) {
    struct Case {
        std::string text;
        std::optional<PageRequest> want;
    };
    const Case cases[] = {
        {"next preset", PageRequest{Kind::kNextPreset, 0}},
        {"next mode", PageRequest{Kind::kNextMode, 0}},
        {"next effect", PageRequest{Kind::kNextEffect, 0}},
        {"preset 0", PageRequest{Kind::kPreset, 0}},
        {"mode 5", PageRequest{Kind::kMode, 5}},
        {"effect 9999", PageRequest{Kind::kEffect, 9999}},
        {"source -1", PageRequest{Kind::kSource, -1}},
        {"source 2", PageRequest{Kind::kSource, 2}},
        {"", std::nullopt},
        {"next", std::nullopt},
        {"next  mode", std::nullopt},
        {"next mode ", std::nullopt},
        {"Next mode", std::nullopt},
        {"preset", std::nullopt},
        {"preset ", std::nullopt},
        {"preset -1", std::nullopt},
        {"source -2", std::nullopt},
        {"source -0", std::nullopt},
        {"effect 10000", std::nullopt},
        {"effect 99999999999", std::nullopt},
        {"preset +1", std::nullopt},
        {"preset 1 ", std::nullopt},
        {"preset  1", std::nullopt},
        {"preset 1x", std::nullopt},
        {"preset 0x1", std::nullopt},
        {std::string("mode 1\0", 7), std::nullopt},
        {"volume 3", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReadPageMessage(c.text), c.want) << '"' << c.text << '"';
    }
}

TEST(RequestHead, ReadsAHeadThatComesInPieces) {
    const std::string request =
        "GET /socket?t=ab HTTP/1.1\r\nHost: 127.0.0.1:8431\r\nUpgrade: websocket\r\n"
        "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
        "Sec-WebSocket-Version: 13\r\nOrigin: http://127.0.0.1:8431\r\n"
        "Cookie: a=1; orbilux_remote=cafe; b=2\r\n\r\n";
    RequestHeadReader reader;
    for (std::size_t i = 0; i + 1 < request.size(); ++i) {
        ASSERT_EQ(reader.Feed(request.substr(i, 1)), RequestHeadReader::State::kMore) << i;
    }
    ASSERT_EQ(reader.Feed(request.substr(request.size() - 1)), RequestHeadReader::State::kDone);
    const RequestHead& head = reader.Head();
    EXPECT_EQ(head.method, "GET");
    EXPECT_EQ(head.target, "/socket?t=ab");
    EXPECT_EQ(head.host, "127.0.0.1:8431");
    EXPECT_EQ(head.origin, "http://127.0.0.1:8431");
    EXPECT_TRUE(head.websocket);
    EXPECT_EQ(CookieValue(head.cookie, "orbilux_remote"), "cafe");
    EXPECT_EQ(CookieValue(head.cookie, "orbilux"), "");
    EXPECT_EQ(QueryValue(head.target, "t"), "ab");
    EXPECT_EQ(QueryValue("/?x=1&t=cd", "t"), "cd");
    EXPECT_EQ(QueryValue("/", "t"), "");
    EXPECT_EQ(TargetPath(head.target), "/socket");

    RequestHeadReader plain;
    ASSERT_EQ(plain.Feed("GET / HTTP/1.1\r\nHost: h\r\n\r\n"), RequestHeadReader::State::kDone);
    EXPECT_FALSE(plain.Head().websocket);
}

TEST(RequestHead, RefusesMalformedAndOversizedHeads) {
    for (const std::string& bad :
         {std::string("GET / HTTP/1.1\r\nHost h\r\n\r\n"), std::string("\x01\x02\r\n\r\n"),
          std::string("GET / HTTP/9\r\n\r\n")}) {
        RequestHeadReader reader;
        EXPECT_EQ(reader.Feed(bad), RequestHeadReader::State::kMalformed) << bad;
    }
    RequestHeadReader reader;
    std::string big = "GET / HTTP/1.1\r\nX: " + std::string(kMaxRequestHeadBytes, 'a');
    EXPECT_EQ(reader.Feed(big), RequestHeadReader::State::kTooLarge);
    RequestHeadReader endless;
    RequestHeadReader::State state = endless.Feed("GET / HTTP/1.1\r\n");
    for (int i = 0; state == RequestHeadReader::State::kMore && i < 10000; ++i) {
        state = endless.Feed("X-A: b\r\n");
    }
    EXPECT_EQ(state, RequestHeadReader::State::kTooLarge) << "a head that never ends";
}

TEST(PairingToken, LivesInAFileOnlyItsOwnerReads) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("orbilux_token_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / kTokenFileName).string();

    const std::optional<std::string> made = LoadOrMakeToken(path);
    ASSERT_TRUE(made.has_value());
    EXPECT_EQ(made->size(), 64u);
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(LoadOrMakeToken(path), made) << "kept across starts";
    EXPECT_NE(NewToken(), made);

    // Readable by others: not trusted, a new one written in its place with the right mode.
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    EXPECT_EQ(ReadToken(path), std::nullopt);
    const std::optional<std::string> again = LoadOrMakeToken(path);
    ASSERT_TRUE(again.has_value());
    EXPECT_NE(again, made);
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    std::ofstream(path, std::ios::trunc) << "not a token\n";
    EXPECT_EQ(ReadToken(path), std::nullopt);

    EXPECT_TRUE(SameToken("abc", "abc"));
    EXPECT_FALSE(SameToken("abc", "abd"));
    EXPECT_FALSE(SameToken("abc", "ab"));
    std::filesystem::remove_all(dir);
}

TEST(TokenThrottle, MakesAnAddressWaitAfterTenWrongInAMinute) {
    using std::chrono::seconds;
    TokenThrottle throttle;
    const TokenThrottle::Clock::time_point t0{};
    for (int i = 0; i < kWrongTokensAllowed - 1; ++i) {
        throttle.Wrong("192.0.2.7", t0 + seconds(i));
        EXPECT_FALSE(throttle.Waiting("192.0.2.7", t0 + seconds(i))) << i;
    }
    // The first wrong one is a minute old now: still nine in the window.
    throttle.Wrong("192.0.2.7", t0 + seconds(60));
    EXPECT_FALSE(throttle.Waiting("192.0.2.7", t0 + seconds(60)));
    throttle.Wrong("192.0.2.7", t0 + seconds(60));
    EXPECT_TRUE(throttle.Waiting("192.0.2.7", t0 + seconds(60))) << "the tenth in a minute";
    EXPECT_FALSE(throttle.Waiting("192.0.2.8", t0 + seconds(60))) << "another address";
    EXPECT_TRUE(throttle.Waiting("192.0.2.7", t0 + seconds(119)));
    EXPECT_FALSE(throttle.Waiting("192.0.2.7", t0 + seconds(120))) << "the minute is over";
    throttle.Wrong("192.0.2.7", t0 + seconds(120));
    EXPECT_FALSE(throttle.Waiting("192.0.2.7", t0 + seconds(120))) << "counting starts again";
}

}  // namespace
}  // namespace orbilux::remote
