// SPDX-License-Identifier: GPL-3.0-or-later
// What the user asks of the program, as a plain value: from a widget, a hot key, or any other
// source of key presses. Any thread may post one to a CommandPoster (the engine), which runs it on
// the thread that owns the action, in the order posted. Qt-free.
#pragma once

#include <functional>
#include <string>
#include <variant>

namespace orbilux {

namespace commands {

// The same steps as Shift+Alt+F6, F7 and F8.
struct NextPreset {
    bool operator==(const NextPreset&) const = default;
};
struct NextMode {
    bool operator==(const NextMode&) const = default;
};
struct NextEffect {
    bool operator==(const NextEffect&) const = default;
};

// As choosing an item of the list. An index outside the list's items leaves it without a
// selection, as the list itself does (model/control_board.h).
struct SetMode {
    int mode = 0;  // kModeNone..kModeLevel2 (model/modes.h)
    bool operator==(const SetMode&) const = default;
};
struct SelectPreset {
    int index = 0;  // into the preset list
    bool operator==(const SelectPreset&) const = default;
};
struct SelectEffect {
    int index = 0;  // into the effect list; its last item is the random choice
    bool operator==(const SelectEffect&) const = default;
};

// As moving a bar to `value` (clamped into the bar's reachable range) or setting a toggle.
// An id of another kind of control does nothing.
struct SetBar {
    int id = 0;  // a scroll bar's or track bar's id (model/control_ids.h)
    int value = 0;
    bool operator==(const SetBar&) const = default;
};
struct SetSwitch {
    int id = 0;  // a toggle button's id
    bool on = false;
    bool operator==(const SetSwitch&) const = default;
};

// As choosing a source in the tray menu: saved as AudioSource and the capture switched. Nothing
// when the input cannot switch (a replayed file).
struct ChooseSoundSource {
    std::string name;  // the sound server's source name; empty: its default source
    bool operator==(const ChooseSoundSource&) const = default;
};

// network.dat read again and its outputs run.
struct ReloadNetworkLights {
    bool operator==(const ReloadNetworkLights&) const = default;
};

}  // namespace commands

using Command =
    std::variant<commands::NextPreset, commands::NextMode, commands::NextEffect, commands::SetMode,
                 commands::SelectPreset, commands::SelectEffect, commands::SetBar,
                 commands::SetSwitch, commands::ChooseSoundSource, commands::ReloadNetworkLights>;

// What a command came to, for a poster that asked.
struct CommandResult {
    bool done = true;   // false: it failed, or did not apply, and `error` says why
    std::string error;  // UTF-8, in the program's language; empty when done
    bool operator==(const CommandResult&) const = default;
};

// Called once for each command posted with it: on the thread that ran the command, or on the
// one that refused it (a post after the program's end, a command the end left unrun). Never with
// the engine mutex held, but possibly from the analysis worker between two steps of its cycle:
// it should only hand the result on (queue it to the poster's own thread).
using CommandReply = std::function<void(const CommandResult&)>;

// Where commands go: the engine, for widgets, hot keys and later sources of key presses alike.
class CommandPoster {
  public:
    virtual ~CommandPoster() = default;
    // Any thread, any lock held: queues `command` and returns at once. Without `reply` the
    // command is the desktop's (the tray, the hot keys): an error shows its box, as the window's
    // own action does. With it, the result goes to `reply` and no box is shown.
    virtual void Post(Command command, CommandReply reply) = 0;
    void Post(Command command) { Post(std::move(command), CommandReply{}); }
};

}  // namespace orbilux
