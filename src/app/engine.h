// SPDX-License-Identifier: GPL-3.0-or-later
// The running program without its toolkit: the shared state, the analysis cycle, the handlers of
// every user action, start-up and the two exits. The Qt layer and main() only translate signals
// into these calls; tests drive it cycle by cycle with fakes behind the seams.
//
// The work is split by job: engine.cpp (shared procedures), cycle.cpp (the analysis cycle and
// the hot keys' place in it), commands.cpp (Post, and each command run on its thread),
// effect_loading.cpp (effects and their error box), handlers.cpp (user actions),
// startup_and_exits.cpp (start-up, both exits, the lifecycle). Its parts with files of their own:
// command_queue.h, worker.h, cycle_pacer.h, hot_keys.h, usb_status.h.
//
// Threads: the user-interface thread calls the handlers (UiEvents), StartUp and the exits; the
// analysis worker calls RunCycle 20 times a second, each right after new samples arrived. Any
// thread may Post a command (model/command.h); it runs on the thread that owns it, after every
// command posted before it (app/command_queue.h). `mutex_`
// (the engine mutex) guards `state_` and the outputs: the worker holds it for the steps of a cycle,
// a handler only around the part of its run that touches them (the USB poll, the tray presses,
// the expand and autostart buttons touch neither and run without it). It is never held while a
// dialog or message box is open, nor while waiting for the other thread. The board, the shown
// indicator pictures and the USB handle have small locks of their own.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/spectrum.h"
#include "app/command_queue.h"
#include "app/engine_state.h"
#include "app/hot_keys.h"
#include "app/lifecycle.h"
#include "app/worker.h"
#include "log/log.h"
#include "model/command.h"
#include "model/control_board.h"
#include "model/indicator_canvas.h"
#include "model/menu_texts.h"
#include "model/ui_events.h"
#include "outputs/keyboard_leds.h"
#include "outputs/light_sink.h"
#include "outputs/output_clock.h"
#include "outputs/usb_sink.h"
#include "seams/audio_input.h"
#include "seams/autostart.h"
#include "seams/file_system.h"
#include "seams/key_state.h"
#include "seams/random_source.h"
#include "seams/sound_input_choice.h"
#include "seams/window_host.h"
#include "settings/pref_file.h"

namespace orbilux {

class NetworkLights;
// Milliseconds since an arbitrary start, from std::chrono::steady_clock.
uint64_t SteadyMilliseconds();

// The outside world as the program sees it.
struct Seams {
    AudioInput& audio;
    KeyState& keys;
    WindowHost& windows;
    Dialogs& dialogs;
    Autostart& autostart;
    RandomSource& random;
    FileSystem& files;
    Log& log;
    // Runs a function on the user-interface thread soon (queued); used by the worker to show the
    // effects-file error box without holding the engine mutex.
    std::function<void(std::function<void()>)> post_to_ui;
    // Starts the toolkit's 500 ms poll timer, at its place in the start-up order.
    std::function<void()> start_poll_timer;
    // Ends the event loop (called once, after the iteration that ended it).
    std::function<void()> quit;
    // Runs a function on the user-interface thread soon (queued), as `post_to_ui`; used to run
    // the commands posted for that thread. Called from any thread, possibly with the engine mutex
    // held, so it must only queue. Empty: those commands wait for a RunUiCommands call.
    std::function<void(std::function<void()>)> wake_ui;
    // The capture that a chosen sound source switches; nullptr: the choice is only saved.
    SoundInputChoice* sound_choice = nullptr;
    // Milliseconds of a monotonic clock, for the light frames' time (steady_clock unless a test
    // drives it).
    std::function<uint64_t()> monotonic_ms = SteadyMilliseconds;
};

// What shows the channels: every sink in the order the cycle walks them. The USB controller and
// the keyboard lamps are also known by name, for the poll and the lock states only (brightness
// and step reach the controller through the frames, like everything else).
struct Outputs {
    UsbSink& usb;
    KeyboardLeds& keyboard;
    std::vector<LightSink*> sinks;
    // Read again on ReloadNetworkLights (its sink is one of `sinks`); nullptr: none.
    NetworkLights* network_lights = nullptr;
    // The output clock every sink of `sinks` is shown through (stopped before the final
    // all-off); nullptr: none, the sinks are shown directly (and nothing is held back).
    OutputClock* clock = nullptr;
};

class Engine final : public UiEvents, public CommandPoster {
  public:
    // The board and canvas are made by the caller, before the engine and the toolkit's layer,
    // which both use them.
    Engine(Seams seams, Outputs outputs, ControlBoard& board, IndicatorCanvas& canvas,
           std::string program_folder);
    ~Engine() override;
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Start-up after the single-instance check and the hidden main window: settings, controls,
    // effects, outputs, recording, the first poll, the worker, the language. `start_worker`
    // false leaves the worker to the caller (tests step RunCycle themselves).
    void StartUp(bool start_worker = true);

