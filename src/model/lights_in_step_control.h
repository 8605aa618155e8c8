// SPDX-License-Identifier: GPL-3.0-or-later
// What the "Sound and lights in step" dialog asks of the program. Qt-free.
// Threads: every call comes from the user-interface thread.
#pragma once

#include <string>

#include "model/light_delay.h"

namespace orbilux {

class LightsInStepControl {
  public:
    virtual ~LightsInStepControl() = default;
    // What setting.dat holds.
    virtual LightDelaySetting Saved() = 0;
    // In use at once, not saved (the dialog's controls as they are moved).
    virtual void Try(const LightDelaySetting& setting) = 0;
    // In use and written to setting.dat.
    virtual void Save(const LightDelaySetting& setting) = 0;
    // The figure in use and why, in the current language (CP1251): "lights held back 146 ms:
    // the Bluetooth speaker reports 200 ms".
    virtual std::string InUseText() = 0;
    // The timing check: a click once a second and every light flashing white when it should be
    // heard, for at most 30 s. False when no click can be played.
    [[nodiscard]] virtual bool StartCheck() = 0;
    virtual void StopCheck() = 0;
    // Whether a check runs; ends one whose 30 s are up.
    virtual bool Checking() = 0;
};

}  // namespace orbilux
