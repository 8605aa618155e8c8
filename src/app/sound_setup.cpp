// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/sound_setup.h"

#include <net/if.h>

#include <ostream>

#include "log/terminal_text.h"
#include "network/light_finder.h"
#include "network/status_line.h"
#include "platform/linux/network/avahi_browser.h"
#include "platform/linux/network/posix_network.h"

namespace orbilux {
namespace {

// Why Find cannot poll for Art-Net nodes on `interface_name`; empty when it can.
std::string UnpollableInterface(Network& network, const std::string& interface_name) {
    for (const BroadcastInterface& i : network.BroadcastInterfaces()) {
        if (i.name == interface_name) {
            return "";
        }
    }
    const std::string shown = TerminalSafe(interface_name);
    if (if_nametoindex(interface_name.c_str()) == 0) {
        return "no network interface " + shown;
    }
    return "interface " + shown + " has no IPv4 broadcast address to poll for Art-Net nodes on";
}

}  // namespace

std::optional<int> RunCommandLineAction(const CommandLine& line, const std::string& program,
                                        std::ostream& out, std::ostream& err) {
    const std::string name = program.substr(program.find_last_of('/') + 1);
    switch (line.action) {
        case CommandLine::Action::Run:
            return std::nullopt;
        case CommandLine::Action::Help:
            out << UsageText(name);
            return 0;
        case CommandLine::Action::Version:
            out << VersionText();
            return 0;
        case CommandLine::Action::ListSources: {
            const auto sources = PulseAudioInput::ListSources({}, kListSourcesTimeoutMs);
            if (!sources) {
                err << name << ": no sound server answers\n";
                return 1;
            }
            // Any local client can name a source: its control bytes, tabs included, are escaped.
            for (const SoundSource& s : *sources) {
                out << TerminalSafe(s.name) << '\t' << TerminalSafe(s.description) << '\n';
            }
            return 0;
        }
        case CommandLine::Action::FindLights: {
            PosixNetwork network;
            if (!line.interface_name.empty()) {
                // A search that could not poll where it was told to is no search: nothing is sent.
                if (const std::string why = UnpollableInterface(network, line.interface_name);
                    !why.empty()) {
                    err << name << ": " << why << '\n';
                    return kUsageExitCode;
                }
            }
            AvahiBrowser mdns;
            const FoundLights found = FindLights(network, mdns, line.interface_name);
            if (!found.wled_looked_for) {
                err << name << ": WLED strips could not be looked for: " << found.wled_why << '\n';
            }
            for (const FoundLight& light : found.lights) {
                out << ListingLine(light) << '\n';
            }
            return 0;
        }
        case CommandLine::Action::Error:
            err << name << ": " << TerminalSafe(line.error) << '\n' << UsageText(name);
            return kUsageExitCode;
    }
    return kUsageExitCode;
}

std::unique_ptr<SoundInputSetup> SoundInputSetup::Make(const CommandLine& line, Log& log,
                                                       std::string& error) {
    auto setup = std::make_unique<SoundInputSetup>();
    if (!line.input_file.empty()) {
        setup->replay_ = FileReplayInput::Open(line.input_file, error);
        if (!setup->replay_) {
            return nullptr;
        }
        log.Info("sound: replaying " + line.input_file + " (" +
                 std::to_string(setup->replay_->SampleCount() / kSampleRate) + " s, looping)");
        return setup;
    }
    setup->source_override_ = line.source;
    setup->capture_ = std::make_unique<PulseAudioInput>(log);
    return setup;
}

AudioInput& SoundInputSetup::Audio() {
    if (replay_) {
        return *replay_;
    }
    return *capture_;
}

SoundInputChoice& SoundInputSetup::Choice() {
    if (replay_) {
        return *replay_;
    }
    return *capture_;
}

void SoundInputSetup::Start(const std::string& saved) {
    if (capture_) {
        capture_->Choose(source_override_ ? *source_override_ : saved);
        capture_->Start();
    }
}

void SoundInputSetup::Stop() {
    if (capture_) {
        capture_->Stop();
    }
}

}  // namespace orbilux
