// SPDX-License-Identifier: GPL-3.0-or-later
// The commands posted and not yet run, in posting order, and which thread runs each.
//
// One line for both threads: a command starts only when every command posted before it has
// finished, so "set mode 1, then next mode" gives mode 2 whichever threads own the two. A thread
// only ever begins the first command, and only when that one is its own; it stays first until
// the thread finishes it, so the other thread's next command waits, without anyone blocking.
//
// Each command carries the reply its poster asked for (none: the desktop's own, whose errors show
// a box); the queue only keeps it with the command.
//
// Threads: Push and Close from any thread; Begin(Worker) and Finish after it from the analysis
// worker, Begin(Ui) and Finish after it from the user-interface thread. `mutex_` guards `waiting_`,
// `running_` and `closed_`; it is taken last and briefly (after the engine mutex when that is held)
// and nothing is called while it is held.
#pragma once

#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "model/command.h"

namespace orbilux {

enum class CommandThread {
    Worker,  // at the hot keys' place in the cycle, under the engine mutex: the next-steps
    Ui,      // with the handlers: every other command
};

CommandThread OwnerOf(const Command& command);

struct PostedCommand {
    Command command;
    CommandReply reply = {};  // empty: the desktop's command
};

enum class Pushed {
    First,    // now first in line: its thread may begin it
    Behind,   // waits behind others
    Refused,  // the queue is closed; the command will never run
};

class CommandQueue {
  public:
    // Adds `command` at the end (when not closed).
    [[nodiscard]] Pushed Push(PostedCommand command);
    // The first command when `thread` runs it and it has not begun; it stays first until Finish.
    // Nothing otherwise: none waiting, the first is the other thread's, or it runs already.
    [[nodiscard]] std::optional<PostedCommand> Begin(CommandThread thread);
    // The command that Begin gave has run and leaves the line: who runs the new first one
    // (nothing when none waits).
    std::optional<CommandThread> Finish();
    // Who runs the first command; nothing when none waits.
    [[nodiscard]] std::optional<CommandThread> FirstOwner() const;
    // No command runs any more: the ones that have not begun leave the line, in order, and every
    // later Push is refused. One that runs still finishes.
    [[nodiscard]] std::vector<PostedCommand> Close();

  private:
    mutable std::mutex mutex_;
    std::deque<PostedCommand> waiting_;  // guarded by mutex_; the first may be running
    bool running_ = false;               // guarded by mutex_: the first has begun
    bool closed_ = false;                // guarded by mutex_
};

}  // namespace orbilux
