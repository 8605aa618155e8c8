// SPDX-License-Identifier: GPL-3.0-or-later
// Whole numbers from a script, in order, then zeros; each kept within the 0..n asked for, as the
// seam promises. Every range asked for is logged.
//
// Threads: used under the engine mutex only, like the real source.
#pragma once

#include <algorithm>
#include <vector>

#include "seams/random_source.h"

namespace orbilux::test {

class ScriptedRandom final : public RandomSource {
  public:
    explicit ScriptedRandom(std::vector<int> s = {}) : script(std::move(s)) {}

    int Next(int n) override {
        asked.push_back(n);
        const int v = next < script.size() ? script[next] : 0;
        ++next;
        return std::clamp(v, 0, std::max(n, 0));
    }

    std::vector<int> script;
    size_t next = 0;  // index of the next scripted number
    std::vector<int> asked;
};

}  // namespace orbilux::test
