// SPDX-License-Identifier: GPL-3.0-or-later
// The Qt face of the program, the facade over its parts: the board's mirror in the main window
// (board_mirror.h), the tray icon and menu (tray_menu.h), the windows (program_windows.h), the
// dialogs with one box per user action (dialog_boxes.h) and the toolkit's own texts
// (toolkit_translations.h). It turns the user's actions into UiEvents and carries the timer.
//
// Threads: the object lives on the user-interface thread and every method is called there,
// except that the board's listener (any thread) only records which controls changed, under
// the mirror's `dirty_mutex_`, and queues one flush.
//
// Build order: construct it (it becomes one of the board's listeners) before the program creates
// its controls. Stop the worker before destroying it: the listener must not outlive it.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "model/control_board.h"
#include "model/indicator_canvas.h"
#include "model/lights_in_step_control.h"
#include "model/menu_texts.h"
#include "model/network_setup_control.h"
#include "model/ui_events.h"
#include "qt/board_mirror.h"
#include "qt/dialog_boxes.h"
#include "qt/program_windows.h"
#include "seams/file_system.h"
#include "seams/sound_input_choice.h"
#include "seams/window_host.h"

class QMenu;
class QSystemTrayIcon;
class QTimer;
class QWidget;

namespace orbilux {

class ToolkitTranslations;
class TrayMenu;

class QtUi final : public QObject, public WindowHost, public Dialogs {
    Q_OBJECT
  public:
    // Needs a QApplication. Creates the hidden main window (client 180 x 285, title "Orbilux"),
    // the tray icon (not shown yet) with its menu, and adds its listener to the board.
    // The help texts are read through `files`. Until Connect, user actions reach nobody; call it
    // before the event loop runs.
    QtUi(ControlBoard& board, IndicatorCanvas& canvas, FileSystem& files);
    QtUi(ControlBoard& board, IndicatorCanvas& canvas, UiEvents& events, FileSystem& files,
         std::function<MenuTexts()> menu_texts);
    // The program's handlers and the source of the menu's texts.
    void Connect(UiEvents& events, std::function<MenuTexts()> menu_texts);
    ~QtUi() override;
    QtUi(const QtUi&) = delete;
    QtUi& operator=(const QtUi&) = delete;

    // The "Network lights" menu item opens its dialog on `control`, with texts by language key
    // (CP1251). Without it the item does nothing.
    void SetNetworkLights(NetworkSetupControl* control,
                          std::function<std::string(std::string_view key)> texts);
    QWidget* NetworkDialogWidget() const;  // nullptr when not open
    // The "Sound and lights in step..." item and the tray tooltip's line about the hold-back.
    void SetLightsInStep(LightsInStepControl* control,
                         std::function<std::string(std::string_view key)> texts,
                         std::function<std::string()> tooltip_line);
    bool NetworkEditsUnsaved() const;  // the open network dialog holds changes not saved
    // The "Remote on phone..." item; `text` in CP1251.
    void SetRemote(std::function<void()> open, const std::string& text);

    void ShowTrayIcon();
    // False on a desktop without a notification area: then show the window at start.
    [[nodiscard]] bool TrayAvailable() const;
    // Empty, or a line for the log: the tray watcher's answer was of the wrong type.
    std::string TrayWatcherNote() const;
    // After start-up: without a notification area the window is shown, or nothing could reach
    // the program; with one, a non-empty `first_start_note` (CP1251) appears from the icon, to
    // say where the program is and how to open it.
    void ShowAtStart(const std::string& first_start_note);
    // UiEvents::OnTimer(ids::kUsbPollTimer) every 500 ms from now on. The same tick watches the
    // tray: when the notification area goes, a hidden main window is shown.
    void StartUsbPollTimer();
    void StopUsbPollTimer();
    // Shows the sound-input submenu (after About) and the tooltip for `input`; `on_choose` runs
    // for each choice made there. Call before the input starts; stop the input before this
    // object goes away.
    void SetSoundInput(SoundInputChoice* input, std::function<void(const std::string&)> on_choose);
    QMenu* SoundInputMenu() const;

    // Applies the board changes recorded so far; the event loop does it by itself.
    void ApplyBoardChanges();
    // Copies the changed indicator pictures into their widgets; the 30 Hz timer does it too.
    void RefreshIndicators();

    QWidget* MainWindow() const;
    QSystemTrayIcon* TrayIcon() const;
    QMenu* Menu() const;
    QWidget* InfoWindowWidget(int window_id) const;  // nullptr when not open

    // WindowHost
    void ShowMain() override;
    void HideMain() override;
    bool MainVisible() const override;
    void SetMainClientWidth(int width) override;
    int MainClientWidth() const override;
    Point MainPosition() const override;
    // Not reported back as a move: only the user's moves are. A corner off every screen (a
    // monitor that is gone) puts the window wholly on the nearest screen once it is shown.
    bool KnowsMainPosition() const override;
    void PlaceMain(std::optional<Point> outer_top_left) override;
    void OpenInfoWindow(int window_id, const std::string& title,
                        const std::string& rtf_file) override;
    void CloseInfoWindow(int window_id) override;
    void PopupMenu() override;
    // Also switches the toolkit's own texts (file and colour dialogs, box buttons) to the
    // language chosen in the language list.
    void RebuildMenu() override;

    // Dialogs
    std::optional<unsigned> PickColor(unsigned start) override;
    // The chosen path in the file system's own bytes (so that it opens as it is), not CP1251.
    // Qt's dialog does not change the working folder, so bare names still resolve there.
    std::optional<std::string> OpenFile(const std::string& title,
                                        const std::string& filter) override;
    // User-interface thread only, as the seam says (the worker posts its box there); returns
    // when the user has closed the box. The caller must hold no engine lock: the box runs the
    // event loop, whose handlers take it.
    void ShowError(const std::string& title, const std::string& text) override;
    // An exit from outside (SIGTERM, a logout): the open error box closes, no other opens.
    void CloseBoxesForExit();

    // "desc|pattern|desc|pattern" (patterns split by ';') as a Qt filter "desc (pattern);;...".
    // A description that already ends with its patterns in parentheses is taken as it is.
    static QString QtFileFilter(const std::string& filter);
    // Qt's locale name ("ru", "en_US") for a language list text (the language's English name);
    // "ru" for no language (the built-in texts); empty when Qt knows no such language.
    static QString QtLocaleName(const std::string& language);

  private:
    void Report(int id, ControlEvent type, int closing_list);

    ControlBoard& board_;
    UiEvents* events_ = nullptr;  // set once by Connect, before the loop runs
    std::function<MenuTexts()> menu_texts_;

    ProgramWindows windows_;
    BoardMirror* mirror_ = nullptr;
    TrayMenu* tray_ = nullptr;
    DialogBoxes boxes_;
    ToolkitTranslations* translations_ = nullptr;
    QTimer* usb_timer_ = nullptr;
};

}  // namespace orbilux
