// SPDX-License-Identifier: GPL-3.0-or-later
// What the "Network lights" dialog asks of the program. Qt-free.
// Threads: every call comes from the user-interface thread.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/channels.h"
#include "model/found_lights.h"
#include "model/network_output.h"

namespace orbilux {

class NetworkSetupControl {
  public:
    virtual ~NetworkSetupControl() = default;
    // Every output of network.dat in file order, with what it is doing now.
    virtual std::vector<NetworkOutputReport> Reports() const = 0;
    // Writes network.dat and runs the new list at once.
    virtual void Save(const std::vector<NetworkOutputConfig>& outputs) = 0;
    // Lights each channel in turn for half a second on `outputs` (the dialog's rows, saved or
    // not; the bad and disabled ones left out) instead of the running outputs; returns how many
    // it lights.
    [[nodiscard]] virtual int Test(const std::vector<NetworkOutputConfig>& outputs) = 0;
    // Ends the test, running or over, and switches its outputs dark.
    virtual void StopTest() = 0;
    // Flashes every light of `outputs` (as for Test) white three times, so that a user sees
    // which fixture each is; returns how many it flashes. StopTest ends it too.
    [[nodiscard]] virtual int Identify(const std::vector<NetworkOutputConfig>& outputs) = 0;
    // The channel the test lights now, 1..18; 0 when none.
    virtual int TestChannel() const = 0;
    // The flash Identify is at, 1..3; 0 when none.
    virtual int IdentifyFlash() const = 0;
    // What each channel sends now, the test's too, channel 1 first: its lit colour at its level
    // (red + 256 * green + 65536 * blue; 0 dark).
    virtual std::array<uint32_t, kChannelCount> SentColors() const = 0;
    // The lamps' lit colours, channel 1 first: red + 256 * green + 65536 * blue.
    virtual std::array<uint32_t, kChannelCount> LitColors() const = 0;
    // Find on a thread of its own (at most 5 s; ArtPoll to the broadcast address of
    // `interface_name`, or of every interface when empty). Null when the program cannot find.
    virtual std::shared_ptr<const FindJob> StartFind(const std::string& interface_name) {
        (void)interface_name;
        return nullptr;
    }
    // The interfaces with an IPv4 broadcast address, by name.
    virtual std::vector<std::string> FindInterfaces() const { return {}; }
};

}  // namespace orbilux
