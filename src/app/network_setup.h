// SPDX-License-Identifier: GPL-3.0-or-later
// The network light outputs as the program runs them: network.dat read at start (and the sACN
// component id made once and kept there), the outputs as one sink for the engine, and the
// dialog's requests.
//
// Threads: built, saved, reloaded and tested from the user-interface thread; the sink is the
// engine's (NetworkOutputs says who calls what).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "log/log.h"
#include "model/network_setup_control.h"
#include "network/network_outputs.h"
#include "seams/file_system.h"
#include "seams/mdns_browser.h"

namespace orbilux {

// 32 hexadecimal digits; nullopt for anything else.
std::optional<Cid> CidFromText(const std::string& text);
std::string CidText(const Cid& cid);

class NetworkSetup final : public NetworkSetupControl {
  public:
    // Reads network.dat in the working folder and starts its outputs. `host_name` makes the
    // sACN source name when network.dat has no "Name".
    // The seams are shared with the outputs' connect steps, which may outlive the outputs.
    // `mdns`: where Find browses for WLED strips (null: it finds Art-Net nodes only).
    // `clock`: the program's output clock the outputs run on (it outlives them); null: one of
    // their own.
    NetworkSetup(std::shared_ptr<Network> network, std::shared_ptr<DmxDaemon> daemon,
                 FileSystem& files, Log& log, std::string_view host_name = {},
                 std::shared_ptr<MdnsBrowser> mdns = nullptr, OutputClock* clock = nullptr);

    LightSink& Sink() { return *outputs_; }
    // The overall hold-back, ms (NetworkOutputs::SetHoldBack).
    void SetHoldBack(int64_t ms) { outputs_->SetHoldBack(ms); }

    std::vector<NetworkOutputReport> Reports() const override;
    void Save(const std::vector<NetworkOutputConfig>& outputs) override;
    int Test(const std::vector<NetworkOutputConfig>& outputs) override;
    void StopTest() override;
    int Identify(const std::vector<NetworkOutputConfig>& outputs) override;
    int TestChannel() const override;
    int IdentifyFlash() const override;
    std::array<uint32_t, kChannelCount> LitColors() const override;
    std::array<uint32_t, kChannelCount> SentColors() const override;
    std::shared_ptr<const FindJob> StartFind(const std::string& interface_name) override;
    std::vector<std::string> FindInterfaces() const override;
    // Reads network.dat again and runs its outputs; no file: none.
    void Reload();

  private:
    FileSystem& files_;
    Log& log_;
    const std::shared_ptr<Network> network_;
    const std::shared_ptr<MdnsBrowser> mdns_;
    std::unique_ptr<NetworkOutputs> outputs_;
};

}  // namespace orbilux
