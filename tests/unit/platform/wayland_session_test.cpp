// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/desktop/wayland_session.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace orbilux {
namespace {

TEST(WaylandSessionTest, NativeWaylandWhereItAnswersXWhereOnlyItAnswersTheUsersChoiceAlways) {
    struct Case {
        const char* what;
        DisplayEnvironment env;
        const char* platform;
        bool no_display;
        const char* note;  // a part of the note; "" for none
    };
    const Case cases[] = {
        {"X session", {nullptr, ":0", nullptr, "x11", false, true}, "xcb", false, ""},
        {"Wayland with XWayland",
         {"wayland-0", ":0", nullptr, "wayland", true, true},
         "wayland;xcb",
         false,
         ""},
        {"Wayland without XWayland",
         {"wayland-0", nullptr, nullptr, nullptr, true, false},
         "wayland",
         false,
         ""},
        {"Wayland, DISPLAY pointing nowhere",
         {"wayland-0", ":9", nullptr, nullptr, true, false},
         "wayland",
         false,
         ""},
        {"Wayland display gone, XWayland there",
         {"wayland-0", ":0", nullptr, nullptr, false, true},
         "xcb",
         false,
         "wayland-0 does not answer"},
        {"Wayland told only by the session type",
         {nullptr, ":1", nullptr, "wayland", false, true},
         "xcb",
         false,
         "without WAYLAND_DISPLAY"},
        {"the user's platform",
         {"wayland-0", ":0", "offscreen", nullptr, false, false},
         "",
         false,
         ""},
        {"neither answers",
         {"wayland-0", ":9", nullptr, "wayland", false, false},
         "",
         true,
         "neither the Wayland display (WAYLAND_DISPLAY wayland-0) nor the X display (DISPLAY :9)"},
        {"nothing set",
         {nullptr, nullptr, nullptr, "tty", false, false},
         "",
         true,
         "(WAYLAND_DISPLAY unset) nor the X display (DISPLAY unset)"},
    };
    for (const Case& c : cases) {
        const DisplayChoice choice = ChooseDisplay(c.env);
        EXPECT_EQ(choice.platform, c.platform) << c.what;
        EXPECT_EQ(choice.no_display, c.no_display) << c.what;
        if (c.note[0] == '\0') {
            EXPECT_EQ(choice.note, "") << c.what;
        } else {
            EXPECT_NE(choice.note.find(c.note), std::string::npos) << c.what << ": " << choice.note;
        }
    }
}

TEST(WaylandSessionTest, AWaylandDisplayAnswersOnlyWhereASocketListens) {
    char folder[] = "/tmp/orbilux-wayland-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/wayland-7";
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    EXPECT_TRUE(WaylandDisplayAnswers("wayland-7", folder));
    EXPECT_TRUE(WaylandDisplayAnswers(path.c_str(), nullptr));  // a path needs no runtime folder
    EXPECT_FALSE(WaylandDisplayAnswers("wayland-8", folder));
    EXPECT_FALSE(WaylandDisplayAnswers("wayland-7", nullptr));
    EXPECT_FALSE(WaylandDisplayAnswers("", folder));
    close(listener);
    // A stale socket file whose compositor is gone answers no more.
    EXPECT_FALSE(WaylandDisplayAnswers("wayland-7", folder));
    unlink(path.c_str());
    rmdir(folder);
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
        // Told the Wayland display is gone, only a Wayland session says it goes through X.
        const DisplayEnvironment env{c.wayland, ":0", nullptr, c.session, false, true};
        EXPECT_EQ(!ChooseDisplay(env).note.empty(), c.wayland_session);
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
