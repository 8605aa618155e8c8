// The Qt face of the program: builds one widget per control of the board inside the main
// window, keeps the widgets in step with the board, turns the user's actions into UiEvents,
// and carries the tray icon, its menu, the timers, the information windows and the dialogs.
//
// Threads: the object lives on the user-interface thread and every method is called there,
// except that the board's listener (any thread) only records which controls changed, under
// `dirty_mutex_`, and queues one flush; and ShowError may be called from any thread.
//
// Build order: construct it (it becomes the board's listener) before the program creates its
// controls. Stop the worker before destroying it: the listener must not outlive it.
#pragma once

#include <QObject>
#include <QPointer>
#include <array>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "model/control_board.h"
#include "model/indicator_canvas.h"
#include "model/menu_texts.h"
#include "model/ui_events.h"
#include "seams/sound_input_choice.h"
#include "seams/window_host.h"

class QAction;
class QMenu;
class QSystemTrayIcon;
class QTimer;
class QWidget;

namespace orbilux {

class IndicatorWidget;
class InfoWindow;
class MainWindowWidget;
class SoundMenu;

// Indicator repaint period: about 30 pictures a second, in milliseconds.
inline constexpr int kIndicatorRefreshMs = 33;
// Point size of the main window's font, small enough for "Уровень 1" in the 80-pixel ModeList.
inline constexpr int kMainFontPoints = 7;

class QtUi final : public QObject, public WindowHost, public Dialogs {
    Q_OBJECT
  public:
    // Needs a QApplication. Creates the hidden main window (client 180 x 285, title "Orbilux"),
    // the tray icon (not shown yet) with its menu, and installs itself as the board's listener.
    QtUi(ControlBoard& board, IndicatorCanvas& canvas, UiEvents& events,
         std::function<MenuTexts()> menu_texts);
    ~QtUi() override;
    QtUi(const QtUi&) = delete;
    QtUi& operator=(const QtUi&) = delete;

    void ShowTrayIcon();
    // False on a desktop without a notification area: then show the window at start.
    [[nodiscard]] bool TrayAvailable() const;
    // UiEvents::OnTimer(ids::kUsbPollTimer) every 500 ms from now on.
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
    // Not reported back as a move: only the user's moves are.
    void PlaceMain(Point outer_top_left) override;
    void OpenInfoWindow(int window_id, const std::string& title,
                        const std::string& rtf_file) override;
    void CloseInfoWindow(int window_id) override;
    void PopupMenu() override;
    void RebuildMenu() override;

    // Dialogs
    std::optional<unsigned> PickColor(unsigned start) override;
    // The chosen path in the file system's own bytes (so that it opens as it is), not CP1251.
    // Qt's dialog does not change the working folder, so bare names still resolve there.
    std::optional<std::string> OpenFile(const std::string& title,
                                        const std::string& filter) override;
    // From another thread this blocks until the user closes the box on the UI thread, whose
    // event loop must be running. The caller must hold no engine lock, or the UI thread could
    // wait on it and never show the box.
    void ShowError(const std::string& title, const std::string& text) override;
    void ShowWarning(const std::string& title, const std::string& text) override;

    // "desc|pattern|desc|pattern" (patterns split by ';') as a Qt filter "desc (pattern);;...".
    static QString QtFileFilter(const std::string& filter);

  private:
    void OnBoardChange(int id, uint32_t changes);  // any thread
    void CreateWidget(int id);
    void ApplyChanges(int id, uint32_t changes);
    void Report(int id, ControlEvent type);

    ControlBoard& board_;
    IndicatorCanvas& canvas_;
    UiEvents& events_;
    std::function<MenuTexts()> menu_texts_;

    std::mutex dirty_mutex_;
    std::map<int, uint32_t> dirty_;  // guarded by dirty_mutex_: changes per id not yet shown
    std::vector<int> dirty_order_;   // guarded by dirty_mutex_: ids in the order first changed
    bool flush_queued_ = false;      // guarded by dirty_mutex_

    MainWindowWidget* main_ = nullptr;  // owned here; the widgets are its children
    std::map<int, QWidget*> widgets_;   // control id -> widget
    std::array<IndicatorWidget*, kIndicatorCount> indicators_{};
    std::array<uint64_t, kIndicatorCount> indicator_versions_{};

    QSystemTrayIcon* tray_ = nullptr;
    QMenu* menu_ = nullptr;
    QMenu* help_menu_ = nullptr;
    QMenu* sound_submenu_ = nullptr;
    SoundMenu* sound_menu_ = nullptr;
    std::map<int, QAction*> menu_items_;  // item id -> action

    QTimer* usb_timer_ = nullptr;
    QTimer* indicator_timer_ = nullptr;
    std::array<QPointer<InfoWindow>, 5> info_windows_{};  // by window id 1..4
};

}  // namespace orbilux
