// SPDX-License-Identifier: GPL-3.0-or-later
// Whole random numbers for the Random mode and the random effect choice; tests script them.
#pragma once

#include <random>

namespace orbilux {

class RandomSource {
  public:
    virtual ~RandomSource() = default;
    // A whole number 0..n, both ends included, each equally likely; 0 when n <= 0.
    virtual int Next(int n) = 0;
};

// Threads: used by the analysis worker and, for effect choices, by handlers, always under the
// engine mutex.
class DefaultRandom final : public RandomSource {
  public:
    DefaultRandom() : gen_(std::random_device{}()) {}
    int Next(int n) override {
        if (n <= 0) {
            return 0;
        }
        return std::uniform_int_distribution<int>(0, n)(gen_);
    }

  private:
    std::mt19937 gen_;
};

}  // namespace orbilux
