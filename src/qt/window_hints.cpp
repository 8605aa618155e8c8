// SPDX-License-Identifier: GPL-3.0-or-later
#include "qt/window_hints.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

namespace orbilux {

namespace {

// _MOTIF_WM_HINTS fields and bits (Motif's MwmUtil.h, as every X window manager reads them).
constexpr uint32_t kHintsFunctions = 1u << 0;
constexpr uint32_t kHintsDecorations = 1u << 1;
constexpr uint32_t kFuncMove = 1u << 2;
constexpr uint32_t kFuncMinimize = 1u << 3;
constexpr uint32_t kFuncClose = 1u << 5;
constexpr uint32_t kDecorBorder = 1u << 1;
constexpr uint32_t kDecorTitle = 1u << 3;
constexpr uint32_t kDecorMenu = 1u << 4;
constexpr uint32_t kDecorMinimize = 1u << 5;

// How long a window manager may take to answer a request for frame extents, in milliseconds.
constexpr int kFrameExtentsWaitMs = 300;

struct FreeReply {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    Reply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// The window manager lists what it supports in _NET_SUPPORTED on the root window.
bool Supported(xcb_connection_t* c, xcb_window_t root, xcb_atom_t what) {
    Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
        c, xcb_get_property(c, 0, root, Atom(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM, 0, 4096),
        nullptr));
    if (!r || r->format != 32) {
        return false;
    }
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(r.get()));
    const int n = xcb_get_property_value_length(r.get()) / 4;
    for (int i = 0; i < n; ++i) {
        if (atoms[i] == what) {
            return true;
        }
    }
    return false;
}

void SetMotifHints(xcb_connection_t* c, xcb_window_t window, FrameButtons buttons) {
    const xcb_atom_t atom = Atom(c, "_MOTIF_WM_HINTS");
    if (atom == XCB_ATOM_NONE) {
        return;
    }
    const bool minimise = buttons == FrameButtons::TitleMinimiseClose;
    // flags, functions, decorations, input mode, status
    const uint32_t hints[5] = {
        kHintsFunctions | kHintsDecorations,
        kFuncMove | kFuncClose | (minimise ? kFuncMinimize : 0u),
        kDecorBorder | kDecorTitle | (minimise ? kDecorMenu | kDecorMinimize : 0u),
        0,
        0,
    };
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom, atom, 32, 5, hints);
}

}  // namespace

QMargins FrameExtents(FrameButtons buttons) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr) {
        return {};
    }
    xcb_connection_t* c = x11->connection();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_atom_t request = Atom(c, "_NET_REQUEST_FRAME_EXTENTS");
    const xcb_atom_t extents = Atom(c, "_NET_FRAME_EXTENTS");
    if (screen == nullptr || request == XCB_ATOM_NONE || extents == XCB_ATOM_NONE ||
        !Supported(c, screen->root, request)) {
        return {};
    }
    // A stand-in that is never mapped: the program's own window, once it has a native window,
    // is placed by the window manager by its client area rather than by its frame.
    const xcb_window_t probe = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    SetMotifHints(c, probe, buttons);
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = probe;
    message.type = request;
    xcb_send_event(c, 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(c);
    QMargins margins;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kFrameExtentsWaitMs);
    while (std::chrono::steady_clock::now() < deadline) {
        Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
            c, xcb_get_property(c, 0, probe, extents, XCB_ATOM_CARDINAL, 0, 4), nullptr));
        if (r && r->format == 32 && xcb_get_property_value_length(r.get()) == 16) {
            const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(r.get()));
            // left, right, top, bottom
            margins = QMargins(static_cast<int>(v[0]), static_cast<int>(v[2]),
                               static_cast<int>(v[1]), static_cast<int>(v[3]));
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    xcb_destroy_window(c, probe);
    xcb_flush(c);
    return margins;
}

void AskForFrame(QWidget* window, FrameButtons buttons) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || window == nullptr || !window->isWindow()) {
        return;
    }
    xcb_connection_t* c = x11->connection();
    SetMotifHints(c, static_cast<xcb_window_t>(window->winId()), buttons);
    xcb_flush(c);
}

}  // namespace orbilux
