// SPDX-License-Identifier: GPL-3.0-or-later
// The autostart switch of the two main-window buttons: add the program to, or remove it from,
// the list of programs the desktop starts at log-on. Qt-free seam; the Linux backend is
// XdgAutostart, tests use a temporary config folder.
#pragma once

namespace orbilux {

class Autostart {
  public:
    virtual ~Autostart() = default;
    // Nothing reports success or failure: the buttons show nothing either way.
    virtual void Set(bool on) = 0;
};

}  // namespace orbilux
