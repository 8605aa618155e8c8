// SPDX-License-Identifier: GPL-3.0-or-later
// The keys the built-in protocols share, with the dialog's label, tooltip and unit of each.
#include "model/net_protocol.h"

#include <algorithm>

namespace orbilux {

const NetKey kHostKey{.name = "Host",
                      .column = "ac64",
                      .tip = "ac114",
                      .kind = KeyKind::Text,
                      .missing = ConfigProblem::HostMissing,
                      .text = &NetworkOutputConfig::host};
const NetKey kPortKey{.name = "Port",
                      .column = "ac65",
                      .tip = "ac115",
                      .kind = KeyKind::Number,
                      .out_of_range = ConfigProblem::PortOutOfRange,
                      .number = &NetworkOutputConfig::port,
                      .follows_protocol = true};
const NetKey kUniverseKey{.name = "Universe",
                          .column = "ac66",
                          .tip = "ac116",
                          .kind = KeyKind::Number,
                          .out_of_range = ConfigProblem::UniverseOutOfRange,
                          .number = &NetworkOutputConfig::universe,
                          .follows_protocol = true};
const NetKey kStartKey{.name = "Start",
                       .column = "ac67",
                       .tip = "ac117",
                       .kind = KeyKind::Number,
                       .out_of_range = ConfigProblem::StartOutOfRange,
                       .number = &NetworkOutputConfig::start,
                       .follows_protocol = true,
                       .unit = "ac218"};
const NetKey kLayoutKey{.name = "Layout",
                        .column = "ac68",
                        .tip = "ac118",
                        .kind = KeyKind::Layout,
                        .out_of_range = ConfigProblem::UnknownLayout};
const NetKey kPixelsKey{.name = "Pixels",
                        .column = "ac69",
                        .tip = "ac226",
                        .kind = KeyKind::Number,
                        .out_of_range = ConfigProblem::PixelsOutOfRange,
                        .number = &NetworkOutputConfig::pixels,
                        .word = "auto",
                        .word_number = kAutoPixels,
                        .unit = "ac216"};
const NetKey kEnabledKey{.name = "Enabled",
                         .column = "ac70",
                         .tip = "ac120",
                         .kind = KeyKind::Flag,
                         .flag = &NetworkOutputConfig::enabled};
const NetKey kInterfaceKey{
    .name = "Interface", .column = "ac102", .tip = "ac122", .kind = KeyKind::Text};
const NetKey kTtlKey{.name = "TTL",
                     .column = "ac103",
                     .tip = "ac123",
                     .kind = KeyKind::Number,
                     .out_of_range = ConfigProblem::TtlOutOfRange,
                     .unit = "ac220"};
const NetKey kPriorityKey{.name = "Priority",
                          .column = "ac133",
                          .tip = "ac159",
                          .kind = KeyKind::Number,
                          .out_of_range = ConfigProblem::PriorityOutOfRange};

const NetKey kDelayKey{.name = "Delay",
                       .column = "ac184",
                       .tip = "ac185",
                       .kind = KeyKind::Number,
                       .out_of_range = ConfigProblem::DelayOutOfRange,
                       .unit = "ac215"};

namespace {
constexpr std::string_view kOrderWords[] = {"forward", "reverse", "mirror"};
constexpr std::string_view kOrderTexts[] = {"ac210", "ac211", "ac212"};
}  // namespace

const NetKey kOrderKey{.name = "Order",
                       .column = "ac207",
                       .tip = "ac208",
                       .kind = KeyKind::Text,
                       .out_of_range = ConfigProblem::UnknownOrder,
                       .words = kOrderWords,
                       .word_texts = kOrderTexts};
const NetKey kLengthKey{
    .name = "Length", .column = "ac213", .tip = "ac214", .kind = KeyKind::Number, .unit = "ac217"};

const NetKey kTargetsKey{
    .name = "Targets", .column = "ac233", .tip = "ac234", .kind = KeyKind::Text};

std::vector<std::string> TargetList(std::string_view text) {
    std::vector<std::string> list;
    size_t i = 0;
    while (i < text.size()) {
        const size_t end = text.find_first_of(" ,;\t", i);
        const std::string_view one = text.substr(i, end == std::string_view::npos ? end : end - i);
        if (!one.empty() && std::find(list.begin(), list.end(), one) == list.end()) {
            list.emplace_back(one);
        }
        if (end == std::string_view::npos) {
            break;
        }
        i = end + 1;
    }
    return list;
}

}  // namespace orbilux
