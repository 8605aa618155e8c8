// SPDX-License-Identifier: GPL-3.0-or-later
// An information window: a title bar with a close button, fixed size, a picture at (6, 6), for
// the three text windows a read-only rich-text view, and an OK button; Escape and Return do what
// OK does.
#pragma once

#include <QWidget>

#include "model/ui_events.h"

class QTextBrowser;

namespace orbilux {

class InfoWindow final : public QWidget {
    Q_OBJECT
  public:
    // window_id 1..4; `html` is shown only by the text windows 1..3.
    InfoWindow(int window_id, const QString& title, const QString& html, UiEvents& events);

    static int OkButtonId(int window_id);  // 71, 73, 75, 85
    static int TextViewId(int window_id);  // 70, 72, 74; 0 for the wiring window

  protected:
    // The window manager's close button does what OK does.
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    int window_id_;
    UiEvents& events_;
};

}  // namespace orbilux
