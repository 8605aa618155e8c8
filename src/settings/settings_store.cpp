// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/settings_store.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string_view>

#include "model/control_ids.h"
#include "settings/file_names.h"
#include "settings/number_from_text.h"
#include "text/builtin_texts.h"

namespace orbilux {

namespace {

constexpr int kModeManual = 1;

// A numeric setting stored as text; a missing key reads as 0 through the default "Нет".
int64_t ReadNumber(const PrefFile& file, std::string_view key) {
    return NumberFromText(file.GetText(key, texts::kNo));
}

// Into a control: first into int, so that a huge stored number lands at the range end instead of
// wrapping into it; the board clamps the rest.
int Saturate(int64_t v) {
    return static_cast<int>(
        std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

std::string FrKey(int n) {
    return "fr" + std::to_string(n);
}

std::string OutKey(int n) {
    return "OUT" + std::to_string(n);
}

bool EndsWith(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// "auto" (any case) or a number of milliseconds; anything else is auto. Numbers are clamped.
LightDelaySetting ReadLightDelay(const PrefFile& file) {
    LightDelaySetting d;
    const std::string text = file.GetText("LightDelay", "auto");
    const size_t first = text.find_first_not_of(" \t");
    if (first != std::string::npos &&
        std::string_view("0123456789+-$%").find(text[first]) != std::string_view::npos) {
        d.automatic = false;
        d.by_hand_ms = static_cast<int>(
            std::clamp<int64_t>(NumberFromText(text), kMinLightDelayMs, kMaxLightDelayMs));
    }
    d.trim_ms =
        std::clamp(file.GetNumber("LightDelayTrim", 0), kMinLightDelayTrimMs, kMaxLightDelayTrimMs);
    return d;
}

}  // namespace

void ReadStartupSettings(PrefFile& file, SettingsValues& values) {
    if (file.Open(kSettingsFile)) {
        // C++20 conversions are modular: a stored position past 32 bits keeps its low bits.
        values.window_stored = !file.GetText("X_form", "").empty();
        values.window_x = static_cast<int32_t>(ReadNumber(file, "X_form"));
        values.window_y = static_cast<int32_t>(ReadNumber(file, "Y_form"));
        values.product_id = ReadNumber(file, "PID");
        values.vendor_id = ReadNumber(file, "VID");
        values.preset_name = BareFileName(file.GetText("Preset", ""));
        values.language_name = BareFileName(file.GetText("Language", ""));
        values.audio_source = file.GetText("AudioSource", "");
        values.light_delay = ReadLightDelay(file);
        values.remote.on = file.GetNumber("Remote", 0) == 1;
        values.remote.lan = file.GetNumber("RemoteLan", 0) == 1;
        const int port = file.GetNumber("RemotePort", kDefaultRemotePort);
        values.remote.port =
            port >= kMinRemotePort && port <= kMaxRemotePort ? port : kDefaultRemotePort;
    }
    file.Close();
}

void LoadColors(PrefFile& file, IndicatorColors& colors) {
    if (!file.Open(kColorsFile)) {
        file.Close();
        colors = IndicatorColors{};
        return;
    }
    constexpr int32_t kRed = 255;
    for (size_t i = 0; i < colors.lamps.size(); ++i) {
        colors.lamps[i] = static_cast<uint32_t>(file.GetNumber(std::to_string(i), kRed));
    }
    const IndicatorColors builtin;
    auto read = [&](std::string_view key, uint32_t def) {
        return static_cast<uint32_t>(file.GetNumber(key, static_cast<int32_t>(def)));
    };
    colors.spectr = read("SpectrColor", builtin.spectr);
    colors.bk_spectr = read("BkSpectrColor", builtin.bk_spectr);
    colors.br_led = read("BrLedColor", builtin.br_led);
    colors.gd_spectr = read("GdSpectrColor", builtin.gd_spectr);
    file.Close();
}

void FillFileLists(FileSystem& files, ControlBoard& board, const std::string& folder,
                   const SettingsValues& values) {
    board.ClearItems(ids::kPresetList);
    board.ClearItems(ids::kLanguageList);
    const auto entries = files.List(folder);
    if (!entries) {
        return;
    }
    const std::string preset_file = values.preset_name + kPresetExtension;
    const std::string language_file = values.language_name + kLanguageExtension;
    // Listing order, not sorted: the system's order is the order the lists show.
    for (const FolderEntry& entry : *entries) {
        const std::string_view name = entry.name;
        struct List {
            int id;
            std::string_view extension;
            const std::string* selected_file;
        };
        for (const List& list : {List{ids::kPresetList, kPresetExtension, &preset_file},
                                 List{ids::kLanguageList, kLanguageExtension, &language_file}}) {
            if (!EndsWith(name, list.extension) || entry.folder) {
                continue;
            }
            board.AddItem(list.id,
                          std::string(name.substr(0, name.size() - list.extension.size())));
            if (name == *list.selected_file) {
                board.SetValue(list.id, board.ItemCount(list.id) - 1);
            }
        }
    }
}

bool LoadPreset(PrefFile& file, ControlBoard& board, SettingsValues& values) {
    if (!file.Open(BareFileName(board.Text(ids::kPresetList)) + kPresetExtension)) {
        file.Close();
        return false;
    }
    board.SetValue(ids::kLevelBar, Saturate(ReadNumber(file, "Level")));
    board.SetValue(ids::kAruBar, Saturate(ReadNumber(file, "ARU")));
    board.SetValue(ids::kBrightnessBar, Saturate(ReadNumber(file, "Bright")));
    board.SetValue(ids::kStepBar, Saturate(ReadNumber(file, "Step")));
    const auto low_byte =
        static_cast<uint8_t>(static_cast<uint64_t>(ReadNumber(file, "EFFECT CMU")));
    values.cmu_mode = static_cast<int8_t>(low_byte);
    values.effect_selection =
        static_cast<int>(static_cast<uint64_t>(ReadNumber(file, "EFFECT SDU")) & 0xFFu);
    values.effect_file_name = BareFileName(file.GetText("EFFECT FILE", "effect.sdu"));
    board.SetValue(ids::kEffectSpeedBar, file.GetNumber("EFFECT DELAY", 2));
    board.SetValue(ids::kModeList, values.cmu_mode);  // out of the six entries: no selection
    file.Close();
    return true;
}

void SavePreset(PrefFile& file, const ControlBoard& board, const SettingsValues& values) {
    file.Open(BareFileName(values.preset_name) + kPresetExtension);
    file.SetNumber("Bright", board.Value(ids::kBrightnessBar));
    file.SetNumber("Step", board.Value(ids::kStepBar));
    file.SetNumber("Level", values.level);
    file.SetNumber("ARU", values.aru);
    file.SetNumber("EFFECT CMU", values.cmu_mode);
    // No selection (an empty effect list) is not a choice: -1 would read back as 255.
    if (values.effect_selection >= 0) {
        file.SetNumber("EFFECT SDU", values.effect_selection);
    }
    file.SetText("EFFECT FILE", values.effect_file_name);
    file.SetNumber("EFFECT DELAY", board.Value(ids::kEffectSpeedBar));
    file.Close();
}

bool LoadThresholds(PrefFile& file, ControlBoard& board, SettingsValues& values) {
    if (!file.Open(kSettingsFile)) {
        file.Close();
        return false;
    }
    for (int n = 1; n <= 18; ++n) {
        board.SetValue(ids::ThresholdBarId(n), Saturate(ReadNumber(file, FrKey(n))));
    }
    file.Close();
    values.thresholds_loaded = 1;
    return true;
}

void SaveThresholds(PrefFile& file, const ControlBoard& board, const SettingsValues& values) {
    if (values.cmu_mode != kModeManual) {
        return;
    }
    file.Open(kSettingsFile);
    for (int n = 1; n <= 18; ++n) {
        file.SetNumber(FrKey(n), board.Value(ids::ThresholdBarId(n)));
    }
    file.Close();
}

void SaveRoutes(PrefFile& file, const ControlBoard& board) {
    for (int n = 1; n <= 18; ++n) {
        file.SetNumber(OutKey(n), board.Value(ids::RouteListId(n)));
    }
}

void SaveSettings(PrefFile& file, const ControlBoard& board, const SettingsValues& /*values*/,
                  std::optional<Point> window_position) {
    file.Open(kSettingsFile);
    SaveRoutes(file, board);
    file.SetNumber("KEY_LED", board.Value(ids::kKeyboardToggle));
    file.SetNumber("LPT_LED", board.Value(ids::kLptToggle));
    if (window_position) {
        file.SetNumber("X_form", window_position->x);
        file.SetNumber("Y_form", window_position->y);
    }
    // The lists' texts, not the names in memory: the file written is what the user chose.
    file.SetText("Preset", board.Text(ids::kPresetList));
    file.SetText("Language", board.Text(ids::kLanguageList));
    file.SetNumber("Invert", board.Value(ids::kInvertToggle));
    file.Close();
}

void ReadStartupControls(PrefFile& file, ControlBoard& board) {
    if (!file.Open(kSettingsFile)) {
        file.Close();
        return;
    }
    for (int n = 1; n <= 18; ++n) {
        board.SetValue(ids::ThresholdBarId(n), Saturate(ReadNumber(file, FrKey(n))));
    }
    board.SetValue(ids::kKeyboardToggle, ReadNumber(file, "KEY_LED") != 0 ? 1 : 0);
    board.SetValue(ids::kLptToggle, ReadNumber(file, "LPT_LED") != 0 ? 1 : 0);
    for (int n = 1; n <= 18; ++n) {
        const int64_t route = ReadNumber(file, OutKey(n));
        board.SetValue(ids::RouteListId(n),
                       route >= 0 && route <= 18 ? static_cast<int>(route) : -1);
    }
    board.SetValue(ids::kInvertToggle, ReadNumber(file, "Invert") != 0 ? 1 : 0);
    file.Close();
}

void WriteWindowPosition(PrefFile& file, Point outer_top_left) {
    file.Open(kSettingsFile);
    if (outer_top_left.x != kMinimisedWindowX) {
        file.SetNumber("X_form", outer_top_left.x);
        file.SetNumber("Y_form", outer_top_left.y);
    }
    file.Close();
}

bool StoreLampColor(PrefFile& file, IndicatorColors& colors, int channel, uint32_t color) {
    if (channel < 1 || channel > 18) {
        return false;
    }
    if (!file.Open(kColorsFile)) {
        file.Close();  // nothing was written, so nothing is created
        return false;
    }
    file.SetNumber(std::to_string(channel), static_cast<int32_t>(color));
    file.Close();
    colors.lamps[static_cast<size_t>(channel)] = color;
    return true;
}

void SaveLightDelay(PrefFile& file, const LightDelaySetting& setting) {
    file.Open(kSettingsFile);
    if (setting.automatic) {
        file.SetText("LightDelay", "auto");
    } else {
        file.SetNumber("LightDelay",
                       std::clamp(setting.by_hand_ms, kMinLightDelayMs, kMaxLightDelayMs));
    }
    file.SetNumber("LightDelayTrim",
                   std::clamp(setting.trim_ms, kMinLightDelayTrimMs, kMaxLightDelayTrimMs));
    file.Close();
}

void SaveAudioSource(PrefFile& file, const std::string& name) {
    file.Open(kSettingsFile);
    if (name.empty()) {
        file.RemoveKey("AudioSource");
    } else {
        file.SetText("AudioSource", name);
    }
    file.Close();
}

void SaveRemote(PrefFile& file, const RemoteSetting& setting) {
    file.Open(kSettingsFile);
    file.SetNumber("Remote", setting.on ? 1 : 0);
    file.SetNumber("RemoteLan", setting.lan ? 1 : 0);
    file.SetNumber("RemotePort", std::clamp(setting.port, kMinRemotePort, kMaxRemotePort));
    file.Close();
}

}  // namespace orbilux
