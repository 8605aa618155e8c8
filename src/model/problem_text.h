// SPDX-License-Identifier: GPL-3.0-or-later
// An entry's problem with the range its protocol's descriptor allows: for the log's line and the
// dialog's text alike. Pure.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "model/network_output.h"

namespace orbilux {

// The range within which the value that `problem` is about can run, for `config`'s protocol
// (Start for ChannelsDoNotFit); none for a problem that is no value out of range.
std::optional<std::pair<int, int>> ProblemRange(ConfigProblem problem,
                                                const NetworkOutputConfig& config);

// ProblemText, and where its text gives no range of its own (universe and start, whose ranges
// depend on the protocol) the entry's: "universe out of range 1..63999".
std::string ProblemText(ConfigProblem problem, const NetworkOutputConfig& config);

}  // namespace orbilux
