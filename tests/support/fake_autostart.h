// SPDX-License-Identifier: GPL-3.0-or-later
// The autostart switch: every call, in order.
#pragma once

#include <vector>

#include "seams/autostart.h"

namespace orbilux::test {

class FakeAutostart final : public Autostart {
  public:
    void Set(bool on) override { calls.push_back(on); }
    std::vector<bool> calls;
};

}  // namespace orbilux::test
