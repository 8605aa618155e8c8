// SPDX-License-Identifier: GPL-3.0-or-later
// Counts heap allocations around RunCycle: the cycle must allocate nothing once running.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "app/engine.h"
#include "engine_fakes.h"

namespace {
std::atomic<long> g_allocations{0};
std::atomic<bool> g_counting{false};
}  // namespace

void* operator new(std::size_t n) {
    if (g_counting.load(std::memory_order_relaxed)) {
        g_allocations.fetch_add(1, std::memory_order_relaxed);
    }
    if (void* p = std::malloc(n == 0 ? 1 : n)) {
        return p;
    }
    throw std::bad_alloc();
}
// The replacement new above allocates with malloc, so free is the matching release; g++ cannot
// see that through the replacement.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
#pragma GCC diagnostic pop

namespace orbilux {
namespace {

long CountCycles(testing::Rig& rig, int cycles) {
    // The fakes keep what they received; emptying them keeps their capacity, so only the
    // program's own allocations are counted.
    rig.device.ClearReports();
    rig.ports.Clear();
    rig.keys.ClearAsked();
    // The Random mode draws 19 numbers a cycle; the fake's log gets room for them beforehand.
    rig.random.asked.clear();
    rig.random.asked.reserve(static_cast<size_t>(19 * cycles));
    g_allocations = 0;
    g_counting = true;
    rig.Cycles(cycles);
    g_counting = false;
    return g_allocations.load();
}

TEST(CycleAllocations, NoneInSoundOrSilenceInAnyMode) {
    testing::TempFolder dir;
    dir.Write("effect.sdu", "\r\nRun\r\n100000000000000000\r\n010000000000000000\r\n");
    dir.Write("setting.dat", "VID = $1234\r\nPID = 42\r\n");
    testing::Rig rig;
    rig.Make(dir.path);
    rig.engine->StartUp(false);
    rig.audio.PlayTone(440, 10000);
    rig.Cycles(200);  // the fakes' records grow to their size once
    for (int mode : {0, 1, 2, 3, 4, 5}) {
        rig.engine->WithLock([mode](EngineState& e) {
            e.values.cmu_mode = mode;
            return 0;
        });
        rig.audio.PlayTone(440, 10000);
        rig.Cycles(3);
        EXPECT_EQ(CountCycles(rig, 40), 0) << "sound, mode " << mode;
        rig.audio.PlaySilence();
        rig.Cycles(25);
        EXPECT_EQ(CountCycles(rig, 40), 0) << "silence, mode " << mode;
    }
}

}  // namespace
}  // namespace orbilux
