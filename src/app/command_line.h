// SPDX-License-Identifier: GPL-3.0-or-later
// The program's command line: what the user asked for, parsed without touching anything.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orbilux {

// Exit code for a command line that cannot be followed (unknown option, missing argument) and for
// a replay file that cannot be read.
inline constexpr int kUsageExitCode = 2;

struct CommandLine {
    enum class Action {
        Run,          // the program itself
        Help,         // --help: usage on standard output
        Version,      // --version
        ListSources,  // --list-sources: "name<TAB>description" per source
        FindLights,   // --find-lights: "protocol<TAB>address<TAB>name and details" per device
        Error,        // usage and `error` on standard error, exit kUsageExitCode
    };
    Action action = Action::Run;
    std::string input_file;             // --input FILE: replay this file instead of capture
    std::optional<std::string> source;  // --source NAME: for this run only ("" is the default)
    std::string interface_name;         // --interface NAME: where --find-lights polls
    std::string error;                  // for Action::Error, one line without a newline
};

// `args` without the program name. Options take their argument as the next word or after '='
// (--input=FILE). --help, --version, --list-sources and --find-lights win over the others, in
// that order, once the whole line has been read without an error.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// The usage text (ends with a newline); `program` is argv[0]'s name.
std::string UsageText(const std::string& program);
// "orbilux 2.14\n".
std::string VersionText();

}  // namespace orbilux
