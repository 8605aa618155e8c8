// SPDX-License-Identifier: GPL-3.0-or-later
// The texts of the tray's popup menu in the current language (CP1251), built by the engine from
// the language table and shown by the Qt layer.
#pragma once

#include <string>

namespace orbilux {

struct MenuTexts {
    std::string show;            // item 1, key "ac"
    std::string hide;            // item 2, "ac1"
    std::string help;            // the submenu, "ac2"
    std::string settings;        // item 3, "ac3"
    std::string wiring;          // item 4, "ac4"
    std::string history;         // item 5, "ac5"
    std::string about;           // item 6, "ac6"
    std::string exit;            // item 10, "ac7"
    std::string sound_input;     // the sound-input submenu, "ac58"
    std::string default_source;  // its first item, "ac59"
    std::string sound_on;        // tray tooltip: sound is coming in, "ac60"
    std::string sound_off;       // tray tooltip: no sound, "ac61"
    std::string network_lights;  // item 11, "ac62"
};

}  // namespace orbilux
