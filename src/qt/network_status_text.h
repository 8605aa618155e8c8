// An output's status as the Network lights dialog shows it: its state, and when it sends, what
// its device said of itself ("sending to Kitchen (WLED 0.14.4, 60 LEDs)", a strip with another
// LED count than is lit, an Art-Net node's name, no answer), or a bad entry's problem.
//
// Threads: user-interface thread only.
#pragma once

#include <QString>
#include <functional>
#include <string_view>

#include "model/network_output.h"

namespace orbilux {

using TextByKey = std::function<QString(std::string_view key)>;

// The language key of a state's own text.
const char* NetStateKey(NetState state);
const char* NetProblemKey(ConfigProblem problem);  // null for None
QString NetworkStatusText(const NetworkOutputReport& report, const TextByKey& text);
// What a device gives (UTF-8, any bytes) as one line of text.
QString DeviceText(const std::string& text);

}  // namespace orbilux
