// SPDX-License-Identifier: GPL-3.0-or-later
#include "log/log.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace orbilux {
namespace {

TEST(LogLevelFromText, NamesAndFallback) {
    struct Case {
        const char* text;
        LogLevel level;
    };
    const Case cases[] = {{"debug", LogLevel::Debug}, {"INFO", LogLevel::Info},
                          {"warn", LogLevel::Warn},   {nullptr, LogLevel::Warn},
                          {"", LogLevel::Warn},       {"verbose", LogLevel::Warn}};
    for (const Case& c : cases) {
        EXPECT_EQ(LogLevelFromText(c.text), c.level) << (c.text ? c.text : "(null)");
    }
}

TEST(Log, WritesWholeLinesAtOrAboveItsLevel) {
    std::vector<std::string> lines;
    Log log(LogLevel::Info, [&](std::string_view line) { lines.emplace_back(line); });
    log.Debug("hidden");
    log.Info("usb: no VID set");
    log.Warn(WithErrno("parport: /dev/parport0", ENOENT));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "orbilux: info: usb: no VID set\n");
    EXPECT_EQ(lines[1], "orbilux: warn: parport: /dev/parport0: No such file or directory\n");
}

TEST(Log, NamesFromOutsideCannotSteerTheTerminal) {
    std::vector<std::string> lines;
    Log log(LogLevel::Warn, [&](std::string_view line) { lines.emplace_back(line); });
    // A source description any local client may set: a colour change, a NUL, a line break.
    log.Warn(std::string("sound: source \x1b[2J\x1b]0;owned\x07 lost\0\nfake line", 44));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0],
              "orbilux: warn: sound: source \\x1b[2J\\x1b]0;owned\\x07 lost\\x00\\x0afake line\n");
    EXPECT_EQ(lines[0].find('\x1b'), std::string::npos);
    EXPECT_EQ(lines[0].find('\0'), std::string::npos);
}

}  // namespace
}  // namespace orbilux
