// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/desktop/wayland_session.h"

#include <gtest/gtest.h>

namespace orbilux {
namespace {

TEST(WaylandSessionTest, ForcesXOnlyOnWaylandWithXWaylandAndNoChoiceOfTheUser) {
    struct Case {
        const char* what;
        const char* wayland;
        const char* display;
        const char* qt;
        const char* session;
        bool use_xcb;
        bool note;
    };
    const Case cases[] = {
        {"X session", nullptr, ":0", nullptr, "x11", false, false},
        {"X session, empty Wayland name", "", ":0", nullptr, nullptr, false, false},
        {"Wayland with XWayland", "wayland-0", ":0", nullptr, "wayland", true, true},
        {"Wayland told only by the session type", nullptr, ":1", nullptr, "wayland", true, true},
        {"Wayland, the user chose a platform", "wayland-0", ":0", "wayland", nullptr, false, true},
        {"Wayland without XWayland", "wayland-0", nullptr, nullptr, nullptr, false, true},
        {"no display at all", nullptr, nullptr, nullptr, "tty", false, false},
    };
    for (const Case& c : cases) {
        const DisplayChoice choice = ChooseDisplay(c.wayland, c.display, c.qt, c.session);
        EXPECT_EQ(choice.use_xcb, c.use_xcb) << c.what;
        EXPECT_EQ(!choice.note.empty(), c.note) << c.what;
        if (c.note) {
            EXPECT_NE(choice.note.find("XWayland"), std::string::npos) << c.what;
        }
    }
}

// The keyboard lamps take the LED class exactly when the display choice sees a Wayland session.
TEST(WaylandSessionTest, TheSessionIsWaylandByItsDisplayNameOrItsType) {
    struct Case {
        const char* wayland;
        const char* session;
        bool wayland_session;
    };
    const Case cases[] = {
        {"wayland-0", nullptr, true}, {nullptr, "wayland", true}, {"", "wayland", true},
        {"", "x11", false},           {nullptr, nullptr, false},  {nullptr, "Wayland", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsWaylandSession(c.wayland, c.session), c.wayland_session)
            << (c.wayland ? c.wayland : "(unset)") << " " << (c.session ? c.session : "(unset)");
        EXPECT_EQ(!ChooseDisplay(c.wayland, ":0", nullptr, c.session).note.empty(),
                  c.wayland_session);
    }
}

TEST(WaylandSessionTest, WaylandIsToldByTheDisplayNameOrTheSessionType) {
    EXPECT_TRUE(IsWaylandSession("wayland-0", nullptr));
    EXPECT_TRUE(IsWaylandSession(nullptr, "wayland"));
    EXPECT_FALSE(IsWaylandSession("", "x11"));
    EXPECT_FALSE(IsWaylandSession(nullptr, nullptr));
}

}  // namespace
}  // namespace orbilux
