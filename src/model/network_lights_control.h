// What the "Network lights" dialog asks of the program. Qt-free.
// Threads: every call comes from the user-interface thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "model/found_lights.h"
#include "model/network_output.h"

namespace orbilux {

class NetworkLightsControl {
  public:
    virtual ~NetworkLightsControl() = default;
    // Every output of network.dat in file order, with what it is doing now.
    virtual std::vector<NetworkOutputReport> Reports() const = 0;
    // Writes network.dat and runs the new list at once.
    virtual void Save(const std::vector<NetworkOutputConfig>& outputs) = 0;
    // Lights each channel in turn for half a second on every output.
    virtual void Test() = 0;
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
