// SPDX-License-Identifier: GPL-3.0-or-later
// What the user did, as the Qt layer reports it to the program's handlers. Qt-free.
// Threads: every call comes from the user-interface thread.
#pragma once

namespace orbilux {

enum class ControlEvent {
    Changed,     // a bar moved by a step or by its thumb, a list's selection changed
    ListClosed,  // a list's drop-down closed (with or without a new selection)
    Clicked,     // a push, toggle or picture button was clicked (the board holds the new state)
    RightClick,  // right button released on a channel indicator
};

enum class TrayPress { Left, Right, LeftDouble, RightDouble };

class UiEvents {
  public:
    virtual ~UiEvents() = default;
    // The board already holds the state the user gave the control.
    virtual void OnControlEvent(int id, ControlEvent type) = 0;
    virtual void OnTrayPress(TrayPress press) = 0;
    virtual void OnMenuItem(int item_id) = 0;
    virtual void OnTimer(int timer_id) = 0;
    virtual void OnMinimize() = 0;
    // The main window's outer top-left corner after a move.
    virtual void OnMove(int left, int top) = 0;
    virtual void OnCloseRequest() = 0;
};

}  // namespace orbilux
