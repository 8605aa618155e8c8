// SPDX-License-Identifier: GPL-3.0-or-later
// A private, real PulseAudio server for tests: a null sink named "null" (record its monitor,
// "null.monitor") and a native socket in a temporary folder, with its own HOME and runtime
// folders so that it never meets a desktop's server. Plays generated sound into a sink; more null
// sinks are loaded and unloaded with pactl (which speaks to PipeWire's pulse server alike).
//
// Threads: the server object belongs to the test's thread. A Playback writes from a thread of its
// own; its stop flag is atomic and its destructor joins it.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace orbilux::test {

class PulseServer {
  public:
    // Makes the temporary folder; the server is not started yet.
    PulseServer();
    // Stops the server and removes the folder.
    ~PulseServer();
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    // Starts the server and waits (at most 10 s) until its socket accepts. False if it did not
    // come up; the log is then in LogText().
    [[nodiscard]] bool Start();
    // Ends the server (SIGTERM, then SIGKILL after 3 s) and waits for it. Idempotent.
    void Stop();
    bool Running() const { return pid_ > 0; }

    std::string ServerAddress() const { return "unix:" + SocketPath(); }  // for PULSE_SERVER
    std::string SocketPath() const { return dir_ + "/native"; }
    const std::string& Folder() const { return dir_; }
    std::string LogText() const;

    // Loads "module-null-sink sink_name=NAME" (extra arguments after it); the module's index,
    // or -1 when pactl failed.
    int LoadNullSink(const std::string& name, const std::string& extra = {}) const;
    [[nodiscard]] bool UnloadModule(int index) const;

    // Sound written into a sink, looped, until the Playback is destroyed or Stop()ped.
    class Playback {
      public:
        Playback(std::string server_address, std::vector<int16_t> samples,
                 std::string sink = "null");
        ~Playback();
        Playback(const Playback&) = delete;
        Playback& operator=(const Playback&) = delete;
        // Stops writing and drops what is still queued in the server. Idempotent.
        void Stop();
        // True once the stream is up and writing.
        bool Playing() const { return playing_.load(); }

      private:
        void Run(std::string server_address, std::vector<int16_t> samples, std::string sink);

        std::atomic<bool> stop_{false};
        std::atomic<bool> playing_{false};
        std::thread thread_;
    };

    // Plays 22050 Hz mono samples into the null sink (looped) and waits until the stream runs.
    // nullptr if it could not connect within 5 s.
    std::unique_ptr<Playback> Play(std::vector<int16_t> samples,
                                   const std::string& sink = "null") const;

  private:
    std::string dir_;
    pid_t pid_ = -1;
};

// "pactl ARGS" against the server at `address`; its exit code, with its output in `out`.
int RunPactl(const std::string& address, const std::string& args, std::string* out = nullptr);
int LoadNullSinkAt(const std::string& address, const std::string& name, const std::string& extra);
// Waits (at most `limit_ms`) until `playback` runs; nullptr otherwise.
std::unique_ptr<PulseServer::Playback> WaitPlaying(std::unique_ptr<PulseServer::Playback> playback,
                                                   int limit_ms);

}  // namespace orbilux::test
