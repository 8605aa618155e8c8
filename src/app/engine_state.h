// SPDX-License-Identifier: GPL-3.0-or-later
// Everything the engine mutex guards, in one place. Handlers and the analysis cycle reach it
// only through the engine; tests look at it between cycles with Engine::WithLock.
#pragma once

#include <cstdint>

#include "analysis/band_analyzer.h"
#include "analysis/colour_modes.h"
#include "effects/effect_player.h"
#include "effects/frame_list.h"
#include "outputs/channel_bank.h"
#include "settings/lang_table.h"
#include "settings/settings_values.h"

namespace orbilux {

struct EngineState {
    EngineState(const ControlBoard& board, IndicatorCanvas& canvas) : bank(board, canvas) {}

    ChannelBank bank;
    BandAnalyzer analyzer;
    ModeState modes;
    SettingsValues values;
    LangTable lang;
    FrameList frames;
    PlayerCounters player;
    int gain = 0;             // LevelBar as read at the end of the last cycle, 0..60
    int language_index = -1;  // LanguageList selection last applied
    uint64_t cycle = 0;       // cycles run since start
};

}  // namespace orbilux
