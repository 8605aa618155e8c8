// The running program without its toolkit: every piece of shared state, the analysis cycle, the
// handlers of every user action, start-up and the two exits. The Qt layer and main() only
// translate signals into these calls; tests drive it cycle by cycle with fakes behind the seams.
//
// Threads: the user-interface thread calls the handlers (UiEvents), StartUp and the exits; the
// analysis worker calls RunCycle every 50 ms. `mutex_` (the engine mutex) guards all state below
// that is not marked otherwise: the worker holds it for the steps of a cycle, a handler for its
// whole run. It is never held while a dialog or message box is open, nor while waiting for the
// other thread. The board, the shown indicator pictures and the USB handle have small locks of
// their own and may be used with or without it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "analysis/band_analyzer.h"
#include "analysis/colour_modes.h"
#include "analysis/spectrum.h"
#include "effects/effect_player.h"
#include "effects/frame_list.h"
#include "model/control_board.h"
#include "model/indicator_canvas.h"
#include "model/menu_texts.h"
#include "model/ui_events.h"
#include "outputs/channel_bank.h"
#include "outputs/keyboard_leds.h"
#include "outputs/light_sink.h"
#include "outputs/usb_link.h"
#include "seams/audio_input.h"
#include "seams/autostart.h"
#include "seams/hid_bus.h"
#include "seams/io_ports.h"
#include "seams/key_state.h"
#include "seams/lock_keys.h"
#include "seams/random_source.h"
#include "seams/window_host.h"
#include "settings/lang_table.h"
#include "settings/pref_file.h"
#include "settings/settings_values.h"

namespace orbilux {

inline constexpr int kCyclePauseMs = 50;  // sleep after each cycle's work

// The outside world as the program sees it.
struct Seams {
    AudioInput& audio;
    HidBus& hid;
    IoPorts& ports;
    LockKeys& lock_keys;
    KeyState& keys;
    WindowHost& windows;
    Dialogs& dialogs;
    Autostart& autostart;
    RandomSource& random;
    // Runs a function on the user-interface thread soon (queued); used by the worker to show the
    // effects-file error box without holding the engine mutex.
    std::function<void(std::function<void()>)> post_to_ui;
    // Start-up hooks for the toolkit's parts, called at their place in the start-up order.
    std::function<void()> start_recording;
    std::function<void()> start_poll_timer;
    // Ends the event loop (called once, after the iteration that ended it).
    std::function<void()> quit;
};

class Engine final : public UiEvents {
  public:
    Engine(Seams seams, std::string program_folder);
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

    // UiEvents: every handler of the event loop, each followed by the loop's end-of-event tests
    // (final outputs when shutting down, end of the loop).
    void OnControlEvent(int id, ControlEvent type) override;
    void OnTrayPress(TrayPress press) override;
    void OnMenuItem(int item_id) override;
    void OnTimer(int timer_id) override;
    void OnMinimize() override;
    void OnMove(int left, int top) override;
    void OnCloseRequest() override;

    bool LoopEnded() const { return loop_ended_; }
    MenuTexts CurrentMenuTexts() const;

    // For tests and the Qt layer. Board and canvas pictures lock themselves.
    ControlBoard& Board() { return board_; }
    IndicatorCanvas& Canvas() { return canvas_; }
    // Runs `fn` with the engine mutex held (tests inspect state between cycles).
    template <typename Fn>
    auto WithLock(Fn&& fn) {
        std::lock_guard lock(mutex_);
        return fn(*this);
    }
    // State behind the engine mutex; use inside WithLock.
    SettingsValues& Values() { return values_; }
    ChannelBank& Bank() { return bank_; }
    BandAnalyzer& Analyzer() { return analyzer_; }
    ModeState& Modes() { return modes_; }
    FrameList& Frames() { return frames_; }
    PlayerCounters& Player() { return player_; }
    LangTable& Lang() { return lang_; }
    int Gain() const { return gain_; }
    bool ShutdownFlag() const { return shutdown_flag_.load() != 0; }
    int DeviceSettingsFlag() const { return device_settings_flag_.load(); }
    UsbLink& Usb() { return usb_; }
    // A sink shown after the built-in outputs every cycle and switched dark in the final
    // outputs (the network lights). Before StartUp, UI thread; it must outlive the worker.
    void AddSink(LightSink& sink) { extra_sinks_.push_back(&sink); }

  private:
    using Lock = std::unique_lock<std::mutex>;

    // Shared procedures; the caller holds the engine mutex in `lock`.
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
    void ShowEffectsError(Lock& lock, bool on_worker);
    void HotKeys(Lock& lock);
    void OpenTextWindow(int window_id, const char* title_key, const char* suffix);
    void PickLampColor(int id);
    void MenuExit();
    void CloseExit();
    void SaveAtExit(PrefFile& pref, bool with_position);
    void AfterEvent(bool close_request);
    void FinalOutputs();
    void WorkerLoop();
    std::string EffectFile() const;

    Seams seams_;
    const std::string program_folder_;

    mutable std::mutex mutex_;  // the engine mutex

    ControlBoard board_;      // own lock
    IndicatorCanvas canvas_;  // drawing: engine mutex; shown pictures: own lock
    ChannelBank bank_;
    BandAnalyzer analyzer_;
    ModeState modes_;
    SettingsValues values_;
    LangTable lang_;
    FrameList frames_;
    PlayerCounters player_;
    Spectrum spectrum_;                   // worker only
    std::vector<float> spectrum_buffer_;  // worker only; 2049 floats, zeroed once
    int gain_ = 0;                        // LevelBar as read at the end of the last cycle
    int language_index_ = -1;             // LanguageList selection last applied (UI thread)
    UsbLink usb_;                         // own lock for the handle
    KeyboardLeds keyboard_;

    PrefFile ui_pref_;      // the user-interface thread's preference file
    PrefFile worker_pref_;  // the worker's

    std::atomic<int> shutdown_flag_{0};         // ShutdownFlag
    std::atomic<int> device_settings_flag_{0};  // DeviceSettingsFlag
    std::atomic<int> quit_requested_{0};        // QuitRequested
    bool final_outputs_done_ = false;           // UI thread
    std::vector<LightSink*> extra_sinks_;       // set before StartUp
    uint64_t cycles_ = 0;                       // cycles run; engine mutex
    bool loop_ended_ = false;                   // UI thread

    // Worker lifecycle.
    std::thread worker_;
    std::mutex stop_mutex_;
    std::condition_variable stop_cv_;
    bool stop_requested_ = false;  // guarded by stop_mutex_
};

}  // namespace orbilux
