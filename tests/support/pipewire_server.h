// SPDX-License-Identifier: GPL-3.0-or-later
// A private, real PipeWire server for tests, started headless in a temporary folder: a D-Bus
// session bus of its own, then pipewire, wireplumber and pipewire-pulse, so that libpulse clients
// (the program, pactl) speak to it as to PulseAudio. Start() also loads a null sink "null", as
// PulseServer has one, so that the same tests run against both.
//
// Threads: belongs to the test's thread.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "support/pulse_server.h"

namespace orbilux::test {

class PipeWireServer {
  public:
    PipeWireServer();
    ~PipeWireServer();
    PipeWireServer(const PipeWireServer&) = delete;
    PipeWireServer& operator=(const PipeWireServer&) = delete;

    // Starts the four processes and waits (at most 15 s) until the pulse socket answers and the
    // sink "null" is there. False if it did not come up; the logs are then in LogText().
    [[nodiscard]] bool Start();
    // Ends the processes (SIGTERM, then SIGKILL after 3 s), the last one started first.
    void Stop();
    bool Running() const { return !pids_.empty(); }

    std::string ServerAddress() const { return "unix:" + SocketPath(); }
    std::string SocketPath() const { return dir_ + "/runtime/pulse/native"; }
    std::string LogText() const;

    int LoadNullSink(const std::string& name, const std::string& extra = {}) const;
    [[nodiscard]] bool UnloadModule(int index) const;
    std::unique_ptr<PulseServer::Playback> Play(std::vector<int16_t> samples,
                                                const std::string& sink = "null") const;

  private:
    pid_t Spawn(const std::string& program, const std::vector<std::string>& args,
                const std::string& log);

    std::string dir_;
    std::vector<pid_t> pids_;  // in the order started
};

}  // namespace orbilux::test
