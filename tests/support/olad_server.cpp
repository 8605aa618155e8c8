// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/olad_server.h"

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/child_process.h"
#include "support/private_network.h"

namespace orbilux::test {
namespace {

constexpr const char* kUnprivileged = "65534";  // nobody / nogroup

pid_t Spawn(const std::vector<std::string>& argv, const std::string& log) {
    return SpawnChild(ChildSpec{.argv = argv, .log = log, .truncate_log = true});
}

}  // namespace

OladServer::OladServer() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orbilux-olad-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) {
        dir_ = pattern;
        chmod(dir_.c_str(), 0777);  // olad runs as another user and writes its settings here
    }
}

OladServer::~OladServer() {
    Stop();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

bool OladServer::Start() {
    if (dir_.empty()) {
        return false;
    }
    const std::string conf = dir_ + "/conf";
    std::filesystem::create_directories(conf);
    chmod(conf.c_str(), 0777);
    if (!artnet_name_.empty()) {
        std::ofstream(conf + "/ola-artnet.conf")
            << "enabled = true\nip = " << kPeerAddress << "\nshort_name = " << artnet_name_
            << "\nlong_name = " << artnet_name_ << " (olad)\n";
        chmod((conf + "/ola-artnet.conf").c_str(), 0666);
    }
    pid_ = Spawn({"setpriv", std::string("--reuid=") + kUnprivileged,
                  std::string("--regid=") + kUnprivileged, "--clear-groups", "olad", "-c", conf,
                  "--no-http", "-l", "2"},
                 dir_ + "/olad.log");
    for (int i = 0; i < 150; ++i) {
        std::string out;
        if (RunCommand({"ola_dev_info"}, &out) == 0 && out.find("E1.31") != std::string::npos &&
            out.find("ArtNet") != std::string::npos) {
            return true;
        }
        if (ChildEnded(pid_)) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

void OladServer::Stop() {
    EndChild(recorder_, SIGINT);
    EndChild(pid_, SIGTERM);
}

void OladServer::Pause() {
    if (pid_ > 0) {
        kill(pid_, SIGSTOP);
    }
}

void OladServer::Resume() {
    if (pid_ > 0) {
        kill(pid_, SIGCONT);
    }
}

std::string OladServer::LogText() const {
    std::ifstream f(dir_ + "/olad.log");
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

bool OladServer::PatchInput(const std::string& device, int port, unsigned universe) {
    std::string out;
    if (RunCommand({"ola_dev_info"}, &out) != 0) {
        return false;
    }
    // Lines read "Device 7: E1.31 (DMX over ACN) [192.0.2.2]".
    std::string id;
    std::stringstream lines(out);
    std::string line;
    while (id.empty() && std::getline(lines, line)) {
        const size_t colon = line.find(": ");
        if (line.rfind("Device ", 0) == 0 && colon != std::string::npos &&
            line.compare(colon + 2, device.size(), device) == 0) {
            id = line.substr(7, colon - 7);
        }
    }
    if (id.empty()) {
        return false;
    }
    return RunCommand({"ola_patch", "-d", id, "-p", std::to_string(port), "-i", "-u",
                       std::to_string(universe)}) == 0;
}

bool OladServer::StartRecording(const std::vector<unsigned>& universes) {
    std::string list;
    for (unsigned u : universes) {
        list += (list.empty() ? "" : ",") + std::to_string(u);
    }
    std::filesystem::remove(dir_ + "/show");
    recorder_ = Spawn({"ola_recorder", "-r", dir_ + "/show", "-u", list}, dir_ + "/recorder.log");
    // The recorder says so once it has registered for the universes.
    for (int i = 0; i < 100; ++i) {
        std::ifstream f(dir_ + "/recorder.log");
        std::stringstream s;
        s << f.rdbuf();
        if (s.str().find("Recording") != std::string::npos) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

std::vector<OladServer::Frame> OladServer::StopRecording() {
    EndChild(recorder_, SIGINT);
    // The show file: "OLA Show", then lines "universe v1,v2,..." each followed by a delay line.
    std::vector<Frame> frames;
    std::ifstream f(dir_ + "/show");
    std::string line;
    while (std::getline(f, line)) {
        const size_t space = line.find(' ');
        if (space == std::string::npos || line.rfind("OLA", 0) == 0) {
            continue;
        }
        Frame fr;
        fr.universe = static_cast<unsigned>(std::stoul(line.substr(0, space)));
        std::stringstream values(line.substr(space + 1));
        std::string v;
        while (std::getline(values, v, ',')) {
            fr.slots.push_back(static_cast<uint8_t>(std::stoi(v)));
        }
        frames.push_back(std::move(fr));
    }
    return frames;
}

}  // namespace orbilux::test
