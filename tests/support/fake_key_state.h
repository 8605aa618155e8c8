// SPDX-License-Identifier: GPL-3.0-or-later
// Hot keys held down by a script; every query is logged in order.
//
// Threads: the worker asks while the test thread presses and releases; the keys are atomic and
// `mutex` guards the log.
#pragma once

#include <array>
#include <atomic>
#include <initializer_list>
#include <mutex>
#include <vector>

#include "seams/key_state.h"

namespace orbilux::test {

class ScriptedKeys final : public KeyState {
  public:
    ScriptedKeys() = default;
    explicit ScriptedKeys(std::initializer_list<HotKey> keys) { Press(keys); }

    bool IsDown(HotKey key) override {
        {
            std::lock_guard lock(mutex);
            asked.push_back(key);
        }
        return down[Slot(key)].load();
    }
    void Press(HotKey key) { down[Slot(key)] = true; }
    void Press(std::initializer_list<HotKey> keys) {
        for (HotKey k : keys) {
            Press(k);
        }
    }
    void ReleaseAll() {
        for (auto& d : down) {
            d = false;
        }
    }
    std::vector<HotKey> Asked() {
        std::lock_guard lock(mutex);
        return asked;
    }
    // Forgets the log, keeping the room for it.
    void ClearAsked() {
        std::lock_guard lock(mutex);
        asked.clear();
    }

    std::array<std::atomic<bool>, 5> down{};
    std::mutex mutex;
    std::vector<HotKey> asked;

  private:
    static size_t Slot(HotKey k) { return static_cast<size_t>(k); }
};

}  // namespace orbilux::test
