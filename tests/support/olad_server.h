// SPDX-License-Identifier: GPL-3.0-or-later
// OLA's daemon, real, for the network light tests: run as an unprivileged user (olad refuses
// root) with a fresh configuration folder, inside the test's private network. Its own tools
// patch ports to universes and record what the universes receive.
//
// Threads: the test's thread only.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace orbilux::test {

class OladServer {
  public:
    struct Frame {
        unsigned universe = 0;
        std::vector<uint8_t> slots;
    };

    // olad's RPC port is its default, 9010, which OLA's tools use; the namespace keeps it apart
    // from any olad outside.
    OladServer();
    ~OladServer();  // Stop(), then the folder is removed
    OladServer(const OladServer&) = delete;
    OladServer& operator=(const OladServer&) = delete;

    // Before Start: its Art-Net plugin is a node on the peer's address (kPeerAddress) that
    // answers ArtPoll with this short name.
    void NameArtNetNode(const std::string& short_name) { artnet_name_ = short_name; }
    // Starts olad and waits (at most 15 s) until it answers; false otherwise (see LogText).
    [[nodiscard]] bool Start();
    void Stop();
    // SIGSTOP and SIGCONT: a daemon that stalls, then goes on.
    void Pause();
    void Resume();
    bool Running() const { return pid_ > 0; }
    std::string LogText() const;

    // ola_patch: input port `port` of the first device whose name begins with `device` (for
    // example "E1.31", "ArtNet") receives into `universe`.
    [[nodiscard]] bool PatchInput(const std::string& device, int port, unsigned universe);

    // ola_recorder on `universes` until StopRecording, which returns every frame it saw.
    [[nodiscard]] bool StartRecording(const std::vector<unsigned>& universes);
    std::vector<Frame> StopRecording();

  private:
    std::string dir_;
    std::string artnet_name_;
    pid_t pid_ = -1;
    pid_t recorder_ = -1;
};

}  // namespace orbilux::test
