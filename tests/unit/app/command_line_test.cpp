// SPDX-License-Identifier: GPL-3.0-or-later
// The command line: every option, both argument forms, and what is refused.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace orbilux {
namespace {

using Action = CommandLine::Action;

struct Case {
    const char* name;
    std::vector<std::string> args;
    Action action;
    std::string input_file = {};
    std::optional<std::string> source = std::nullopt;
    std::string error = {};
    std::string interface_name = {};
};

class CommandLineCases : public ::testing::TestWithParam<Case> {};

TEST_P(CommandLineCases, Parse) {
    const Case& c = GetParam();
    const CommandLine line = ParseCommandLine(c.args);
    EXPECT_EQ(line.action, c.action);
    EXPECT_EQ(line.input_file, c.input_file);
    EXPECT_EQ(line.source, c.source);
    EXPECT_EQ(line.error, c.error);
    EXPECT_EQ(line.interface_name, c.interface_name);
}

const Case kCases[] = {
    {"Nothing", {}, Action::Run},
    {"Help", {"--help"}, Action::Help},
    {"ShortHelp", {"-h"}, Action::Help},
    {"Version", {"--version"}, Action::Version},
    {"ListSources", {"--list-sources"}, Action::ListSources},
    {"HelpWinsOverTheRest", {"--list-sources", "--version", "--help"}, Action::Help},
    {"VersionWinsOverListing", {"--list-sources", "--version"}, Action::Version},
    {"FindLights", {"--find-lights"}, Action::FindLights},
    {"ListingWinsOverFinding", {"--find-lights", "--list-sources"}, Action::ListSources},
    {"FindLightsOnOneInterface",
     {"--find-lights", "--interface=eth0"},
     Action::FindLights,
     "",
     std::nullopt,
     "",
     "eth0"},
    {"InterfaceWithoutFinding",
     {"--interface", "eth0"},
     Action::Error,
     "",
     std::nullopt,
     "--interface is for --find-lights"},
    {"InterfaceEmpty",
     {"--find-lights", "--interface="},
     Action::Error,
     "",
     std::nullopt,
     "option --interface needs an interface name"},
    {"FindLightsWithValue",
     {"--find-lights=eth0"},
     Action::Error,
     "",
     std::nullopt,
     "option --find-lights takes no argument"},
    {"InputAsNextWord", {"--input", "song.flac"}, Action::Run, "song.flac"},
    {"InputAfterEquals", {"--input=a=b.wav"}, Action::Run, "a=b.wav"},
    {"InputLooksLikeAnOption", {"--input", "--odd-name.wav"}, Action::Run, "--odd-name.wav"},
    {"Source", {"--source", "b.monitor"}, Action::Run, "", "b.monitor"},
    {"SourceAfterEquals", {"--source=@DEFAULT_MONITOR@"}, Action::Run, "", "@DEFAULT_MONITOR@"},
    {"EmptySourceIsTheDefault", {"--source="}, Action::Run, "", ""},
    {"LastSourceCounts", {"--source", "a", "--source", "b"}, Action::Run, "", "b"},
    {"InputMissingArgument",
     {"--input"},
     Action::Error,
     "",
     std::nullopt,
     "option --input needs an argument"},
    {"SourceMissingArgument",
     {"--source"},
     Action::Error,
     "",
     std::nullopt,
     "option --source needs an argument"},
    {"InputEmpty",
     {"--input="},
     Action::Error,
     "",
     std::nullopt,
     "option --input needs a file name"},
    {"UnknownOption",
     {"--frobnicate"},
     Action::Error,
     "",
     std::nullopt,
     "unknown option --frobnicate"},
    {"UnknownShortOption", {"-x"}, Action::Error, "", std::nullopt, "unknown option -x"},
    {"UnknownBeforeHelpIsStillAnError",
     {"--bad", "--help"},
     Action::Error,
     "",
     std::nullopt,
     "unknown option --bad"},
    {"StrayWord", {"song.wav"}, Action::Error, "", std::nullopt, "unexpected argument song.wav"},
    {"FlagWithValue",
     {"--help=yes"},
     Action::Error,
     "",
     std::nullopt,
     "option --help takes no argument"},
    {"InputAndSourceTogether",
     {"--input", "x.wav", "--source", "a"},
     Action::Error,
     "",
     std::nullopt,
     "--input and --source cannot be used together"},
};

INSTANTIATE_TEST_SUITE_P(Table, CommandLineCases, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return info.param.name;
                         });

TEST(CommandLineTexts, UsageNamesEveryOptionAndVersionTheProgram) {
    const std::string usage = UsageText("orbilux");
    for (const char* option : {"--input FILE", "--source NAME", "--list-sources", "--find-lights",
                               "--interface NAME", "--help", "--version"}) {
        EXPECT_NE(usage.find(option), std::string::npos) << option;
    }
    EXPECT_EQ(usage.rfind("Usage: orbilux ", 0), 0u);
    for (const char* said : {"network.dat", "Network lights", "WLED", "Art-Net", "sACN", "OLA"}) {
        EXPECT_NE(usage.find(said), std::string::npos) << "the network lights: " << said;
    }
    EXPECT_EQ(VersionText(), "orbilux 2.14\n");
}

}  // namespace
}  // namespace orbilux
