// SPDX-License-Identifier: GPL-3.0-or-later
// Control ids of every window. The event handlers dispatch on the id alone, so ids are unique
// across windows; 70..75 and 85 belong to the information windows.
#pragma once

namespace orbilux::ids {

inline constexpr int kUsbStatusText = 0;
inline constexpr int kThresholdBarFirst = 1;  // ThresholdBar n is id n, n = 1..18
inline constexpr int kThresholdBarLast = 18;
inline constexpr int kModeList = 19;
inline constexpr int kLanguageList = 20;
inline constexpr int kLevelBar = 21;
inline constexpr int kAruBar = 23;
inline constexpr int kKeyboardToggle = 24;
inline constexpr int kEffectList = 25;
inline constexpr int kRouteListFirst = 27;  // RouteList n (pin n) is id 26 + n, n = 1..18
inline constexpr int kRouteListLast = 44;
inline constexpr int kLptToggle = 45;
inline constexpr int kPinLabelFirst = 46;  // labels 46..63, see the pin table in main_window_layout
inline constexpr int kPinLabelLast = 63;
inline constexpr int kExpandButton = 64;
inline constexpr int kBrightnessBar = 66;
inline constexpr int kStepBar = 67;
inline constexpr int kPresetList = 68;
inline constexpr int kInvertToggle = 69;
inline constexpr int kAuthorsText = 70;
inline constexpr int kAuthorsOk = 71;
inline constexpr int kHelpText = 72;
inline constexpr int kHelpOk = 73;
inline constexpr int kHistoryText = 74;
inline constexpr int kHistoryOk = 75;
inline constexpr int kAutostartAddButton = 80;
inline constexpr int kAutostartRemoveButton = 81;
inline constexpr int kEffectsFileButton = 82;
inline constexpr int kEffectSpeedBar = 83;
inline constexpr int kMakerCaption = 84;
inline constexpr int kWiringOk = 85;
inline constexpr int kVersionText = 86;
inline constexpr int kMidThresholdButton = 90;
inline constexpr int kChannelIndicatorFirst = 303;  // ChannelIndicator n is id 302 + n
inline constexpr int kChannelIndicatorLast = 320;

// Tray icon, popup menu and its items.
inline constexpr int kTrayIcon = 25;
inline constexpr int kTrayMenu = 26;
inline constexpr int kMenuShow = 1;
inline constexpr int kMenuHide = 2;
inline constexpr int kMenuSettings = 3;
inline constexpr int kMenuWiring = 4;
inline constexpr int kMenuHistory = 5;
inline constexpr int kMenuAbout = 6;
inline constexpr int kMenuExit = 10;
inline constexpr int kMenuNetworkLights = 11;  // opens the "Network lights" dialog (Qt layer)
inline constexpr int kMenuLightsInStep = 12;   // opens "Sound and lights in step" (Qt layer)
inline constexpr int kMenuRemote = 13;         // opens "Remote on phone" (the remote's window)

// Windows.
inline constexpr int kMainWindow = 0;
inline constexpr int kAuthorsWindow = 1;
inline constexpr int kHelpWindow = 2;
inline constexpr int kHistoryWindow = 3;
inline constexpr int kWiringWindow = 4;

// Timers of the main window.
inline constexpr int kUsbPollTimer = 2;
inline constexpr int kUsbPollPeriodMs = 500;

constexpr int ThresholdBarId(int channel) {
    return channel;
}  // channel 1..18
constexpr int RouteListId(int pin) {
    return kRouteListFirst + pin - 1;
}  // pin 1..18
constexpr int IndicatorId(int channel) {
    return kChannelIndicatorFirst + channel - 1;
}

}  // namespace orbilux::ids
