// SPDX-License-Identifier: GPL-3.0-or-later
// The running program without its toolkit: the shared state, the analysis cycle, the handlers of
// every user action, start-up and the two exits. The Qt layer and main() only translate signals
// into these calls; tests drive it cycle by cycle with fakes behind the seams.
//
// The work is split by job: engine.cpp (shared procedures), cycle.cpp (the analysis cycle and
// the hot keys' place in it), commands.cpp (posted commands, their answers and boxes),
// effect_loading.cpp (effects and their error box), handlers.cpp (user actions),
// startup_and_exits.cpp (start-up, both exits, the lifecycle). Its parts with files of their own:
// command_queue.h, worker.h, cycle_pacer.h, hot_keys.h, usb_status.h; the state any thread reads
// is state_snapshot.h.
//
// Threads: the user-interface thread calls the handlers (UiEvents), StartUp and the exits; the
// analysis worker calls RunCycle 20 times a second, each right after new samples arrived. Any
// thread may Post a command (model/command.h); it runs on the thread that owns it, after every
// command posted before it (app/command_queue.h). `mutex_`
// (the engine mutex) guards `state_` and the outputs: the worker holds it for the steps of a cycle,
// a handler only around the part of its run that touches them (the USB poll, the tray presses,
// the expand and autostart buttons touch neither and run without it). It is never held while a
// dialog or message box is open, nor while waiting for the other thread, nor while a file is
// written (files_ hands the rewrites to its own thread), nor across the keyboard switch's save
// and restore of the lock lamps. The board, the shown
// indicator pictures and the USB handle have small locks of their own.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/spectrum.h"
#include "app/command_queue.h"
#include "app/engine_state.h"
#include "app/hot_keys.h"
#include "app/lifecycle.h"
#include "app/published_channels.h"
#include "app/state_snapshot.h"
#include "app/worker.h"
#include "log/log.h"
#include "model/command.h"
#include "model/control_board.h"
#include "model/indicator_canvas.h"
#include "model/light_delay.h"
#include "model/menu_texts.h"
#include "model/ui_events.h"
#include "outputs/beat_lamps.h"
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
#include "settings/write_behind_files.h"

namespace orbilux {

class HoldBack;
class NetworkSetup;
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
    // Runs a function on the user-interface thread soon (queued): the commands posted for that
    // thread, and the worker's error boxes. Called from any thread, possibly with the engine
    // mutex held, so it must only queue. Empty: those commands wait for a RunUiCommands call,
    // and the worker's boxes show on the worker.
    std::function<void(std::function<void()>)> run_on_ui;
    // Starts the toolkit's 500 ms poll timer, at its place in the start-up order.
    std::function<void()> start_poll_timer;
    // Ends the event loop (called once, after the iteration that ended it).
    std::function<void()> quit;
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
    BeatLamps& keyboard;
    std::vector<LightSink*> sinks;
    // Read again on ReloadNetworkLights (its sink is one of `sinks`); nullptr: none.
    NetworkSetup* network_lights = nullptr;
    // The output clock every sink of `sinks` is shown through (stopped before the final
    // all-off); nullptr: none, the sinks are shown directly (and nothing is held back).
    OutputClock* clock = nullptr;
    // The lights' hold-back behind the sound: each cycle gives it its capture-to-frame time and
    // takes the timing check's flash from it; nullptr: none.
    HoldBack* hold_back = nullptr;
    // The window's indicators as a light (an IndicatorSink, through `clock` to be held back with
    // the others): handed the pictures after each cycle and each action that drew them; not one
    // of `sinks` (no status, no all-off). nullptr: every drawing shows at once.
    LightSink* indicators = nullptr;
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

    // CommandPoster: any thread, any lock held; never takes the engine mutex (but to refuse a
    // command with a reply once the event loop has ended). Next preset, mode and effect run on
    // the worker at the hot keys' place in a cycle (they wait while no cycle runs, but not
    // behind a worker's open box); every other command runs on the user-interface thread,
    // through Seams::run_on_ui. A command's box opens after it has finished, so the commands
    // after it run meanwhile.
    using CommandPoster::Post;
    void Post(Command command, CommandReply reply) override;
    // User-interface thread (what Seams::run_on_ui runs): the commands that are its turn.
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
    // The state any thread may read without the engine mutex, and listen to (the phone remote).
    StateSnapshots& Snapshots() { return snapshots_; }
    // A text of the current language by key (CP1251); any thread.
    std::string LanguageText(std::string_view key) const;
    // Lights in step with the speakers: every sink's frames held back `ms` (0 .. kMaxHoldBackMs;
    // network outputs add their own Delay). Frames already held keep their time. Any thread;
    // without an output clock only the network outputs hold back.
    void SetHoldBack(int64_t ms);
    // LightDelay and LightDelayTrim as setting.dat has them (read at start-up, then as saved);
    // the user-interface thread. Save writes setting.dat.
    LightDelaySetting SavedLightDelay();
    // The phone remote's setting (setting.dat's Remote, RemoteLan, RemotePort); the
    // user-interface thread. Save writes setting.dat.
    RemoteSetting SavedRemote();
    void SaveRemoteSetting(const RemoteSetting& setting);
    void SaveLightDelaySetting(const LightDelaySetting& setting);

