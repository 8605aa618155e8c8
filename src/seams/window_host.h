// SPDX-License-Identifier: GPL-3.0-or-later
// What the program's handlers ask of the windows: the seam that the Qt layer implements and
// tests script. Qt-free.
// Threads: called on the user-interface thread only.
#pragma once

#include <optional>
#include <string>

#include "model/geometry.h"

namespace orbilux {

class WindowHost {
  public:
    virtual ~WindowHost() = default;
    // Make the main window visible and restore it if it was minimised.
    virtual void ShowMain() = 0;
    virtual void HideMain() = 0;
    virtual bool MainVisible() const = 0;
    // Resize the client area, keeping the outer top-left corner.
    virtual void SetMainClientWidth(int width) = 0;
    virtual int MainClientWidth() const = 0;
    // Outer top-left corner of the main window, in screen pixels.
    virtual Point MainPosition() const = 0;
    // False where a client cannot know or set its window's place (Wayland): the position stored
    // is then kept for the next run on X11, never overwritten with what the compositor says.
    virtual bool KnowsMainPosition() const { return true; }
    // Moves the main window so that its outer top-left corner is at `outer_top_left`; without
    // a stored position it opens centred on the primary screen.
    virtual void PlaceMain(std::optional<Point> outer_top_left) = 0;
    // Opens (or re-opens, centred) information window 1..4 with its title (CP1251) and, for the
    // three text windows, the rich text read from `rtf_file` (a bare file name; empty view when
    // it does not open).
    virtual void OpenInfoWindow(int window_id, const std::string& title,
                                const std::string& rtf_file) = 0;
    virtual void CloseInfoWindow(int window_id) = 0;
    // The popup menu at the mouse pointer, with the texts of the current language.
    virtual void PopupMenu() = 0;
    // The language was loaded again: rebuild the menu from the language table.
    virtual void RebuildMenu() = 0;
};

class Dialogs {
  public:
    virtual ~Dialogs() = default;
    // Colour dialog starting at `start` (red + 256 * green + 65536 * blue); nullopt when cancelled.
    // UI thread only.
    virtual std::optional<unsigned> PickColor(unsigned start) = 0;
    // Open-file dialog; `filter` is "description|pattern" pairs (CP1251). The chosen path, or
    // nullopt when cancelled. UI thread only.
    virtual std::optional<std::string> OpenFile(const std::string& title,
                                                const std::string& filter) = 0;
    // Modal error box with an OK button; returns once the box is closed. UI thread only (the
    // worker posts it there); the caller holds no engine lock.
    virtual void ShowError(const std::string& title, const std::string& text) = 0;
};

}  // namespace orbilux
