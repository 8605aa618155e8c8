// SPDX-License-Identifier: GPL-3.0-or-later
// The program's windows: the main window (shown, hidden, sized and placed for the engine) and
// the four information windows, each open at most once.
//
// Threads: lives on the user-interface thread and every method is called there.
#pragma once

#include <QIcon>
#include <QPointer>
#include <array>
#include <optional>
#include <string>

#include "model/ui_events.h"
#include "seams/file_system.h"
#include "seams/window_host.h"

class QWidget;

namespace orbilux {

class InfoWindow;
class MainWindowWidget;

// Point size of the main window's font, small enough for "Уровень 1" in the 80-pixel ModeList.
inline constexpr int kMainFontPoints = 7;

class ProgramWindows {
  public:
    // Creates the hidden main window (client 180 x 285, title "Orbilux"). The help texts are
    // read through `files`.
    explicit ProgramWindows(FileSystem& files);
    ~ProgramWindows();
    ProgramWindows(const ProgramWindows&) = delete;
    ProgramWindows& operator=(const ProgramWindows&) = delete;

    // Where the windows' events go; set once before the event loop runs.
    void SetEvents(UiEvents& events);

    QWidget* Main() const;
    const QIcon& Icon() const { return icon_; }

    void ShowMain();
    void HideMain();
    bool MainVisible() const;
    void SetMainClientWidth(int width);
    int MainClientWidth() const;
    Point MainPosition() const;
    // Where the platform lets a client place its windows (not Wayland).
    bool PlacesWindows() const { return places_windows_; }
    void PlaceMain(std::optional<Point> outer_top_left);

    void OpenInfoWindow(int window_id, const std::string& title, const std::string& rtf_file);
    void CloseInfoWindow(int window_id);
    QWidget* InfoWindowWidget(int window_id) const;  // nullptr when not open

  private:
    FileSystem& files_;
    UiEvents* events_ = nullptr;
    QIcon icon_;
    const bool places_windows_;
    MainWindowWidget* main_ = nullptr;  // owned here; the widgets are its children
    std::array<QPointer<InfoWindow>, 5> info_windows_{};  // by window id 1..4
};

}  // namespace orbilux
