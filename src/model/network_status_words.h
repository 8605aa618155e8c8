// SPDX-License-Identifier: GPL-3.0-or-later
// The wording of an output's status, in one place for the log (English) and the dialog and tray
// (the language's texts): its state, and while it sends, what its device said of itself. Each
// part is a phrase, by its language key and its English, with arguments (numbers, or what a
// device said: any bytes, made safe by whoever shows them). Pure.
//
// Threads: any.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/network_output.h"

namespace orbilux {

// A text by its language key, and its English for the log; %1, %2, %3 take the arguments.
struct Phrase {
    std::string_view key;
    std::string_view english;
};

// The state's own phrase (NothingListens: with the port as %1).
Phrase StatePhrase(NetState state);

struct StatusArg {
    std::string text;          // a number in decimal, or what the device said (UTF-8)
    bool from_device = false;  // any bytes: shown through TerminalSafe
};

struct StatusPart {
    std::string_view joiner;  // before the phrase: "" for the first, "; " after it
    Phrase phrase;
    std::vector<StatusArg> args;
};

// "nothing listens on port 4048"; "sending to Kitchen (WLED 0.14.4, 60 LEDs)" + "; the strip
// has 60 LEDs; 54 are lit"; "sending to node Stage-DMX"; "sending (no answer from the device)";
// sound sync to chosen WLEDs: "sending; Kitchen receives the sound; Hall is not set to receive
// (Sync mode)"; else the state's phrase.
std::vector<StatusPart> StatusParts(const NetworkOutputReport& report);

// `text` with %1..%9 replaced by `args` in one pass (an argument's own "%1" stays as it is); a
// marker without an argument stays.
std::string FillIn(std::string_view text, const std::vector<std::string>& args);

}  // namespace orbilux
