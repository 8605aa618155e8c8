#include "support/pipewire_server.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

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
    // Built before fork: after it only async-signal-safe calls.
    std::vector<std::string> env = {"HOME=" + dir_ + "/home",
                                    "XDG_RUNTIME_DIR=" + dir_ + "/runtime",
                                    "XDG_CONFIG_HOME=" + dir_ + "/config",
                                    "XDG_STATE_HOME=" + dir_ + "/state",
                                    "DBUS_SESSION_BUS_ADDRESS=unix:path=" + dir_ + "/bus",
                                    "PATH=/usr/bin:/bin"};
    std::vector<std::string> all = {program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : env) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    const std::string path = "/usr/bin/" + program;
    const std::string log_path = dir_ + "/" + log;
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);  // never outlive a crashed test
        const int fd = open(log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
        }
        execve(path.c_str(), argv.data(), envp.data());
        _exit(127);
    }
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
        kill(*it, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + 3s;
        int status = 0;
        while (waitpid(*it, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(*it, SIGKILL);
                waitpid(*it, &status, 0);
                break;
            }
            std::this_thread::sleep_for(10ms);
        }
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
