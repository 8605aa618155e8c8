// SPDX-License-Identifier: GPL-3.0-or-later
// Commands: posting from any thread, running each on the thread that owns it, and the widgets'
// actions as commands.
#include <optional>

#include "app/engine.h"
#include "app/network_setup.h"
#include "model/control_ids.h"
#include "model/modes.h"
#include "settings/file_names.h"
#include "settings/settings_store.h"
#include "text/cp1251.h"

namespace orbilux {

namespace {

bool IsBar(ControlKind kind) {
    return kind == ControlKind::VScrollBar || kind == ControlKind::HScrollBar ||
           kind == ControlKind::TrackBar;
}

// The command of a widget's action; the board already holds the user's value, so running it
// changes no control again.
std::optional<Command> CommandOfControl(const ControlBoard& board, int id) {
    switch (id) {
        case ids::kModeList:
            return commands::SetMode{board.Value(id)};
        case ids::kPresetList:
            return commands::SelectPreset{board.Value(id)};
        case ids::kEffectList:
            return commands::SelectEffect{board.Value(id)};
        default:
            break;
    }
    const ControlKind kind = board.Spec(id).kind;
    if (IsBar(kind)) {
        return commands::SetBar{id, board.Value(id)};
    }
    if (kind == ControlKind::ToggleButton) {
        return commands::SetSwitch{id, board.Value(id) != 0};
    }
    return std::nullopt;
}

}  // namespace

void Engine::Post(Command command, CommandReply reply) {
    const CommandThread owner = OwnerOf(command);
    PostedCommand posted{std::move(command), std::move(reply)};
    switch (commands_.Push(posted)) {
        case Pushed::First:
            if (owner == CommandThread::Ui) {
                WakeUi();
            } else {
                worker_.Nudge();  // a worker that waits for a box runs it meanwhile
            }
            break;
        case Pushed::Behind:
            break;
        case Pushed::Refused:
            if (posted.reply) {
                posted.reply(RefusedResult());
            }
            break;
    }
}

void Engine::WakeUi() {
    if (seams_.run_on_ui) {
        seams_.run_on_ui([this] { RunUiCommands(); });
    }
}

void Engine::RunUiCommands() {
    while (const std::optional<PostedCommand> posted = commands_.Begin(CommandThread::Ui)) {
        const std::optional<ActionError> error = RunOnUi(posted->command);
        if (outputs_.indicators != nullptr) {
            std::lock_guard lock(mutex_);
            HandIndicatorsOver();
        }
        // It leaves the line before its box opens: the box runs the event loop, and with it the
        // commands after this one.
        if (commands_.Finish() == CommandThread::Worker) {
            worker_.Nudge();  // else the worker's command waits for the next cycle
        }
        Conclude(*posted, error, false);
    }
}

void Engine::RunWorkerCommands(Lock& lock) {
    std::optional<CommandThread> next;
    while (const std::optional<PostedCommand> posted = commands_.Begin(CommandThread::Worker)) {
        const std::optional<ActionError> error = RunOnWorker(posted->command);
        next = commands_.Finish();
        if (error || posted->reply) {
            lock.unlock();
            Conclude(*posted, error, true);
            lock.lock();
        }
    }
    // The user-interface thread's command that waited behind these is its turn now.
    if (next == CommandThread::Ui) {
        WakeUi();
    }
}

void Engine::Conclude(const PostedCommand& posted, const std::optional<ActionError>& error,
                      bool on_worker) {
    if (posted.reply) {
        posted.reply(error ? CommandResult{false, Cp1251ToUtf8(error->text)} : CommandResult{});
    } else if (error) {
        ShowBox(*error, on_worker);
    }
}

CommandResult Engine::RefusedResult() const {
    return {false, Cp1251ToUtf8(LanguageText("ac158"))};
}

void Engine::RefuseWaitingCommands() {
    std::vector<PostedCommand> left = commands_.Close();
    if (left.empty()) {
        return;
    }
    const CommandResult refused = RefusedResult();
    for (const PostedCommand& posted : left) {
        if (posted.reply) {
            posted.reply(refused);
        }
    }
}

Engine::ActionError Engine::TextError(const char* key) const {
    std::lock_guard lock(mutex_);
    return {state_.lang.Text("ac56"), state_.lang.Text(key), false};
}

void Engine::RunControlCommand(int id) {
    if (const std::optional<Command> command = CommandOfControl(board_, id)) {
        // The widget's own action: its box, if any, belongs to this call.
        if (const std::optional<ActionError> error = RunOnUi(*command)) {
            ShowBox(*error, false);
        }
    }
}

std::optional<Engine::ActionError> Engine::RunOnWorker(const Command& command) {
    EngineState& s = state_;
    std::optional<ActionError> error;
    if (std::holds_alternative<commands::NextPreset>(command)) {
        const int count = board_.ItemCount(ids::kPresetList);
        const int shown = board_.Value(ids::kPresetList);
        board_.SetValue(ids::kPresetList, shown == count - 1 ? 0 : shown + 1);
        if (BareFileName(board_.Text(ids::kPresetList)) != s.values.preset_name) {
            ChangePreset(worker_pref_);
        }
    } else if (std::holds_alternative<commands::NextMode>(command)) {
        const int mode = s.values.cmu_mode;
        // From the last mode, or from a value no mode has (a hand-edited preset), the next is 0.
        s.values.cmu_mode = (mode >= kModeNone && mode < kModeLevel2) ? mode + 1 : kModeNone;
        board_.SetValue(ids::kModeList, s.values.cmu_mode);
        ChangeMode(worker_pref_);
    } else if (std::holds_alternative<commands::NextEffect>(command)) {
        // With no effects to step through, it does nothing (no error box every press).
        const int count = board_.ItemCount(ids::kEffectList);
        if (count > 0) {
            const int next = s.values.effect_selection + 1;
            board_.SetValue(ids::kEffectList, next >= count ? 0 : next);
            s.values.effect_selection = board_.Value(ids::kEffectList);
            // As choosing it in the list does: all off, then the effect is loaded.
            if (!SelectEffect(true)) {
                error = EffectsError();
            }
            ClearIndicators();
        }
    }
    return error;
}

std::optional<Engine::ActionError> Engine::RunOnUi(const Command& command) {
    if (const auto* c = std::get_if<commands::SetMode>(&command)) {
        std::lock_guard lock(mutex_);
        board_.SetValue(ids::kModeList, c->mode);
        state_.values.cmu_mode = board_.Value(ids::kModeList);
        ChangeMode(ui_pref_);
    } else if (const auto* c = std::get_if<commands::SelectPreset>(&command)) {
        std::lock_guard lock(mutex_);
        board_.SetValue(ids::kPresetList, c->index);
        if (BareFileName(board_.Text(ids::kPresetList)) != state_.values.preset_name) {
            ChangePreset(ui_pref_);
        }
    } else if (const auto* c = std::get_if<commands::SelectEffect>(&command)) {
        std::lock_guard lock(mutex_);
        board_.SetValue(ids::kEffectList, c->index);
        if (!SelectEffect(false)) {
            return EffectsError();
        }
    } else if (const auto* c = std::get_if<commands::SetBar>(&command)) {
        if (!IsBar(board_.Spec(c->id).kind)) {
            return TextError("ac156");
        }
        // The USB sink notices a new brightness or step itself.
        board_.SetValue(c->id, c->value);
    } else if (const auto* c = std::get_if<commands::SetSwitch>(&command)) {
        if (board_.Spec(c->id).kind != ControlKind::ToggleButton) {
            return TextError("ac156");
        }
        const bool lamps = c->id == ids::kKeyboardToggle;
        {
            std::lock_guard lock(mutex_);
            board_.SetValue(c->id, c->on ? 1 : 0);
            if (lamps) {
                outputs_.keyboard.BeginLockChange();  // no drive from now until the save or restore
            }
        }
        // They wait for a lamp drive under way (X round trips): never with the engine mutex held.
        if (lamps && c->on) {
            outputs_.keyboard.SaveLockStates();
        } else if (lamps) {
            outputs_.keyboard.RestoreLockStates();
        }
    } else if (const auto* c = std::get_if<commands::ChooseSoundSource>(&command)) {
        SoundInputChoice* input = seams_.sound_choice;
        if (input != nullptr && !input->CanChoose()) {
            return TextError("ac157");
        }
        {
            // Under the engine mutex, so the worker has setting.dat not open meanwhile; the rewrite
            // itself is only handed to the files' writer.
            std::lock_guard lock(mutex_);
            state_.values.audio_source = c->name;
            SaveAudioSource(ui_pref_, c->name);
        }
        if (input != nullptr) {
            input->Choose(c->name);
        }
    } else if (std::holds_alternative<commands::ReloadNetworkLights>(command)) {
        // As the dialog's save: the outputs lock themselves, without the engine mutex.
        if (outputs_.network_lights != nullptr) {
            outputs_.network_lights->Reload();
        }
    }
    return std::nullopt;
}

}  // namespace orbilux
