// SPDX-License-Identifier: GPL-3.0-or-later
// A network namespace of the test process's own: loopback up and a veth pair (orbx0 192.0.2.1,
// orbx1 192.0.2.2, a documentation range that exists only in here, broadcast 192.0.2.255), so
// that peers such as olad have an interface to bind to. Nothing sent from the test can leave it.
#pragma once

#include <string>
#include <vector>

namespace orbilux::test {

inline constexpr const char* kPeerAddress = "192.0.2.2";

// Moves the calling process into a new network namespace; call it on the main thread before any
// other thread starts, so that every later thread and child lives in it. False, with the reason,
// when that is not allowed here (not root, no unshare): the caller skips its tests then.
[[nodiscard]] bool EnterPrivateNetwork(std::string* why);

// Runs `argv` (PATH searched), standard output into `out` when given; its exit status, or -1.
int RunCommand(const std::vector<std::string>& argv, std::string* out = nullptr);

}  // namespace orbilux::test
