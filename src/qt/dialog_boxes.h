// SPDX-License-Identifier: GPL-3.0-or-later
// The toolkit's dialogs for the engine: colour, open file, error box, with the rule that one
// user action shows each error box at most once.
//
// Threads: user-interface thread only, like the Dialogs seam.
#pragma once

#include <QMessageBox>
#include <QPointer>

#include <QString>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "model/ui_events.h"

namespace orbilux {

// "desc|pattern|desc|pattern" (patterns split by ';') as a Qt filter "desc (pattern);;...".
// A description that already ends with its patterns in parentheses is taken as it is.
QString QtFileFilter(const std::string& filter);

class DialogBoxes {
  public:
    // Hands a user action on control `id` to its handler. `closing_list`: the id of a list whose
    // close report will follow as part of this action.
    void Report(UiEvents& events, int id, ControlEvent type, int closing_list);

    std::optional<unsigned> PickColor(unsigned start);
    // The chosen path in the file system's own bytes (so that it opens as it is), not CP1251.
    std::optional<std::string> OpenFile(const std::string& title, const std::string& filter);
    // Returns when the user has closed the box (or at once for a box this action has shown, or
    // after CloseForExit).
    void ShowError(const std::string& title, const std::string& text);
    // The program ends (a logout, SIGTERM): the open error box is closed, and none opens later,
    // so that a start-up waiting on a box goes on to its exit.
    void CloseForExit();

  private:
    bool exiting_ = false;
    QPointer<QMessageBox> open_box_;  // the error box being shown, if any
    uint64_t action_ = 0;             // counts the user's actions
    int action_depth_ = 0;            // > 0 while a handler of a user action runs
    int pending_close_ = 0;           // list whose close report belongs to the last action
    uint64_t shown_action_ = 0;       // the action that `shown_` belongs to
    std::set<std::pair<std::string, std::string>> shown_;  // title and text of its boxes
};

}  // namespace orbilux
