// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's top-level widget: fixed size, no maximise box, and its window events turned
// into the program's events. A close request is only reported; the program decides.
#pragma once

#include <QList>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include "model/ui_events.h"

namespace orbilux {

// The top-left corner that puts `frame` wholly on the screen nearest its top-left corner (the
// one holding it, else the closest); a frame larger than that screen keeps its top-left corner
// on it. `screens` must not be empty.
QPoint FitOnScreens(const QRect& frame, const QList<QRect>& screens);

class MainWindowWidget final : public QWidget {
    Q_OBJECT
  public:
    MainWindowWidget();
    // Where the window's events go; set once before the event loop runs.
    void SetEvents(UiEvents& events) { events_ = &events; }
    // Moves the outer top-left corner without reporting it as the user's move.
    void Place(QPoint outer_top_left);
    // The same for a stored corner, which may lie on a monitor that is gone: right before the
    // window is first shown, FitBeforeShow moves it wholly onto the nearest screen (not
    // reported either).
    void PlaceOnScreen(QPoint outer_top_left);
    // False on Wayland: the position a client sees there is not the window's place on screen.
    void SetPlacesItself(bool places) { places_itself_ = places; }
    bool FitPending() const { return fit_pending_; }
    // `frame`: the window manager's frame around the client area (none without one). Before the
    // window is mapped, since window managers place a new window by its frame but may move an
    // open one by its client area.
    void FitBeforeShow(QMargins frame);

  protected:
    void changeEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    UiEvents* events_ = nullptr;
    bool places_itself_ = true;  // moves are reported only where the program places windows
    QPoint last_reported_;       // a move to the same place (as on showing) is not reported again
    bool fit_pending_ = false;
};

}  // namespace orbilux
