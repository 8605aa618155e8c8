// SPDX-License-Identifier: GPL-3.0-or-later
// A disk whose every rewrite takes 2 s (its fsync) holds up no cycle: the preset hot key saves
// through the files' writer while the cycles go on at 20 a second of the test's clock, and the
// exit leaves the files as the same actions written at once would.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "engine_fakes.h"
#include "model/control_ids.h"
#include "support/real_files.h"
#include "support/slow_disk.h"

namespace orbilux {
namespace {

using testing::Rig;
using testing::TempFolder;

constexpr uint64_t kFsyncMs = 2000;  // each rewrite's hold on the slow disk, test-clock ms
constexpr uint64_t kCycleMs = 50;
constexpr int kCycles = 60;      // 3 s of the test's clock
constexpr int kPressEvery = 10;  // Shift+Alt+F6 down for one cycle in every ten: six presses

void WriteFolder(const TempFolder& dir) {
    dir.Write("setting.dat", "Preset = A\r\nKEY_LED = 0\r\n");
    dir.Write("A.patt", "Level = 10\r\nBright = 5\r\nEFFECT CMU = 0\r\n");
    dir.Write("B.patt", "Level = 20\r\nBright = 6\r\nEFFECT CMU = 2\r\n");
    dir.Write("C.patt", "Level = 30\r\nBright = 7\r\nEFFECT CMU = 3\r\n");
    dir.Write("effect.sdu", "\r\nOne\r\n1\r\n\r\nTwo\r\n01\r\n\r\nRandom\r\n");
}

std::map<std::string, std::string> FolderBytes(const TempFolder& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(dir.path)) {
        files[e.path().filename().string()] = dir.Read(e.path().filename().string());
    }
    return files;
}

// The hot-key script: six presses of F6 over 60 cycles, each cycle 50 ms of the test's clock;
// `each_cycle` runs after every cycle.
template <typename Fn>
void PressF6Repeatedly(Rig& rig, Fn each_cycle) {
    for (int c = 0; c < kCycles; ++c) {
        if (c % kPressEvery == 0) {
            rig.keys.Press({HotKey::Shift, HotKey::Alt, HotKey::F6});
        } else {
            rig.keys.ReleaseAll();
        }
        rig.now_ms += kCycleMs;
        rig.Cycles(1);
        each_cycle();
    }
}

TEST(SlowDisk, TwentyCyclesASecondHoldWhileF6SavesAndTheFilesAreRightAtExit) {
    // The same actions with every write done before the next cycle: the bytes of a program
    // that writes its files at once.
    TempFolder at_once;
    WriteFolder(at_once);
    {
        Rig rig;
        rig.Make(at_once.path);
        rig.engine->StartUp(false);
        PressF6Repeatedly(rig, [&] { ASSERT_TRUE(rig.engine->WaitForFiles()); });
        rig.engine->OnMenuItem(ids::kMenuExit);
    }

    TempFolder dir;
    WriteFolder(dir);
    test_support::SlowDisk slow(test_support::RealFiles(), kFsyncMs);  // outlives the engine
    Rig rig;
    rig.other_files = &slow;
    rig.Make(dir.path);
    rig.engine->StartUp(false);
    ASSERT_TRUE(rig.engine->WaitForFiles());  // start-up's reads into memory are done
    const int first = rig.board.Value(ids::kPresetList);
    const auto me = std::this_thread::get_id();  // the cycles' thread, and the handlers'
    const int reads_at_start = slow.ReadsBy(me);
    int presets_seen = 0;
    std::string shown = rig.board.Text(ids::kPresetList);
    PressF6Repeatedly(rig, [&] {
        slow.Advance(kCycleMs);
        if (rig.board.Text(ids::kPresetList) != shown) {
            shown = rig.board.Text(ids::kPresetList);
            ++presets_seen;
        }
    });
    // 60 cycles in 3 s of the clock, each press a preset change, while no rewrite of 2 s could
    // have ended more than once: no cycle waited on the disk.
    EXPECT_EQ(rig.engine->WithLock([](EngineState& s) { return s.cycle; }),
              static_cast<uint64_t>(kCycles));
    EXPECT_EQ(presets_seen, kCycles / kPressEvery);
    EXPECT_EQ(rig.board.Value(ids::kPresetList), (first + kCycles / kPressEvery) % 3);
    EXPECT_LE(slow.WritesDone(), 1);
    EXPECT_EQ(slow.ReadsBy(me), reads_at_start) << "the cycles read their files from memory";
    for (const auto& write : slow.Writes()) {
        EXPECT_NE(write.thread, me) << write.path << " was written on the cycle";
    }

    // The exit waits for the writes still held; the disk's clock goes on meanwhile.
    std::atomic<bool> exited{false};
    std::thread clock([&] {
        while (!exited.load()) {
            slow.Advance(kCycleMs);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    rig.engine->OnMenuItem(ids::kMenuExit);
    const std::map<std::string, std::string> right_at_exit = FolderBytes(dir);
    exited.store(true);
    clock.join();
    EXPECT_FALSE(slow.Overran());
    EXPECT_EQ(rig.quits, 1);
    EXPECT_EQ(right_at_exit, FolderBytes(at_once));
    EXPECT_NE(right_at_exit.at("A.patt").find("Bright = 5\r\n"), std::string::npos);
    EXPECT_NE(right_at_exit.at("setting.dat").find("Preset = A\r\n"), std::string::npos);
}

}  // namespace
}  // namespace orbilux
