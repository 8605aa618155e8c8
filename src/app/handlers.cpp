// SPDX-License-Identifier: GPL-3.0-or-later
// The handlers of the event loop: one per user action, each followed by the loop's end-of-event
// tests.
#include "app/engine.h"
#include "app/network_setup.h"
#include "app/usb_status.h"
#include "effects/effects_file.h"
#include "model/control_ids.h"
#include "model/main_window_layout.h"
#include "settings/file_names.h"
#include "settings/settings_store.h"

namespace orbilux {

void Engine::ChangeLanguage(Lock& lock) {
    SettingsValues& v = state_.values;
    v.language_name = BareFileName(board_.Text(ids::kLanguageList));
    SaveSettings(ui_pref_, board_, v,
                 seams_.windows.KnowsMainPosition() ? std::optional(seams_.windows.MainPosition())
                                                    : std::nullopt);
    (void)LoadEffectNames(files_, EffectFile(), v.language_name, board_);
    board_.SetValue(ids::kEffectList, v.effect_selection);
    LoadLanguage(ui_pref_, v.language_name + ".lng", board_, state_.lang);
    ShowKeyboardLampAccess();
    lock.unlock();
    seams_.windows.RebuildMenu();
    lock.lock();
}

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
        title = state_.lang.Text(title_key);
        file = BareFileName(board_.Text(ids::kLanguageList)).substr(0, 7) + suffix;
    }
    seams_.windows.OpenInfoWindow(window_id, title, file);
}

void Engine::PollUsb() {
    // The link locks its handle itself; the walk over the devices needs no engine state.
    if (outputs_.usb.Poll()) {
        ShowUsbStatus(board_, outputs_.usb.Status());
    }
    // The statuses change on the sinks' own threads, the sources on the sound server's: a page
    // sees them within this poll's period.
    snapshots_.PublishOutputs(outputs_.sinks, outputs_.network_lights != nullptr
                                                  ? outputs_.network_lights->Reports()
                                                  : std::vector<NetworkOutputReport>{});
    if (seams_.sound_choice != nullptr) {
        snapshots_.PublishSoundSources(*seams_.sound_choice);
    }
}

void Engine::OnControlEvent(int id, ControlEvent type) {
    if (id >= ids::kChannelIndicatorFirst && id <= ids::kChannelIndicatorLast &&
        type == ControlEvent::RightClick) {
        PickLampColor(id);
    }
    // Lists, bars and toggles: the command of the user's choice, run here and now.
    RunControlCommand(id);
    switch (id) {
        case ids::kLanguageList: {
            Lock lock(mutex_);
            const int now = board_.Value(ids::kLanguageList);
            if (now != state_.language_index) {
                state_.language_index = now;
                ChangeLanguage(lock);
            }
            break;
        }
        case ids::kExpandButton:
            seams_.windows.SetMainClientWidth(
                seams_.windows.MainClientWidth() == kWideWidth ? kNarrowWidth : kWideWidth);
            break;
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
    AfterEvent();
}

void Engine::OnTrayPress(TrayPress press) {
    if (press == TrayPress::Left) {
        seams_.windows.ShowMain();
    } else if (press == TrayPress::Right) {
        seams_.windows.PopupMenu();
    }
    AfterEvent();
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
                title = state_.lang.Text("ac54");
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
    AfterEvent();
}

void Engine::OnTimer(int timer_id) {
    if (timer_id == ids::kUsbPollTimer) {
        PollUsb();
    }
    AfterEvent();
}

void Engine::OnMinimize() {
    seams_.windows.HideMain();
    AfterEvent();
}

void Engine::OnMove(int left, int top) {
    {
        std::lock_guard lock(mutex_);
        WriteWindowPosition(ui_pref_, Point{left, top});
    }
    AfterEvent();
}

void Engine::OnCloseRequest() {
    CloseExit();
    AfterEvent();
}

}  // namespace orbilux
