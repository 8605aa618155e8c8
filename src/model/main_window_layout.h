// SPDX-License-Identifier: GPL-3.0-or-later
// Creates the controls of the main window on the board, in the program's building order. The
// start-up sequence calls the four groups with the settings loads in between.
#pragma once

#include <string>
#include <string_view>

#include "model/control_board.h"

namespace orbilux {

// Client area of the main window, in pixels.
inline constexpr int kClientHeight = 285;
inline constexpr int kNarrowWidth = 180;
inline constexpr int kWideWidth = 340;

// Nominal band frequency of ThresholdBar n (1..18), in hertz, as its tooltip shows it.
int NominalFrequency(int channel);
// "13 Гц": the frequency, one space and the unit text (CP1251).
std::string ThresholdTooltip(int channel, std::string_view unit);

// The 18 ThresholdBars (each at 15, with its frequency tooltip) and the ModeList with six empty
// items and no selection.
void CreateThresholdControls(ControlBoard& board);
// The bars, toggles, buttons, texts and the two file lists that follow the colour load.
void CreateFirstGroup(ControlBoard& board);
// The EffectList, empty.
void CreateEffectList(ControlBoard& board);
// The pin labels, the 18 RouteLists (19 items each, no selection) and the 18 channel indicators.
void CreatePinControlsAndIndicators(ControlBoard& board);

// All four groups in order, for tests that need the whole window.
void CreateMainWindowControls(ControlBoard& board);

}  // namespace orbilux
