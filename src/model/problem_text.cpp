// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/problem_text.h"

#include "model/channels.h"
#include "model/net_protocol.h"

namespace orbilux {
std::optional<std::pair<int, int>> ProblemRange(ConfigProblem problem,
                                                const NetworkOutputConfig& config) {
    const NetProtocolSpec& spec = SpecOf(config.protocol);
    if (problem == ConfigProblem::ChannelsDoNotFit) {
        return std::pair{1, static_cast<int>(kDmxSlots) - SlotSpan(config) + 1};
    }
    for (const NetKeyUse& use : spec.keys) {
        if (use.key->kind == KeyKind::Number && use.key->out_of_range == problem) {
            return std::pair{use.min, use.max};
        }
    }
    return std::nullopt;
}

std::string ProblemText(ConfigProblem problem, const NetworkOutputConfig& config) {
    std::string text(ProblemText(problem));
    if (problem == ConfigProblem::UniverseOutOfRange || problem == ConfigProblem::StartOutOfRange) {
        if (const auto range = ProblemRange(problem, config)) {
            text += " " + std::to_string(range->first) + ".." + std::to_string(range->second);
        }
    }
    return text;
}

}  // namespace orbilux
