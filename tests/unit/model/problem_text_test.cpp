// SPDX-License-Identifier: GPL-3.0-or-later
// The log's text of a bad entry gives the range its protocol allows, as the dialog's does.
#include "model/problem_text.h"

#include <gtest/gtest.h>

#include "model/net_protocol.h"

namespace orbilux {
namespace {

// Each protocol is named by its text and turned into a spec, so a row of the table also runs the
// lookup from that text. The config holds that protocol's defaults throughout. The problem is
// passed in by hand, so the limits in the text must come from the protocol and not from a bad
// value in the entry.
TEST(ProblemText, ValuesOutOfRangeNameTheirProtocolsRange) {
    struct Case {
        const char* protocol;
        ConfigProblem problem;
        const char* text;
    };
    const Case cases[] = {
        {"sACN", ConfigProblem::UniverseOutOfRange, "universe out of range 1..63999"},
        {"Art-Net", ConfigProblem::UniverseOutOfRange, "universe out of range 0..32767"},
        {"OLA", ConfigProblem::UniverseOutOfRange, "universe out of range 0..2147483647"},
        {"sACN", ConfigProblem::StartOutOfRange, "start out of range 1..512"},
        {"DDP", ConfigProblem::StartOutOfRange, "start out of range 0..1000000"},
        // Texts that carry their range already keep it once.
        {"sACN", ConfigProblem::TtlOutOfRange, "TTL out of range 1..255"},
        {"sACN", ConfigProblem::PriorityOutOfRange, "priority out of range 0..200"},
        {"DDP", ConfigProblem::PortOutOfRange, "port out of range 1..65535"},
        {"sACN", ConfigProblem::HostMissing, "no host (this protocol is never broadcast)"},
    };
    for (const Case& c : cases) {
        const NetworkOutputConfig config = DefaultConfig(SpecOf(ProtocolFromText(c.protocol)));
        EXPECT_EQ(ProblemText(c.problem, config), c.text) << c.protocol;
    }
}

TEST(ProblemRange, TheDescriptorsRangeAndStartsThatFitTheChannels) {
    // An output has 18 channels, and the last of them must end by slot 512. At one slot a channel
    // the highest start is 512 - 18 + 1 = 495.
    NetworkOutputConfig sacn = DefaultConfig(SpecOf(ProtocolFromText("sACN")));
    EXPECT_EQ(ProblemRange(ConfigProblem::UniverseOutOfRange, sacn), (std::pair{1, 63999}));
    EXPECT_EQ(ProblemRange(ConfigProblem::ChannelsDoNotFit, sacn), (std::pair{1, 495}));
    // Rgb takes three slots a channel, 54 in all, so the highest start drops to 512 - 54 + 1 =
    // 459.
    sacn.layout = SlotLayout::Rgb;
    EXPECT_EQ(ProblemRange(ConfigProblem::ChannelsDoNotFit, sacn), (std::pair{1, 459}));
    // An overlap depends on another output and not on one value's limits, so there is no range to
    // give, and callers must expect the empty optional.
    EXPECT_EQ(ProblemRange(ConfigProblem::OverlapsOutput, sacn), std::nullopt);
}

}  // namespace
}  // namespace orbilux
