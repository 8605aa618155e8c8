// SPDX-License-Identifier: GPL-3.0-or-later
// Effects: loading one into the player, the choice in the list, the effects-file dialog, and the
// error boxes, on either thread.
#include <algorithm>
#include <limits>

#include "app/engine.h"
#include "effects/effects_file.h"
#include "effects/effects_file_choice.h"
#include "model/control_ids.h"
#include "settings/file_names.h"

namespace orbilux {

namespace {

constexpr const char* kRandomStandIn = "None";  // effect loaded when the random choice is picked

}  // namespace

bool Engine::LoadEffect(const std::string& name, bool on_worker) {
    // Parsed into a list of its own, then put in place in one step: a player step never sees
    // half a list.
    std::optional<LoadedEffect> loaded =
        LoadEffectFrames(on_worker ? files_.Memory() : files_, EffectFile(), name);
    if (!loaded) {
        state_.frames = FrameList{};
        return false;
    }
    state_.frames = std::move(loaded->frames);
    if (loaded->speed) {
        const int64_t s = std::clamp<int64_t>(*loaded->speed, std::numeric_limits<int>::min(),
                                              std::numeric_limits<int>::max());
        board_.SetValue(ids::kEffectSpeedBar, static_cast<int>(s));
    }
    return true;
}

Engine::ActionError Engine::EffectsError() const {
    return {state_.lang.Text("ac56"), state_.lang.Text("ac57")};
}

void Engine::ShowBox(const ActionError& error, bool on_worker) {
    if (!error.box) {
        return;
    }
    if (!on_worker || !seams_.run_on_ui) {
        seams_.dialogs.ShowError(error.title, error.text);
        return;
    }
    std::shared_ptr<Worker::Done> done = worker_.NewDone();
    Dialogs& dialogs = seams_.dialogs;
    seams_.run_on_ui([done, &dialogs, error] {
        dialogs.ShowError(error.title, error.text);
        done->Set();
    });
    if (worker_in_box_) {
        return;  // the wait under way goes on until its own box closes
    }
    // The box belongs to the user-interface thread; the cycle waits until it is closed, or until
    // the program stops, but the commands posted meanwhile run.
    worker_in_box_ = true;
    (void)worker_.WaitUntilDone(done, [this] {
        Lock lock(mutex_);
        RunWorkerCommands(lock);
    });
    worker_in_box_ = false;
}

bool Engine::SelectEffect(bool on_worker) {
    SettingsValues& v = state_.values;
    v.effect_selection = board_.Value(ids::kEffectList);
    state_.bank.Set(0, 0);
    const int count = board_.ItemCount(ids::kEffectList);
    if (v.effect_selection + 1 == count) {
        return LoadEffect(kRandomStandIn, on_worker);
    }
    return LoadEffect(board_.Text(ids::kEffectList), on_worker);
}

void Engine::ChooseEffectsFile() {
    std::string title;
    std::string filter;
    ChosenFileBoxes boxes;
    {
        std::lock_guard lock(mutex_);
        title = state_.lang.Text("ac9");
        filter = state_.lang.Text("ac10");
        boxes = ChosenFileBoxes::From(state_.lang);
    }
    const std::optional<std::string> chosen = seams_.dialogs.OpenFile(title, filter);
    if (!chosen || chosen->empty()) {
        return;
    }
    if (!ReportChosenFile(BringIntoWorkingFolder(files_, *chosen), seams_.dialogs, boxes)) {
        return;
    }
    Lock lock(mutex_);
    SettingsValues& v = state_.values;
    v.effect_file_name = BareFileName(*chosen);
    board_.ClearItems(ids::kEffectList);
    (void)LoadEffectNames(files_, EffectFile(), v.language_name, board_);
    board_.SetValue(ids::kEffectList, 1);
    v.effect_selection = 1;
    if (!LoadEffect(board_.Text(ids::kEffectList), false)) {
        const ActionError error = EffectsError();
        lock.unlock();
        ShowBox(error, false);
    }
}

}  // namespace orbilux
