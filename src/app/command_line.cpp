// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/command_line.h"

#include <string_view>

#include "text/builtin_texts.h"

namespace orbilux {

namespace {

// Splits "--name=value"; the value is empty and `has_value` false for a bare "--name".
struct Word {
    std::string_view name;
    std::string_view value;
    bool has_value = false;
};

Word Split(std::string_view word) {
    const size_t eq = word.find('=');
    if (eq == std::string_view::npos || word.substr(0, 2) != "--") {
        return {word, {}, false};
    }
    return {word.substr(0, eq), word.substr(eq + 1), true};
}

CommandLine Fail(std::string error) {
    CommandLine c;
    c.action = CommandLine::Action::Error;
    c.error = std::move(error);
    return c;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
    CommandLine line;
    bool help = false;
    bool version = false;
    bool list = false;
    bool find = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const Word w = Split(args[i]);
        const bool takes_value =
            w.name == "--input" || w.name == "--source" || w.name == "--interface";
        if (!takes_value && w.has_value) {
            return Fail("option " + std::string(w.name) + " takes no argument");
        }
        if (w.name == "--help" || w.name == "-h") {
            help = true;
        } else if (w.name == "--version") {
            version = true;
        } else if (w.name == "--list-sources") {
            list = true;
        } else if (w.name == "--find-lights") {
            find = true;
        } else if (takes_value) {
            std::string value;
            if (w.has_value) {
                value = std::string(w.value);
            } else if (i + 1 < args.size()) {
                value = args[++i];
            } else {
                return Fail("option " + std::string(w.name) + " needs an argument");
            }
            if (w.name == "--input") {
                if (value.empty()) {
                    return Fail("option --input needs a file name");
                }
                line.input_file = value;
            } else if (w.name == "--interface") {
                if (value.empty()) {
                    return Fail("option --interface needs an interface name");
                }
                line.interface_name = value;
            } else {
                line.source = value;
            }
        } else if (!w.name.empty() && w.name.front() == '-') {
            return Fail("unknown option " + std::string(w.name));
        } else {
            return Fail("unexpected argument " + std::string(w.name));
        }
    }
    if (help) {
        line.action = CommandLine::Action::Help;
    } else if (version) {
        line.action = CommandLine::Action::Version;
    } else if (list) {
        line.action = CommandLine::Action::ListSources;
    } else if (find) {
        line.action = CommandLine::Action::FindLights;
    } else if (!line.interface_name.empty()) {
        return Fail("--interface is for --find-lights");
    } else if (!line.input_file.empty() && line.source) {
        return Fail("--input and --source cannot be used together");
    }
    return line;
}

std::string UsageText(const std::string& program) {
    return "Usage: " + program +
           " [OPTION]...\n"
           "Colour music from the sound input: 18 bands to 18 light channels.\n"
           "\n"
           "  --input FILE     analyse FILE (WAV, FLAC, Ogg, ...) instead of the sound input,\n"
           "                   in real time and looping; needs no sound server\n"
           "  --source NAME    record from the source NAME for this run (setting.dat keeps\n"
           "                   its AudioSource); an empty NAME is the default source\n"
           "  --list-sources   print the sound server's sources, name<TAB>description\n"
           "  --find-lights    print the network lights found: WLED strips (mDNS) and\n"
           "                   Art-Net nodes (one ArtPoll broadcast), one a line:\n"
           "                   protocol<TAB>address<TAB>name and details; at most 5 s\n"
           "  --interface NAME with --find-lights: poll for Art-Net nodes on NAME only\n"
           "  --help           print this help and exit\n"
           "  --version        print the version and exit\n"
           "\n"
           "Besides the USB controller, the parallel port and the keyboard lamps, the channels\n"
           "drive network lights: WLED strips (DDP), Art-Net and sACN nodes and OLA universes,\n"
           "and send the sound to WLEDs' own sound-reactive effects (Sound sync); all listed\n"
           "in network.dat and set up in the tray menu's Network lights dialog.\n"
           "\n"
           "Exit codes: 0 done, 1 no sound server for --list-sources, 2 a wrong command line or\n"
           "a sound file that cannot be read.\n";
}

std::string VersionText() {
    return "orbilux " + std::string(texts::kVersion.substr(2)) + "\n";  // "v.2.14"
}

}  // namespace orbilux
