// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/pipewire_server.h"

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/child_process.h"

namespace orbilux::test {

namespace {

using namespace std::chrono_literals;

bool Exists(const std::string& path) {
    return std::filesystem::exists(path);
}

}  // namespace

PipeWireServer::PipeWireServer() {
    std::string templ =
        (std::filesystem::temp_directory_path() / "orbilux-pipewire-XXXXXX").string();
    if (mkdtemp(templ.data()) == nullptr) {
        throw std::runtime_error("cannot make a folder for the sound server");
    }
    dir_ = templ;
    for (const char* sub : {"/runtime", "/home", "/config", "/state"}) {
        std::filesystem::create_directories(dir_ + sub);
    }
    std::filesystem::permissions(dir_ + "/runtime", std::filesystem::perms::owner_all);
}

PipeWireServer::~PipeWireServer() {
    Stop();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

pid_t PipeWireServer::Spawn(const std::string& program, const std::vector<std::string>& args,
                            const std::string& log) {
    ChildSpec spec{
        .argv = {program},
        .program = "/usr/bin/" + program,
        .env = {"HOME=" + dir_ + "/home", "XDG_RUNTIME_DIR=" + dir_ + "/runtime",
                "XDG_CONFIG_HOME=" + dir_ + "/config", "XDG_STATE_HOME=" + dir_ + "/state",
                "DBUS_SESSION_BUS_ADDRESS=unix:path=" + dir_ + "/bus", "PATH=/usr/bin:/bin"},
        .log = dir_ + "/" + log};
    spec.argv.insert(spec.argv.end(), args.begin(), args.end());
    const pid_t pid = SpawnChild(spec);
    if (pid > 0) {
        pids_.push_back(pid);
    }
    return pid;
}

bool PipeWireServer::Start() {
    if (Running()) {
        return true;
    }
    const std::string bus = dir_ + "/bus";
    std::filesystem::remove(bus);
    std::filesystem::remove_all(dir_ + "/runtime/pulse");
    Spawn("dbus-daemon", {"--session", "--nofork", "--nopidfile", "--address=unix:path=" + bus},
          "dbus.log");
    auto deadline = std::chrono::steady_clock::now() + 15s;
    while (!Exists(bus) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    Spawn("pipewire", {}, "pipewire.log");
    while (!Exists(dir_ + "/runtime/pipewire-0") && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    Spawn("wireplumber", {}, "wireplumber.log");
    Spawn("pipewire-pulse", {}, "pipewire-pulse.log");
    while (std::chrono::steady_clock::now() < deadline) {
        if (Exists(SocketPath()) && RunPactl(ServerAddress(), "info") == 0) {
            if (LoadNullSink("null") >= 0) {
                return true;
            }
            break;
        }
        std::this_thread::sleep_for(50ms);
    }
    Stop();
    return false;
}

void PipeWireServer::Stop() {
    for (auto it = pids_.rbegin(); it != pids_.rend(); ++it) {
        EndChild(*it, SIGTERM);
    }
    pids_.clear();
}

std::string PipeWireServer::LogText() const {
    std::stringstream ss;
    for (const char* log : {"dbus.log", "pipewire.log", "wireplumber.log", "pipewire-pulse.log"}) {
        std::ifstream in(dir_ + "/" + log);
        ss << "--- " << log << "\n" << in.rdbuf();
    }
    return ss.str();
}

int PipeWireServer::LoadNullSink(const std::string& name, const std::string& extra) const {
    return LoadNullSinkAt(ServerAddress(), name, extra);
}

bool PipeWireServer::UnloadModule(int index) const {
    return RunPactl(ServerAddress(), "unload-module " + std::to_string(index)) == 0;
}

std::unique_ptr<PulseServer::Playback> PipeWireServer::Play(std::vector<int16_t> samples,
                                                            const std::string& sink) const {
    return WaitPlaying(
        std::make_unique<PulseServer::Playback>(ServerAddress(), std::move(samples), sink), 5000);
}

}  // namespace orbilux::test
