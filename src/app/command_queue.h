// The commands posted and not yet run, in posting order, and which thread runs each.
//
// One line for both threads: a command runs only when every command posted before it has run, so
// "set mode 1, then next mode" gives mode 2 whichever threads own the two. A thread only ever
// takes the first command, and only when that one is its own; the other thread's first command
// waits for it without anyone blocking.
//
// Threads: Push from any thread; TakeFor(Worker) from the analysis worker, TakeFor(Ui) from the
// user-interface thread. `mutex_` guards `waiting_`; it is taken last and briefly (after the
// engine mutex when that is held) and nothing is called while it is held.
#pragma once

#include <deque>
#include <mutex>
#include <optional>

#include "model/command.h"

namespace orbilux {

enum class CommandThread {
    Worker,  // at the hot keys' place in the cycle, under the engine mutex: the next-steps
    Ui,      // with the handlers: every other command
};

CommandThread OwnerOf(const Command& command);

class CommandQueue {
  public:
    // Adds `command` at the end; true when it is now first in line.
    [[nodiscard]] bool Push(Command command);
    // The first command, taken out, when `thread` runs it; nothing otherwise (none waiting, or
    // the first is the other thread's).
    [[nodiscard]] std::optional<Command> TakeFor(CommandThread thread);
    // Who runs the first command; nothing when none waits.
    [[nodiscard]] std::optional<CommandThread> FirstOwner() const;

  private:
    mutable std::mutex mutex_;
    std::deque<Command> waiting_;  // guarded by mutex_
};

}  // namespace orbilux
