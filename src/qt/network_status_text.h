// SPDX-License-Identifier: GPL-3.0-or-later
// An output's status as the Network lights dialog and the tray tooltip show it: its state, and
// when it sends, what its device said of itself (the wording of model/network_status_words.h,
// which the log shares) ("sending to Kitchen (WLED 0.14.4, 60 LEDs)", a
// strip with another LED count than is lit, an Art-Net node's name, no answer), or a bad entry's
// problem with the range of the value it is about; an output whose empty Host means a multicast
// group names the group.
//
// Threads: user-interface thread only.
#pragma once

#include <QString>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "model/network_output.h"

namespace orbilux {

using NetworkTexts = std::function<std::string(std::string_view key)>;  // CP1251 by language key
using TextByKey = std::function<QString(std::string_view key)>;

// The text of `key`; the key itself when there are no texts.
QString NetworkText(const NetworkTexts& texts, std::string_view key);
// A problem's text, a value out of range with its range; empty for None.
QString ProblemText(ConfigProblem problem, const NetworkOutputConfig& config,
                    const NetworkTexts& texts);
// An output's status as the dialog shows it.
QString NetworkStatusText(const NetworkOutputReport& report, const NetworkTexts& texts);
// The tray tooltip's line: how many outputs send, or the first one's problem; empty when no
// output is enabled.
QString NetworkTrayLine(const std::vector<NetworkOutputReport>& reports, const NetworkTexts& texts);
// What a device gives (UTF-8, any bytes) as one line of text.
QString DeviceText(const std::string& text);

}  // namespace orbilux