    // Returns once every file write handed over so far is done, at most `bound`; false when not.
    // The exit waits so (kExitWriteWait); tests look at the files after it.
    [[nodiscard]] bool WaitForFiles(std::chrono::milliseconds bound = kExitWriteWait) {
        return files_.Finish(bound);
    }

    // Tests only: runs `fn` with the engine mutex held and the state it guards, to look between
    // cycles. The program itself uses the named entry points above.
    template <typename Fn>
    auto WithLock(Fn&& fn) {
        std::lock_guard lock(mutex_);
        return fn(state_);
    }

  private:
    using Lock = std::unique_lock<std::mutex>;

    // What went wrong in an action: language texts (CP1251) for its box or its answer.
    struct ActionError {
        std::string title;
        std::string text;
        bool box = true;  // false: only a poster that asked hears of it (the window has no box)
    };

    // Shared procedures; the caller holds the engine mutex.
    void ChangeMode(PrefFile& pref);
    void ChangePreset(PrefFile& pref);
    void SetThresholds(int value);
    void ClearIndicators();
    // Loads the effect `name` into the current frame list; false on an unreadable file, with the
    // list emptied (the caller shows EffectsError or answers with it).
    // on_worker: read from memory, never the disk (the cycle must not wait on a file).
    [[nodiscard]] bool LoadEffect(const std::string& name, bool on_worker);
    [[nodiscard]] bool SelectEffect(bool on_worker);
    void ChooseEffectsFile();
    void ChangeLanguage(Lock& lock);
    // The Keys toggle's tooltip says so when the lamps may not be written (after each language
    // load, which sets the tooltip anew).
    void ShowKeyboardLampAccess();
    ActionError EffectsError() const;  // the caller holds the engine mutex
    // A failure without a box, text `key`; takes the engine mutex.
    ActionError TextError(const char* key) const;
    // Shows `error`'s box; the caller holds no engine mutex. On the user-interface thread the box
    // runs the event loop. On the worker it is shown by that thread and the worker waits until
    // it is closed (running the commands that are its turn meanwhile), unless it waits for
    // another box already.
    void ShowBox(const ActionError& error, bool on_worker);
    std::string EffectFile() const;

    // The cycle's parts (worker, engine mutex held).
    void ShowOnSinks();
    // The hold-back's part of a frame (light_delay_step.cpp): the own time measured, the
    // timing check's flash until the output clock holds frames back itself.
    void HoldBackStep(LightFrame& frame);
    // The indicator pictures drawn since they were last handed over, to Outputs::indicators
    // (engine mutex held; nothing once the exit has begun).
    void HandIndicatorsOver();
    void HotKeys(Lock& lock);

    // Commands (commands.cpp). The worker's run with the engine mutex held (`lock`), and the
    // worker's preference file; the user-interface thread's take the mutex as handlers do.
    void RunWorkerCommands(Lock& lock);
    [[nodiscard]] std::optional<ActionError> RunOnWorker(const Command& command);
    [[nodiscard]] std::optional<ActionError> RunOnUi(const Command& command);
    void RunControlCommand(int id);  // a widget's action; user-interface thread
    void WakeUi();
    // After a command has left the line: its answer to the poster, or the desktop's box. The
    // caller holds no engine mutex.
    void Conclude(const PostedCommand& posted, const std::optional<ActionError>& error,
                  bool on_worker);
    // At the end of the event loop: every command not yet run answered as refused.
    void RefuseWaitingCommands();
    CommandResult RefusedResult() const;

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
    // worker only: the analysis half a cycle earlier, while a sink wants it (2048 floats)
    std::vector<float> earlier_buffer_;
    int32_t earlier_level_ = -1;      // worker only
    bool earlier_wanted_ = false;     // worker only: this cycle made the earlier analysis
    KeyRepeat key_repeat_;            // worker only
    LightFrame frame_;                // worker only: the frame shown, made anew each cycle
    int applied_hold_back_ms_ = 0;    // worker; the hold-back the sinks were last given
    LightFrame indicator_frame_;      // engine mutex: the pictures and when they were drawn
    uint64_t indicators_handed_ = 0;  // engine mutex: the canvas's drawing handed over last
    bool flash_drawn_ = false;        // engine mutex; the indicators show the check's flash
    // Every file the engine reads and writes: rewrites on the thread "orbilux-files", the
    // cycle's reads from memory (own lock).
    WriteBehindFiles files_{seams_.files, seams_.log};
    PrefFile ui_pref_{files_};               // the user-interface thread's preference file
    PrefFile worker_pref_{files_.Memory()};  // the worker's: memory only, never the disk

    std::atomic<Lifecycle> lifecycle_{Lifecycle::Starting};  // changed only through Advance
    bool exit_waiting_ = false;  // UI thread: an exit asked for while still Starting

    CommandQueue commands_;             // own lock
    bool worker_in_box_ = false;        // worker only: it waits for a box it asked for
    StateSnapshots snapshots_{board_};  // own lock
    // The snapshot's channels, through the output clock when there is one (held back with the
    // lights); set in the constructor.
    PublishedChannels published_channels_{snapshots_, canvas_};
    LightSink* channels_out_ = &published_channels_;
    LightFrame channels_frame_;  // worker only: the channels of the frame shown, no spectrum

    Worker worker_;
};

}  // namespace orbilux
