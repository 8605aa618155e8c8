// SPDX-License-Identifier: GPL-3.0-or-later
// Outputs never take the process's last descriptors: the window system passes shared-memory
// segments as descriptors, and an X reply whose descriptor cannot be received leaves the
// user-interface thread waiting for good. A network output whose socket would leave fewer than
// kDescriptorReserve descriptors free is refused as "Too many open files" instead.
#pragma once

namespace orbilux {

inline constexpr int kDescriptorReserve = 64;  // descriptors left to the rest of the program

// Whether descriptor `fd`, just opened, eats into the reserve. Descriptors are handed out lowest
// first, so a new one's number tells how many are in use.
[[nodiscard]] bool LeavesTooFewDescriptors(int fd);
// Whether `extra` more descriptors (opened by a library on our behalf) would eat into it.
[[nodiscard]] bool TooFewDescriptorsFor(int extra);

}  // namespace orbilux
