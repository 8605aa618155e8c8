// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes as network.dat: read the outputs, check each, write them back and read again.
// What the program writes must read back as the same entries, and every check must hold for the
// entries it runs.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "settings/network_file.h"
#include "support/real_files.h"
#include "support/temp_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One folder in memory for the whole run, removed at exit.
    static const orbilux::test_support::TempFolder scratch(
        orbilux::test_support::TempFolder::Cwd::Keep,
        orbilux::test_support::TempFolder::Place::Memory);
    static const std::string path = scratch.path() / "network.dat";
    orbilux::test_support::WriteBytes(path,
                                      std::string_view(reinterpret_cast<const char*>(data), size));
    std::vector<orbilux::NetworkOutputConfig> first;
    {
        orbilux::PrefFile file(orbilux::test_support::RealFiles());
        if (!file.Open(path)) {
            std::abort();
        }
        first = orbilux::ReadNetworkOutputs(file);
        for (const auto& c : first) {
            (void)orbilux::CheckConfig(c);
        }
        orbilux::WriteNetworkOutputs(file, first);
        file.Close();
    }
    orbilux::PrefFile again(orbilux::test_support::RealFiles());
    if (!again.Open(path)) {
        std::abort();
    }
    const auto second = orbilux::ReadNetworkOutputs(again);
    if (second.size() != first.size()) {
        std::abort();
    }
    for (size_t i = 0; i < first.size(); ++i) {
        // A layout other than dimmer or rgb is written as dimmer; the rest must survive.
        const auto& a = first[i];
        const auto& b = second[i];
        const auto layout = a.layout_known ? a.layout : orbilux::SlotLayout::Dimmer;
        if (a.protocol != b.protocol || a.host != b.host || a.port != b.port ||
            a.universe != b.universe || a.start != b.start || layout != b.layout ||
            !b.layout_known || a.pixels != b.pixels || a.enabled != b.enabled) {
            std::abort();
        }
    }
    return 0;
}
