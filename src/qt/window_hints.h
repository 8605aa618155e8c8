// SPDX-License-Identifier: GPL-3.0-or-later
// What a top-level window asks of the X window manager: exactly the frame buttons and actions it
// has (Motif window-manager hints, which Qt fills with resize and maximise regardless). Qt writes
// its own hints when it maps a window, so call this after each show. No-op off X11.
#pragma once

#include <QMargins>

class QWidget;

namespace orbilux {

enum class FrameButtons {
    TitleMinimiseClose,  // the main window
    TitleClose,          // the information windows
};

void AskForFrame(QWidget* window, FrameButtons buttons);

// The frame the window manager puts around a window that asks for `buttons`, asked for with
// _NET_REQUEST_FRAME_EXTENTS; no margins without a window manager that supports it. Waits for
// the answer for at most 300 ms.
QMargins FrameExtents(FrameButtons buttons);

}  // namespace orbilux
