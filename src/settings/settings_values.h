// SPDX-License-Identifier: GPL-3.0-or-later
// The settings held in memory besides the controls' states.
#pragma once

#include <cstdint>
#include <string>

#include "model/light_delay.h"
#include "model/remote_setting.h"

namespace orbilux {

// Threads: guarded by the engine mutex; read and written by the user-interface thread's handlers
// and by the analysis worker (preset and mode hot keys, the Level and ARU reads of a cycle).
struct SettingsValues {
    std::string preset_name;                      // PresetName: "Preset" of setting.dat
    std::string language_name;                    // LanguageName: "Language" of setting.dat
    std::string effect_file_name = "effect.sdu";  // EffectFileName, a bare name
    std::string audio_source;    // "AudioSource" of setting.dat; written when chosen in the menu
    bool window_stored = false;  // setting.dat holds a window position
    int32_t window_x = 0;        // main window left at start-up, screen pixels
    int32_t window_y = 0;        // main window top at start-up, screen pixels
    int64_t product_id = 0;      // USB controller ids ("PID", "VID"); 0 matches no device
    int64_t vendor_id = 0;
    int cmu_mode = 0;           // CmuMode: -128..127 (low 8 bits of "EFFECT CMU", signed)
    int effect_selection = 0;   // EffectSelection: wide ("EFFECT SDU" keeps its low 8 bits, 0..255)
    int thresholds_loaded = 0;  // ThresholdsLoaded, 0 or 1
    int level = 0;              // LevelBar as the analysis cycle last read it (the gain), 0..60
    int aru = 0;                // AruBar as the analysis cycle last read it, 1..60
    LightDelaySetting light_delay;  // "LightDelay", "LightDelayTrim"; written only when saved
    RemoteSetting remote;  // "Remote", "RemoteLan", "RemotePort"; written only when changed
};

}  // namespace orbilux
