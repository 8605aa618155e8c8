// SPDX-License-Identifier: GPL-3.0-or-later
// The keys the built-in protocols share, with the dialog's column header of each.
#include "model/net_protocol.h"

namespace orbilux {

const NetKey kHostKey{.name = "Host",
                      .column = "ac64",
                      .kind = KeyKind::Text,
                      .missing = ConfigProblem::HostMissing,
                      .text = &NetworkOutputConfig::host};
const NetKey kPortKey{.name = "Port",
                      .column = "ac65",
                      .kind = KeyKind::Number,
                      .out_of_range = ConfigProblem::PortOutOfRange,
                      .number = &NetworkOutputConfig::port,
                      .follows_protocol = true};
const NetKey kUniverseKey{.name = "Universe",
                          .column = "ac66",
                          .kind = KeyKind::Number,
                          .out_of_range = ConfigProblem::UniverseOutOfRange,
                          .number = &NetworkOutputConfig::universe,
                          .follows_protocol = true};
const NetKey kStartKey{.name = "Start",
                       .column = "ac67",
                       .kind = KeyKind::Number,
                       .out_of_range = ConfigProblem::StartOutOfRange,
                       .number = &NetworkOutputConfig::start,
                       .follows_protocol = true};
const NetKey kLayoutKey{.name = "Layout",
                        .column = "ac68",
                        .kind = KeyKind::Layout,
                        .out_of_range = ConfigProblem::UnknownLayout};
const NetKey kPixelsKey{.name = "Pixels",
                        .column = "ac69",
                        .kind = KeyKind::Number,
                        .out_of_range = ConfigProblem::PixelsOutOfRange,
                        .number = &NetworkOutputConfig::pixels};
const NetKey kEnabledKey{.name = "Enabled",
                         .column = "ac70",
                         .kind = KeyKind::Flag,
                         .flag = &NetworkOutputConfig::enabled};
const NetKey kInterfaceKey{.name = "Interface", .column = "ac102", .kind = KeyKind::Text};
const NetKey kTtlKey{.name = "TTL",
                     .column = "ac103",
                     .kind = KeyKind::Number,
                     .out_of_range = ConfigProblem::TtlOutOfRange};
const NetKey kPriorityKey{.name = "Priority",
                          .column = "ac133",
                          .kind = KeyKind::Number,
                          .out_of_range = ConfigProblem::PriorityOutOfRange};

}  // namespace orbilux
