// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/pulse_server.h"

#include <pulse/simple.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/child_process.h"

namespace orbilux::test {
namespace {

using namespace std::chrono_literals;

bool SocketAccepts(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    close(fd);
    return ok;
}

}  // namespace

PulseServer::PulseServer() {
    std::string templ = (std::filesystem::temp_directory_path() / "orbilux-pulse-XXXXXX").string();
    if (mkdtemp(templ.data()) == nullptr) {
        throw std::runtime_error("cannot make a folder for the sound server");
    }
    dir_ = templ;
    std::filesystem::create_directories(dir_ + "/runtime");
}

PulseServer::~PulseServer() {
    Stop();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

bool PulseServer::Start() {
    if (pid_ > 0) {
        return true;
    }
    const std::string null_sink = "module-null-sink sink_name=null";
    // Anonymous access: the tests' clients do not share this server's cookie.
    const std::string native =
        "module-native-protocol-unix auth-anonymous=1 socket=" + SocketPath();
    pid_ = SpawnChild(ChildSpec{
        .argv = {"pulseaudio", "-n", "--daemonize=no", "--use-pid-file=no", "--exit-idle-time=-1",
                 "--disable-shm=yes", "--log-target=stderr", "-L", null_sink, "-L", native},
        .program = "/usr/bin/pulseaudio",
        .env = {"HOME=" + dir_, "XDG_RUNTIME_DIR=" + dir_ + "/runtime",
                "PULSE_RUNTIME_PATH=" + dir_ + "/runtime", "XDG_CONFIG_HOME=" + dir_ + "/config",
                "PATH=/usr/bin:/bin"},
        .log = dir_ + "/server.log"});
    if (pid_ < 0) {
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
        if (SocketAccepts(SocketPath())) {
            return true;
        }
        if (ChildEnded(pid_)) {
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    Stop();
    return false;
}

void PulseServer::Stop() {
    EndChild(pid_, SIGTERM);
}

std::string PulseServer::LogText() const {
    std::ifstream in(dir_ + "/server.log");
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::unique_ptr<PulseServer::Playback> WaitPlaying(std::unique_ptr<PulseServer::Playback> playback,
                                                   int limit_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    while (!playback->Playing()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return nullptr;
        }
        std::this_thread::sleep_for(10ms);
    }
    return playback;
}

std::unique_ptr<PulseServer::Playback> PulseServer::Play(std::vector<int16_t> samples,
                                                         const std::string& sink) const {
    return WaitPlaying(std::make_unique<Playback>(ServerAddress(), std::move(samples), sink), 5000);
}

int RunPactl(const std::string& address, const std::string& args, std::string* out) {
    const std::string command = "PULSE_SERVER='" + address + "' pactl " + args + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return -1;
    }
    std::string text;
    char buf[512];
    size_t n = 0;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) {
        text.append(buf, n);
    }
    const int status = pclose(pipe);
    if (out != nullptr) {
        *out = text;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int LoadNullSinkAt(const std::string& address, const std::string& name, const std::string& extra) {
    std::string out;
    if (RunPactl(address, "load-module module-null-sink sink_name=" + name + " " + extra, &out) !=
        0) {
        return -1;
    }
    return std::atoi(out.c_str());
}

int PulseServer::LoadNullSink(const std::string& name, const std::string& extra) const {
    return LoadNullSinkAt(ServerAddress(), name, extra);
}

bool PulseServer::UnloadModule(int index) const {
    return RunPactl(ServerAddress(), "unload-module " + std::to_string(index)) == 0;
}

PulseServer::Playback::Playback(std::string server_address, std::vector<int16_t> samples,
                                std::string sink)
    : thread_(&Playback::Run, this, std::move(server_address), std::move(samples),
              std::move(sink)) {}

PulseServer::Playback::~Playback() {
    Stop();
}

void PulseServer::Playback::Stop() {
    stop_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
    playing_ = false;
}

void PulseServer::Playback::Run(std::string server_address, std::vector<int16_t> samples,
                                std::string sink) {
    if (samples.empty()) {
        return;
    }
    const pa_sample_spec spec{PA_SAMPLE_S16NE, 22050, 1};
    // A short queue (50 ms) so that a stop is heard within a cycle or two.
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = 1102 * sizeof(int16_t);
    attr.prebuf = static_cast<uint32_t>(-1);
    attr.minreq = static_cast<uint32_t>(-1);
    attr.fragsize = static_cast<uint32_t>(-1);
    int error = 0;
    pa_simple* s = pa_simple_new(server_address.c_str(), "orbilux-test", PA_STREAM_PLAYBACK,
                                 sink.c_str(), "test sound", &spec, nullptr, &attr, &error);
    if (s == nullptr) {
        return;
    }
    playing_ = true;
    constexpr size_t kChunk = 441;  // 20 ms per write
    size_t pos = 0;
    while (!stop_) {
        const size_t n = std::min(kChunk, samples.size() - pos);
        if (pa_simple_write(s, samples.data() + pos, n * sizeof(int16_t), &error) < 0) {
            break;  // the server went away
        }
        pos = (pos + n) % samples.size();
    }
    pa_simple_flush(s, &error);
    pa_simple_free(s);
    playing_ = false;
}

}  // namespace orbilux::test
