// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/network/ola_daemon.h"

#include "platform/linux/network/descriptor_reserve.h"

#include <ola/DmxBuffer.h>
#include <ola/Logging.h>
#include <ola/client/StreamingClient.h>
#include <signal.h>

namespace orbilux {
namespace {

constexpr int kOlaClientDescriptors = 4;  // its TCP socket, with room for its select server

class OlaConnection final : public DmxConnection {
  public:
    explicit OlaConnection(std::unique_ptr<ola::client::StreamingClient> client)
        : client_(std::move(client)) {}
    ~OlaConnection() override { client_->Stop(); }
    OlaConnection(const OlaConnection&) = delete;
    OlaConnection& operator=(const OlaConnection&) = delete;

    bool Send(unsigned universe, std::span<const uint8_t> slots) override {
        buffer_.Set(slots.data(), static_cast<unsigned>(slots.size()));
        return client_->SendDmx(universe, buffer_);
    }

  private:
    std::unique_ptr<ola::client::StreamingClient> client_;
    ola::DmxBuffer buffer_;
};

}  // namespace

OlaDaemon::OlaDaemon() {
    // A daemon that goes away closes the stream under the client: a write must fail, not end the
    // program with SIGPIPE.
    signal(SIGPIPE, SIG_IGN);
    ola::InitLogging(ola::OLA_LOG_NONE, ola::OLA_LOG_STDERR);
}

std::unique_ptr<DmxConnection> OlaDaemon::Connect(uint16_t port) {
    // The client's socket and its own wake-up descriptors, kept out of the reserve.
    if (TooFewDescriptorsFor(kOlaClientDescriptors)) {
        return nullptr;
    }
    ola::client::StreamingClient::Options options;
    options.auto_start = false;
    options.server_port = port;
    auto client = std::make_unique<ola::client::StreamingClient>(options);
    if (!client->Setup()) {
        return nullptr;
    }
    return std::make_unique<OlaConnection>(std::move(client));
}

}  // namespace orbilux
