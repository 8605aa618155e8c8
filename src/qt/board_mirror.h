// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's widgets: one per control of the board, kept in step with it, the user's
// actions on them written into the board and reported; the channel indicators repainted from
// their pictures.
//
// Threads: lives on the user-interface thread and every method is called there, except that
// the board's listener (any thread) only records which controls changed, under `dirty_mutex_`,
// and queues one flush (none while the changes are held, see HoldWhileHidden).
#pragma once

#include <QObject>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "model/control_board.h"
#include "model/indicator_canvas.h"
#include "model/ui_events.h"

class QEvent;
class QTimer;
class QWidget;

namespace orbilux {

class IndicatorWidget;

// Indicator repaint period: about 30 pictures a second, in milliseconds.
inline constexpr int kIndicatorRefreshMs = 33;

class BoardMirror final : public QObject {
    Q_OBJECT
  public:
    // A user action on control `id`, after its value is in the board. `closing_list`: the id of
    // a list whose close report will follow as part of this action.
    using Report = std::function<void(int id, ControlEvent type, int closing_list)>;

    // The widgets are made as children of `window`.
    BoardMirror(ControlBoard& board, IndicatorCanvas& canvas, QWidget* window, Report report,
                QObject* parent);

    // Adds its listener to the board; controls made before this still get their widgets.
    void Listen();
    // Its listener leaves the board; call before the window is destroyed.
    void StopListening();

    // Applies the board changes recorded so far; the event loop does it by itself.
    void ApplyBoardChanges();
    // Copies the changed indicator pictures into their widgets; the 30 Hz timer does it too.
    void RefreshIndicators();
    // The 30 Hz repaint runs only while the window is shown: a hidden program should not wake
    // 30 times a second for pictures nobody sees.
    void StartIndicators();
    void StopIndicators();
    // From now on, changes made while the window is hidden are only recorded, and applied as it
    // is shown: the thresholds move every cycle with the music, and a hidden program should not
    // wake for each of them.
    void HoldWhileHidden();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void OnBoardChange(int id, uint32_t changes);  // any thread
    void CreateWidget(int id);
    void ApplyChanges(int id, uint32_t changes);

    ControlBoard& board_;
    int listener_ = 0;  // this mirror's listener on the board, from Listen
    IndicatorCanvas& canvas_;
    QWidget* window_;
    Report report_;

    std::mutex dirty_mutex_;
    std::map<int, uint32_t> dirty_;   // guarded by dirty_mutex_: changes per id not yet shown
    std::vector<int> dirty_order_;    // guarded by dirty_mutex_: ids in the order first changed
    bool flush_queued_ = false;       // guarded by dirty_mutex_
    bool held_ = false;               // guarded by dirty_mutex_: hidden, record without a flush
    bool hold_while_hidden_ = false;  // user-interface thread

    std::map<int, QWidget*> widgets_;  // control id -> widget (children of window_)
    std::array<IndicatorWidget*, kChannelCount> indicators_{};
    std::array<uint64_t, kChannelCount> indicator_versions_{};
    QTimer* indicator_timer_ = nullptr;
};

}  // namespace orbilux
