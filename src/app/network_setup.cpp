// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/network_setup.h"

#include <algorithm>
#include <random>
#include <system_error>
#include <thread>

#include "network/light_finder.h"

#include "settings/network_file.h"
#include "settings/pref_file.h"

namespace orbilux {
namespace {

Cid NewCid() {
    // A version 4 UUID: random bits, with the version and variant fields set.
    std::random_device random;
    Cid c;
    for (auto& b : c) {
        b = static_cast<uint8_t>(random());
    }
    c[6] = static_cast<uint8_t>((c[6] & 0x0F) | 0x40);
    c[8] = static_cast<uint8_t>((c[8] & 0x3F) | 0x80);
    return c;
}

}  // namespace

std::optional<Cid> CidFromText(const std::string& text) {
    if (text.size() != 32) {
        return std::nullopt;
    }
    Cid c;
    for (size_t i = 0; i < c.size(); ++i) {
        unsigned v = 0;
        for (size_t k = 0; k < 2; ++k) {
            const char ch = text[2 * i + k];
            int d = -1;
            if (ch >= '0' && ch <= '9') {
                d = ch - '0';
            } else if (ch >= 'a' && ch <= 'f') {
                d = ch - 'a' + 10;
            } else if (ch >= 'A' && ch <= 'F') {
                d = ch - 'A' + 10;
            }
            if (d < 0) {
                return std::nullopt;
            }
            v = v * 16 + static_cast<unsigned>(d);
        }
        c[i] = static_cast<uint8_t>(v);
    }
    return c;
}

std::string CidText(const Cid& cid) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string s;
    for (uint8_t b : cid) {
        s += kHex[b >> 4];
        s += kHex[b & 15];
    }
    return s;
}

NetworkSetup::NetworkSetup(std::shared_ptr<Network> network, std::shared_ptr<DmxDaemon> daemon,
                           FileSystem& files, Log& log, std::string_view host_name,
                           std::shared_ptr<MdnsBrowser> mdns, OutputClock* clock)
    : files_(files), log_(log), network_(network), mdns_(std::move(mdns)) {
    PrefFile file{files_};
    const bool found = file.Open(kNetworkFileName);
    std::vector<NetworkOutputConfig> configs;
    if (found) {
        configs = ReadNetworkOutputs(file);
    }
    std::optional<Cid> cid = CidFromText(ReadCidText(file));
    // A receiver tells sources apart by their id, so it must stay the same from run to run:
    // made once, the first time an output runs, and kept beside the outputs.
    if (!cid) {
        cid = NewCid();
        if (!configs.empty()) {
            WriteCidText(file, CidText(*cid));
        }
    }
    const std::string name = ReadSourceName(file);
    file.Close();
    log_.Info(found ? "network.dat: " + std::to_string(configs.size()) + " outputs"
                    : "network.dat: none, no network outputs");
    NetworkOutputsOptions options;
    options.clock = clock;
    // The name stays for the run: receivers show it beside the id.
    options.source_name =
        name.empty() ? DefaultSourceName(host_name) : CutUtf8(name, kE131SourceNameBytes);
    outputs_ = std::make_unique<NetworkOutputs>(std::move(network), std::move(daemon), *cid, log_,
                                                std::move(options));
    outputs_->Apply(configs);
}

std::vector<NetworkOutputReport> NetworkSetup::Reports() const {
    return outputs_->Reports();
}

void NetworkSetup::Save(const std::vector<NetworkOutputConfig>& outputs) {
    PrefFile file{files_};
    (void)file.Open(kNetworkFileName);  // a missing file is created at Close
    WriteNetworkOutputs(file, outputs);
    if (!CidFromText(ReadCidText(file))) {
        WriteCidText(file, CidText(outputs_->SenderCid()));
    }
    file.Close();
    outputs_->Apply(outputs);
}

void NetworkSetup::Reload() {
    PrefFile file{files_};
    const bool found = file.Open(kNetworkFileName);
    std::vector<NetworkOutputConfig> configs;
    if (found) {
        configs = ReadNetworkOutputs(file);
    }
    // The running id stays, since the outputs send with it; a file without one gets it, as at
    // start.
    if (!configs.empty() && !CidFromText(ReadCidText(file))) {
        WriteCidText(file, CidText(outputs_->SenderCid()));
    }
    file.Close();
    log_.Info(found ? "network.dat again: " + std::to_string(configs.size()) + " outputs"
                    : "network.dat again: none, no network outputs");
    outputs_->Apply(configs);
}

int NetworkSetup::Test(const std::vector<NetworkOutputConfig>& outputs) {
    return outputs_->StartTest(outputs);
}

void NetworkSetup::StopTest() {
    outputs_->StopTest();
}

int NetworkSetup::Identify(const std::vector<NetworkOutputConfig>& outputs) {
    return outputs_->StartTest(outputs, TestKind::Identify);
}

int NetworkSetup::TestChannel() const {
    return outputs_->TestChannel();
}

int NetworkSetup::IdentifyFlash() const {
    return outputs_->TestFlash();
}

std::array<uint32_t, kChannelCount> NetworkSetup::SentColors() const {
    return outputs_->SentColors();
}

std::array<uint32_t, kChannelCount> NetworkSetup::LitColors() const {
    return outputs_->LitColors();
}

namespace {

// Nothing to browse with: Find says WLED strips could not be looked for.
class NoMdns final : public MdnsBrowser {
  public:
    MdnsBrowseResult Browse(const std::string&, std::chrono::milliseconds) override {
        return {false, "no mDNS service", {}};
    }
};

}  // namespace

std::shared_ptr<const FindJob> NetworkSetup::StartFind(const std::string& interface_name) {
    auto job = std::make_shared<FindJob>();
    std::shared_ptr<MdnsBrowser> mdns = mdns_ ? mdns_ : std::make_shared<NoMdns>();
    // Detached and holding what it uses: an exit during a Find does not wait for it.
    try {
        std::thread([job, network = network_, mdns, interface_name] {
            NameThisThread("orbilux-find");
            job->Finish(FindLights(*network, *mdns, interface_name));
        }).detach();
    } catch (const std::system_error&) {
        return nullptr;
    }
    log_.Info("network: finding lights" +
              (interface_name.empty() ? std::string() : " on " + interface_name));
    return job;
}

std::vector<std::string> NetworkSetup::FindInterfaces() const {
    std::vector<std::string> names;
    for (const BroadcastInterface& i : network_->BroadcastInterfaces()) {
        if (std::find(names.begin(), names.end(), i.name) == names.end()) {
            names.push_back(i.name);
        }
    }
    return names;
}

}  // namespace orbilux
