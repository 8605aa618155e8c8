// The main window's top-level widget: fixed size, no maximise box, and its window events turned
// into the program's events. A close request is only reported; the program decides.
#pragma once

#include <QPoint>
#include <QWidget>

#include "model/ui_events.h"

namespace orbilux {

class MainWindowWidget final : public QWidget {
    Q_OBJECT
  public:
    MainWindowWidget();
    // Where the window's events go; set once before the event loop runs.
    void SetEvents(UiEvents& events) { events_ = &events; }
    // Moves the outer top-left corner without reporting it as the user's move.
    void Place(QPoint outer_top_left);

  protected:
    void changeEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    UiEvents* events_ = nullptr;
    QPoint last_reported_;  // a move to the same place (as on showing) is not reported again
};

}  // namespace orbilux
