// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the windows' layout as JSON for the end-to-end tests, from the model's own tables, so
// that the places they click and look at cannot drift from the program's.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "model/control_board.h"
#include "model/control_ids.h"
#include "model/info_window_layout.h"
#include "model/main_window_layout.h"

namespace {

using orbilux::Rect;

std::string Json(const Rect& r) {
    return "[" + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " + std::to_string(r.w) +
           ", " + std::to_string(r.h) + "]";
}

std::string Window(const orbilux::InfoWindowLayout& w) {
    return "{\"width\": " + std::to_string(w.width) + ", \"height\": " + std::to_string(w.height) +
           ", \"picture\": " + Json(w.picture) + ", \"text\": " + Json(w.text) +
           ", \"ok\": " + Json(w.ok) + "}";
}

}  // namespace

int main(int argc, char** argv) {
    namespace ids = orbilux::ids;
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.json\n", argv[0]);
        return 2;
    }
    orbilux::ControlBoard board;
    orbilux::CreateMainWindowControls(board);
    // The controls the tests name; the indicators and threshold bars go by channel.
    const std::vector<std::pair<const char*, int>> named = {
        {"expand_button", ids::kExpandButton},
        {"keyboard_toggle", ids::kKeyboardToggle},
        {"lpt_toggle", ids::kLptToggle},
        {"invert_toggle", ids::kInvertToggle},
        {"mid_threshold_button", ids::kMidThresholdButton},
        {"autostart_add", ids::kAutostartAddButton},
        {"autostart_remove", ids::kAutostartRemoveButton},
        {"effects_file_button", ids::kEffectsFileButton},
        {"mode_list", ids::kModeList},
        {"effect_list", ids::kEffectList},
        {"preset_list", ids::kPresetList},
        {"language_list", ids::kLanguageList},
        {"usb_status", ids::kUsbStatusText},
    };
    std::string out = "{\n  \"main\": {\"narrow\": " + std::to_string(orbilux::kNarrowWidth) +
                      ", \"wide\": " + std::to_string(orbilux::kWideWidth) +
                      ", \"height\": " + std::to_string(orbilux::kClientHeight) + "},\n";
    out += "  \"controls\": {";
    for (size_t i = 0; i < named.size(); ++i) {
        out += (i == 0 ? "\n    \"" : ",\n    \"") + std::string(named[i].first) +
               "\": " + Json(board.Spec(named[i].second).rect);
    }
    out += "\n  },\n  \"indicators\": [";
    for (int n = 1; n <= orbilux::kChannelCount; ++n) {
        out += (n == 1 ? "" : ", ") + Json(board.Spec(ids::IndicatorId(n)).rect);
    }
    out += "],\n  \"threshold_bars\": [";
    for (int n = 1; n <= orbilux::kChannelCount; ++n) {
        out += (n == 1 ? "" : ", ") + Json(board.Spec(ids::ThresholdBarId(n)).rect);
    }
    out += "],\n  \"text_window\": " + Window(orbilux::kTextWindowLayout) +
           ",\n  \"wiring_window\": " + Window(orbilux::kWiringWindowLayout) + "\n}\n";
    FILE* f = std::fopen(argv[1], "w");
    if (f == nullptr || std::fputs(out.c_str(), f) < 0 || std::fclose(f) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
