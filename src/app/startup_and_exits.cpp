// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up, the two exits, the final outputs and the lifecycle's transitions.
#include "app/engine.h"
#include "app/usb_status.h"
#include "effects/effects_file.h"
#include "model/control_ids.h"
#include "model/main_window_layout.h"
#include "model/modes.h"
#include "settings/file_names.h"
#include "settings/settings_store.h"

namespace orbilux {

void Engine::StartUp(bool start_worker) {
    Lock lock(mutex_);
    EngineState& s = state_;
    SettingsValues& v = s.values;
    ReadStartupSettings(ui_pref_, v);
    outputs_.usb.Link().SetIds(v.vendor_id, v.product_id);
    // The window was created hidden by the toolkit; put it where it was left.
    seams_.windows.PlaceMain(v.window_stored ? std::optional(Point{v.window_x, v.window_y})
                                             : std::nullopt);

    CreateThresholdControls(board_);
    LoadColors(ui_pref_, canvas_.colors);
    CreateFirstGroup(board_);
    FillFileLists(files_, board_, program_folder_, v);
    s.language_index = board_.Value(ids::kLanguageList);
    (void)LoadPreset(ui_pref_, board_, v);

    CreateEffectList(board_);
    (void)LoadEffectNames(files_, EffectFile(), v.language_name, board_);
    board_.SetValue(ids::kEffectList, v.effect_selection);
    if (!LoadEffect(board_.Text(ids::kEffectList), false)) {
        const ActionError error = EffectsError();
        lock.unlock();
        ShowBox(error, false);
        lock.lock();
    }

    CreatePinControlsAndIndicators(board_);
    ReadStartupControls(ui_pref_, board_);
    // The presets the hot key steps to, into memory for the cycle (setting.dat, this preset and
    // the effects file are there since they were read above).
    std::vector<std::string> presets;
    for (int i = 0; i < board_.ItemCount(ids::kPresetList); ++i) {
        presets.push_back(BareFileName(board_.ItemText(ids::kPresetList, i)) + kPresetExtension);
    }
    files_.Preload(presets);
    ClearIndicators();
    s.bank.Set(0, 0);
    if (v.cmu_mode == kModeNone || v.cmu_mode == kModeAuto || v.cmu_mode == kModeRandom) {
        SetThresholds(0);
    }
    v.thresholds_loaded = 0;
    // What an exit saves is what was loaded, even before the first cycle has read the bars.
    v.level = board_.Value(ids::kLevelBar);
    v.aru = board_.Value(ids::kAruBar);
    outputs_.keyboard.SaveLockStates();
    const std::string source = v.audio_source;
    lock.unlock();

    seams_.audio.Start(source);
    PollUsb();
    for (const LightSink* sink : outputs_.sinks) {
        const SinkStatus status = sink->Status();
        if (status.state == SinkState::Working) {
            seams_.log.Info(sink->Name() + ": working");
        } else if (status.reason.empty()) {
            seams_.log.Info(sink->Name() + ": off");  // nothing configured, nothing to say
        } else {
            seams_.log.Warn(sink->Name() + ": " + status.reason);
        }
    }
    if (seams_.start_poll_timer) {
        seams_.start_poll_timer();
    }
    if (start_worker) {
        StartWorker();
    }
    seams_.windows.HideMain();

    lock.lock();
    ClearIndicators();
    LoadLanguage(ui_pref_, BareFileName(board_.Text(ids::kLanguageList)) + ".lng", board_, s.lang);
    ShowKeyboardLampAccess();
    HandIndicatorsOver();
    lock.unlock();
    seams_.windows.RebuildMenu();

    Advance(Lifecycle::Running);
    // An exit asked for while start-up still ran (a signal during its error box) waited until
    // everything it saves had been read.
    if (exit_waiting_) {
        exit_waiting_ = false;
        MenuExit();
        AfterEvent();
    }
}

void Engine::StartWorker() {
    // Each cycle starts right after the capture delivered, so it analyses the newest sound.
    seams_.audio.SetArrivalListener([this] { worker_.SamplesArrived(); });
    worker_.Start([this] { RunCycle(); }, CyclePacer(kCyclePeriod, kCycleEarly, kCycleLate));
}

void Engine::StopWorker() {
    // Only while it runs: a second call (the destructor's) must not touch an input that may
    // already be gone.
    if (worker_.Running()) {
        seams_.audio.SetArrivalListener({});
    }
    worker_.Stop();
}

void Engine::Advance(Lifecycle to) {
    Lifecycle from = lifecycle_.load();
    if (MayAdvance(from, to)) {
        lifecycle_.store(to);
    }
}

bool Engine::ExitMayRunNow() {
    if (Stage() == Lifecycle::Starting) {
        exit_waiting_ = true;  // run by StartUp once everything it saves has been read
        return false;
    }
    return Stage() < Lifecycle::ShuttingDown;  // the second exit of a run does nothing
}

void Engine::SaveAtExit(PrefFile& pref, bool with_position) {
    const SettingsValues& v = state_.values;
    if (v.cmu_mode == kModeManual) {
        SaveThresholds(pref, board_, v);
    }
    std::optional<Point> position;
    if (with_position && seams_.windows.KnowsMainPosition()) {
        position = seams_.windows.MainPosition();
    }
    SaveSettings(pref, board_, v, position);
    SavePreset(pref, board_, v);
    outputs_.keyboard.RestoreAtExit();
}

void Engine::MenuExit() {
    if (!ExitMayRunNow()) {
        return;
    }
    std::lock_guard lock(mutex_);
    SaveAtExit(ui_pref_, false);
    Advance(Lifecycle::ShuttingDown);
}

void Engine::CloseExit() {
    if (!ExitMayRunNow()) {
        return;
    }
    std::lock_guard lock(mutex_);
    // Outputs stop before the settings are written.
    Advance(Lifecycle::ShuttingDown);
    SaveAtExit(ui_pref_, true);
}

void Engine::FinalOutputs() {
    // The clock before any all-off, and before the mutex, which its thread takes to show a held
    // frame: what it holds back is dropped, so each all-off is its sink's last write.
    if (outputs_.clock != nullptr) {
        outputs_.clock->Stop();
    }
    std::lock_guard lock(mutex_);
    // Under the engine mutex: a worker output step under way has finished, and no later one
    // writes, since it tests the stage under the same mutex.
    for (LightSink* sink : outputs_.sinks) {
        sink->AllOff();
    }
    Advance(Lifecycle::FinalOutputsDone);
}

void Engine::AfterEvent() {
    if (outputs_.indicators != nullptr && Stage() < Lifecycle::ShuttingDown) {
        std::lock_guard lock(mutex_);
        HandIndicatorsOver();  // an action's drawing reaches the window as the lights get it
    }
    if (Stage() == Lifecycle::ShuttingDown) {
        FinalOutputs();
    }
    if (Stage() == Lifecycle::FinalOutputsDone) {
        Advance(Lifecycle::LoopEnded);
        RefuseWaitingCommands();
        // What the exit saved is on the disk before the program ends, unless the disk hangs.
        if (!files_.Finish(kExitWriteWait)) {
            seams_.log.Warn("files: the disk did not finish the writes within " +
                            std::to_string(kExitWriteWait.count()) + " ms");
        }
        if (seams_.quit) {
            seams_.quit();
        }
    }
}

}  // namespace orbilux
