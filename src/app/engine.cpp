#include "app/engine.h"

#include <algorithm>
#include <chrono>
#include <limits>

#include "app/hot_keys.h"
#include "effects/effects_file.h"
#include "model/control_ids.h"
#include "model/main_window_layout.h"
#include "outputs/device_reports.h"
#include "outputs/lpt_port.h"
#include "settings/file_names.h"
#include "settings/settings_store.h"

namespace orbilux {

namespace {

constexpr const char* kRandomStandIn = "None";  // effect loaded when the random choice is picked

// A wait that the worker can give up when it is told to stop.
struct DoneSignal {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    void Set() {
        std::lock_guard lock(m);
        done = true;
        cv.notify_all();
    }
};

}  // namespace

Engine::Engine(Seams seams, std::string program_folder)
    : seams_(std::move(seams)),
      program_folder_(std::move(program_folder)),
      bank_(board_, canvas_),
      spectrum_buffer_(Spectrum::kBinCount + 1, 0.0f),
      usb_(seams_.hid),
      keyboard_(seams_.lock_keys) {}

Engine::~Engine() {
    StopWorker();
}

std::string Engine::EffectFile() const {
    return BareFileName(values_.effect_file_name);
}

MenuTexts Engine::CurrentMenuTexts() const {
    std::lock_guard lock(mutex_);
    MenuTexts t;
    t.show = lang_.Text("ac");
    t.hide = lang_.Text("ac1");
    t.help = lang_.Text("ac2");
    t.settings = lang_.Text("ac3");
    t.wiring = lang_.Text("ac4");
    t.history = lang_.Text("ac5");
    t.about = lang_.Text("ac6");
    t.exit = lang_.Text("ac7");
    t.sound_input = lang_.Text("ac58");
    t.default_source = lang_.Text("ac59");
    t.sound_on = lang_.Text("ac60");
    t.sound_off = lang_.Text("ac61");
    return t;
}

// ---------------------------------------------------------------------------------------------
// Start-up

void Engine::StartUp(bool start_worker) {
    Lock lock(mutex_);
    ReadStartupSettings(ui_pref_, values_);
    usb_.SetIds(values_.vendor_id, values_.product_id);
    // The window was created hidden by the toolkit; put it where it was left.
    seams_.windows.PlaceMain(Point{values_.window_x, values_.window_y});

    CreateThresholdControls(board_);
    LoadColors(ui_pref_, canvas_.colors);
    CreateFirstGroup(board_);
    FillFileLists(board_, program_folder_, values_);
    language_index_ = board_.Value(ids::kLanguageList);
    (void)LoadPreset(ui_pref_, board_, values_);

    CreateEffectList(board_);
    (void)LoadEffectNames(EffectFile(), values_.language_name, board_);
    board_.SetValue(ids::kEffectList, values_.effect_selection);
    LoadEffect(board_.Text(ids::kEffectList), lock, false);

    CreatePinControlsAndIndicators(board_);
    ReadStartupControls(ui_pref_, board_);
    ClearIndicators();
    bank_.Set(0, 0);
    if (values_.cmu_mode == 0 || values_.cmu_mode == 2 || values_.cmu_mode == 3) {
        SetThresholds(0);
    }
    values_.thresholds_loaded = 0;
    keyboard_.SaveLockStates();
    device_settings_flag_ = 1;
    lock.unlock();

    if (seams_.start_recording) {
        seams_.start_recording();
    }
    usb_.PollDevice(board_, device_settings_flag_);
    if (seams_.start_poll_timer) {
        seams_.start_poll_timer();
    }
    if (start_worker) {
        StartWorker();
    }
    seams_.windows.HideMain();

    lock.lock();
    ClearIndicators();
    LoadLanguage(ui_pref_, BareFileName(board_.Text(ids::kLanguageList)) + ".lng", board_, lang_);
    lock.unlock();
    seams_.windows.RebuildMenu();
}

// ---------------------------------------------------------------------------------------------
// The analysis cycle

void Engine::StartWorker() {
    if (worker_.joinable()) {
        return;
    }
    {
        std::lock_guard lock(stop_mutex_);
        stop_requested_ = false;
    }
    worker_ = std::thread([this] { WorkerLoop(); });
}

void Engine::StopWorker() {
    {
        std::lock_guard lock(stop_mutex_);
        stop_requested_ = true;
    }
    stop_cv_.notify_all();
    if (worker_.joinable()) {
        worker_.join();
    }
}

void Engine::WorkerLoop() {
    for (;;) {
        RunCycle();
        std::unique_lock lock(stop_mutex_);
        // A plain pause after the work, not a fixed rate: nothing catches up after a slow cycle.
        if (stop_cv_.wait_for(lock, std::chrono::milliseconds(kCyclePauseMs),
                              [this] { return stop_requested_; })) {
            return;
        }
    }
}

void Engine::RunCycle() {
    Lock lock(mutex_);
    // 1. Counters.
    if (modes_.sound_hold > 0) {
        --modes_.sound_hold;
    }
    if (player_.repick_counter > 0) {
        --player_.repick_counter;
    }
    // 2, 3. Level and spectrum.
    modes_.input_level = spectrum_.Read(seams_.audio, spectrum_buffer_.data());
    // 4. Bands.
    analyzer_.ComputeBands(spectrum_buffer_.data());
    // 5. Silence gate.
    const bool silent = analyzer_.Silent();
    const int mode = values_.cmu_mode;
    if (!silent) {
        analyzer_.NormalizeSound(gain_, mode);
        modes_.sound_flag = 1;
    } else {
        analyzer_.SilenceTones();
        for (int b = 0; b < kChannelCount; ++b) {
            canvas_.current_band = b;
            analyzer_.bands[static_cast<size_t>(b)] = 0.0f;
            if (modes_.sound_flag == 1) {
                canvas_.DrawBandBar(analyzer_.bands.data());
            }
        }
        if (mode == 1 && values_.thresholds_loaded == 0) {
            (void)LoadThresholds(worker_pref_, board_, values_);
        }
        if (mode != 1 && modes_.sound_flag == 1) {
            SetThresholds(0);
        }
        modes_.sound_flag = 0;
    }
    // 6. Port reset.
    bank_.ResetPortBytes();
    // 7. Hold blackout.
    if (silent && modes_.sound_hold != 0) {
        bank_.Set(0, 0);
    }
    // 8. ARU period.
    const int aru = board_.Value(ids::kAruBar);
    values_.aru = aru;
    // 9. Mode rule.
    if (!silent) {
        ApplyModeRule(mode, aru, modes_, analyzer_, board_, bank_, canvas_, seams_.random);
    }
    // 10. Random effect choice.
    const int pick = ChooseRandomItem(player_, values_.effect_selection,
                                      board_.ItemCount(ids::kEffectList), seams_.random);
    if (pick >= 0) {
        LoadEffect(board_.ItemText(ids::kEffectList, pick), lock, true);
    }
    // 11. Effect step.
    if ((silent || values_.cmu_mode == 0) && modes_.sound_hold == 0) {
        PlayerStep(player_, frames_, board_.Value(ids::kEffectSpeedBar), bank_);
    }
    // 12. Tone beats.
    analyzer_.UpdateBeats();
    // 13. Keyboard lamps.
    keyboard_.DriveKeyboardLamps(board_.Value(ids::kKeyboardToggle) != 0, analyzer_.tones.flag[0],
                                 analyzer_.tones.flag[1], analyzer_.tones.flag[2]);
    // 14. Group bytes, every cycle.
    const GroupBytes groups = ComposeGroupBytes(board_, bank_);
    // 15. Outputs, tested under the same lock the final all-off writes take.
    if (shutdown_flag_.load() == 0) {
        SendGroupBytes(usb_, groups);
        SendDeviceSettings(usb_, board_, device_settings_flag_);
        WriteLptPorts(seams_.ports, board_.Value(ids::kLptToggle) != 0, bank_.LptData(),
                      bank_.LptControl());
    }
    // 16. Gain for the next cycle.
    gain_ = board_.Value(ids::kLevelBar);
    values_.level = gain_;
    // 17. Hot keys.
    HotKeys(lock);
}

void Engine::HotKeys(Lock& lock) {
    // The key query is a round trip to the X server: make it without the engine mutex.
    lock.unlock();
    const HotKeyPresses keys = ReadHotKeys(seams_.keys);
    lock.lock();
    if (keys.f6) {
        const int count = board_.ItemCount(ids::kPresetList);
        const int shown = board_.Value(ids::kPresetList);
        board_.SetValue(ids::kPresetList, shown == count - 1 ? 0 : shown + 1);
        if (BareFileName(board_.Text(ids::kPresetList)) != values_.preset_name) {
            ChangePreset(worker_pref_);
        }
    }
    if (keys.f7) {
        const int mode = values_.cmu_mode;
        // From 5, or from a value no mode has (a hand-edited preset), the next mode is 0.
        values_.cmu_mode = (mode >= 0 && mode < 5) ? mode + 1 : 0;
        board_.SetValue(ids::kModeList, values_.cmu_mode);
        ChangeMode(worker_pref_);
    }
    if (keys.f8) {
        const int count = board_.ItemCount(ids::kEffectList);
        const int next = values_.effect_selection + 1;
        board_.SetValue(ids::kEffectList, next >= count ? 0 : next);
        values_.effect_selection = board_.Value(ids::kEffectList);
        // As choosing it in the list does: all off, then the effect is loaded.
        SelectEffect(lock, true);
        ClearIndicators();
    }
}

// ---------------------------------------------------------------------------------------------
// Shared procedures

void Engine::SetThresholds(int value) {
    for (int n = 1; n <= kChannelCount; ++n) {
        board_.SetValue(ids::ThresholdBarId(n), value);
    }
}

void Engine::ClearIndicators() {
    canvas_.ClearIndicators(analyzer_.bands.data());
}

void Engine::ChangeMode(PrefFile& pref) {
    bank_.Set(0, 0);
    if (values_.cmu_mode == 1) {
        if (values_.thresholds_loaded == 0) {
            (void)LoadThresholds(pref, board_, values_);
        }
    } else {
        SetThresholds(0);
    }
    if (values_.thresholds_loaded == 1) {
        SaveThresholds(pref, board_, values_);
        values_.thresholds_loaded = 0;
    }
    ClearIndicators();
}

void Engine::ChangePreset(PrefFile& pref) {
    SavePreset(pref, board_, values_);
    values_.preset_name = BareFileName(board_.Text(ids::kPresetList));
    (void)LoadPreset(pref, board_, values_);
    if (values_.cmu_mode != 1) {
        SetThresholds(0);
    } else {
        (void)LoadThresholds(pref, board_, values_);
    }
    bank_.Set(0, 0);
    ClearIndicators();
}

void Engine::LoadEffect(const std::string& name, Lock& lock, bool on_worker) {
    // Parsed into a list of its own, then put in place in one step: a player step never sees
    // half a list.
    std::optional<LoadedEffect> loaded = LoadEffectFrames(EffectFile(), name);
    if (!loaded) {
        frames_ = FrameList{};
        ShowEffectsError(lock, on_worker);
        return;
    }
    frames_ = std::move(loaded->frames);
    if (loaded->speed) {
        const int64_t s = std::clamp<int64_t>(*loaded->speed, std::numeric_limits<int>::min(),
                                              std::numeric_limits<int>::max());
        board_.SetValue(ids::kEffectSpeedBar, static_cast<int>(s));
    }
}

void Engine::ShowEffectsError(Lock& lock, bool on_worker) {
    const std::string title = lang_.Text("ac56");
    const std::string text = lang_.Text("ac57");
    lock.unlock();
    if (!on_worker || !seams_.post_to_ui) {
        seams_.dialogs.ShowError(title, text);
    } else {
        // The box belongs to the user-interface thread; the cycle waits until it is closed, or
        // until the program stops.
        auto done = std::make_shared<DoneSignal>();
        Dialogs& dialogs = seams_.dialogs;
        seams_.post_to_ui([done, &dialogs, title, text] {
            dialogs.ShowError(title, text);
            done->Set();
        });
        for (;;) {
            {
                std::unique_lock wait(done->m);
                if (done->cv.wait_for(wait, std::chrono::milliseconds(50),
                                      [&] { return done->done; })) {
                    break;
                }
            }
            std::lock_guard stop(stop_mutex_);
            if (stop_requested_) {
                break;
            }
        }
    }
    lock.lock();
}

void Engine::SelectEffect(Lock& lock, bool on_worker) {
    values_.effect_selection = board_.Value(ids::kEffectList);
    bank_.Set(0, 0);
    const int count = board_.ItemCount(ids::kEffectList);
    if (values_.effect_selection + 1 == count) {
        LoadEffect(kRandomStandIn, lock, on_worker);
    } else {
        LoadEffect(board_.Text(ids::kEffectList), lock, on_worker);
    }
}

void Engine::ChooseEffectsFile() {
    std::string title;
    std::string filter;
    {
        std::lock_guard lock(mutex_);
        title = lang_.Text("ac9");
        filter = lang_.Text("ac10");
    }
    const std::optional<std::string> chosen = seams_.dialogs.OpenFile(title, filter);
    if (!chosen || chosen->empty()) {
        return;
    }
    Lock lock(mutex_);
    values_.effect_file_name = BareFileName(*chosen);
    board_.ClearItems(ids::kEffectList);
    (void)LoadEffectNames(EffectFile(), values_.language_name, board_);
    board_.SetValue(ids::kEffectList, 1);
    values_.effect_selection = 1;
    LoadEffect(board_.Text(ids::kEffectList), lock, false);
}

void Engine::ChangeLanguage(Lock& lock) {
    values_.language_name = BareFileName(board_.Text(ids::kLanguageList));
    SaveSettings(ui_pref_, board_, values_, seams_.windows.MainPosition());
    (void)LoadEffectNames(EffectFile(), values_.language_name, board_);
    board_.SetValue(ids::kEffectList, values_.effect_selection);
    LoadLanguage(ui_pref_, values_.language_name + ".lng", board_, lang_);
    lock.unlock();
    seams_.windows.RebuildMenu();
    lock.lock();
}

// ---------------------------------------------------------------------------------------------
// Handlers

void Engine::PickLampColor(int id) {
    const std::optional<unsigned> color = seams_.dialogs.PickColor(0);
    if (!color) {
        return;
    }
    std::lock_guard lock(mutex_);
    (void)StoreLampColor(ui_pref_, canvas_.colors, id - (ids::kChannelIndicatorFirst - 1), *color);
}

void Engine::OpenTextWindow(int window_id, const char* title_key, const char* suffix) {
    std::string title;
    std::string file;
    {
        std::lock_guard lock(mutex_);
        title = lang_.Text(title_key);
        file = BareFileName(board_.Text(ids::kLanguageList)).substr(0, 7) + suffix;
    }
    seams_.windows.OpenInfoWindow(window_id, title, file);
}

void Engine::OnControlEvent(int id, ControlEvent type) {
    if (id >= ids::kChannelIndicatorFirst && id <= ids::kChannelIndicatorLast &&
        type == ControlEvent::RightClick) {
        PickLampColor(id);
    }
    switch (id) {
        case ids::kModeList: {
            Lock lock(mutex_);
            values_.cmu_mode = board_.Value(ids::kModeList);
            ChangeMode(ui_pref_);
            break;
        }
        case ids::kLanguageList: {
            Lock lock(mutex_);
            const int now = board_.Value(ids::kLanguageList);
            if (now != language_index_) {
                language_index_ = now;
                ChangeLanguage(lock);
            }
            break;
        }
        case ids::kKeyboardToggle: {
            std::lock_guard lock(mutex_);
            if (board_.Value(ids::kKeyboardToggle) != 0) {
                keyboard_.SaveLockStates();
            } else {
                keyboard_.RestoreLockStates();
            }
            break;
        }
        case ids::kEffectList: {
            Lock lock(mutex_);
            SelectEffect(lock, false);
            break;
        }
        case ids::kExpandButton:
            seams_.windows.SetMainClientWidth(
                seams_.windows.MainClientWidth() == kWideWidth ? kNarrowWidth : kWideWidth);
            break;
        case ids::kBrightnessBar:
        case ids::kStepBar:
            device_settings_flag_ = 1;
            break;
        case ids::kPresetList: {
            std::lock_guard lock(mutex_);
            if (BareFileName(board_.Text(ids::kPresetList)) != values_.preset_name) {
                ChangePreset(ui_pref_);
            }
            break;
        }
        case ids::kAuthorsOk:
            seams_.windows.CloseInfoWindow(ids::kAuthorsWindow);
            break;
        case ids::kHelpOk:
            seams_.windows.CloseInfoWindow(ids::kHelpWindow);
            break;
        case ids::kHistoryOk:
            seams_.windows.CloseInfoWindow(ids::kHistoryWindow);
            break;
        case ids::kWiringOk:
            seams_.windows.CloseInfoWindow(ids::kWiringWindow);
            break;
        case ids::kAutostartAddButton:
            seams_.autostart.Set(true);
            break;
        case ids::kAutostartRemoveButton:
            seams_.autostart.Set(false);
            break;
        case ids::kEffectsFileButton:
            ChooseEffectsFile();
            break;
        case ids::kMidThresholdButton: {
            std::lock_guard lock(mutex_);
            SetThresholds(20);
            break;
        }
        default:
            break;
    }
    AfterEvent(false);
}

void Engine::OnTrayPress(TrayPress press) {
    if (press == TrayPress::Left) {
        seams_.windows.ShowMain();
    } else if (press == TrayPress::Right) {
        seams_.windows.PopupMenu();
    }
    AfterEvent(false);
}

void Engine::OnMenuItem(int item_id) {
    switch (item_id) {
        case ids::kMenuShow:
            seams_.windows.ShowMain();
            break;
        case ids::kMenuHide:
            seams_.windows.HideMain();
            break;
        case ids::kMenuSettings:
            OpenTextWindow(ids::kHelpWindow, "ac52", "_spravka.rtf");
            break;
        case ids::kMenuWiring: {
            std::string title;
            {
                std::lock_guard lock(mutex_);
                title = lang_.Text("ac54");
            }
            seams_.windows.OpenInfoWindow(ids::kWiringWindow, title, std::string());
            break;
        }
        case ids::kMenuHistory:
            OpenTextWindow(ids::kHistoryWindow, "ac53", "_histori.rtf");
            break;
        case ids::kMenuAbout:
            OpenTextWindow(ids::kAuthorsWindow, "ac51", "_avtori.rtf");
            break;
        case ids::kMenuExit:
            MenuExit();
            break;
        default:
            break;
    }
    AfterEvent(false);
}

void Engine::OnTimer(int timer_id) {
    if (timer_id == ids::kUsbPollTimer) {
        // The link locks its handle itself; the walk over the devices needs no engine state.
        usb_.PollDevice(board_, device_settings_flag_);
    }
    AfterEvent(false);
}

void Engine::OnMinimize() {
    seams_.windows.HideMain();
    AfterEvent(false);
}

void Engine::OnMove(int left, int top) {
    {
        std::lock_guard lock(mutex_);
        WriteWindowPosition(ui_pref_, Point{left, top});
    }
    AfterEvent(false);
}

void Engine::OnCloseRequest() {
    CloseExit();
    AfterEvent(true);
}

// ---------------------------------------------------------------------------------------------
// Exits

void Engine::SaveAtExit(PrefFile& pref, bool with_position) {
    if (values_.cmu_mode == 1) {
        SaveThresholds(pref, board_, values_);
    }
    std::optional<Point> position;
    if (with_position) {
        position = seams_.windows.MainPosition();
    }
    SaveSettings(pref, board_, values_, position);
    SavePreset(pref, board_, values_);
    keyboard_.BeginFinalRestore();
    keyboard_.RestoreLockStates();
}

void Engine::MenuExit() {
    std::lock_guard lock(mutex_);
    SaveAtExit(ui_pref_, false);
    shutdown_flag_ = 1;
    quit_requested_ = 1;
}

void Engine::CloseExit() {
    std::lock_guard lock(mutex_);
    shutdown_flag_ = 1;
    SaveAtExit(ui_pref_, true);
}

void Engine::FinalOutputs() {
    std::lock_guard lock(mutex_);
    // Under the engine mutex: a worker output step under way has finished, and no later one
    // writes, since it tests the flag under the same mutex.
    SendAllOff(usb_);
    LptAllOff(seams_.ports);
    final_outputs_done_ = true;
}

void Engine::AfterEvent(bool close_request) {
    if (shutdown_flag_.load() != 0 && !final_outputs_done_) {
        FinalOutputs();
    }
    if ((close_request || quit_requested_.load() != 0) && !loop_ended_) {
        loop_ended_ = true;
        if (seams_.quit) {
            seams_.quit();
        }
    }
}

}  // namespace orbilux