    // One pass of the analysis cycle, in its fixed order. Worker thread (or a test).
    void RunCycle();
    void StartWorker();
    // Stops the worker and waits for it; idempotent. Call before anything it uses goes away.
    void StopWorker();

    // CommandPoster: any thread, any lock held; never takes the engine mutex. Next preset, mode
    // and effect run on the worker at the hot keys' place in a cycle (they wait while no cycle
    // runs); every other command runs on the user-interface thread, through Seams::wake_ui.
    void Post(Command command) override;
    // User-interface thread (what Seams::wake_ui runs): the commands that are its turn. Inside a
    // command's message box it returns at once; the commands wait for that box to close.
    void RunUiCommands();

    // UiEvents: every handler of the event loop, each followed by the loop's end-of-event tests
    // (final outputs when shutting down, end of the loop). A widget's action (the board holds the
    // user's value) runs as its command at once, so that its error boxes belong to this call.
    void OnControlEvent(int id, ControlEvent type) override;
    void OnTrayPress(TrayPress press) override;
    void OnMenuItem(int item_id) override;
    void OnTimer(int timer_id) override;
    void OnMinimize() override;
    void OnMove(int left, int top) override;
    void OnCloseRequest() override;

    Lifecycle Stage() const { return lifecycle_.load(); }
    bool LoopEnded() const { return Stage() == Lifecycle::LoopEnded; }
    MenuTexts CurrentMenuTexts() const;
    // A text of the current language by key (CP1251); any thread.
    std::string LanguageText(std::string_view key) const;
    // Lights in step with the speakers: every sink's frames held back `ms` (0 .. kMaxHoldBackMs;
    // network outputs add their own Delay). Frames already held keep their time. Any thread;
    // without an output clock only the network outputs hold back.
    void SetHoldBack(int64_t ms);

    // Tests only: runs `fn` with the engine mutex held and the state it guards, to look between
    // cycles. The program itself uses the named entry points above.
    template <typename Fn>
    auto WithLock(Fn&& fn) {
        std::lock_guard lock(mutex_);
        return fn(state_);
    }

  private:
    using Lock = std::unique_lock<std::mutex>;

    // Shared procedures; the caller holds the engine mutex.
    void ChangeMode(PrefFile& pref);
    void ChangePreset(PrefFile& pref);
    void SetThresholds(int value);
    void ClearIndicators();
    // Loads the effect `name` into the current frame list; on an unreadable file the list is
    // emptied and the error box shown with the lock released (on either thread).
    void LoadEffect(const std::string& name, Lock& lock, bool on_worker);
    void SelectEffect(Lock& lock, bool on_worker);
    void ChooseEffectsFile();
    void ChangeLanguage(Lock& lock);
    // The Keys toggle's tooltip says so when the lamps may not be written (after each language
    // load, which sets the tooltip anew).
    void ShowKeyboardLampAccess();
    void ShowEffectsError(Lock& lock, bool on_worker);
    std::string EffectFile() const;

    // The cycle's parts (worker, engine mutex held).
    void ShowOnSinks();
    void HotKeys(Lock& lock);

    // Commands (commands.cpp). The worker's run with the engine mutex held (`lock`), and the
    // worker's preference file; the user-interface thread's take the mutex as handlers do.
    void RunWorkerCommands(Lock& lock);
    void RunOnWorker(const Command& command, Lock& lock);
    void RunOnUi(const Command& command);
    void RunControlCommand(int id);  // a widget's action; user-interface thread
    void WakeUi();

    // Handlers' parts (user-interface thread).
    void OpenTextWindow(int window_id, const char* title_key, const char* suffix);
    void PickLampColor(int id);
    void PollUsb();

    // Exits and the lifecycle (user-interface thread).
    // False, noting the wish, while still Starting; false once an exit has run.
    bool ExitMayRunNow();
    void MenuExit();
    void CloseExit();
    void SaveAtExit(PrefFile& pref, bool with_position);
    void AfterEvent();
    void FinalOutputs();
    void Advance(Lifecycle to);

    Seams seams_;
    Outputs outputs_;
    ControlBoard& board_;      // own lock
    IndicatorCanvas& canvas_;  // drawing: engine mutex; shown pictures: own lock
    const std::string program_folder_;

    mutable std::mutex mutex_;  // the engine mutex
    EngineState state_;         // guarded by mutex_

    Spectrum spectrum_;                   // worker only
    std::vector<float> spectrum_buffer_;  // worker only; 2049 floats, zeroed once
    KeyRepeat key_repeat_;                // worker only
    LightFrame frame_;                    // worker only: the frame shown, made anew each cycle
    PrefFile ui_pref_{seams_.files};      // the user-interface thread's preference file
    PrefFile worker_pref_{seams_.files};  // the worker's

    std::atomic<Lifecycle> lifecycle_{Lifecycle::Starting};  // changed only through Advance
    bool exit_waiting_ = false;  // UI thread: an exit asked for while still Starting

    CommandQueue commands_;  // own lock

    Worker worker_;
};

}  // namespace orbilux
