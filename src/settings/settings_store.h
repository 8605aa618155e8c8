// SPDX-License-Identifier: GPL-3.0-or-later
// The routines that carry the settings between the controls, the values in memory and the files
// setting.dat, LedColor.dat and the preset files "<name>.patt", all opened by bare name in the
// working folder.
//
// Threads: each routine works through the PrefFile of the calling thread and is called with the
// engine mutex held (it guards SettingsValues and IndicatorColors; the board has its own lock).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "model/control_board.h"
#include "model/geometry.h"
#include "model/indicator_canvas.h"
#include "seams/file_system.h"
#include "settings/pref_file.h"
#include "settings/settings_values.h"

namespace orbilux {

inline constexpr const char* kSettingsFile = "setting.dat";
inline constexpr const char* kColorsFile = "LedColor.dat";
inline constexpr const char* kPresetExtension = ".patt";
inline constexpr const char* kLanguageExtension = ".lng";

// The left edge reported for a minimised window, in screen pixels: no position is saved for it.
inline constexpr int kMinimisedWindowX = -32000;

// Start-up: window position, device ids, preset and language names, audio source.
void ReadStartupSettings(PrefFile& file, SettingsValues& values);
// Lamp and indicator colours from LedColor.dat; the missing-file colours when it does not open.
void LoadColors(PrefFile& file, IndicatorColors& colors);
// PresetList from "*.patt" and LanguageList from "*.lng" in `folder`, in listing order, each
// selecting the entry of the saved name (exact, case-sensitive).
void FillFileLists(FileSystem& files, ControlBoard& board, const std::string& folder,
                   const SettingsValues& values);

// Reads the preset named by the PresetList text; false (and nothing changed) when it does not open.
bool LoadPreset(PrefFile& file, ControlBoard& board, SettingsValues& values);
// Writes the preset named by values.preset_name.
void SavePreset(PrefFile& file, const ControlBoard& board, const SettingsValues& values);
// fr1..fr18 into the ThresholdBars; sets thresholds_loaded. False when setting.dat does not open.
bool LoadThresholds(PrefFile& file, ControlBoard& board, SettingsValues& values);
// fr1..fr18 from the ThresholdBars, in the Manual mode (cmu_mode 1) only.
void SaveThresholds(PrefFile& file, const ControlBoard& board, const SettingsValues& values);
// OUT1..OUT18 into the file that is already open.
void SaveRoutes(PrefFile& file, const ControlBoard& board);
// Routes, switches, the window position when given, Preset, Language, Invert.
void SaveSettings(PrefFile& file, const ControlBoard& board, const SettingsValues& values,
                  std::optional<Point> window_position);
// Start-up: thresholds, switches and routes from setting.dat.
void ReadStartupControls(PrefFile& file, ControlBoard& board);
// Source chosen from the menu: opens setting.dat and writes AudioSource; an empty name (the
// default source) removes the key. A missing file is created only when there is a name to write.
void SaveAudioSource(PrefFile& file, const std::string& name);
// LightDelay and LightDelayTrim, as the user saved them ("Sound and lights in step"): the only
// routine that writes them, so a file that never had them stays as it was.
void SaveLightDelay(PrefFile& file, const LightDelaySetting& setting);
// Remote, RemoteLan and RemotePort, when the user changes the phone remote: the only time they
// are written, so a file without them stays as it was until then.
void SaveRemote(PrefFile& file, const RemoteSetting& setting);
// Window moved: X_form and Y_form, unless the window is minimised.
void WriteWindowPosition(PrefFile& file, Point outer_top_left);
// Colour pick on indicator `channel` (1..18): written only into an existing LedColor.dat (never
// created); on success colors.lamps[channel] takes the colour.
[[nodiscard]] bool StoreLampColor(PrefFile& file, IndicatorColors& colors, int channel,
                                  uint32_t color);

}  // namespace orbilux
