// SPDX-License-Identifier: GPL-3.0-or-later
// The lights that Find turned up on the network (WLED strips over mDNS and their JSON API,
// Art-Net nodes that answered an ArtPoll), each as a listing line and as the entry it becomes
// when chosen. Plain data.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "model/network_output.h"

namespace orbilux {

struct FoundLight {
    NetProtocol protocol = NetProtocol::Ddp;  // DDP for a WLED strip, Art-Net for a node
    std::string address;                      // IPv4 address
    std::string name;                         // as the device gives it (any bytes)
    std::string version;                      // WLED's
    int leds = 0;                             // WLED: the strip's LED count; 0 unknown
    int universe = 0;                         // Art-Net: the port-address of its first output port
    bool operator==(const FoundLight&) const = default;
};

struct FoundLights {
    std::vector<FoundLight> lights;  // strips first, then nodes, each by address
    bool wled_looked_for = true;     // false: no mDNS service (`wled_why`)
    std::string wled_why;            // English, from the mDNS service
};

// One Find while it runs: its thread hands the result over, the window picks it up.
// Threads: Finish from the finding thread, Result from any; `mutex_` guards `result_`.
class FindJob {
  public:
    void Finish(FoundLights found) {
        std::lock_guard lock(mutex_);
        result_ = std::move(found);
    }
    // None while it runs.
    std::optional<FoundLights> Result() const {
        std::lock_guard lock(mutex_);
        return result_;
    }

  private:
    mutable std::mutex mutex_;
    std::optional<FoundLights> result_;
};

// A light its protocol drives as a strip of LEDs (its descriptor has an LED count).
bool IsStrip(const FoundLight& light);
// The filled-in entry: a strip's (DDP) with its address and Pixels = auto, or
// a node's (Art-Net) with its address and its port-address as Universe.
NetworkOutputConfig ConfigFor(const FoundLight& light);
// LEDs past 18 x Pixels that stay dark with ConfigFor's entry.
int LedsLeftDark(const FoundLight& light);
// LEDs a channel of ConfigFor's entry gets: "3", or "3-4" where they differ by one.
std::string LedsPerChannelText(const FoundLight& light);

// Whether `entry` already drives the device `light` found: the same host (in any case), by any
// protocol, since two outputs to one device fight over its lights; only Art-Net beside Art-Net
// also needs the same universe, as a node with several ports takes a row for each. A sound-sync
// entry sends the sound, not the channels, and drives no light here.
[[nodiscard]] bool Drives(const NetworkOutputConfig& entry, const FoundLight& light);
// Whether any of `entries` drives `light` (the dialog shows it as added).
[[nodiscard]] bool Listed(const FoundLight& light, const std::vector<NetworkOutputConfig>& entries);
// The entries Add makes of `found[chosen...]`, in that order: none for a light that `listed`, or
// one chosen before it, already drives (the same light answering twice, or by two protocols).
// Indices past `found` are left out.
std::vector<NetworkOutputConfig> EntriesToAdd(const std::vector<FoundLight>& found,
                                              const std::vector<size_t>& chosen,
                                              std::vector<NetworkOutputConfig> listed);

}  // namespace orbilux
