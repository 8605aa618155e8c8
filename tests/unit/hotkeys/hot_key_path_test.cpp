// SPDX-License-Identifier: GPL-3.0-or-later
#include "hotkeys/hot_key_path.h"

#include <gtest/gtest.h>

namespace orbilux {
namespace {

TEST(HotKeyPathTest, ThePortalOnlyOnWaylandAndOneLineForEachPath) {
    struct Case {
        const char* what;
        bool wayland, portal, x;
        HotKeyPath path;
        LogLevel level;
        const char* says;
    };
    const Case cases[] = {
        {"X session", false, false, true, HotKeyPath::X11, LogLevel::Info, "through X"},
        {"X session with a portal", false, true, true, HotKeyPath::X11, LogLevel::Info,
         "through X"},
        {"Wayland with the portal", true, true, true, HotKeyPath::Portal, LogLevel::Info, "portal"},
        {"Wayland with the portal, no XWayland", true, true, false, HotKeyPath::Portal,
         LogLevel::Info, "portal"},
        {"Wayland without the portal", true, false, true, HotKeyPath::XWaylandOnly, LogLevel::Warn,
         "only while an X window has the focus"},
        {"no display", false, false, false, HotKeyPath::None, LogLevel::Warn, "do nothing"},
        {"Wayland, nothing", true, false, false, HotKeyPath::None, LogLevel::Warn, "do nothing"},
    };
    for (const Case& c : cases) {
        const HotKeyPath path = ChooseHotKeyPath(c.wayland, c.portal, c.x);
        EXPECT_EQ(path, c.path) << c.what;
        const HotKeyPathNote note = NoteFor(path);
        EXPECT_EQ(note.level, c.level) << c.what;
        EXPECT_NE(note.text.find(c.says), std::string::npos) << c.what << ": " << note.text;
        EXPECT_EQ(note.text.find('\n'), std::string::npos) << c.what;
    }
}

}  // namespace
}  // namespace orbilux
